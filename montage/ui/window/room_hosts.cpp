// What the window hands its rooms: references to its own members. They are bound while the
// window is being built (a reference to a member may be taken before the member is made) and
// read only once it has been.
#include "montage/ui/window/montage_window.h"

namespace vemo::gui {

CanvasEditorState MontageWindow::canvas_editor_state(MontageWindow& window) {
    return {window.project,    window.playhead,  window.playing,     window.gesture_active,
            window.sel_clip,   window.sel_title, window.sel_graphic, window.sel_overlay,
            window.page,       window.dpi,       window.closing,     window.title_path_busy,
            window.canvas,     window.timeline,  window.canvas_rect, window.meter,
            window.font_normal};
}

} // namespace vemo::gui
