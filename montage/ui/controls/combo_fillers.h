// The fixed contents of the editor's animation, emphasis, easing and mask-shape combos, in the
// interface language, and choosing a combo row by its item data. Fillers and the selection are
// for the user-interface thread; mask_shape_choices is safe from any thread.
#pragma once

#include <vector>

class QComboBox;

namespace vemo::gui {

// Each filler empties the combo first; nothing for null.
// "Smooth (default)", "Linear", "Ease in", "Ease out", "Back out" with item data 0..4.
void fill_easing_combo(QComboBox* combo);
// A title's entrance or exit: None, Fade in / out, the four slides; the row is the kind.
void fill_entrance_exit_combo(QComboBox* combo);
// A title's emphasis 0..7; the row is the kind (English shows "Blink" for both 3 and 7).
void fill_emphasis_combo(QComboBox* combo);
// "None" (data 0), then every graphic animation of the category (0 entrance, 1 emphasis, 2 exit)
// in id order, item data = the animation id.
void fill_graphic_animation_combo(QComboBox* combo, int category);
// The shapes of mask_shape_choices by their names, item data = the position in that list.
void fill_mask_shape_combo(QComboBox* combo);

// The 16 shape ids offered as image masks, in combo order.
const std::vector<int>& mask_shape_choices();

// Selects the first row whose item data equals `data`; with none, clears the selection.
// Nothing for null.
void select_combo_by_data(QComboBox* combo, int data);

} // namespace vemo::gui
