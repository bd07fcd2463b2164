/*
 * Asks the user for one line of text in a modal dialog with an explanation and OK and Cancel
 * buttons. One function builds the widgets around a record, and the other fills that record, runs
 * the dialog and hands the text back. The dialog keeps a reference to the record, so the record
 * must outlive it.
 */
#include "montage/ui/writing_cursor_dialog.h"

#include "montage/ui/frame_helpers.h"
#include "shell/ui_text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vemo::gui {

QDialog* make_writing_cursor_dialog(QWidget* owner, WritingCursorRecord& record) {
    auto* dialog = new QDialog(owner);
    dialog->setWindowTitle(ui_text(343));
    dialog->setLayoutDirection(ui_layout_direction());
    auto* explanation = new QLabel(record.explanation, dialog);
    explanation->setObjectName(QStringLiteral("explanation"));
    // Markup in the explanation is shown as typed, not interpreted.
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    auto* edit = new QLineEdit(record.value, dialog);
    edit->setObjectName(QStringLiteral("cursor"));
    auto* ok = new QPushButton(record.ok_text, dialog);
    auto* cancel = new QPushButton(record.cancel_text, dialog);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(explanation);
    column->addWidget(edit);
    column->addLayout(buttons);
    // The text is stored before accept() ends exec(), so it is ready when the caller looks.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, edit, &record] {
        record.value = edit->text();
        dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    apply_dark_dialog_theme(dialog);
    edit->selectAll();
    edit->setFocus();
    return dialog;
}

bool show_writing_cursor_dialog(QWidget* owner, QString& cursor) {
    WritingCursorRecord record{ui_text(344), ui_text(345), ui_text(6), cursor};
    // Declared after the record, so the dialog is destroyed first.
    std::unique_ptr<QDialog> dialog(make_writing_cursor_dialog(owner, record));
    // Cancel, Escape and closing the window leave the caller's text untouched.
    if (dialog->exec() != QDialog::Accepted)
        return false;
    cursor = record.value;
    return true;
}

} // namespace vemo::gui
