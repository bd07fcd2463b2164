// The writing-cursor dialog: an explanation, one edit preset to the cursor text with all of it
// selected, OK and Cancel, in the system's own look. User-interface thread only.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace vemo::gui {

struct WritingCursorRecord {
    QString explanation;
    QString ok_text;
    QString cancel_text;
    QString value; // in: the preset text; out, on OK: the edited text (possibly empty)
};

// Builds the dialog over `owner` (not shown); its items are named by id: 101 explanation, 100
// cursor text, 1 OK, 2 Cancel. OK stores the edit's text into the record, which
// must outlive the dialog; Cancel leaves it alone. The caller owns the dialog.
QDialog* make_writing_cursor_dialog(QWidget* owner, WritingCursorRecord& record);

// Runs it modally with the writing cursor hint, OK and Cancel; true on OK, with `cursor` updated.
bool show_writing_cursor_dialog(QWidget* owner, QString& cursor);

} // namespace vemo::gui
