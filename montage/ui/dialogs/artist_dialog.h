// The Artist drawing dialog: style (pencil or colour pencils), speed presets, the duration in
// seconds and whether the background fades; dark, with drawn buttons. OK accepts a duration
// of 1..600 s only (otherwise a beep, the focus back on the duration, the dialog stays); Cancel
// leaves the settings alone. User-interface thread only.
#pragma once

#include "artist/drawing_state.h"

#include <QString>

#include <functional>

class QComboBox;
class QDialog;
class QWidget;

namespace vemo::gui {

// Builds the dialog over `owner` (not shown) on `settings`, which must outlive it and receives
// the choice on OK; `beep` sounds a refused duration (the system beep when empty). The caller
// owns the dialog. Its children: combo 400 style, edit 401 duration, check 402 fade, combo 405
// speed, drawn buttons 1 OK and 2 Cancel (object names "400" ...).
QDialog* make_artist_drawing_dialog(QWidget* owner, montage::ArtistDrawingSettings& settings,
                                    std::function<void()> beep = {});

// Runs it modally; true on OK.
bool show_artist_drawing_dialog(QWidget* owner, montage::ArtistDrawingSettings& settings,
                                std::function<void()> beep = {});

// The duration typed: at most 31 characters, its leading decimal number ("30 s" reads 30); 0
// when there is none or it is not finite.
double read_artist_duration(const QString& text);

// The speed row of a duration: 90 s Slow (0), 40 Normal (1), 20 Fast (2), 10 Very fast (3);
// -1 for any other.
int speed_row_for_duration(double seconds);
// Selects that row in the dialog's speed list 405 (none for -1).
void select_speed_for_duration(QWidget* dialog, double seconds);

} // namespace vemo::gui
