// Display names the editor's pages and combos show for title animations, text effects and
// transitions, in the interface language. Safe from any thread (constant tables and the
// current language).
#pragma once

#include "shell/text_id.h"

#include <QString>

namespace vemo::gui {

// The interface text id of a title animation kind 0..16; "None" (227) for any other value.
TextId title_animation_name_id(int kind);
// The interface text id of a text effect kind 0..9; "None" (235) for any other value.
TextId text_effect_name_id(int kind);
// A transition type 0..58 as shown: the Arabic name in the Arabic interface (outside 0..58 the
// cut's), else the English display name.
QString transition_name_text(int type);

} // namespace vemo::gui
