// The file dialogs the montage editor opens, behind one injectable function so tests answer them.
// A filter is a list of (text, patterns) pairs as the editor describes them ("*.mp4;*.mkv"); the
// dialog shows "text (patterns)", matches names case-blind (CLIP.MP4 for *.mp4) and reads "*.*"
// as "*", since a Linux file name need not have a dot. A save dialog appends the default suffix
// before it asks about overwriting, so the question names the file that will be written.
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace vemo::gui {

struct FileFilter {
    QString text;     // "Video files"
    QString patterns; // "*.mp4;*.mkv"; "*.*" for every file
};

struct FileRequest {
    enum class Kind { open_one, open_many, save, folder };
    Kind kind = Kind::open_one;
    QString title;
    std::vector<FileFilter> filters;
    QString start;          // a folder or a file name to start from; empty: the dialog's own
    QString default_suffix; // without the dot: "vemo"
};

// The chosen paths; an empty list when the user cancelled.
using FilePicker = std::function<QStringList(QWidget* owner, const FileRequest& request)>;

// The real one: a modal QFileDialog, right to left in Arabic.
FilePicker default_file_picker();

// The name filter Qt shows and matches: "Video files (*.[mM][pP]4 *.[mM][kK][vV])" per entry,
// ";;" between entries; "*.*" becomes "*".
QString qt_name_filters(const std::vector<FileFilter>& filters);

// `name` with ".suffix" appended when it has no suffix of its own.
QString with_default_suffix(const QString& name, const QString& suffix);

// "Media files|*.mp4;*.mkv|All files (*.*)|*.*" as (text, patterns) pairs; a text's own
// "(patterns)" tail is dropped, since the dialog shows the patterns itself. A text without
// patterns gets "*.*".
std::vector<FileFilter> parse_filter_text(const QString& text);

} // namespace vemo::gui
