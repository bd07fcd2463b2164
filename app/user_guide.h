// The user guide: one HTML page per interface language in the "help" folder beside the program,
// opened in the user's browser, and the one way the desktop program opens a page or a file.
// User-interface thread only.
#pragma once

#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace vemo::gui {

// Opens a page or a local file outside the program; tests pass their own to see what would open.
using UrlOpener = std::function<void(const QUrl&)>;
// Calls `open`, or QDesktopServices::openUrl when it is empty. The result is not examined.
void open_url(const UrlOpener& open, const QUrl& url);

// <program_folder>/help/<code>.html for the language (codes "en", "ar" ... "ko"; a language
// outside 0..9 reads as English), else <program_folder>/help/en.html; nullopt when neither exists.
std::optional<std::filesystem::path> user_guide_page(const std::filesystem::path& program_folder,
                                                     int language);

// Opens the guide beside the running program; a warning beep, and nothing else, when there is no
// page at all.
void open_user_guide(QWidget* owner, int language, const UrlOpener& open = {});

} // namespace vemo::gui
