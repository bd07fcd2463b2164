// An editor with a sized timeline view and real mouse, wheel and key events sent to that view,
// for the timeline input tests. User-interface thread only.
#pragma once

#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"
#include "testing/gui/montage_dispatch_commands.h"
#include "testing/gui/scratch_data.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace vemo::gui::timeline_input_test {

// Each test gets a fresh fixture with its own editor. The helpers x() and y() read the zoom,
// scroll, total and row state at the moment of the call, so the same time can map to another pixel
// once an edit or a load has changed the project's length.
class TimelineInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        ASSERT_TRUE(editor->create());
        ASSERT_TRUE(editor->timeline);
        timeline_test::size_timeline(*editor, 1000, 260);
        // The filter sits on the application, so the hook sees each event before the timeline
        // widget does, as in the running editor.
        qApp->installEventFilter(&keys);
    }
    void TearDown() override { qApp->removeEventFilter(&keys); }

    void load(MontageProject project) { editor->install_project(std::move(project)); }

    // x of time t and a y inside row `row` (its top + 3 pixels).
    int x(double t) const {
        return editor->timeline_room.timeline_x_of_time(
            t, editor->timeline_room.timeline_track_area());
    }
    int y(int row) const {
        const TimelineMetrics m = editor->timeline_room.timeline_layout();
        return track_row_top(*editor->timeline_room.timeline_row_state, row, m.tracks_top,
                             m.row0_height, m.row_height, m.row5_height, m.row_gap) +
               3;
    }

    // `button` is the one that changed and `held` those down after the event, so a move passes no
    // button and a release passes none held. sendEvent delivers synchronously: the handlers have
    // run by the return and a test can check the editor at once.
    void mouse(QEvent::Type type, int px, int py, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPoint at(px, py);
        QMouseEvent e(type, QPointF(at), QPointF(editor->timeline->mapToGlobal(at)), button, held,
                      mods);
        QApplication::sendEvent(editor->timeline, &e);
    }
    void press(int px, int py, Qt::KeyboardModifiers mods = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, px, py, button, button, mods);
    }
    void move(int px, int py, Qt::MouseButtons held = Qt::LeftButton) {
        mouse(QEvent::MouseMove, px, py, Qt::NoButton, held);
    }
    void release(int px, int py, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonRelease, px, py, button, Qt::NoButton);
    }
    // Press, ten moves, release.
    void drag(int x1, int y1, int x2, int y2, Qt::KeyboardModifiers mods = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton) {
        press(x1, y1, mods, button);
        // Multiplying before the integer division makes step 10 land exactly on the end point;
        // from 100 to 105 the moves run 100, 101, 101, 102 and so on. The modifiers go with the
        // press alone.
        for (int i = 1; i <= 10; ++i)
            move(x1 + (x2 - x1) * i / 10, y1 + (y2 - y1) * i / 10, button);
        release(x2, y2, button);
    }
    void wheel(int px, QPoint delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF at(px, 100);
        QWheelEvent e(at, editor->timeline->mapToGlobal(at), QPoint(), delta, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->timeline, &e);
    }
    // A key pressed with the focus on the timeline: the editor's shortcuts see it first.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(editor->timeline, &e);
    }

    // Members are destroyed in reverse order: the key hook first, then the editor, then the
    // scratch data, which therefore outlives the editor.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
    // The hook is built while `editor` is still null, so it takes a function that reads the
    // pointer at each use.
    tools::EditorKeyHook keys{[this] { return editor.get(); }};
};

} // namespace vemo::gui::timeline_input_test
