// The timeline's edit operations: the range selection and its clipboard (clear, copy, cut,
// paste, remove), moving the selected clip in the list, Set In and Set Out at the playhead and
// splitting at the playhead. Each is one undo step through on_project_changed and tells its
// outcome in the status line; a refusal of the model leaves the project as it was.
#include "engine/runtime/logger.h"
#include "montage/model/clip_edits.h"
#include "montage/model/normalise.h"
#include "montage/model/range_edits.h"
#include "montage/model/range_paste.h"
#include "montage/model/timeline.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/timeline/refresh.h"
#include "montage/ui/timeline/reorder.h"
#include "montage/ui/window/montage_window.h"

#include <algorithm>

namespace vemo::gui {
namespace {

// Status texts of the timeline edits.
constexpr int kSplitRefusedText = 202;
constexpr int kSplitDoneText = 203;
constexpr int kGapClosedText = 493;
constexpr int kNothingInRangeText = 494;
constexpr int kCopiedText = 499;
constexpr int kCutText = 500;
constexpr int kPastedText = 501;
constexpr int kNothingToPasteText = 502;
constexpr int kNoRangeText = 503;
constexpr int kSpaceKeptText = 505;

void forget_selected_keyframe(MontageWindow& w) {
    w.sel_key_kind = 0;
    w.sel_key_item = -1;
}

} // namespace

void MontageWindow::clear_range() {
    range.active = false;
    range.start = range.end = 0;
    sync_delete_selection_button(*this);
    repaint_timeline(*this);
}

void MontageWindow::copy_range() {
    if (!range.active) {
        set_status(kNoRangeText, true);
        return;
    }
    range.clip = copy_project_range(project, range.start, range.end);
    range.clip_length = range.end - range.start;
    range.clip_valid = true;
    log_info("montage", "timeline: copied range {:.3f}-{:.3f} s", range.start, range.end);
    set_status(kCopiedText, false);
}

void MontageWindow::cut_range(bool close_gap) {
    if (!range.active) {
        set_status(kNoRangeText, true);
        return;
    }
    copy_range();
    remove_range(close_gap);
    // A removal that found nothing keeps the range and its own warning.
    if (!range.active)
        set_status(kCutText, false);
}

void MontageWindow::remove_range(bool close_gap) {
    if (!range.active)
        return;
    const double a = range.start;
    const double b = range.end;
    const bool changed =
        close_gap ? remove_project_range(project, a, b) : clear_project_range(project, a, b);
    if (!changed) {
        set_status(kNothingInRangeText, true);
        return;
    }
    clear_range();
    forget_selected_keyframe(*this);
    playhead = clamp_high_first(a, 0, std::max(project_duration(project), 0.0));
    canvas_picture.time = -1;
    on_project_changed();
    refresh_after_change();
    log_info("montage", "timeline: removed range {:.3f}-{:.3f} s ({})", a, b,
             close_gap ? "gap closed" : "space kept");
    set_status(close_gap ? kGapClosedText : kSpaceKeptText, false);
    request_preview_frame();
}

void MontageWindow::paste_range(double at) {
    if (!range.clip_valid) {
        set_status(kNothingToPasteText, true);
        return;
    }
    double t = at >= 0 ? at : playhead;
    t = snap_to_frame(clamp_high_first(t, 0, project_duration(project)), project.fps);
    if (!paste_project_at(project, range.clip, range.clip_length, t)) {
        set_status(kNothingToPasteText, true);
        return;
    }
    forget_selected_keyframe(*this);
    playhead = t;
    canvas_picture.time = -1;
    on_project_changed();
    refresh_after_change();
    // The pasted span becomes the range, so Delete takes it out again.
    range.start = t;
    range.end = t + range.clip_length;
    range.active = true;
    sync_delete_selection_button(*this);
    repaint_timeline(*this);
    log_info("montage", "timeline: pasted {:.3f} s at {:.3f} s", range.clip_length, t);
    set_status(kPastedText, false);
    request_preview_frame();
}

void MontageWindow::move_selected_clip(int delta) {
    const int count = static_cast<int>(project.clips.size());
    const int i = sel_clip;
    if (i < 0 || i >= count)
        return;
    const long long j = static_cast<long long>(i) + delta;
    if (j < 0 || j >= count || j == i)
        return;
    move_clip_with_boundaries(project, i, static_cast<int>(j));
    sel_clip = static_cast<int>(j);
    playhead = clip_start_time(static_cast<std::size_t>(j));
    on_project_changed();
    canvas_picture.time = -1;
    refresh_after_change();
    update_window_title();
    request_preview_frame();
}

void MontageWindow::set_in_out_at_playhead(bool set_in) {
    if (project.clips.empty())
        return;
    const std::size_t i = clip_index_at(playhead);
    sel_clip = static_cast<int>(i);
    const double s = clip_source_time(i, playhead);
    Clip& clip = project.clips[i];
    const Clip before = clip;
    if (set_in) {
        const bool to_end = !(clip.in < clip.out);
        const double out = effective_out(clip.in, clip.out, clip.source_duration);
        clip.in = clamp_high_first(s, 0, std::max(out - 0.05, 0.0));
        // A clip that played to the end of its source keeps doing so.
        if (to_end && clip.in < clip.out)
            clip.out = clip.in;
    } else {
        const double src = clip.source_duration > 0 ? clip.source_duration : clip.in + 0.1;
        if (s > src)
            clip.out = src;
        else if (s < clip.in + 0.05)
            clip.out = clip.in + 0.05;
        else
            clip.out = s;
    }
    // A point already where the playhead puts it is no edit: nothing is marked modified.
    if (clip == before)
        return;
    normalise_project(project);
    on_project_changed();
    refresh_clip_list();
    refresh_transition_list();
    update_time_label();
    repaint_timeline(*this);
    repaint_canvas(*this);
    update_window_title();
}

void MontageWindow::split_audio_clip_at_playhead() {
    const int a = sel_audio;
    if (a < 0 || static_cast<std::size_t>(a) >= project.audio_clips.size() ||
        !split_audio_clip(project, static_cast<std::size_t>(a), playhead)) {
        set_status(kSplitRefusedText, true);
        return;
    }
    sel_audio = a + 1;
    on_project_changed();
    refresh_after_change();
    set_status(kSplitDoneText, false);
}

void MontageWindow::split_clip_at_playhead() {
    const double frame = frame_length(*this);
    const std::vector<ClipSpan> spans = clip_start_times(project);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const double before = i > 0 ? transition_overlap(project, i - 1) : 0;
        const double after = i + 1 < spans.size() ? transition_overlap(project, i) : 0;
        // Inside the clip, outside both transition overlaps and at least a frame from them.
        if (!(spans[i].start + before + frame <= playhead &&
              playhead <= spans[i].end - after - frame))
            continue;
        const Clip& clip = project.clips[i];
        const double speed = clip.speed > 0 ? clip.speed : 1;
        const double source = (playhead - spans[i].start) * speed + clip.in;
        if (!split_clip(project, i, source))
            continue;
        sel_clip = static_cast<int>(i) + 1;
        canvas_picture.time = -1;
        on_project_changed();
        refresh_after_change();
        set_status(kSplitDoneText, false);
        request_preview_frame();
        return;
    }
    set_status(kSplitRefusedText, true);
}

} // namespace vemo::gui
