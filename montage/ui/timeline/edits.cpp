// The timeline's edit operations: the range selection and its clipboard (clear, copy, cut,
// paste, remove), moving the selected clip in the list, Set In and Set Out at the playhead and
// splitting at the playhead. Each is one undo step through on_project_changed and tells its
// outcome in the status line; a refusal of the model leaves the project as it was.
#include "engine/runtime/logger.h"
#include "montage/model/clip_edits.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/range_edits.h"
#include "montage/model/range_paste.h"
#include "montage/model/timeline.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/timeline/refresh.h"
#include "montage/ui/timeline/reorder.h"
#include "montage/ui/timeline/room.h"
#include "shell/text_id.h"

#include <algorithm>

namespace vemo::gui {
namespace {

// Status texts of the timeline edits.
constexpr TextId kSplitRefusedText = TextId::place_playhead_inside_clip;
constexpr TextId kSplitDoneText = TextId::clip_split_at_playhead;
constexpr TextId kGapClosedText = TextId::range_removed_gap_closed;
constexpr TextId kNothingInRangeText = TextId::nothing_in_range;
constexpr TextId kCopiedText = TextId::range_copied;
constexpr TextId kCutText = TextId::range_cut;
constexpr TextId kPastedText = TextId::pasted_at_playhead;
constexpr TextId kNothingToPasteText = TextId::nothing_to_paste_yet;
constexpr TextId kNoRangeText = TextId::select_range_first;
constexpr TextId kSpaceKeptText = TextId::range_removed_space_kept;

void forget_selected_keyframe(TimelineRoom& w) {
    w.editor.selection.key_kind = kNoKeyframeOwner;
    w.editor.selection.key_item = -1;
}

} // namespace

void TimelineRoom::clear_range() {
    range.active = false;
    range.start = range.end = 0;
    sync_delete_selection_button(*this);
    repaint_timeline(*this);
}

void TimelineRoom::copy_range() {
    if (!range.active) {
        host.set_status(kNoRangeText, true);
        return;
    }
    range.clip = copy_project_range(editor.project, range.start, range.end);
    range.clip_length = range.end - range.start;
    range.clip_valid = true;
    log_info("montage", "timeline: copied range {:.3f}-{:.3f} s", range.start, range.end);
    host.set_status(kCopiedText, false);
}

void TimelineRoom::cut_range(bool close_gap) {
    if (!range.active) {
        host.set_status(kNoRangeText, true);
        return;
    }
    copy_range();
    remove_range(close_gap);
    // A removal that found nothing keeps the range and its own warning.
    if (!range.active)
        host.set_status(kCutText, false);
}

void TimelineRoom::remove_range(bool close_gap) {
    if (!range.active)
        return;
    const double a = range.start;
    const double b = range.end;
    const bool changed = close_gap ? remove_project_range(editor.project, a, b)
                                   : clear_project_range(editor.project, a, b);
    if (!changed) {
        host.set_status(kNothingInRangeText, true);
        return;
    }
    clear_range();
    forget_selected_keyframe(*this);
    editor.playhead = clamp_high_first(a, 0, std::max(project_duration(editor.project), 0.0));
    editor.canvas_picture.time = -1;
    host.on_project_changed();
    pages.refresh_after_change();
    log_info("montage", "timeline: removed range {:.3f}-{:.3f} s ({})", a, b,
             close_gap ? "gap closed" : "space kept");
    host.set_status(close_gap ? kGapClosedText : kSpaceKeptText, false);
    host.request_preview_frame();
}

void TimelineRoom::paste_range(double at) {
    if (!range.clip_valid) {
        host.set_status(kNothingToPasteText, true);
        return;
    }
    double t = at >= 0 ? at : editor.playhead;
    t = snap_to_frame(clamp_high_first(t, 0, project_duration(editor.project)), editor.project.fps);
    if (!paste_project_at(editor.project, range.clip, range.clip_length, t)) {
        host.set_status(kNothingToPasteText, true);
        return;
    }
    forget_selected_keyframe(*this);
    editor.playhead = t;
    editor.canvas_picture.time = -1;
    host.on_project_changed();
    pages.refresh_after_change();
    // The pasted span becomes the range, so Delete takes it out again.
    range.start = t;
    range.end = t + range.clip_length;
    range.active = true;
    sync_delete_selection_button(*this);
    repaint_timeline(*this);
    log_info("montage", "timeline: pasted {:.3f} s at {:.3f} s", range.clip_length, t);
    host.set_status(kPastedText, false);
    host.request_preview_frame();
}

void TimelineRoom::move_selected_clip(int delta) {
    const int count = static_cast<int>(editor.project.clips.size());
    const int i = editor.selection.clip;
    if (i < 0 || i >= count)
        return;
    const long long j = static_cast<long long>(i) + delta;
    if (j < 0 || j >= count || j == i)
        return;
    // A neighbour swap keeps every join of the track with its transitions; dropping the one
    // between the two clips would lose the user's work without a word.
    if (j == i - 1 || j == i + 1)
        swap_with_next_clip(editor.project, static_cast<std::size_t>(std::min<long long>(i, j)));
    else
        move_clip_with_boundaries(editor.project, i, static_cast<int>(j));
    editor.selection.clip = static_cast<int>(j);
    editor.playhead = clip_start_time(static_cast<std::size_t>(j));
    host.on_project_changed();
    editor.canvas_picture.time = -1;
    pages.refresh_after_change();
    host.update_window_title();
    host.request_preview_frame();
}

void TimelineRoom::set_in_out_at_playhead(bool set_in) {
    if (editor.project.clips.empty())
        return;
    const std::size_t i = clip_index_at(editor.playhead);
    editor.selection.clip = static_cast<int>(i);
    const double s = clip_source_time(i, editor.playhead);
    Clip& clip = editor.project.clips[i];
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
    normalise_project(editor.project);
    host.on_project_changed();
    pages.refresh_clip_list();
    pages.refresh_transition_list();
    pages.update_time_label();
    repaint_timeline(*this);
    repaint_canvas(*this);
    host.update_window_title();
}

void TimelineRoom::split_audio_clip_at_playhead() {
    const int a = editor.selection.audio;
    if (a < 0 || static_cast<std::size_t>(a) >= editor.project.audio_clips.size() ||
        !split_audio_clip(editor.project, static_cast<std::size_t>(a), editor.playhead)) {
        host.set_status(kSplitRefusedText, true);
        return;
    }
    editor.selection.audio = a + 1;
    host.on_project_changed();
    pages.refresh_after_change();
    host.set_status(kSplitDoneText, false);
}

void TimelineRoom::split_clip_at_playhead() {
    const double frame = frame_length(*this);
    const std::vector<ClipSpan> spans = clip_start_times(editor.project);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const double before = i > 0 ? transition_overlap(editor.project, i - 1) : 0;
        const double after = i + 1 < spans.size() ? transition_overlap(editor.project, i) : 0;
        // Inside the clip, outside both transition overlaps and at least a frame from them.
        if (!(spans[i].start + before + frame <= editor.playhead &&
              editor.playhead <= spans[i].end - after - frame))
            continue;
        const Clip& clip = editor.project.clips[i];
        const double speed = clip.speed > 0 ? clip.speed : 1;
        const double source = (editor.playhead - spans[i].start) * speed + clip.in;
        if (!split_clip(editor.project, i, source))
            continue;
        editor.selection.clip = static_cast<int>(i) + 1;
        editor.canvas_picture.time = -1;
        host.on_project_changed();
        pages.refresh_after_change();
        host.set_status(kSplitDoneText, false);
        host.request_preview_frame();
        return;
    }
    host.set_status(kSplitRefusedText, true);
}

} // namespace vemo::gui
