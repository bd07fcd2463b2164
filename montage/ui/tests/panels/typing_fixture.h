// What the clip, transition, project and export page tests share: typing into an edit of the
// editor as a user does (focus, select all, keys, then the focus moves on) and clicking a
// control of the frame.
#pragma once

#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/tests/support/panels_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace vemo::gui::page_typing_test {

class PageFixture : public panels_test::PanelsFixture {
protected:
    // Types `text` over the edit's content and leaves it, which applies it.
    void type(int id, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(editor->control(id));
        ASSERT_NE(edit, nullptr) << id;
        ASSERT_TRUE(edit->isVisible() && edit->isEnabled()) << id;
        editor->window()->activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus()) << id;
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
        // Moving the focus away is what applies an edit.
        QWidget* away = editor->control(leave_to);
        ASSERT_NE(away, nullptr);
        away->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    void click(int id) {
        auto* button = qobject_cast<QAbstractButton*>(editor->control(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QApplication::processEvents();
    }
    // Chooses an item of a combo through its keyboard, as a user does with the list closed.
    void choose(int id, int index) {
        auto* combo = qobject_cast<QComboBox*>(editor->control(id));
        ASSERT_NE(combo, nullptr) << id;
        ASSERT_TRUE(combo->isVisible() && combo->isEnabled()) << id;
        combo->setFocus(Qt::OtherFocusReason);
        if (combo->currentIndex() < 0)
            QTest::keyClick(combo, Qt::Key_Home);
        // A choice may disable the combo (the cut removes the transition): stop there.
        for (int steps = combo->count();
             steps > 0 && combo->isEnabled() && combo->currentIndex() >= 0 &&
             combo->currentIndex() != index;
             --steps)
            QTest::keyClick(combo, combo->currentIndex() > index ? Qt::Key_Up : Qt::Key_Down);
        QApplication::processEvents();
    }
    QString text(int id) const { return get_window_text(editor->control(id)); }
    bool enabled(int id) const {
        QWidget* w = editor->control(id);
        return w && w->isEnabled();
    }
    int leave_to = kClipList;
};

} // namespace vemo::gui::page_typing_test
