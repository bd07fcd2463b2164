// The timeline's pointer moves (overview drag, pan, hover cursor, each gesture's step), the left
// release with each mode's finishing step, and a grab lost mid-gesture.
#include "montage/model/clip_edits.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/timeline/input_hits.h"
#include "montage/ui/timeline/refresh.h"
#include "montage/ui/timeline/reorder.h"
#include "montage/ui/timeline/room.h"
#include "shell/ui_text.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vemo::gui {
namespace {

// The boundary whose transition centre lies nearest to t (the first on a tie); -1 without one.
int nearest_boundary(const MontageProject& project, double t) {
    const std::vector<ClipSpan> spans = clip_start_times(project);
    int best = -1;
    double best_d = 0;
    // Written as b + 1 < size so that an empty list does not wrap the unsigned count; a single
    // clip has no boundary either.
    for (std::size_t b = 0; b + 1 < spans.size(); ++b) {
        // Neighbouring spans overlap during a transition, so the centre lies half the overlap
        // before the earlier clip's end: an end of 5 with an overlap of 1 gives 4.5.
        const double centre = spans[b].end - 0.5 * transition_overlap(project, b);
        const double d = std::fabs(centre - t);
        if (best < 0 || d < best_d) {
            best = static_cast<int>(b);
            best_d = d;
        }
    }
    return best;
}

// The light refresh for each step of a title drag. It leaves out on_project_changed, which the
// left release calls once for these modes.
void title_refresh(TimelineRoom& w) {
    w.editor.modified = true;
    w.host.update_window_title();
    repaint_timeline(w);
    w.pages.refresh_title_list();
}

// Runs on every pointer move, so it sets the cursor only when the shape differs.
void set_cursor(TimelineRoom& w, Qt::CursorShape shape) {
    if (w.editor.timeline && w.editor.timeline->cursor().shape() != shape)
        w.editor.timeline->setCursor(shape);
}

} // namespace

// Only tests what lies under the pointer and changes nothing. A marker wins over an edge, and a y
// outside the rows gets past the switch without an edge.
int TimelineRoom::timeline_hover_cursor(int x, int y) const {
    const TimelineView view(*this);
    const int row = view.row_at(y);
    bool edge = false;
    const bool marker = find_timeline_marker(view, row, x, y, false).kind != kNoMarker;
    const auto near = [&](double time, int reach) {
        return std::abs(x - view.x_of(time)) <= host.dip(reach);
    };
    switch (row) {
    case kClipRow:
        // Only clip ends are tested, as the trim gesture here works on a clip's end; a clip's
        // start shows no resize cursor.
        for (const ClipSpan& span : clip_start_times(editor.project))
            edge = edge || near(span.end, 16);
        break;
    case kTitleRow:
    case kSubtitleRow:
        // Titles and subtitles share one list, so the comparison keeps those whose kind belongs to
        // the hovered row.
        for (const Title& title : editor.project.titles)
            if ((title.kind == TitleKind::subtitle) == (row == kSubtitleRow))
                edge = edge || near(title.start, 7) || near(title.end, 7);
        break;
    case kWaveformRow:
        for (const AudioClip& clip : editor.project.audio_clips) {
            const double len = audio_clip_length(clip);
            const FadeHandles h =
                audio_fade_handles(view.x_of(clip.start), view.x_of(clip.start + len), len,
                                   clip.fade_in, clip.fade_out, host.dip(9));
            // The fade times are offsets from the clip's start, and the handles react only when
            // their inset reaches 7 dips.
            if (h.inset >= host.dip(7) &&
                (near(clip.start + h.fade_in_time, 4) || near(clip.start + h.fade_out_time, 4))) {
                edge = true;
                break;
            }
        }
        break;
    case kGraphicRow:
        for (const Graphic& graphic : editor.project.graphics)
            edge = edge || near(graphic.start, 7) || near(graphic.end, 7);
        break;
    default:
        break;
    }
    if (marker)
        return Qt::SizeAllCursor;
    return edge ? Qt::SizeHorCursor : Qt::ArrowCursor;
}

void TimelineRoom::timeline_mouse_move(int x, int y) {
    const TimelineView view(*this);
    // The overview drag and the pan have flags of their own and return before the gesture code, so
    // neither touches the project.
    if (timeline_drag.overview_dragging) {
        const TimelineRect bar = timeline_overview_rect();
        // The whole bar stands for the whole timeline. On a bar 400 pixels wide with a total of
        // 60, an offset of 100 means 15 seconds; less a grab offset of 5 the view scrolls to 10.
        // The clamp below handles a pointer past either end.
        const int offset = ui_is_rtl() ? bar.right - x : x - bar.left;
        const double f =
            static_cast<double>(offset) / std::max(bar.width(), 1) * timeline_total_seconds();
        timeline_scroll = f - timeline_drag.overview_grab_offset;
        clamp_timeline_view();
        repaint_timeline(*this);
        return;
    }
    if (timeline_drag.pan_active) {
        // The flag stays set once the pointer has gone more than 3 dips, so coming back near the
        // start still pans.
        if (std::abs(x - timeline_drag.pan_start_x) > host.dip(3))
            timeline_drag.pan_moved = true;
        if (!timeline_drag.pan_moved)
            return;
        const double sign = ui_is_rtl() ? -1 : 1;
        // Worked from the scroll at the start of the pan, so rounding does not add up over many
        // moves. With 20 seconds visible on 1000 pixels and a start scroll of 10, moving 100
        // pixels right gives 8, or 12 from right to left.
        timeline_scroll = timeline_drag.pan_start_scroll - timeline_visible_seconds() * sign *
                                                               (x - timeline_drag.pan_start_x) /
                                                               std::max(view.area.width(), 1);
        clamp_timeline_view();
        repaint_timeline(*this);
        return;
    }
    if (!timeline_drag.dragging) {
        set_cursor(*this, static_cast<Qt::CursorShape>(timeline_hover_cursor(x, y)));
        return;
    }
    set_cursor(*this,
               drag_mode_is_east_west(timeline_drag.mode) ? Qt::SizeHorCursor : Qt::SizeAllCursor);
    const double t = view.time_at(x);
    // Most steps below apply this whole distance to values stored in timeline_drag rather than
    // adding to the last step, so dragging back undoes the change.
    const double delta = t - drag_start_time;
    const double duration = project_duration(editor.project);
    const double fps = project_fps(editor.project);
    const int item = drag_item;
    // A negative item becomes 0 here, so u may be used only after the indexes check on item in
    // each case.
    const auto u = static_cast<std::size_t>(std::max(item, 0));

    switch (timeline_drag.mode) {
    case kDragScrub:
        set_playhead(t);
        break;
    case kDragTrimClipEnd: {
        if (!indexes(editor.project.clips, item))
            break;
        const Clip& clip = editor.project.clips[u];
        const double sign = ui_is_rtl() ? -1 : 1;
        const int width = std::max(view.area.width(), 1);
        // The scale comes from the stored start_span, not the current view, because trimming
        // changes the project's length and could shift the axis under the pointer. With a span of
        // 20 over 1000 pixels, 50 pixels right ask for an end one second later, before snapping.
        double wanted = snap_to_frame(timeline_drag.clip_end + sign * (x - timeline_drag.start_x) *
                                                                   timeline_drag.start_span / width,
                                      editor.project.fps);
        // Works on the value already snapped to a frame, so the targets have the last word on the
        // end. The reach of 8 dips is converted with the same span and width as the pointer
        // distance.
        wanted = snap_to_targets(
            wanted, clip_end_snap_targets(editor.project, editor.playhead),
            clip_end_snap_distance(fps, timeline_drag.start_span, host.dip(8), width));
        const double out =
            clip_trim_out(clip.in, clip.speed, fps, timeline_drag.clip_start, wanted);
        // Slides and pictures hold their last frame: no source length bounds them.
        const TimeSpan bounds = clip_trim_bounds(
            clip.in, clip.speed, fps, clip.source_duration, timeline_drag.clip_out,
            is_generated_slide_clip(editor.project, u) || is_still_picture_clip(editor.project, u));
        // Bounds that cross leave no valid out point, so the step is dropped before clamping could
        // pick one of them. A refused trim skips the refreshes as well.
        if (bounds.end < bounds.start ||
            !trim_clip_out(editor.project, u, clamp_high_first(out, bounds.start, bounds.end)))
            break;
        host.on_project_changed();
        pages.refresh_clip_inspector();
        // A shorter clip can leave the playhead past the project's end. It is then moved back to
        // the end; otherwise only the time label and the preview need renewing.
        if (editor.playhead > project_duration(editor.project)) {
            set_playhead(project_duration(editor.project));
        } else {
            pages.update_time_label();
            host.request_preview_frame();
        }
        repaint_timeline(*this);
        break;
    }
    case kDragMoveTitle:
    case kDragTrimTitleStart:
    case kDragTrimTitleEnd: {
        if (!indexes(editor.project.titles, item))
            break;
        Title& title = editor.project.titles[u];
        if (timeline_drag.mode == kDragMoveTitle) {
            // The start comes from the stored value and the length from the title itself, which a
            // move leaves as it was.
            const TimeSpan span =
                moved_span(timeline_drag.title_start, title.end - title.start, delta, duration);
            title.start = span.start;
            title.end = span.end;
        } else if (timeline_drag.mode == kDragTrimTitleStart) {
            title.start =
                trimmed_title_start(timeline_drag.title_start, timeline_drag.title_end, delta);
        } else {
            title.end = trimmed_title_end(timeline_drag.title_start, timeline_drag.title_end, delta,
                                          duration);
        }
        title_refresh(*this);
        host.request_preview_frame();
        break;
    }
    case kDragMoveTransition:
        // Only the drop mark moves during the drag; the transition itself changes place on
        // release.
        timeline_drag.transition_drop_boundary = nearest_boundary(editor.project, t);
        repaint_timeline(*this);
        break;
    case kDragTransitionDuration: {
        const int b = item;
        // Boundary b lies between clips b and b + 1, so both must exist, and the selected
        // transition must still be in that boundary's list.
        if (!indexes(editor.project.transitions, b) ||
            b + 1 >= static_cast<int>(editor.project.clips.size()) ||
            !indexes(editor.project.transitions[u], editor.selection.transition_index))
            break;
        std::vector<Transition>& list = editor.project.transitions[u];
        // Sums the other transitions at this boundary, leaving out cuts: next to the selected one,
        // a 0.5 second dissolve and a cut count as 0.5.
        double others = 0;
        for (std::size_t k = 0; k < list.size(); ++k)
            if (static_cast<int>(k) != editor.selection.transition_index &&
                list[k].type != TransitionType::cut)
                others += list[k].duration;
        // Half of the shorter neighbour: clips of 4 and 6 seconds give 2.
        const double half = 0.5 * std::min(clip_length_at(editor.project, u),
                                           clip_length_at(editor.project, u + 1));
        list[static_cast<std::size_t>(editor.selection.transition_index)].duration =
            transition_duration_step(timeline_drag.transition_duration, drag_start_time, t, half,
                                     others);
        host.on_project_changed();
        pages.refresh_transition_list();
        host.request_preview_frame();
        repaint_timeline(*this);
        break;
    }
    case kDragMoveAudio:
    case kDragTrimAudioIn:
    case kDragTrimAudioOut:
    case kDragAudioFadeIn:
    case kDragAudioFadeOut: {
        if (!indexes(editor.project.audio_clips, item))
            break;
        AudioClip& clip = editor.project.audio_clips[u];
        const int mode = timeline_drag.mode;
        if (mode == kDragMoveAudio) {
            // Only the start is held within the project, so the clip's end may run past it.
            clip.start = clamp_high_first(timeline_drag.audio_start + delta, 0, duration);
        } else if (mode == kDragTrimAudioIn) {
            // Trimming the front changes start and in together, both worked out from the stored
            // values.
            const EdgeTrim trim = trimmed_audio_in(
                timeline_drag.audio_start, timeline_drag.audio_in, timeline_drag.audio_out, delta);
            clip.start = trim.start;
            clip.in = trim.in;
        } else if (mode == kDragTrimAudioOut) {
            clip.out = trimmed_audio_out(timeline_drag.audio_in, timeline_drag.audio_out,
                                         clip.source_duration, delta);
        } else {
            const double len = audio_clip_length(clip);
            // Fades follow the pointer itself, not the distance dragged. For a clip at 10 that is
            // 8 long, a pointer at 12 makes a fade-in of 2 and one at 15 a fade-out of 3.
            if (mode == kDragAudioFadeIn)
                clip.fade_in = clamp_high_first(snap_to_frame(t - clip.start, fps), 0, len);
            else
                clip.fade_out = clamp_high_first(snap_to_frame(clip.start + len - t, fps), 0, len);
            host.on_project_changed();
            host.request_preview_frame();
            repaint_timeline(*this);
            break;
        }
        // A trim can leave the clip shorter than its fades, so each is cut to the new length: a
        // fade of 4 on a clip now 3 long becomes 3.
        if (mode != kDragMoveAudio) {
            clip.fade_in = std::min(clip.fade_in, audio_clip_length(clip));
            clip.fade_out = std::min(clip.fade_out, audio_clip_length(clip));
        }
        host.on_project_changed();
        repaint_timeline(*this);
        break;
    }
    case kDragVolumeKeyframe: {
        if (!indexes(editor.project.audio_clips, item))
            break;
        AudioClip& clip = editor.project.audio_clips[u];
        const double len = audio_clip_length(clip);
        // The selection remembers the key by timeline time, while keys store time from the clip's
        // start. The search below accepts a key within half a frame.
        const double at = clamp_high_first(editor.selection.key_time - clip.start, 0, len);
        auto& keys = clip.volume_keyframes;
        const auto k = std::find_if(keys.begin(), keys.end(), [&](const VolumeKeyframe& key) {
            return std::fabs(key.time - at) <= 0.5 / fps;
        });
        if (k == keys.end())
            break;
        // The key stays at least one frame from its neighbours, so it cannot pass them: at 25 fps
        // between keys at 1.0 and 2.0 it may move within 1.04..1.96.
        double lo = k == keys.begin() ? 0 : std::prev(k)->time + 1 / fps;
        double hi = std::next(k) == keys.end() ? len : std::next(k)->time - 1 / fps;
        // Neighbours less than two frames apart make the bounds cross. The key then keeps its time
        // and only its volume follows the pointer.
        if (lo > hi)
            lo = hi = k->time;
        k->time = clamp_high_first(snap_to_frame(t - clip.start, fps), lo, hi);
        k->volume = volume_at_y(view.waveform_band(), y);
        // Copied before sorting, because afterwards k may refer to a different key.
        const double moved = k->time;
        std::stable_sort(
            keys.begin(), keys.end(),
            [](const VolumeKeyframe& a, const VolumeKeyframe& b) { return a.time < b.time; });
        // The next move finds the key by this time, so it must follow each step or the drag would
        // lose its key.
        editor.selection.key_time = moved + clip.start;
        host.on_project_changed();
        host.request_preview_frame();
        repaint_timeline(*this);
        break;
    }
    case kDragMoveOverlay:
    case kDragTrimOverlayIn:
    case kDragTrimOverlayOut: {
        if (!indexes(editor.project.video_overlays, item))
            break;
        VideoOverlay& overlay = editor.project.video_overlays[u];
        if (timeline_drag.mode == kDragMoveOverlay) {
            overlay.start = clamp_high_first(timeline_drag.overlay_start + delta, 0, duration);
        } else if (timeline_drag.mode == kDragTrimOverlayIn) {
            const EdgeTrim trim =
                trimmed_overlay_in(timeline_drag.overlay_start, timeline_drag.overlay_in,
                                   timeline_drag.overlay_out, delta);
            overlay.start = trim.start;
            overlay.in = trim.in;
            // Trimming the front leaves the out point at its stored value.
            overlay.out = timeline_drag.overlay_out;
        } else {
            overlay.out = trimmed_overlay_out(timeline_drag.overlay_in, timeline_drag.overlay_out,
                                              overlay.source_duration, delta);
        }
        host.on_project_changed();
        host.request_preview_frame();
        repaint_timeline(*this);
        break;
    }
    case kDragMoveGraphic:
    case kDragTrimGraphicStart:
    case kDragTrimGraphicEnd: {
        if (!indexes(editor.project.graphics, item))
            break;
        Graphic& graphic = editor.project.graphics[u];
        if (timeline_drag.mode == kDragMoveGraphic) {
            // A graphic moves with its stored length, taken as at least 0.1 seconds.
            const TimeSpan span =
                moved_span(timeline_drag.graphic_start,
                           std::max(timeline_drag.graphic_end - timeline_drag.graphic_start, 0.1),
                           delta, duration);
            graphic.start = span.start;
            graphic.end = span.end;
        } else if (timeline_drag.mode == kDragTrimGraphicStart) {
            // Unlike titles, graphics trim to the pointer's own time, with the opposite edge held
            // at its stored place.
            graphic.start = trimmed_graphic_start(timeline_drag.graphic_end, t);
        } else {
            graphic.end = trimmed_graphic_end(timeline_drag.graphic_start, t);
        }
        host.on_project_changed();
        host.request_preview_frame();
        repaint_timeline(*this);
        repaint_canvas(*this);
        break;
    }
    case kDragKeyframe:
        // The project is reported as changed only when the keyframe step says so; the timeline is
        // repainted either way.
        if (drag_selected_keyframe(t)) {
            host.on_project_changed();
            host.request_preview_frame();
        }
        repaint_timeline(*this);
        break;
    case kDragRangeSelect:
        drag_range_selection(t);
        break;
    default:
        break;
    }
}

void TimelineRoom::timeline_left_release(int x) {
    // An overview drag changes only the view, so it ends without a commit.
    if (timeline_drag.overview_dragging) {
        timeline_drag.overview_dragging = false;
        release_timeline(*this);
        repaint_timeline(*this);
        return;
    }
    if (!timeline_drag.dragging)
        return;
    // Cleared before the grab is released, so a lost-capture call arriving during the release
    // finds no drag and does not finish the gesture twice.
    timeline_drag.dragging = false;
    release_timeline(*this);
    const double m = TimelineView(*this).time_at(x);
    const int mode = timeline_drag.mode;
    const int item = drag_item;
    switch (mode) {
    case kDragMoveClip: {
        if (!indexes(editor.project.clips, item))
            break;
        const std::vector<ClipSpan> spans = clip_start_times(editor.project);
        int other = -1;
        // Looks for another clip under the pointer, start included and end excluded. Where two
        // overlap in a transition, the earlier one is taken.
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (static_cast<int>(i) != item && spans[i].start <= m && m < spans[i].end) {
                other = static_cast<int>(i);
                break;
            }
        std::size_t moved_to = static_cast<std::size_t>(item);
        // Over another clip, the dragged one takes that clip's index. Elsewhere it goes to a time
        // that keeps the grab point under the pointer: a clip at 5 grabbed at 6 and dropped at 20
        // starts at 19, and never below 0. A refused move skips to the shared ending.
        if (other >= 0) {
            move_clip_with_boundaries(editor.project, item, other);
            moved_to = static_cast<std::size_t>(other);
        } else if (!move_clip_to(editor.project, moved_to,
                                 std::max(m - (drag_start_time - timeline_drag.clip_start), 0.0),
                                 moved_to)) {
            break;
        }
        // Selection and playhead follow the clip to its new index, so the start time must be read
        // after the move.
        editor.selection.clip = static_cast<int>(moved_to);
        editor.playhead = clip_start_time(moved_to);
        editor.canvas_picture.time = -1;
        host.on_project_changed();
        pages.refresh_after_change();
        host.request_preview_frame();
        break;
    }
    case kDragMoveTransition:
        if (indexes(editor.project.transitions, item)) {
            // Found again from the release position, so the drop does not depend on an earlier
            // move event.
            timeline_drag.transition_drop_boundary = nearest_boundary(editor.project, m);
            move_selected_transition(timeline_drag.transition_drop_boundary);
        }
        break;
    case kDragTransitionDuration:
        host.commit_gesture();
        pages.refresh_transition_list();
        break;
    case kDragTrimClipEnd:
        host.commit_gesture();
        pages.refresh_after_change();
        host.request_preview_frame();
        break;
    case kDragMoveTitle:
    case kDragTrimTitleStart:
    case kDragTrimTitleEnd:
        // The title steps skipped this call while dragging, so it has to come before the commit.
        host.on_project_changed();
        pages.refresh_title_list();
        host.commit_gesture();
        break;
    case kDragMoveAudio:
    case kDragTrimAudioIn:
    case kDragTrimAudioOut:
    case kDragAudioFadeIn:
    case kDragAudioFadeOut:
    case kDragVolumeKeyframe:
    case kDragMoveOverlay:
    case kDragTrimOverlayIn:
    case kDragTrimOverlayOut:
        host.commit_gesture();
        break;
    case kDragMoveGraphic:
    case kDragTrimGraphicStart:
    case kDragTrimGraphicEnd:
        host.commit_gesture();
        host.request_preview_frame();
        repaint_canvas(*this);
        break;
    case kDragKeyframe:
        // Puts the playhead on the key's final time, which the drag steps may have changed.
        set_playhead(editor.selection.key_time);
        pages.refresh_after_change();
        host.request_preview_frame();
        break;
    case kDragRangeSelect:
        finish_range_selection();
        break;
    default:
        break;
    }
    // Reached by each mode, including cases that left early on a bad index, so the gesture is
    // closed and the drag state reset whatever happened above.
    host.commit_gesture();
    timeline_drag.mode = kDragNone;
    drag_item = -1;
    timeline_drag.transition_drop_boundary = -1;
    repaint_timeline(*this);
}

void TimelineRoom::timeline_lost_capture() {
    // A pan or overview drag simply stops, and the scroll reached so far stays.
    timeline_drag.pan_active = false;
    timeline_drag.overview_dragging = false;
    if (!timeline_drag.dragging)
        return;
    timeline_drag.dragging = false;
    release_timeline(*this);
    const int mode = timeline_drag.mode;
    // The range tests rely on the order in which the drag modes are declared; a mode inserted
    // between these two would be finished by this branch.
    if (mode >= kDragAudioFadeIn && mode <= kDragVolumeKeyframe) {
        host.commit_gesture();
    } else if (mode == kDragKeyframe) {
        set_playhead(editor.selection.key_time);
        pages.refresh_after_change();
        host.request_preview_frame();
        host.commit_gesture();
    } else if (mode >= kDragMoveGraphic && mode <= kDragTrimGraphicEnd) {
        host.commit_gesture();
        host.request_preview_frame();
        repaint_canvas(*this);
    } else {
        // Steps already applied stay and are committed. A clip or transition being moved remains
        // where it was, because only the left release carries out those moves.
        host.commit_gesture();
        timeline_drag.transition_drop_boundary = -1;
        pages.refresh_after_change();
        host.request_preview_frame();
    }
    timeline_drag.mode = kDragNone;
    drag_item = -1;
    repaint_timeline(*this);
}

} // namespace vemo::gui
