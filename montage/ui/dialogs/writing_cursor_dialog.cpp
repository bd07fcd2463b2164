/*
 * Lets the user edit one line of cursor text in a modal dialog. The text travels through a record:
 * it presets the edit, the OK handler writes the edited text back, and the caller's string is
 * replaced only after the dialog was accepted.
 */
#include "montage/ui/dialogs/writing_cursor_dialog.h"

#include "montage/ui/dialogs/dialog_template.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace vemo::gui {
namespace {

using namespace dialog_style;

// The ids given here are what make_writing_cursor_dialog looks up, and it casts each item to a
// fixed widget class, so an item's id and kind must change together with those casts.
DialogTemplate writing_cursor_template() {
    DialogTemplate t = make_dialog_template(ui_text(TextId::writing_cursor), 260, 104);
    add_dialog_item(t, kLeft, 8, 8, 244, 50, 101, kDialogStatic);
    add_dialog_item(t, kEdit, 8, 62, 244, 14, 100, kDialogEdit);
    add_dialog_item(t, kDefaultButton, 148, 82, 50, 14, 1, kDialogButton);
    add_dialog_item(t, kPushButton, 202, 82, 50, 14, 2, kDialogButton);
    return t;
}

} // namespace

QDialog* make_writing_cursor_dialog(QWidget* owner, WritingCursorRecord& record) {
    const DialogForm form = build_dialog(owner, writing_cursor_template(), false);
    QDialog* dialog = form.dialog;
    auto* explanation = static_cast<QLabel*>(form.item(101));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setText(record.explanation);
    auto* edit = static_cast<QLineEdit*>(form.item(100));
    edit->setText(record.value);
    auto* ok = static_cast<QAbstractButton*>(form.item(1));
    auto* cancel = static_cast<QAbstractButton*>(form.item(2));
    ok->setText(record.ok_text);
    cancel->setText(record.cancel_text);
    // Removes a direct link from the click to accept(), so the handler below can store the text
    // before the dialog closes.
    QObject::disconnect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog, edit, &record] {
        record.value = edit->text();
        dialog->accept();
    });
    // Typing replaces the preset cursor.
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
    return dialog;
}

bool show_writing_cursor_dialog(QWidget* owner, QString& cursor) {
    WritingCursorRecord record{ui_text(TextId::writing_cursor_hint), ui_text(TextId::ok),
                               ui_text(TextId::cancel), cursor};
    // Declared after `record`, so it is destroyed first: the OK handler holds a reference to the
    // record.
    std::unique_ptr<QDialog> dialog(make_writing_cursor_dialog(owner, record));
    if (dialog->exec() != QDialog::Accepted)
        return false;
    // Reached on OK only; an empty text is taken over too.
    cursor = record.value;
    return true;
}

} // namespace vemo::gui
