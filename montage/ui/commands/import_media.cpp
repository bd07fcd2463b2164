// Bringing files into the project: media at the playhead (Add Files, drops, generated clips),
// an audio clip and a video overlay.
#include "montage/model/clip_insert.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/render/montage_export.h"
#include "montage/render/montage_graph.h"
#include "montage/ui/window/montage_window.h"
#include "preview/media_details.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace vemo::gui {
namespace {

// What a file of no known length becomes.
constexpr double kUnknownLengthSeconds = 5;

QString file_name_of(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.filename().u16string());
}

// A photograph is one picture that the export holds for the clip's length, so the length its
// demuxer reports (a JPEG reads as one frame at 25 fps) says nothing: it lasts as long as a
// slide, as a picture clip without an out point does.
bool is_still_picture_file(const std::filesystem::path& path, const MediaDetails& details) {
    // The name alone does not decide: the file must also have a picture, no sound and a codec with
    // a still picture demuxer. A file with a picture's name that carries audio keeps its measured
    // length.
    return is_still_picture_path(path) && details.has_video && !details.has_audio &&
           montage::still_picture_demuxer(details.video_codec) != nullptr;
}

// The picture stream's length comes before the container's, which may run on with the sound. With
// 0 for the stream and 12.5 for the container the result is 12.5 s; with 0 for both it is 5 s.
double media_clip_length(const std::filesystem::path& path, const MediaDetails& details) {
    if (is_still_picture_file(path, details))
        return montage::kStillPictureSeconds;
    return details.video_duration_s > 0 ? details.video_duration_s
           : details.duration_s > 0     ? details.duration_s
                                        : kUnknownLengthSeconds;
}

} // namespace

// Puts the files one after another into the gap under the playhead, or at the end of the project
// when there is none. A file that cannot be probed is logged and skipped, and the others still go
// in.
void MontageWindow::insert_media_at_playhead(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty())
        return;
    // Keeps the division below finite: a rate of 0 counts as 1, and a NaN or infinite one as 30.
    const double fps = std::clamp(std::isfinite(project.fps) ? project.fps : 30.0, 1.0, 120.0);
    const double frame = 1.0 / fps;
    bool gap = false;
    // Looks for the clip under the playhead or the first one after it. When the playhead lies
    // behind the last clip neither is found, `gap` stays false and the files are appended.
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        const double start = clip_timeline_start(project, i);
        const double length = clip_length_at(project, i);
        // The tolerance absorbs rounding in the sums: a playhead on a clip's start counts as
        // inside it, one on its end as behind it.
        if (start <= playhead + 1e-6 && start + length - 1e-6 > playhead)
            break; // inside a clip
        if (start > playhead + 1e-6) {
            // Space shorter than one frame is no gap. At 30 fps a frame is about 0.033 s, so a
            // playhead at 4.00 before a clip at 4.01 leads to appending.
            gap = start - playhead >= frame;
            break;
        }
    }
    double t = snap_to_frame(playhead, project.fps);
    int first_inserted = -1;
    std::size_t added = 0;
    for (const std::filesystem::path& path : paths) {
        MediaDetails details;
        try {
            details = probe_media_details(path);
        } catch (const std::exception& e) {
            append_log(QStringLiteral("Skip ") + file_name_of(path) + QStringLiteral(": ") +
                       from_utf8(e.what()));
            continue;
        }
        const double length = media_clip_length(path, details);
        Clip clip;
        clip.source = path;
        clip.in = 0;
        clip.out = length;
        clip.source_duration = length;
        // Once an insertion is refused, `gap` goes false and the remaining files are appended as
        // well, so they stay in the order given.
        if (gap && insert_clip_at(project, clip, t)) {
            // The index is looked up by start time, because insert_clip_at reports only success.
            // Later files go in at later times, so this index still holds after them.
            if (first_inserted < 0)
                for (std::size_t i = 0; i < project.clips.size(); ++i)
                    if (std::abs(clip_timeline_start(project, i) - t) < 1e-6) {
                        first_inserted = static_cast<int>(i);
                        break;
                    }
            // The next file starts where this one ends: 4.0 s plus a clip of 5 s gives 9.0 s.
            t += clip_length(clip);
        } else {
            gap = false;
            project.clips.push_back(std::move(clip));
        }
        ++added;
    }
    // With every file skipped the project is unchanged, so nothing is normalised, selected or
    // reported as a change.
    if (added == 0) {
        set_status(TextId::add_clip_first, true);
        return;
    }
    normalise_project(project);
    // After a gap insertion the first new clip is selected, after appending only, the last one.
    selection.clip =
        first_inserted >= 0 ? first_inserted : static_cast<int>(project.clips.size()) - 1;
    if (selection.transition_boundary == -1 && !project.transitions.empty())
        selection.transition_boundary = 0;
    on_project_changed();
    // Read from the normalised project, since normalising can move the start that was asked for.
    playhead = timeline_room.clip_start_time(static_cast<std::size_t>(selection.clip));
    canvas_picture.time = -1;
    panels_room.refresh_after_change();
    update_window_title();
    panels_room.show_page(kTimelinePage);
    request_preview_frame();
}

void MontageWindow::on_add_audio_clip() {
    note_seam("on_add_audio_clip");
    std::filesystem::path chosen;
    if (!open_file_dialog_by_id(TextId::audio_files_filter, ui_text(TextId::add_audio),
                                project.audio.music, chosen))
        return;
    // Unsuitable files throw like a failed probe, so both end in the one handler that logs and
    // tells. The clip is added as the last step, so a failure leaves the project as it was.
    try {
        const MediaDetails d = probe_media_details(chosen);
        if (!d.has_audio)
            throw std::runtime_error("the selected file has no audio stream");
        // Written as a negation so that a NaN is refused too.
        if (!(d.duration_s > 0))
            throw std::runtime_error("the selected audio file has no usable duration");
        AudioClip clip;
        clip.source = chosen;
        // A playhead beyond the end is pulled back: at 12 s in a project of 10 s the clip starts
        // at 10 s.
        clip.start = std::clamp(playhead, 0.0, project_duration(project));
        clip.in = 0;
        clip.out = d.duration_s;
        clip.source_duration = d.duration_s;
        project.audio_clips.push_back(std::move(clip));
    } catch (const std::exception& e) {
        append_log(QStringLiteral("Cannot add audio ") + file_name_of(chosen) +
                   QStringLiteral(": ") + from_utf8(e.what()));
        if (teller)
            teller(window(), ui_text(TextId::vemo_montage_studio), from_utf8(e.what()), true);
        return;
    }
    // push_back put the new clip last, so this is its index. It is set before the refresh, so that
    // the panels show the new clip.
    selection.audio = static_cast<int>(project.audio_clips.size()) - 1;
    on_project_changed();
    panels_room.refresh_after_change();
    panels_room.show_page(kAudioPage);
}

void MontageWindow::on_add_video_overlay() {
    note_seam("on_add_video_overlay");
    std::filesystem::path chosen;
    // The dialog starts from the first clip's file, as overlays have no single earlier file to
    // propose.
    const std::filesystem::path proposal =
        project.clips.empty() ? std::filesystem::path() : project.clips.front().source;
    if (!open_file_dialog_by_id(TextId::media_files_filter, ui_text(TextId::add_video_overlay),
                                proposal, chosen))
        return;
    try {
        const MediaDetails d = probe_media_details(chosen);
        if (!d.has_video)
            throw std::runtime_error("the selected file has no video stream");
        // The container's length serves only when the picture stream reports none. There is no
        // fallback length as in media_clip_length: an overlay of unknown length is refused.
        const double length = d.video_duration_s > 0 ? d.video_duration_s : d.duration_s;
        if (!(length > 0))
            throw std::runtime_error("the selected video has no usable duration");
        VideoOverlay overlay;
        overlay.source = chosen;
        overlay.start = std::clamp(playhead, 0.0, project_duration(project));
        overlay.in = 0;
        overlay.out = length;
        overlay.source_duration = length;
        project.video_overlays.push_back(std::move(overlay));
    } catch (const std::exception& e) {
        append_log(QStringLiteral("Cannot add video overlay ") + file_name_of(chosen) +
                   QStringLiteral(": ") + from_utf8(e.what()));
        if (teller)
            teller(window(), ui_text(TextId::vemo_montage_studio), from_utf8(e.what()), true);
        return;
    }
    // The overlay just added is the last one, and it is selected before the Overlays page is
    // refreshed and shown.
    selection.overlay = static_cast<int>(project.video_overlays.size()) - 1;
    on_project_changed();
    panels_room.refresh_after_change();
    panels_room.show_page(kOverlaysPage);
    request_preview_frame();
}

} // namespace vemo::gui
