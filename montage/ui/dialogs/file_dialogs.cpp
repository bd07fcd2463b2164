/*
 * Runs Qt's file dialog for a request and converts between the editor's filter notation and Qt's.
 * parse_filter_text produces the pairs a request carries, qt_name_filters writes them the way Qt
 * reads them, and run_dialog applies them along with the mode. The picker handed out is run_dialog
 * itself, and cancelling yields an empty list rather than an error.
 */
#include "montage/ui/dialogs/file_dialogs.h"

#include "shell/ui_text.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace vemo::gui {
namespace {

// QFileDialog matches wildcards case-sensitively on Linux; a character class per letter makes
// the pattern case-blind without touching its other characters.
QString case_blind(const QString& pattern) {
    // Only the exact pattern is replaced; something like "*.*x" goes through the loop.
    if (pattern == QStringLiteral("*.*"))
        return QStringLiteral("*");
    QString out;
    for (const QChar c : pattern) {
        // Digits, dots, wildcards and letters without case, such as Arabic ones, are copied
        // unchanged: "*.7z" becomes "*.7[zZ]".
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QStringList run_dialog(QWidget* owner, const FileRequest& request) {
    QFileDialog dialog(owner, request.title, request.start);
    dialog.setLayoutDirection(ui_is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    if (!request.filters.empty())
        dialog.setNameFilter(qt_name_filters(request.filters));
    using Kind = FileRequest::Kind;
    switch (request.kind) {
    case Kind::open_one:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::open_many:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile lets the user name a file that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt appends it before its overwrite question, so the question names the final file.
        dialog.setDefaultSuffix(request.default_suffix);
        break;
    case Kind::folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList chosen = dialog.selectedFiles();
    // Adding the suffix again is harmless: a name that Qt already extended has a suffix and comes
    // back unchanged.
    if (request.kind == Kind::save)
        for (QString& name : chosen)
            name = with_default_suffix(name, request.default_suffix);
    return chosen;
}

} // namespace

FilePicker default_file_picker() {
    return run_dialog;
}

QString qt_name_filters(const std::vector<FileFilter>& filters) {
    QStringList entries;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        // Empty parts are skipped and spaces trimmed, so "*.mp4; *.mkv;" gives two patterns.
        for (const QString& p : f.patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << case_blind(p.trimmed());
        entries << f.text + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString with_default_suffix(const QString& name, const QString& suffix) {
    // An empty name stays empty instead of turning into a bare ".suffix".
    if (suffix.isEmpty() || name.isEmpty())
        return name;
    // As the platform dialogs do: a name the user gave a suffix of its own keeps it.
    if (!QFileInfo(name).suffix().isEmpty())
        return name;
    return name + QLatin1Char('.') + suffix;
}

std::vector<FileFilter> parse_filter_text(const QString& text) {
    std::vector<FileFilter> filters;
    const QStringList parts = text.split(QLatin1Char('|'));
    // Matches one bracketed group at the very end, with no brackets nested in it, so brackets
    // earlier in a label survive.
    static const QRegularExpression tail(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString label = parts[i].trimmed();
        // "A|*.a|" splits into three parts, the last one empty and without a partner. An empty
        // text splits into one such part, so it gives no filters.
        if (label.isEmpty() && i + 1 >= parts.size())
            break; // the trailing '|' of a filter text
        QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        label.remove(tail);
        // Covers both "A" with no second part and "A|" with an empty one.
        if (patterns.isEmpty())
            patterns = QStringLiteral("*.*");
        filters.push_back({label, patterns});
    }
    return filters;
}

} // namespace vemo::gui
