// The user guide: one HTML page per interface language in the "help" folder beside the program,
// opened in the user's browser, and the one way the desktop program opens a page or a file.
// User-interface thread only.
#pragma once

#include "shell/open_failure.h"

#include <QMessageBox>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace vemo::gui {

// Opens a page or a local file outside the program, true when something took it; tests pass
// their own to see what would open.
using UrlOpener = std::function<bool(const QUrl&)>;
// A message with one OK button, the form of the windows' `tell` services.
using MessageTeller = std::function<void(QWidget* owner, const QString& text,
                                         const QString& caption, QMessageBox::Icon icon)>;

// Calls `open`, or QDesktopServices::openUrl when it is empty. When nothing takes the url, says
// so in a warning box owned by `owner` (through `tell`, a plain-text message box when it is
// empty) with open_failure_text. True when the url was taken.
bool open_url(QWidget* owner, const UrlOpener& open, const QUrl& url,
              const MessageTeller& tell = {});
// <program_folder>/help/<code>.html for the language (codes "en", "ar" ... "ko"; a language
// outside 0..9 reads as English), else <program_folder>/help/en.html; nullopt when neither exists.
std::optional<std::filesystem::path> user_guide_page(const std::filesystem::path& program_folder,
                                                     int language);

// Opens the guide beside the running program; a warning beep, and nothing else, when there is no
// page at all; a box as open_url says when nothing opens the page.
void open_user_guide(QWidget* owner, int language, const UrlOpener& open = {},
                     const MessageTeller& tell = {});

} // namespace vemo::gui
