// Small helpers the side-panel pages use on their controls: a clamped number from an edit, a
// decibel slider with its read-out, a dialog control's text by id, and the open/save dialogs'
// filter lists. User-interface thread only, except dialog_filter_text (any thread).
#pragma once

#include "shell/text_id.h"

#include <QString>

class QLabel;
class QSlider;
class QWidget;

namespace vemo::gui {

// The edit's text as a number clamped to [0.05, upper]; `fallback` for empty text, text without
// a leading number, or a value that is not finite. Null reads as empty.
double read_edit_number(const QWidget* edit, double fallback, double upper);

// Puts the slider (in tenths of a decibel) at lround(db * 10) unless it has the keyboard focus,
// without a change notification; the label, when not null, reads "<db to one decimal> dB".
void set_db_slider(QSlider* slider, QLabel* label, double db);

// The text of the dialog's control whose objectName is the decimal `item_id`; empty when there
// is no such control.
QString get_dialog_item_text(const QWidget* dialog, int item_id);

// The text `text_id` with every "|" turned into a NUL character and one NUL more: the
// double-NUL-terminated "name|patterns|..." list the file dialogs split.
QString dialog_filter_text(TextId text_id);

} // namespace vemo::gui
