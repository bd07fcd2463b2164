/*
 * Points the selection at the first rows of a project, with -1 where a list is empty.
 */
#include "montage/ui/controls/editor_selection.h"

namespace vemo::gui {

void EditorSelection::select_first_items(const MontageProject& project) {
    clip = project.clips.empty() ? -1 : 0;
    transition_boundary = project.transitions.empty() ? -1 : 0;
    // The first boundary may exist with an empty chain, which gives boundary 0 but index -1.
    transition_index =
        !project.transitions.empty() && !project.transitions.front().empty() ? 0 : -1;
    title = project.titles.empty() ? -1 : 0;
    key_kind = kNoKeyframeOwner;
    key_item = -1;
}

} // namespace vemo::gui
