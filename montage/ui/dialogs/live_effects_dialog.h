// The Live effects dialog: a tick list of the overlay effects over an animated preview tile,
// strength, speed and an optional custom colour. The state follows every change at once; the
// caller keeps it only when the dialog ended with OK. User-interface thread only.
#pragma once

#include "montage/model/track_records.h"
#include "montage/ui/dialogs/dialog_kit.h"

#include <QRect>

#include <functional>
#include <vector>

class QDialog;
class QPainter;
class QWidget;

namespace vemo::gui {

struct LiveEffectsDialogState {
    LiveEffectsChoice choice;
    std::vector<int> row_effects; // the effect id of each list row, filled by the dialog
};

// True with the chosen 0xRRGGBB, false for Cancel.
using LiveEffectsColourPicker = DialogColourPicker;

// Builds the dialog (not shown) on `state`, which must outlive it. Items by object name: 300
// preview, 314/321/316/318 labels, 315 tick list, 317 strength, 319 speed, 320 colour, 1 OK,
// 2 Cancel. The caller owns the dialog.
QDialog* make_live_effects_dialog(QWidget* owner, LiveEffectsDialogState& state,
                                  LiveEffectsColourPicker pick_colour);
// Runs it modally; true on OK.
bool show_live_effects_dialog(QWidget* owner, LiveEffectsDialogState& state,
                              LiveEffectsColourPicker pick_colour);

// The preview tile: the evening gradient, two hills, the chosen effects at time t.
void draw_live_effects_preview(QPainter& painter, const QRect& rect,
                               const LiveEffectsChoice& choice, double t);

// Seconds for the preview's clock: steady milliseconds modulo 600000.
double live_effects_preview_time();

} // namespace vemo::gui
