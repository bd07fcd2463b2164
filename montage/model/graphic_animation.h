// How a graphic looks at a time: its keyframed values with its entrance, emphasis and exit from
// the graphic animation catalogue applied. Times are local: seconds since the graphic's start.
// Pure functions on values; safe from any thread.
#pragma once

#include "montage/model/title_records.h"

#include <cstdint>

namespace vemo {

// A copy of the graphic holding its values at local time t, with state_time = max(t, 0). A
// graphic without length gets its keyframed values only. After its entrance the entrance stays
// applied at progress 1, which changes nothing; the spin emphasis keeps its full turn
// (animation speed x 360 degrees) once its window is over.
Graphic graphic_state_at(const Graphic& graphic, double t);

// One catalogue animation at progress p (0..1) applied to a state. Ids of another category and
// unknown ids change nothing. Entrances at progress 1 and exits at progress 0 leave the state as
// it was (an entrance's draw_in sets draw_progress to the progress).
void apply_graphic_entrance(Graphic& state, std::int32_t id, double p);
void apply_graphic_emphasis(Graphic& state, std::int32_t id, double p);
void apply_graphic_exit(Graphic& state, std::int32_t id, double p);

} // namespace vemo
