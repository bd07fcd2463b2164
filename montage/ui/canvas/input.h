// The canvas's model edits that are not the canvas room's own operations.
#pragma once

namespace vemo::gui {

class CanvasRoom;

// Sets graphic `index`'s box at the playhead: sizes held in 0.02..1, the place inside the
// frame, a NaN keeping the current value; its keyframe at the playhead too when it has any.
// Nothing for an invalid index.
void set_graphic_rect(CanvasRoom& room, int index, double x, double y, double width, double height);

} // namespace vemo::gui
