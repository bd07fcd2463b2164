#include "app/user_guide.h"

#include "shell/ui_text.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>

#include <system_error>

namespace vemo::gui {

namespace {

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

void open_url(const UrlOpener& open, const QUrl& url) {
    if (open) {
        open(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

std::optional<std::filesystem::path> user_guide_page(const std::filesystem::path& program_folder,
                                                     int language) {
    const std::filesystem::path help = program_folder / "help";
    // ui_language_code reads any index outside 0..9 as English.
    std::filesystem::path candidate = help / (std::string(ui_language_code(language)) + ".html");
    if (is_file(candidate))
        return candidate;
    candidate = help / "en.html";
    if (is_file(candidate))
        return candidate;
    return std::nullopt;
}

void open_user_guide(QWidget* /*owner*/, int language, const UrlOpener& open) {
    const std::filesystem::path folder(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    const auto page = user_guide_page(folder, language);
    if (!page) {
        QApplication::beep();
        return;
    }
    open_url(open, QUrl::fromLocalFile(QFile::decodeName(page->c_str())));
}

} // namespace vemo::gui
