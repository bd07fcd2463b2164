/*
 * Builds the Yes/No box and guards the question about stopping a running job, so that a second one
 * can't open while the first is on screen. The guard puts its question through the Asker it is
 * given; default_asker() supplies the one that shows a real box.
 */
#include "montage/ui/window/questions.h"

#include "shell/ui_text.h"

#include <QMessageBox>
#include <QPushButton>

namespace vemo::gui {
namespace {

thread_local bool cancel_question_open = false;

bool ask_with_message_box(QWidget* owner, const Question& q) {
    QMessageBox box(q.icon == Question::Icon::question ? QMessageBox::Question
                                                        : QMessageBox::Warning,
                    q.caption, q.text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    if (!q.yes_text.isEmpty())
        yes->setText(q.yes_text);
    if (!q.no_text.isEmpty())
        no->setText(q.no_text);
    // Enter on the untouched box, Esc and closing it answer No, so Yes takes a deliberate choice.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.setLayoutDirection(ui_is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

Asker default_asker() {
    return ask_with_message_box;
}

bool confirm_cancel_operation(QWidget* owner, const QString& caption, const Asker& asker) {
    if (cancel_question_open || !asker)
        return false;
    cancel_question_open = true;
    // The destructor clears the mark on each way out, an exception from asker included; a mark
    // left set would block later questions on this thread.
    struct Clear {
        ~Clear() { cancel_question_open = false; }
    } clear;
    return asker(owner, Question{caption, ui_text(TextId::cancel_operation_question),
                                 ui_text(TextId::stop), ui_text(TextId::continue_running)});
}

} // namespace vemo::gui
