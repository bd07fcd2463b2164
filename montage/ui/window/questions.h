// The questions the montage editor asks: a Yes/No message box with a warning icon (or the
// question icon where the question asks for it), No as the
// default button, plain text, right to left in Arabic; and the one-at-a-time question before
// cancelling a running operation, whose buttons read "Stop" and "Continue".
// User-interface thread only; the one-at-a-time mark is per thread.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vemo::gui {

struct Question {
    enum class Icon { warning, question };

    QString caption;
    QString text;
    QString yes_text; // empty: the platform's "Yes"
    QString no_text;  // empty: the platform's "No"
    Icon icon = Icon::warning;
};

// Asks and returns true for Yes. Tests install their own to answer without a modal box.
using Asker = std::function<bool(QWidget* owner, const Question& question)>;

// The real one: a modal QMessageBox as described above.
Asker default_asker();

// Asks "Do you want to cancel the operation?" with "Stop" and "Continue"; true for Stop. While
// such a question is open on this thread, a second call returns false at once without asking.
bool confirm_cancel_operation(QWidget* owner, const QString& caption, const Asker& asker);

} // namespace vemo::gui
