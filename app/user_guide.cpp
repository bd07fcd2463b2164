/*
 * Finds the help page for a language and hands it to the desktop, telling the user when nothing
 * opens it. open_user_guide turns the program's folder into a path, lets user_guide_page choose
 * the file and passes its URL to open_url, which other callers can use directly.
 */
#include "app/user_guide.h"

#include "shell/bidi_text.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>

#include <system_error>

namespace vemo::gui {

namespace {

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    // With the error code overload an unreadable path counts as no file instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

bool open_url(QWidget* owner, const UrlOpener& open, const QUrl& url, const MessageTeller& tell) {
    // The first test asks whether a function was supplied, not whether it succeeded.
    if (open ? open(url) : QDesktopServices::openUrl(url))
        return true;
    // Without a desktop opener (no xdg-open, no browser) the click would otherwise do nothing.
    const QString text = open_failure_text(url);
    if (tell) {
        tell(owner, text, ui_text(TextId::vemo_media_studio), QMessageBox::Warning);
    } else {
        QMessageBox box(QMessageBox::Warning, ui_text(TextId::vemo_media_studio), text,
                        QMessageBox::Ok, owner);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return false;
}

std::optional<std::filesystem::path> user_guide_page(const std::filesystem::path& program_folder,
                                                     int language) {
    const std::filesystem::path help = program_folder / "help";
    // ui_language_code reads any index outside 0..9 as English.
    std::filesystem::path candidate = help / (std::string(ui_language_code(language)) + ".html");
    if (is_file(candidate))
        return candidate;
    // A language without a page of its own falls back to English.
    candidate = help / "en.html";
    if (is_file(candidate))
        return candidate;
    return std::nullopt;
}

void open_user_guide(QWidget* owner, int language, const UrlOpener& open,
                     const MessageTeller& tell) {
    // Qt's file name encoding is applied here and undone for the URL below, so folder names with
    // non-ASCII letters survive the round trip.
    const std::filesystem::path folder(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    const auto page = user_guide_page(folder, language);
    if (!page) {
        QApplication::beep();
        return;
    }
    open_url(owner, open, QUrl::fromLocalFile(QFile::decodeName(page->c_str())), tell);
}

} // namespace vemo::gui
