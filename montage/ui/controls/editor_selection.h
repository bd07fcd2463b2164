// The editor's selection: the primary item of each page list, the selected transition and
// keyframe, and the page lists' multi-selections (row indexes). The window owns one; the rooms
// and the drawn controls read and change it through a reference. User-interface thread only.
#pragma once

#include "montage/model/keyframes.h"
#include "montage/model/montage_project.h"

#include <set>

namespace vemo::gui {

// A row of the transition list: the boundary after clip `boundary` and the index in its list.
struct TransitionRow {
    int boundary = -1;
    int index = -1;
};

struct EditorSelection {
    int clip = -1, title = -1, audio = -1, overlay = -1, graphic = -1;
    // The transition list's selection: the boundary after clip `transition_boundary` and the
    // effect's index in that boundary's chain.
    int transition_boundary = -1, transition_index = -1;
    // The keyframe selected on the timeline: its owner's kind, the owner's index and its time.
    int key_kind = kNoKeyframeOwner, key_item = -1;
    double key_time = 0;
    std::set<int> multi_clips, multi_titles, multi_transitions, multi_audio, multi_overlays,
        multi_graphics;

    // What a document that has just been read shows selected: its first clip, first transition
    // and first title, and no keyframe. The other rows and the multi-selections are left alone.
    void select_first_items(const MontageProject& project);
};

} // namespace vemo::gui
