// The montage editor tool's commands on the child controls, hidden ones included, done as a user
// would (the focus moves as a click or typing moves it; keys pass the application-wide filter
// that the converter window installs):
//   click <id>            presses button or check box <id> (a check box toggles once)
//   choose <id> <index>   picks row <index> of combo or list <id> (a combo's list opens first)
//   type <id> <text>      types <text> into edit <id>; the focus then leaves it
//   key <sequence> [<id>] presses the key (QKeySequence text, "Num+" for the keypad) with the
//                         focus on <id>, else on the frame: "key <sequence>: consumed|passed"
//   wheel <delta> [<id>]  turns the wheel over <id> (else the frame): "wheel: <side scroll>"
//   show <id>             "<id>: <text>"
// User-interface thread only.
#pragma once

#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/window/montage_window.h"
#include "testing/gui/montage_script.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWheelEvent>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace vemo::tools {

// The converter window's key hook: every key press meets the editor's shortcuts first.
class EditorKeyHook : public QObject {
public:
    explicit EditorKeyHook(std::function<vemo::gui::MontageWindow*()> editor)
        : editor_(std::move(editor)) {}
    bool last_consumed = false;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        vemo::gui::MontageWindow* w = editor_();
        const bool consumed = w && w->pretranslate_key(target, event);
        last_consumed = last_consumed || consumed;
        return consumed;
    }

private:
    std::function<vemo::gui::MontageWindow*()> editor_;
};

inline QWidget* dispatch_control(vemo::gui::MontageWindow& w, const std::string& id) {
    return w.control(std::atoi(id.c_str()));
}

// A control of another page is hidden; a user reaches it by showing its page. It is shown for
// the command's length so that it can hold the focus, then hidden again.
class ShownForInput {
public:
    explicit ShownForInput(QWidget* control)
        : control_(control && !control->isVisible() && !control->isWindow() ? control : nullptr) {
        if (control_)
            control_->show();
    }
    ~ShownForInput() {
        if (control_)
            control_->hide();
    }
    ShownForInput(const ShownForInput&) = delete;
    ShownForInput& operator=(const ShownForInput&) = delete;

private:
    QWidget* control_;
};

// Moves the focus to `control` as a click or a Tab would; what a focused edit held is applied by
// its leaving, also when the control cannot take the focus.
inline void focus_control(vemo::gui::MontageWindow& w, QWidget* control) {
    if (QWidget* frame = w.window(); frame && !frame->isActiveWindow())
        QApplication::setActiveWindow(frame);
    if (QApplication::focusWidget() == control)
        return;
    control->setFocus(Qt::MouseFocusReason);
    if (QApplication::focusWidget() != control)
        w.apply_focused_edit();
    pump(0);
}

// True when `verb` is one of the commands above (failures are told on standard error).
inline bool run_dispatch_command(vemo::gui::MontageWindow& w, EditorKeyHook& hook,
                                 const std::string& verb, const std::string& arg) {
    const auto [first, rest] = split_verb(arg);
    if (verb == "click") {
        auto* button = qobject_cast<QAbstractButton*>(dispatch_control(w, first));
        if (!button) {
            std::fprintf(stderr, "click: no button %s\n", first.c_str());
            return true;
        }
        const ShownForInput shown(button);
        focus_control(w, button);
        button->click();
        pump(0);
        return true;
    }
    if (verb == "choose") {
        QWidget* control = dispatch_control(w, first);
        const int index = std::atoi(rest.c_str());
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            focus_control(w, combo);
            if (!combo->view()->isVisible())
                combo->showPopup();
            pump(0);
            // As a click in the drop list: the list closes, then the choice is reported.
            combo->setCurrentIndex(index);
            combo->hidePopup();
            emit combo->activated(index);
            pump(0);
        } else if (auto* list = qobject_cast<QListWidget*>(control)) {
            focus_control(w, list);
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            pump(0);
        } else {
            std::fprintf(stderr, "choose: no combo or list %s\n", first.c_str());
        }
        return true;
    }
    if (verb == "type") {
        QWidget* control = dispatch_control(w, first);
        auto* line = qobject_cast<QLineEdit*>(control);
        auto* plain = qobject_cast<QPlainTextEdit*>(control);
        if (!line && !plain) {
            std::fprintf(stderr, "type: no edit %s\n", first.c_str());
            return true;
        }
        const ShownForInput shown(control);
        focus_control(w, control);
        if (line)
            line->setText(QString::fromStdString(rest));
        else
            plain->setPlainText(QString::fromStdString(rest));
        if (QApplication::focusWidget() == control)
            w.apply_focused_edit();
        else // a hidden edit never held the focus: leaving it is all that is left
            w.on_command(control->objectName().toInt(), vemo::gui::MontageWindow::kKillFocus);
        pump(0);
        return true;
    }
    if (verb == "key") {
        const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(first));
        if (sequence.isEmpty()) {
            std::fprintf(stderr, "key: cannot read %s\n", first.c_str());
            return true;
        }
        QWidget* target = rest.empty() ? w.window() : dispatch_control(w, rest);
        if (!target) {
            std::fprintf(stderr, "key: no control %s\n", rest.c_str());
            return true;
        }
        const ShownForInput shown(target);
        focus_control(w, target);
        const QKeyCombination combination = sequence[0];
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        hook.last_consumed = false;
        QApplication::sendEvent(target, &press);
        std::printf("key %s: %s\n", first.c_str(), hook.last_consumed ? "consumed" : "passed");
        pump(0);
        return true;
    }
    if (verb == "wheel") {
        QWidget* target = rest.empty() ? w.window() : dispatch_control(w, rest);
        if (!target) {
            std::fprintf(stderr, "wheel: no control %s\n", rest.c_str());
            return true;
        }
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(),
                          QPoint(0, std::atoi(first.c_str())), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        pump(0);
        std::printf("wheel: %d\n", w.panels_room.side_scroll_pos);
        return true;
    }
    if (verb == "show") {
        QWidget* control = dispatch_control(w, first);
        if (!control) {
            std::fprintf(stderr, "show: no control %s\n", first.c_str());
            return true;
        }
        std::printf("%s: %s\n", first.c_str(),
                    vemo::gui::get_window_text(control).toUtf8().constData());
        return true;
    }
    return false;
}

} // namespace vemo::tools
