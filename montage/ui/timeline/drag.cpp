// The two timeline drags that change the project through the editor's selection: moving the
// selected keyframe in time and moving the selected transition to another clip boundary.
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/timeline/refresh.h"
#include "montage/ui/timeline/room.h"

#include <algorithm>

namespace vemo::gui {
namespace {

// Carries out two timeline drags on the project: shifting the selected keyframe in time and
// handing the selected transition to another clip boundary. Both start from indices kept in the
// editor's selection or drag state and return false without a change when these no longer fit the
// project. The keyframe drag picks a list by owner kind and passes it to one shared template,
// leaving refreshes to its caller. The transition drag normalises the project and notifies pages
// and host itself.
template <typename List> bool indexes(const List& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size();
}

// Moves the keyframe of an item starting at `base` and lasting `length` from the selected time
// towards t, a frame from its neighbours; sel_key_time follows it.
template <typename Keyframe>
bool drag_item_keyframe(TimelineRoom& w, std::vector<Keyframe>& keyframes, double base,
                        double length, double t) {
    const double frame = frame_length(w);
    double moved = 0;
    // Keyframes are stored relative to their item while the selection and t are timeline times.
    // With base 4, a selected time of 5 and t at 6, the keyframe at 1 is asked to move to 2.
    if (!move_keyframe_time(keyframes, w.editor.selection.key_time - base,
                            snap_to_frame(t - base, w.editor.project.fps), 0, length, frame,
                            0.5 * frame, moved))
        return false;
    // Takes the time the model reports, not t, so the selection stays on the keyframe when a
    // neighbour or the item's end stopped it short.
    w.editor.selection.key_time = base + moved;
    return true;
}

} // namespace

bool TimelineRoom::drag_selected_keyframe(double t) {
    const int item = editor.selection.key_item;
    switch (editor.selection.key_kind) {
    case kClipKeyframes: {
        if (!indexes(editor.project.clips, item))
            return false;
        const auto i = static_cast<std::size_t>(item);
        // A clip's start comes from clip_start_time, whereas overlays, titles and graphics below
        // carry their own.
        return drag_item_keyframe(*this, editor.project.clips[i].keyframes, clip_start_time(i),
                                  clip_length_at(editor.project, i), t);
    }
    case kOverlayKeyframes: {
        if (!indexes(editor.project.video_overlays, item))
            return false;
        VideoOverlay& overlay = editor.project.video_overlays[static_cast<std::size_t>(item)];
        return drag_item_keyframe(*this, overlay.keyframes, overlay.start, overlay_length(overlay),
                                  t);
    }
    case kTitleKeyframes: {
        if (!indexes(editor.project.titles, item))
            return false;
        Title& title = editor.project.titles[static_cast<std::size_t>(item)];
        // An end before the start counts as length 0 instead of giving a negative range.
        return drag_item_keyframe(*this, title.keyframes, title.start,
                                  std::max(title.end - title.start, 0.0), t);
    }
    case kGraphicKeyframes: {
        if (!indexes(editor.project.graphics, item))
            return false;
        Graphic& graphic = editor.project.graphics[static_cast<std::size_t>(item)];
        return drag_item_keyframe(*this, graphic.keyframes, graphic.start,
                                  std::max(graphic.end - graphic.start, 0.0), t);
    }
    case kGradeKeyframes: {
        // Without a clip the project's own grade, whose keyframes count from 0.
        if (!indexes(editor.project.clips, item))
            return drag_item_keyframe(*this, editor.project.grade_keyframes, 0.0,
                                      project_duration(editor.project), t);
        const auto i = static_cast<std::size_t>(item);
        return drag_item_keyframe(*this, editor.project.clips[i].grade_keyframes,
                                  clip_start_time(i), clip_length_at(editor.project, i), t);
    }
    default:
        return false;
    }
}

bool TimelineRoom::move_selected_transition(int to_boundary) {
    // Joins lie between neighbouring clips, so three clips with five transition lists give two
    // usable boundaries, 0 and 1. The empty case is separate because size() - 1 would wrap around.
    const int boundaries = static_cast<int>(
        std::min(editor.project.transitions.size(),
                 editor.project.clips.empty() ? std::size_t{0} : editor.project.clips.size() - 1));
    const int from = drag_item;
    // Refusing equal boundaries also guarantees that `source` and `target` below are different
    // vectors.
    if (to_boundary < 0 || to_boundary >= boundaries || from < 0 || from >= boundaries ||
        from == to_boundary)
        return false;
    std::vector<Transition>& source = editor.project.transitions[static_cast<std::size_t>(from)];
    if (!indexes(source, editor.selection.transition_index))
        return false;
    // Copied before the erase, which would leave a reference pointing at the next transition or
    // past the end.
    const Transition moved = source[static_cast<std::size_t>(editor.selection.transition_index)];
    source.erase(source.begin() + editor.selection.transition_index);
    std::vector<Transition>& target =
        editor.project.transitions[static_cast<std::size_t>(to_boundary)];
    target.push_back(moved);
    editor.selection.transition_boundary = to_boundary;
    // The transition was appended, so its new index is the last one; the selection is set before
    // the list refresh that follows.
    editor.selection.transition_index = static_cast<int>(target.size()) - 1;
    normalise_project(editor.project);
    pages.refresh_transition_list();
    host.on_project_changed();
    host.request_preview_frame();
    return true;
}

} // namespace vemo::gui
