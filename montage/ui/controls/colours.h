// The dark colours of the montage editor's plain controls, by id and kind: the clip, transition
// and title lists on the gallery colour, other lists, edits and combos on the input colour, the
// export log and the time read-out on their own colours, labels and check boxes on the panel,
// the status line's warning colour and the flat progress bars. User-interface thread only.
#pragma once

class QWidget;

namespace vemo::gui {

// Sets the control's palette (and, where it has its own background, autofill) for its id and
// kind. Safe to call again; never fails.
void apply_control_colours(QWidget& control, int id);

// The status line (560): its text in the warning colour while `warning`, else the normal text.
void apply_status_colour(QWidget& status_label, bool warning);

} // namespace vemo::gui
