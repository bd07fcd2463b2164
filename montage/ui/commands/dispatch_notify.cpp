// How the child controls report to the dispatcher: a click of a button or check box, a combo
// choice the user made (`activated`, so the refreshes that set indexes stay quiet), a list's
// selection change or double click, an edit left by the focus, the Filters search text, and the
// closing of a multi-choice combo's drop list.
#include "montage/ui/window/montage_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPlainTextEdit>

namespace vemo::gui {
namespace {

// Watches edits for the focus leaving them and drop lists for closing; owned by the frame.
class NotificationWatch : public QObject {
public:
    NotificationWatch(MontageWindow& window, QObject* parent) : QObject(parent), window_(window) {}

    void watch_edit(QWidget* edit, int id) {
        edit->setProperty("vemo-command-id", id);
        edit->installEventFilter(this);
    }
    void watch_drop_list(QWidget* popup, int id) {
        popup->setProperty("vemo-command-id", id);
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const int id = watched->property("vemo-command-id").toInt();
        if (id != 0 && event->type() == QEvent::FocusOut) {
            // A context menu of the edit takes the focus for a moment only.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                window_.on_command(id, MontageWindow::kKillFocus);
        } else if (id != 0 && event->type() == QEvent::Hide && watched->isWidgetType() &&
                   static_cast<QWidget*>(watched)->isWindow()) {
            window_.on_command(id, MontageWindow::kCloseUp);
        }
        return false;
    }

private:
    MontageWindow& window_;
};

} // namespace

void MontageWindow::connect_control_notifications() {
    QWidget* frame = window();
    if (!frame)
        return;
    auto* watch = new NotificationWatch(*this, frame);
    using Kind = ControlKind;
    for (const ChildControl& c : child_controls) {
        QWidget* widget = c.widget;
        const int id = c.id;
        if (!widget || id == 0)
            continue;
        switch (c.kind) {
        case Kind::button0:
        case Kind::button1:
        case Kind::button2:
        case Kind::check:
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                QObject::connect(button, &QAbstractButton::clicked, frame,
                                 [this, id] { on_command(id, kClicked); });
            break;
        case Kind::combo:
        case Kind::multi:
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                QObject::connect(combo, &QComboBox::activated, frame,
                                 [this, id](int) { on_command(id, kSelChange); });
                if (c.kind == Kind::multi && combo->view() && combo->view()->window() != frame)
                    watch->watch_drop_list(combo->view()->window(), id);
            }
            break;
        case Kind::edit:
            watch->watch_edit(widget, id);
            if (auto* line = qobject_cast<QLineEdit*>(widget))
                QObject::connect(line, &QLineEdit::textChanged, frame,
                                 [this, id](const QString&) { on_command(id, kChange); });
            break;
        case Kind::text:
            watch->watch_edit(widget, id);
            if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
                QObject::connect(plain, &QPlainTextEdit::textChanged, frame,
                                 [this, id] { on_command(id, kChange); });
            break;
        case Kind::list:
        case Kind::gallery:
            if (auto* list = qobject_cast<QListWidget*>(widget)) {
                QObject::connect(list, &QListWidget::itemSelectionChanged, frame, [this, id, list] {
                    on_command(id, list->selectedItems().isEmpty() ? kSelCancel : kSelChange);
                });
                QObject::connect(list, &QListWidget::itemDoubleClicked, frame,
                                 [this, id](QListWidgetItem*) { on_command(id, kDoubleClick); });
            }
            break;
        default:
            break;
        }
    }
    panels_room.connect_side_panel_controls();
}

} // namespace vemo::gui
