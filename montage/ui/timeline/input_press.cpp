// The timeline's left press: zoom buttons, overview bar, range selection, keyframe markers,
// Ctrl+click volume keyframes, then the item under the pointer row by row.
#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/timeline/input_hits.h"
#include "montage/ui/timeline/refresh.h"
#include "montage/ui/timeline/room.h"
#include "shell/ui_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vemo::gui {
namespace {

// Starts a left-button gesture that holds the grab.
void begin_gesture(TimelineRoom& w, int mode, int item) {
    // Sets the mode and item after the grab; the row code in timeline_left_press may replace both
    // once it knows what was hit. Overview and middle-button drags do not come through here, as
    // they keep flags of their own.
    focus_timeline(w);
    w.timeline_drag.dragging = true;
    grab_timeline(w);
    w.timeline_drag.mode = mode;
    w.drag_item = item;
}

// Graphic markers take the default branch.
int page_of_marker(int kind) {
    switch (kind) {
    case kClipMarker:
        return kTimelinePage;
    case kVolumeMarker:
        return kAudioPage;
    case kOverlayMarker:
        return kOverlaysPage;
    case kTitleMarker:
        return kTitlesPage;
    case kGradeMarker:
        return kFiltersPage;
    default:
        return kShapesPage;
    }
}

// Which edge of an item drawn from x1 to x2 the pointer is on within `tolerance`: the start, the
// end or its body; -1 outside.
int edge_under(int x, int x1, int x2, int tolerance) {
    // min and max are needed because x1 can lie right of x2 when the timeline runs right to left.
    // The start is tested before the end, so it wins where both are in reach: for an item from 100
    // to 104 with tolerance 7, x = 103 gives 0 and x = 108 gives 1.
    if (x < std::min(x1, x2) - tolerance || x > std::max(x1, x2) + tolerance)
        return -1;
    if (std::abs(x - x1) <= tolerance)
        return 0;
    if (std::abs(x - x2) <= tolerance)
        return 1;
    return 2;
}

} // namespace

// Each stage that takes the press returns, so the order of the blocks is the priority between
// overlapping targets. Moving one changes what a press on shared pixels does.
void TimelineRoom::timeline_left_press(int x, int y, bool shift, bool ctrl) {
    const TimelineView view(*this);
    // Read before anything below can change the zoom or scroll, so t is the time the user saw
    // under the pointer.
    const double t = view.time_at(x);

    // The buttons, in index order, halve the zoom, double it and reset it. They start no drag and
    // take no grab.
    for (int i = 0; i < 3; ++i) {
        if (!timeline_button_rect(i).contains(x, y))
            continue;
        focus_timeline(*this);
        if (i == 0)
            zoom_timeline_at(timeline_zoom * 0.5, -1);
        else if (i == 1)
            zoom_timeline_at(timeline_zoom * 2, -1);
        else
            set_timeline_zoom(1, 0, 0);
        return;
    }

    const TimelineRect bar = timeline_overview_rect();
    // At zoom 1 the bar does not take the press, which then goes on to the tests below.
    if (timeline_zoom > 1 && bar.contains(x, y)) {
        focus_timeline(*this);
        const double total = timeline_total_seconds();
        const double visible = timeline_visible_seconds();
        // In a right-to-left layout time grows leftwards, so the offset is measured from the right
        // end.
        const int offset = ui_is_rtl() ? bar.right - x : x - bar.left;
        // Scales the offset to seconds over the whole timeline: 100 pixels into a 400 pixel bar
        // with a total of 60 gives 15. The minimum width of 1 avoids a division by zero.
        const double f = static_cast<double>(offset) / std::max(bar.width(), 1) * total;
        const bool on_thumb = timeline_scroll <= f && f <= timeline_scroll + visible;
        // A press on the thumb keeps its distance from the thumb's start, so nothing jumps: with
        // scroll 12, 10 seconds visible and f = 15, the offset is 3 and the scroll stays 12. A
        // press elsewhere centres the thumb: f = 40 gives an offset of 5 and a scroll of 35.
        timeline_drag.overview_grab_offset = on_thumb ? f - timeline_scroll : visible * 0.5;
        timeline_scroll = f - timeline_drag.overview_grab_offset;
        // Centring near either end can put the scroll out of range, so it is clamped before the
        // repaint.
        clamp_timeline_view();
        timeline_drag.overview_dragging = true;
        grab_timeline(*this);
        repaint_timeline(*this);
        return;
    }

    // Above the tracks a plain press selects a range; with Shift it does so on any row. A project
    // without duration has nothing to select, so its press goes on to the tests below.
    if ((y < view.m.tracks_top || shift) && project_duration(editor.project) > 0) {
        begin_gesture(*this, kDragRangeSelect, -1);
        start_range_selection(t);
        return;
    }

    // A press that reaches this point drops the old range, whatever it goes on to hit.
    if (range.active)
        clear_range();

    const int row = view.row_at(y);
    // Lanes are respected, so a marker in another lane of the same row cannot take the press from
    // the item under the pointer.
    const MarkerHit marker = find_timeline_marker(view, row, x, y, true);
    if (marker.kind != kNoMarker) {
        // The selected keyframe is identified by owner kind, item index and time. The time is on
        // the timeline, with the item's start already added, so code that needs the local time
        // must subtract it.
        editor.selection.key_kind = marker.kind;
        editor.selection.key_item = marker.item;
        editor.selection.key_time = marker.time;
        focus_timeline(*this);
        // Makes the marker's owner the selected item of its kind. A volume marker also starts its
        // drag here, with a mode of its own, which is why the later blocks leave that kind out.
        switch (marker.kind) {
        case kClipMarker:
            editor.selection.clip = marker.item;
            break;
        case kVolumeMarker:
            editor.selection.audio = marker.item;
            pages.show_page(kAudioPage);
            begin_gesture(*this, kDragVolumeKeyframe, marker.item);
            editor.gesture_active = true;
            break;
        case kOverlayMarker:
            editor.selection.overlay = marker.item;
            break;
        case kTitleMarker:
            editor.selection.title = marker.item;
            break;
        case kGradeMarker:
            // An item of -1 is a project grade keyframe: grading switches to the project and the
            // clip selection stays as it was.
            editor.grade_on_clip = marker.item >= 0;
            if (marker.item >= 0)
                editor.selection.clip = marker.item;
            break;
        default:
            editor.selection.graphic = marker.item;
            break;
        }
        if (marker.kind != kVolumeMarker)
            pages.show_page(page_of_marker(marker.kind));
        // Goes to the marker's own time and not to t, which may differ by up to 10 DIP.
        set_playhead(marker.time);
        switch (marker.kind) {
        case kClipMarker:
            pages.refresh_clip_inspector();
            break;
        case kTitleMarker:
            pages.refresh_title_inspector();
            break;
        case kGradeMarker:
            pages.refresh_project_audio();
            break;
        case kGraphicMarker:
            pages.refresh_graphic_inspector();
            break;
        default:
            break;
        }
        // The other kinds share one drag mode, and their drag starts only after the page, playhead
        // and inspector have been updated.
        if (marker.kind != kVolumeMarker) {
            begin_gesture(*this, kDragKeyframe, marker.item);
            editor.gesture_active = true;
        }
        repaint_timeline(*this);
        return;
    }

    // Ctrl+click writes a volume keyframe into the first audio clip that covers t, both ends
    // included. If none does, the press goes on as an ordinary one.
    if (ctrl && row == kWaveformRow) {
        for (std::size_t a = 0; a < editor.project.audio_clips.size(); ++a) {
            AudioClip& clip = editor.project.audio_clips[a];
            const double len = audio_clip_length(clip);
            if (!(clip.start <= t && t <= clip.start + len))
                continue;
            const double fps = project_fps(editor.project);
            // Snaps the time within the clip, then limits it to the clip's length, since rounding
            // near the end could otherwise put the keyframe past it.
            const double local = clamp_high_first(snap_to_frame(t - clip.start, fps), 0, len);
            const double v = volume_at_y(view.waveform_band(), y);
            editor.gesture_active = true;
            // The first keyframe also sets the clip's constant volume. This comes before
            // volume_keyframe_at so that it reads the clip with the new volume.
            if (clip.volume_keyframes.empty())
                clip.volume = v;
            // Starts from the clip's keyframe at this time, then overwrites just the time and
            // volume.
            VolumeKeyframe k = volume_keyframe_at(clip, local);
            k.time = local;
            k.volume = v;
            // Half a frame is the tolerance for matching an existing keyframe, 0.02 seconds at 25
            // fps, so repeated clicks on one frame do not pile up keyframes.
            upsert_keyframe(clip.volume_keyframes, k, 0.5 / fps);
            const int item = static_cast<int>(a);
            editor.selection.audio = item;
            editor.selection.key_kind = kVolumeMarker;
            editor.selection.key_item = item;
            editor.selection.key_time = clip.start + local;
            // The drag starts at once, so the new keyframe can be moved without a second press.
            begin_gesture(*this, kDragVolumeKeyframe, item);
            pages.show_page(kAudioPage);
            set_playhead(clip.start + local);
            // The press alone has already edited the project, so the host is told now and not at
            // the end of the drag.
            host.on_project_changed();
            host.request_preview_frame();
            repaint_timeline(*this);
            return;
        }
    }

    // No marker was hit, so the keyframe selection is cleared. Otherwise the next Delete would
    // remove a keyframe instead of the selected item.
    editor.selection.key_kind = kNoMarker;
    editor.selection.key_item = -1;
    if (editor.project.clips.empty() && editor.project.audio_clips.empty() &&
        editor.project.video_overlays.empty())
        return;
    // Scrubbing is the starting assumption. The row code below replaces the mode and item when it
    // finds something to drag, so a press on empty space stays a scrub.
    begin_gesture(*this, kDragScrub, -1);
    drag_start_time = t;
    // Start values for the drag. The row code adds the original times of the item it hits, so a
    // drag can be worked out from the start and not step by step.
    timeline_drag.start_x = x;
    timeline_drag.start_span = timeline_visible_seconds();
    timeline_drag.transition_drop_boundary = -1;

    switch (row) {
    case kClipRow: {
        const std::vector<ClipSpan> spans = clip_start_times(editor.project);
        // Looks first for a clip end within 16 DIP, and only then for a clip body. best starts one
        // above the limit so that a distance of exactly 16 DIP still counts. On a tie the earlier
        // clip wins.
        int nearest = -1;
        int best = host.dip(16) + 1;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const int d = std::abs(x - view.x_of(spans[i].end));
            if (d <= host.dip(16) && d < best) {
                best = d;
                nearest = static_cast<int>(i);
            }
        }
        if (nearest >= 0) {
            const auto i = static_cast<std::size_t>(nearest);
            const Clip& clip = editor.project.clips[i];
            drag_item = editor.selection.clip = nearest;
            timeline_drag.mode = kDragTrimClipEnd;
            timeline_drag.clip_start = spans[i].start;
            timeline_drag.clip_end = spans[i].end;
            timeline_drag.clip_out = effective_out(clip.in, clip.out, clip.source_duration);
            editor.gesture_active = true;
        } else {
            // Both ends count as inside, so where two spans meet or overlap the first one in the
            // list is taken.
            for (std::size_t i = 0; i < spans.size(); ++i) {
                if (spans[i].start <= t && t <= spans[i].end) {
                    drag_item = editor.selection.clip = static_cast<int>(i);
                    timeline_drag.mode = kDragMoveClip;
                    timeline_drag.clip_start = spans[i].start;
                    break;
                }
            }
            // Only a press that does not trim moves the playhead.
            set_playhead(t);
        }
        pages.refresh_clip_list();
        break;
    }
    case kTransitionRow: {
        const std::vector<ClipSpan> spans = clip_start_times(editor.project);
        // Hit width of a transition chip: 132 DIP, or the track area's width if that is smaller,
        // and never negative.
        const int chip = std::min(std::max(view.area.width(), 0), host.dip(132));
        int won = -1;
        bool won_handle = false;
        int best = 0;
        // Boundary b lies between clips b and b + 1, so three clips have boundaries 0 and 1.
        // Writing the test as b + 1 < size also avoids unsigned wrap-around when there are no
        // clips.
        for (std::size_t b = 0;
             b + 1 < editor.project.clips.size() && b < editor.project.transitions.size(); ++b) {
            if (editor.project.transitions[b].empty())
                continue;
            const double overlap = transition_overlap(editor.project, b);
            const double end = spans[b].end;
            // The overlap ends where clip b ends: with an end of 10 and an overlap of 2, the
            // centre is at 9 and the duration handle at 8.
            const int centre = std::abs(x - view.x_of(end - 0.5 * overlap));
            const int handle = std::abs(x - view.x_of(end - overlap));
            // Without an overlap the handle would coincide with the centre, so the chip can then
            // only be moved.
            const bool on_handle = overlap > 0 && handle <= host.dip(7);
            if (centre > chip / 2 && !on_handle)
                continue;
            // Chips can overlap when zoomed out, so the nearest wins, measured from the handle if
            // the pointer is on it and from the centre otherwise.
            const int d = on_handle ? handle : centre;
            if (won < 0 || d < best) {
                won = static_cast<int>(b);
                best = d;
                won_handle = on_handle;
            }
        }
        if (won < 0) {
            set_playhead(t);
            break;
        }
        const auto& list = editor.project.transitions[static_cast<std::size_t>(won)];
        // Compared before the boundary is overwritten below. Another boundary, or an index the
        // list no longer has, goes back to the first transition; pressing the same boundary again
        // keeps the chosen one.
        if (won != editor.selection.transition_boundary ||
            !indexes(list, editor.selection.transition_index))
            editor.selection.transition_index = 0;
        editor.selection.transition_boundary = drag_item = won;
        if (won_handle && indexes(list, editor.selection.transition_index)) {
            timeline_drag.mode = kDragTransitionDuration;
            timeline_drag.transition_duration =
                list[static_cast<std::size_t>(editor.selection.transition_index)].duration;
            editor.gesture_active = true;
        } else {
            timeline_drag.mode = kDragMoveTransition;
        }
        // The drop target begins as the transition's own boundary.
        timeline_drag.transition_drop_boundary = won;
        pages.refresh_transition_list();
        break;
    }
    case kTitleRow:
    case kSubtitleRow: {
        const bool subtitles = row == kSubtitleRow;
        const int tolerance = host.dip(subtitles ? 7 : 4);
        bool hit = false;
        const std::vector<std::size_t> order =
            item_hit_order(editor.project.titles.size(), editor.selection.title);
        // Walks the hit order from its back, so where items overlap the last one in the order is
        // tried first. The overlay and graphic rows do the same.
        for (auto n = order.rbegin(); n != order.rend(); ++n) {
            const Title& title = editor.project.titles[*n];
            if ((title.kind == TitleKind::subtitle) != subtitles || !is_in_item_lane(row, *n, y))
                continue;
            // Uses the drawn ends, so the tolerance is in pixels and stays the same at any zoom.
            const int edge = edge_under(x, view.x_of(title.start), view.x_of(title.end), tolerance);
            if (edge < 0)
                continue;
            drag_item = editor.selection.title = static_cast<int>(*n);
            timeline_drag.title_start = title.start;
            timeline_drag.title_end = title.end;
            timeline_drag.mode = edge == 0   ? kDragTrimTitleStart
                                 : edge == 1 ? kDragTrimTitleEnd
                                             : kDragMoveTitle;
            editor.gesture_active = true;
            hit = true;
            break;
        }
        // A title press moves the playhead in any case, a subtitle press only when it hits no
        // subtitle.
        if (!subtitles || !hit)
            set_playhead(t);
        pages.refresh_title_list();
        break;
    }
    case kWaveformRow: {
        for (std::size_t a = 0; a < editor.project.audio_clips.size(); ++a) {
            const AudioClip& clip = editor.project.audio_clips[a];
            const double len = audio_clip_length(clip);
            if (!(clip.start <= t && t <= clip.start + len))
                continue;
            drag_item = editor.selection.audio = static_cast<int>(a);
            timeline_drag.audio_start = clip.start;
            timeline_drag.audio_in = clip.in;
            // The resolved out point is kept, not the clip's raw out value.
            timeline_drag.audio_out = effective_out(clip.in, clip.out, clip.source_duration);
            const int x1 = view.x_of(clip.start), x2 = view.x_of(clip.start + len);
            const FadeHandles h =
                audio_fade_handles(x1, x2, len, clip.fade_in, clip.fade_out, host.dip(9));
            const int reach = host.dip(7);
            // Fade handles are tested before the clip edges, but only if their inset is at least
            // the reach. On a clip too narrow for that they are skipped, so its edges can still be
            // trimmed.
            if (h.inset >= reach && std::abs(x - view.x_of(clip.start + h.fade_in_time)) <= reach)
                timeline_drag.mode = kDragAudioFadeIn;
            else if (h.inset >= reach &&
                     std::abs(x - view.x_of(clip.start + h.fade_out_time)) <= reach)
                timeline_drag.mode = kDragAudioFadeOut;
            else if (std::abs(x - x1) <= reach)
                timeline_drag.mode = kDragTrimAudioIn;
            else if (std::abs(x - x2) <= reach)
                timeline_drag.mode = kDragTrimAudioOut;
            else
                timeline_drag.mode = kDragMoveAudio;
            editor.gesture_active = true;
            break;
        }
        set_playhead(t);
        break;
    }
    // This row only selects the clip and shows its page; the mode stays a scrub and no edit
    // begins.
    case kAudioEffectRow:
        for (std::size_t a = 0; a < editor.project.audio_clips.size(); ++a) {
            const AudioClip& clip = editor.project.audio_clips[a];
            if (clip.start <= t && t <= clip.start + audio_clip_length(clip)) {
                editor.selection.audio = static_cast<int>(a);
                pages.show_page(kAudioPage);
                break;
            }
        }
        set_playhead(t);
        break;
    case kOverlayRow: {
        const std::vector<std::size_t> order =
            item_hit_order(editor.project.video_overlays.size(), editor.selection.overlay);
        for (auto n = order.rbegin(); n != order.rend(); ++n) {
            const VideoOverlay& overlay = editor.project.video_overlays[*n];
            const double len = overlay_length(overlay);
            const int edge = edge_under(x, view.x_of(overlay.start), view.x_of(overlay.start + len),
                                        host.dip(7));
            if (edge < 0 || !is_in_item_lane(row, *n, y))
                continue;
            drag_item = editor.selection.overlay = static_cast<int>(*n);
            timeline_drag.overlay_start = overlay.start;
            timeline_drag.overlay_in = overlay.in;
            // The out point is derived from the overlay's length: an in of 3 and a length of 5
            // give 8.
            timeline_drag.overlay_out = overlay.in + len;
            timeline_drag.mode = edge == 0   ? kDragTrimOverlayIn
                                 : edge == 1 ? kDragTrimOverlayOut
                                             : kDragMoveOverlay;
            editor.gesture_active = true;
            break;
        }
        set_playhead(t);
        break;
    }
    case kGraphicRow: {
        bool hit = false;
        const std::vector<std::size_t> order =
            item_hit_order(editor.project.graphics.size(), editor.selection.graphic);
        for (auto n = order.rbegin(); n != order.rend(); ++n) {
            const Graphic& graphic = editor.project.graphics[*n];
            const int edge =
                edge_under(x, view.x_of(graphic.start), view.x_of(graphic.end), host.dip(7));
            if (edge < 0 || !is_in_item_lane(row, *n, y))
                continue;
            drag_item = editor.selection.graphic = static_cast<int>(*n);
            timeline_drag.graphic_start = graphic.start;
            timeline_drag.graphic_end = graphic.end;
            timeline_drag.mode = edge == 0   ? kDragTrimGraphicStart
                                 : edge == 1 ? kDragTrimGraphicEnd
                                             : kDragMoveGraphic;
            editor.gesture_active = true;
            repaint_canvas(*this);
            hit = true;
            break;
        }
        // Hitting a graphic leaves the playhead where it is; only empty space moves it.
        if (!hit)
            set_playhead(t);
        break;
    }
    // Rows without a case of their own just seek, and the scrub begun above goes on.
    default:
        set_playhead(t);
        break;
    }
    repaint_timeline(*this);
}

} // namespace vemo::gui
