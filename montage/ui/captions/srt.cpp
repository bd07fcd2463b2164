// The Titles page's subtitle file commands: export the subtitle titles to a SubRip file and
// import one as new subtitle titles appended after every title already there (one undo step).
#include "montage/ui/captions/room.h"

#include "engine/runtime/logger.h"
#include "montage/model/normalise.h"
#include "montage/model/output_target.h"
#include "montage/model/project_limits.h"
#include "montage/model/srt.h"
#include "montage/model/vocabulary.h"
#include "shell/ui_text.h"

#include <algorithm>

namespace vemo::gui {
namespace {

// Moves subtitle titles between the project and a SubRip file chosen in the editor's file picker.
// Export only reads the project: it needs at least one subtitle, then a target that is allowed,
// and then writes. Import reads into a separate list and checks it against the project limits
// before anything is appended, so a cancelled or failed import leaves the titles as they were.
// Failures of both end in a message box, if that service is set.
QString to_qstring(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::filesystem::path to_path(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

} // namespace

void CaptionsRoom::export_subtitles_srt() {
    const QString caption = ui_text(TextId::export_srt);
    const bool any = std::any_of(editor.project.titles.begin(), editor.project.titles.end(),
                                 [](const Title& t) { return t.kind == TitleKind::subtitle; });
    auto box = [this, &caption](BoxIcon icon, const QString& text) {
        if (caption_services.message_box)
            caption_services.message_box(host.window(), icon, caption, text);
    };
    if (!any) {
        box(BoxIcon::information, ui_text(TextId::no_subtitles_to_export));
        return;
    }
    // The suggested name comes from the project file, or from the export output while the project
    // has no file: trip.vemo gives trip.srt. With neither, the picker starts without a name.
    std::filesystem::path name = !editor.project.document_path.empty()
                                     ? editor.project.document_path
                                     : editor.project.export_output;
    if (!name.empty())
        name.replace_extension(".srt");
    FileRequest request;
    request.kind = FileRequest::Kind::save;
    request.title = caption;
    request.filters = {{QStringLiteral("SubRip subtitles"), QStringLiteral("*.srt")},
                       {QStringLiteral("All files"), QStringLiteral("*.*")}};
    request.start = name.empty() ? QString() : to_qstring(name);
    request.default_suffix = QStringLiteral("srt");
    // A missing file picker gives an empty list and so counts as a cancelled choice.
    const QStringList chosen =
        editor.file_picker ? editor.file_picker(host.window(), request) : QStringList();
    if (chosen.isEmpty())
        return;
    const std::filesystem::path path = to_path(chosen.front());
    // The project file and its media are never written over, as the video export refuses them.
    std::string error = output_target_error(editor.project, path);
    // The target check comes first and its error skips the write; otherwise export_srt fills the
    // same string, so the box below has one text for both failures.
    if (!error.empty() || !export_srt(editor.project.titles, path, error)) {
        box(BoxIcon::error, QString::fromStdString(error));
        return;
    }
    log_info("montage", "subtitles exported to {}", path.string());
}

void CaptionsRoom::import_subtitles_srt() {
    const QString caption = ui_text(TextId::import_srt);
    FileRequest request;
    request.kind = FileRequest::Kind::open_one;
    request.title = caption;
    request.filters = {{QStringLiteral("SubRip subtitles"), QStringLiteral("*.srt")},
                       {QStringLiteral("All files"), QStringLiteral("*.*")}};
    const QStringList chosen =
        editor.file_picker ? editor.file_picker(host.window(), request) : QStringList();
    if (chosen.isEmpty())
        return;
    std::vector<Title> imported;
    std::string error;
    // The limit check runs only after a successful read and puts its result into error inside the
    // condition. An empty string means the titles fit; it must be asked before the append, since
    // it takes the project and the new titles separately.
    if (!import_srt(to_path(chosen.front()), imported, error) ||
        !(error = project_limit_error(editor.project, imported)).empty()) {
        if (caption_services.message_box)
            caption_services.message_box(host.window(), BoxIcon::error, caption,
                                         QString::fromStdString(error));
        return;
    }
    host.end_canvas_drag();
    // Growing the list can move its storage, so references to titles taken before this loop do not
    // survive it.
    for (Title& t : imported)
        editor.project.titles.push_back(std::move(t));
    // The last title appended becomes the selected one: 3 titles plus 2 imported gives index 4.
    editor.selection.title = static_cast<int>(editor.project.titles.size()) - 1;
    normalise_project(editor.project);
    host.on_project_changed();
    pages.refresh_after_change();
    host.update_window_title();
}

} // namespace vemo::gui
