// The document commands of the montage editor: New, Open (with the refresh of every source
// length and the relink of missing files), Save and Save As, and the file dialogs every command
// of the editor goes through.
#include "montage/model/autosave.h"
#include "montage/model/file_identity.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/output_target.h"
#include "montage/model/project_file.h"
#include "montage/ui/window/files.h"
#include "montage/ui/window/montage_window.h"
#include "preview/media_details.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <exception>
#include <system_error>

namespace vemo::gui {
namespace {

QString path_text(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}

std::filesystem::path text_path(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

QString file_name_of(const std::filesystem::path& p) {
    return path_text(p.filename());
}

// "Not found" and "cannot tell" both count as missing.
bool file_missing(const std::filesystem::path& p) {
    std::error_code ec;
    const auto status = std::filesystem::status(p, ec);
    return ec || status.type() == std::filesystem::file_type::not_found;
}

// The single-file dialogs all end here. No picker, a cancelled dialog and an empty name give
// false, and `out` is written only on success.
bool pick_one(MontageWindow& w, FileRequest request, const std::filesystem::path& current,
              std::filesystem::path& out) {
    if (!current.empty())
        request.start = path_text(current);
    if (!w.file_picker)
        return false;
    const QStringList chosen = w.file_picker(w.window(), request);
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return false;
    out = text_path(chosen.front());
    return true;
}

void tell(MontageWindow& w, const QString& text, bool error = true) {
    if (w.teller)
        w.teller(w.window(), ui_text(TextId::vemo_montage_studio), text, error);
}

} // namespace

bool MontageWindow::open_file_dialog(const QString& filter, const QString& title,
                                     const std::filesystem::path& current,
                                     std::filesystem::path& out) {
    FileRequest request;
    request.kind = FileRequest::Kind::open_one;
    request.title = title;
    request.filters = parse_filter_text(filter);
    return pick_one(*this, std::move(request), current, out);
}

bool MontageWindow::open_file_dialog_by_id(TextId filter_id, const QString& title,
                                           const std::filesystem::path& current,
                                           std::filesystem::path& out) {
    return open_file_dialog(ui_text(filter_id), title, current, out);
}

bool MontageWindow::save_file_dialog(const QString& filter, const QString& title,
                                     const QString& extension, const std::filesystem::path& current,
                                     std::filesystem::path& out) {
    FileRequest request;
    request.kind = FileRequest::Kind::save;
    request.title = title;
    request.filters = parse_filter_text(filter);
    // The suffix is handed over without its dot, so callers may pass ".vemo" or "vemo" alike.
    request.default_suffix = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    return pick_one(*this, std::move(request), current, out);
}

bool MontageWindow::save_file_dialog_by_id(TextId filter_id, const QString& title,
                                           const QString& extension,
                                           const std::filesystem::path& current,
                                           std::filesystem::path& out) {
    return save_file_dialog(ui_text(filter_id), title, extension, current, out);
}

// `out` keeps its contents until something was chosen. Empty names are dropped, and a choice that
// holds nothing else counts as none.
bool MontageWindow::open_media_files_dialog(std::vector<std::filesystem::path>& out) {
    FileRequest request;
    request.kind = FileRequest::Kind::open_many;
    request.title = ui_text(TextId::select_media_files);
    request.filters = parse_filter_text(ui_text(TextId::media_files_filter));
    if (!file_picker)
        return false;
    const QStringList chosen = file_picker(window(), request);
    if (chosen.isEmpty())
        return false;
    out.clear();
    for (const QString& name : chosen)
        if (!name.isEmpty())
            out.push_back(text_path(name));
    return !out.empty();
}

void MontageWindow::choose_media_files() {
    note_seam("choose_media_files");
    std::vector<std::filesystem::path> files;
    if (open_media_files_dialog(files))
        insert_media_at_playhead(files);
}

void MontageWindow::on_new_project() {
    note_seam("on_new_project");
    // Asked before anything is touched, so a refusal leaves the project and its playback as they
    // are.
    if (!confirm_discard_changes())
        return;
    stop_playback();
    playing = false;
    // A drag still under way refers to items of the project that is about to go.
    timeline_room.timeline_drag.dragging = false;
    export_job.cancel.reset();
    project = MontageProject();
    project.document_path.clear();
    // The identity goes with the path: it describes the file last opened or saved, and the new
    // project has none.
    document_identity = FileIdentity();
    // The confirmation was given for the old project's export, so the new project asks again
    // before replacing that file.
    export_output_confirmed.clear();
    timeline_extent = 0;
    reset_history();
    reset_recovery_state();
    // These are indexes into the old project's lists; -1 selects nothing.
    selection.clip = selection.transition_boundary = selection.transition_index = selection.title =
        -1;
    canvas_picture.time = -1;
    canvas_picture.message.clear();
    playhead = 0;
    modified = false;
    // The picture still held was made from the old project, so it is dropped before the new
    // preview is requested.
    canvas_picture.bitmap = QImage();
    canvas_picture.size = QSize();
    panels_room.refresh_after_change();
    update_window_title();
    request_preview_frame();
}

void MontageWindow::on_open_project() {
    note_seam("on_open_project");
    // Unsaved changes are settled before the dialog opens. Cancelling the dialog afterwards still
    // leaves the current project loaded, because only open_project replaces it.
    if (!confirm_discard_changes())
        return;
    stop_playback();
    std::filesystem::path chosen;
    if (open_file_dialog_by_id(TextId::montage_project_filter, ui_text(TextId::open),
                               project.document_path, chosen))
        open_project(chosen);
}

void MontageWindow::on_save_project(bool save_as) {
    note_seam(save_as ? "on_save_project_as" : "on_save_project");
    normalise_project(project);
    std::filesystem::path target = project.document_path;
    // A project never saved has no path, so a plain Save asks for a name as Save As does.
    if (save_as || target.empty()) {
        if (!save_file_dialog_by_id(TextId::montage_project_filter, ui_text(TextId::save_as),
                                    QStringLiteral("vemo"), project.document_path, target))
            return;
        // The picker may return a bare name: "trip" becomes "trip.vemo".
        if (!target.has_extension())
            target += ".vemo";
    }
    // Comes after the suffix is added, so the check looks at the file that will really be written.
    if (!confirm_replacing_changed_file(target))
        return;
    std::string error;
    // On failure the path, the saved state and the modified flag stay as they were, so the project
    // still counts as unsaved.
    if (!save_project(project, target, error)) {
        tell(*this, from_utf8(error));
        return;
    }
    // Read again after writing; with the old identity the next save would take this very write for
    // a change made elsewhere.
    document_identity = read_file_identity(target);
    project.document_path = target;
    // The path is set before these copies are taken, so they match the project in every field.
    // open_project compares against `saved` in the same way.
    saved = project;
    baseline = project;
    modified = false;
    // Done only once the file is written, so a failed save leaves the recovery state alone.
    reset_recovery_state();
    update_window_title();
    append_log(QStringLiteral("Project saved: ") + path_text(target));
}

// Guards only the document that is open: it asks when that file differs from the state seen at the
// last open or save.
bool MontageWindow::confirm_replacing_changed_file(const std::filesystem::path& target) {
    const std::filesystem::path& document = project.document_path;
    // Another file chosen in Save As: the dialog has asked about replacing it.
    if (document.empty() || (target != document && !names_same_file(target, document)))
        return true;
    if (!changed_since(document_identity, read_file_identity(target)))
        return true;
    const Question question{
        ui_text(TextId::vemo_montage_studio),
        format_ui_text(TextId::project_changed_elsewhere, {file_name_of(target)}),
        {},
        {},
        Question::Icon::warning};
    // Without an asker the answer is No, and on_save_project returns without writing.
    return asker && asker(window(), question);
}

// Everything is prepared in `loaded`, and the window's project is replaced only after the
// relinking. A file that cannot be read therefore leaves the current project in place.
void MontageWindow::open_project(const std::filesystem::path& path) {
    stop_playback();
    MontageProject loaded;
    std::string error;
    if (!load_project(path, loaded, error)) {
        tell(*this, from_utf8(error));
        return;
    }
    // Taken right after loading, because the probing and the dialogs below can last a while. A
    // change made to the file meanwhile is then noticed at the next save.
    const FileIdentity opened = read_file_identity(path);

    // Collected before any relinking, while the items still carry the paths from the file. Each
    // need records the furthest source point used: a clip from 2 to 8 s asks for 8 s. The music
    // asks for sound but no length.
    std::vector<MediaRequirement> needs;
    for (const Clip& c : loaded.clips)
        add_media_requirement(needs, c.source, true, false, std::max(c.in, c.out));
    for (const AudioClip& a : loaded.audio_clips)
        add_media_requirement(needs, a.source, false, true, std::max(a.in, a.out));
    for (const VideoOverlay& o : loaded.video_overlays)
        add_media_requirement(needs, o.source, true, false, std::max(o.in, o.out));
    add_media_requirement(needs, loaded.audio.music, false, true, 0.0);

    // Every length is probed afresh: the file may have changed since the project was saved.
    const auto refresh = [&](auto& items, bool container_length) {
        for (auto& item : items) {
            // Missing files are left to the relink loop below, so they do not also log a probe
            // error.
            if (item.source.empty() || file_missing(item.source))
                continue;
            try {
                const MediaDetails d = probe_media_details(item.source);
                // Audio clips are measured by the container, clips and overlays by their picture
                // stream.
                const double length = container_length ? d.duration_s : d.video_duration_s;
                // A probe without a length keeps the one stored in the project.
                if (length > 0)
                    item.source_duration = length;
            } catch (const std::exception& e) {
                // A file that cannot be probed does not stop the opening; its item goes on with
                // the stored length.
                append_log(QStringLiteral("Cannot probe ") + file_name_of(item.source) +
                           QStringLiteral(": ") + from_utf8(e.what()));
            }
        }
    };
    refresh(loaded.clips, false);
    refresh(loaded.audio_clips, true);
    refresh(loaded.video_overlays, false);

    loaded.document_path = path;
    // The lengths just probed can move points the file left to them: that is the project as
    // opened, not an edit, so the saved state is taken after it.
    normalise_project(loaded);
    // Copied before the relinking, so a replaced path makes the project differ from it and shows
    // as a change to save.
    MontageProject as_read = loaded;

    bool gave_up = false;
    int unresolved = 0;
    for (const MediaRequirement& need : needs) {
        if (!file_missing(need.path))
            continue;
        const QString name = file_name_of(need.path);
        bool relinked = false;
        // Asks again after an unsuitable file until one fits or the dialog is cancelled. gave_up
        // lives outside the outer loop, so one cancel ends the questions for all remaining files,
        // which are then counted as unresolved.
        while (!gave_up && !relinked) {
            std::filesystem::path chosen;
            if (!open_file_dialog_by_id(TextId::media_files_filter,
                                        ui_text(TextId::locate_missing_media) +
                                            QStringLiteral(": ") + name,
                                        need.path, chosen)) {
                gave_up = true;
                break;
            }
            MediaDetails d;
            try {
                d = probe_media_details(chosen);
            } catch (const std::exception& e) {
                append_log(QStringLiteral("Cannot relink ") + name + QStringLiteral(": ") +
                           from_utf8(e.what()));
                tell(*this, ui_text(TextId::relink_file_unsuitable));
                continue;
            }
            // The replacement is held to what the items using the missing file need, not only to
            // being readable.
            if (!satisfies_requirement(need, d.has_video, d.video_duration_s, d.has_audio,
                                       d.duration_s)) {
                tell(*this, ui_text(TextId::relink_file_unsuitable));
                continue;
            }
            // The first pass moves every item from the missing path to the new one. The second
            // gives the length to every item with that source, so one that already used the chosen
            // file agrees with the others.
            const auto relink = [&](auto& items, double length) {
                for (auto& item : items)
                    if (item.source == need.path)
                        item.source = chosen;
                for (auto& item : items)
                    if (item.source == chosen && length > 0)
                        item.source_duration = length;
            };
            relink(loaded.clips, d.video_duration_s);
            relink(loaded.audio_clips, d.duration_s);
            relink(loaded.video_overlays, d.video_duration_s);
            // The music is a single path without a stored length, so only the path changes.
            if (loaded.audio.music == need.path)
                loaded.audio.music = chosen;
            append_log(QStringLiteral("Relinked ") + name + QStringLiteral(" -> ") +
                       path_text(chosen));
            relinked = true;
        }
        if (!relinked) {
            append_log(QStringLiteral("Unresolved media: ") + path_text(need.path));
            ++unresolved;
        }
    }

    project = std::move(loaded);
    document_identity = opened;
    timeline_extent = 0;
    // Relinked files can have other lengths than the ones they replace, so the project is
    // normalised a second time.
    normalise_project(project);
    reset_history();
    saved = std::move(as_read);
    baseline = project;
    // `saved` holds the state before relinking. A project opened without any relinking starts
    // unmodified as long as the second normalising moves nothing.
    modified = !(project == saved);
    // A project named at start-up must not throw away what a crashed session left: the copy
    // stays for the next start, and this window autosaves into a folder of its own.
    if (suppress_recovery_offer && !recovery_offered && !recovery_dir.empty() &&
        recovery_exists(recovery_dir))
        recovery_kept = true;
    reset_recovery_state();

    // The selection is made from the project now in place, because the former indexes belonged to
    // the old one.
    selection.select_first_items(project);
    playhead = 0;
    canvas_picture.time = -1;
    playing = false;
    canvas_picture.message.clear();
    // One message covers all unresolved files, and it is not marked as an error; the log names
    // each of them.
    if (unresolved > 0)
        tell(*this, ui_text(TextId::some_media_not_relinked), false);
    panels_room.refresh_after_change();
    update_window_title();
    request_preview_frame();
}

} // namespace vemo::gui
