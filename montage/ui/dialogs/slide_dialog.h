// The slide dialog: a live gallery of the slide themes, the layout, the length, title and text,
// an optional background picture, and the camera motions and live effects with their strength,
// speed and colour. Theme, ticks, strength, speed and colour go into the state as they change;
// length, layout, texts and picture only on a valid OK, so callers hand in a copy and keep it
// after OK only. User-interface thread only.
#pragma once

#include "montage/model/track_records.h"
#include "montage/ui/dialogs/dialog_kit.h"
#include "montage/ui/dialogs/file_dialogs.h"
#include "montage/ui/dialogs/slide_state.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QDialog;
class QPainter;
class QWidget;

namespace vemo::gui {

// What the dialog asks outside itself: the colour dialog, the picture file and the warning beep
// of a refused length. Empty members answer Cancel or stay silent.
struct SlideDialogServices {
    DialogColourPicker pick_colour;
    FilePicker pick_file;
    std::function<void()> beep;
};

// Builds the dialog (not shown) on `state`, which must outlive it. Items by object name: 300
// gallery, 303 layout, 305 length, 307 title, 309 text, 311 picture, 312 Browse..., 313 Clear,
// 315 tick list (row = effect id 0..30), 317 strength, 319 speed, 320 colour, 1 OK, 2 Cancel.
// The caller owns the dialog.
QDialog* make_slide_dialog(QWidget* owner, montage::SlideDialogState& state,
                           SlideDialogServices services);
// Runs it modally; true on OK.
bool show_slide_dialog(QWidget* owner, montage::SlideDialogState& state,
                       SlideDialogServices services);
// The gallery name of a theme in an interface language (0..9); the theme's English name for
// other themes or languages, empty past the last theme.
QString slide_theme_name(int theme, int language);

// The gallery's tile box of theme `index` in a client of that size: four columns, the first at
// the right when reading right to left, rows of equal height for all themes.
QRect slide_gallery_box(QSize client, int index, int theme_count, bool right_to_left);
// The largest 16:9 rectangle centred in a box.
QRect slide_gallery_tile(QRect box);
// The theme under a point of the gallery; -1 past the last theme of an incomplete row. Points
// outside the client clamp to the nearest column and row.
int slide_gallery_hit(QSize client, QPoint pos, int theme_count, bool right_to_left);

// The gallery in `rect`: every theme as a tile with "Aa" and its name, the selected one framed
// in the accent colour and, when `motions` holds ticks, animated at t seconds.
void draw_slide_gallery(QPainter& painter, const QRect& rect, int theme,
                        const LiveEffectsChoice* motions, double t);

// Ticks (row order), strength and speed of the dialog's controls into `motions`.
void read_slide_motions(const QWidget* dialog, LiveEffectsChoice& motions);

} // namespace vemo::gui
