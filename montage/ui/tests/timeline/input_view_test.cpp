// The timeline view's other input with real events: a grab lost mid-gesture, the wheel over the
// headers and the tracks, middle click and drag, the right click and its menu, the keys and the
// page lists' keys.
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/timeline/input_fixture.h"
#include "montage/ui/timeline/input_steps.h"

#include <QAction>
#include <QFocusEvent>
#include <QMenu>

#include <cmath>
#include <functional>

namespace vemo::gui {
namespace {

using timeline_test::project_of;
using timeline_input_test::TimelineInputTest;

// Adds nothing to the shared fixture. TEST_F takes the class name as the suite's name, so the
// subclass gives these tests a suite of their own.
class TimelineInputView : public TimelineInputTest {};

TEST_F(TimelineInputView, ZoomButtonsAndTheOverviewBarTakeTheirPresses) {
    load(project_of({4, 3, 3}));
    const auto centre = [](const TimelineRect& r) {
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // Index 1 zooms in and index 0 zooms out, each press by a factor of 2 here: 1 to 2, then back
    // to 1.
    const QPoint in = centre(editor->timeline_room.timeline_button_rect(1));
    press(in.x(), in.y());
    release(in.x(), in.y());
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_zoom, 2);
    EXPECT_FALSE(editor->timeline_room.timeline_drag.dragging);
    const QPoint out = centre(editor->timeline_room.timeline_button_rect(0));
    // No release comes before the check, so the button has to act on the press itself.
    press(out.x(), out.y());
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_zoom, 1);

    editor->timeline_room.set_timeline_zoom(4, 0, 0); // visible 2.5 s from 0
    const TimelineRect bar = editor->timeline_room.timeline_overview_rect();
    // Maps a pixel of the bar to project time: the bar's whole width stands for the 10 s of the
    // three clips, whatever the zoom. The width is held at 1 or more so that an empty bar can't
    // divide by zero.
    const auto time_at = [&](int px) {
        return static_cast<double>(px - bar.left) / std::max(bar.width(), 1) * 10;
    };
    // Three quarters along is about 7.5 s, while the thumb covers 0 to 2.5 s. Centring the 2.5 s
    // view there puts the scroll at about 6.25 s, short of the 7.5 s where the view would meet the
    // project's end, so no clamping enters the expected value.
    const int far = bar.left + bar.width() * 3 / 4; // off the thumb: it centres on the press
    press(far, centre(bar).y());
    EXPECT_TRUE(editor->timeline_room.timeline_drag.overview_dragging);
    EXPECT_NEAR(editor->timeline_room.timeline_scroll, time_at(far) - 1.25, 1e-9);
    move(far - 20, centre(bar).y());
    EXPECT_NEAR(editor->timeline_room.timeline_scroll, time_at(far - 20) - 1.25, 1e-9);
    release(far - 20, centre(bar).y());
    EXPECT_FALSE(editor->timeline_room.timeline_drag.overview_dragging);
    // Zooming and scrolling change the view, not the project, so they leave no undo step.
    EXPECT_TRUE(editor->undo_stack.empty());
}

TEST_F(TimelineInputView, AGrabLostMidTrimCommitsOneStepAndMidClipMoveNone) {
    // Three ways to lose the grab, by index in the trace: the window deactivated, the focus taken
    // by a popup, the widget hidden. sendEvent delivers at once, so the handler has run by the
    // time each of these returns.
    const std::function<void(QWidget*)> losses[] = {
        [](QWidget* w) {
            QEvent e(QEvent::WindowDeactivate);
            QApplication::sendEvent(w, &e);
        },
        [](QWidget* w) {
            QFocusEvent e(QEvent::FocusOut, Qt::PopupFocusReason);
            QApplication::sendEvent(w, &e);
        },
        [](QWidget* w) {
            QEvent e(QEvent::Hide);
            QApplication::sendEvent(w, &e);
        },
    };
    int kind = 0;
    for (const auto& lose : losses) {
        SCOPED_TRACE(kind++);
        load(project_of({4, 3, 3}));
        // The gap lies after clip 0: the press at 4 s still takes hold of that clip's end. The
        // project is edited by hand here, so it is normalised again and the history restarted,
        // which lets the undo count below stand for the trim alone.
        editor->project.timeline_gap[0] = 2;
        normalise_project(editor->project);
        editor->reset_history();
        press(x(4), y(kClipRow));
        ASSERT_EQ(editor->timeline_room.timeline_drag.mode, kDragTrimClipEnd);
        move(x(3), y(kClipRow));
        // Kept so that the late release at 2 s can be told apart: a gesture still alive would trim
        // the clip further than this.
        const double trimmed = editor->project.clips[0].out;
        EXPECT_LT(trimmed, 4);
        lose(editor->timeline);
        EXPECT_FALSE(editor->timeline_room.timeline_drag.dragging);
        EXPECT_EQ(editor->timeline_room.timeline_drag.mode, kDragNone);
        EXPECT_FALSE(editor->gesture_active);
        EXPECT_EQ(editor->undo_stack.size(), 1u);
        // The release that follows finds no gesture.
        release(x(2), y(kClipRow));
        EXPECT_DOUBLE_EQ(editor->project.clips[0].out, trimmed);
        EXPECT_EQ(editor->undo_stack.size(), 1u);

        // Taken after the trim, so the comparison below covers the move alone. A trim changes the
        // project while it is dragged and is committed at the loss; a clip move that loses its
        // grab leaves the project as it was, and the undo count stays at the trim's 1.
        const MontageProject before = editor->project;
        press(x(1), y(kClipRow));
        ASSERT_EQ(editor->timeline_room.timeline_drag.mode, kDragMoveClip);
        move(x(9), y(kClipRow));
        lose(editor->timeline);
        release(x(9), y(kClipRow));
        EXPECT_TRUE(editor->project == before);
        EXPECT_EQ(editor->undo_stack.size(), 1u);
    }
}

TEST_F(TimelineInputView, TheWheelScrollsRowsOverHeadersAndZoomsOverTracks) {
    // A height of 200 is too low for all the rows, which leaves them something to scroll.
    timeline_test::size_timeline(*editor, 1000, 200);
    load(project_of({4, 3, 3}));
    TimelineRowState& rows = *editor->timeline_room.timeline_row_state;
    rows.vertical_scroll = 0;
    // x = 50 is over the headers and x = 500 over the tracks. One notch is 120 units and scrolls
    // the rows by 36 pixels.
    wheel(50, QPoint(0, -120));
    EXPECT_EQ(rows.vertical_scroll, 36);
    // Two more notches would reach 36 + 72 = 108; the scroll is held at 68.
    wheel(50, QPoint(0, -240)); // the bound: the last row's bottom at the tracks' bottom
    EXPECT_EQ(rows.vertical_scroll, 68);
    // The rows are at their bound already, so the scroll can't move. That Ctrl kept the wheel from
    // zooming shows further down, where two notches give exactly 1.25 squared.
    wheel(500, QPoint(0, -120), Qt::ControlModifier); // Ctrl scrolls the rows anywhere
    EXPECT_EQ(rows.vertical_scroll, 68);
    // Part notches count in proportion: half of 36 is 18, and 68 - 18 = 50.
    wheel(50, QPoint(0, 60)); // half a notch
    EXPECT_EQ(rows.vertical_scroll, 50);
    rows.vertical_scroll = 0;

    wheel(500, QPoint(0, -120), Qt::ShiftModifier); // not zoomed: nothing to scroll
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_scroll, 0);
    // Each notch multiplies the zoom by 1.25, so two give 1.5625 and the half notch after them a
    // factor of the square root of 1.25.
    wheel(500, QPoint(0, 240));
    EXPECT_NEAR(editor->timeline_room.timeline_zoom, 1.5625, 1e-9);
    wheel(500, QPoint(0, 60));
    EXPECT_NEAR(editor->timeline_room.timeline_zoom, 1.5625 * std::sqrt(1.25), 1e-9);
    // Read after the zooming, since a Shift notch moves by a tenth of the span visible at the
    // current zoom.
    const double scroll = editor->timeline_room.timeline_scroll;
    const double visible = editor->timeline_room.timeline_visible_seconds();
    wheel(500, QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_NEAR(editor->timeline_room.timeline_scroll, scroll + 0.1 * visible, 1e-9);
    wheel(500, QPoint(-120, 0)); // the sideways wheel scrolls the other way round
    EXPECT_NEAR(editor->timeline_room.timeline_scroll, scroll, 1e-9);
}

TEST_F(TimelineInputView, MiddleClickResetsTheZoomAndMiddleDragPans) {
    load(project_of({4, 3, 3}));
    editor->timeline_room.set_timeline_zoom(4, 5, 0.5);
    const double scroll = editor->timeline_room.timeline_scroll;
    // Two pixels of travel still count as a click, which resets the zoom instead of panning.
    drag(500, y(kClipRow), 502, y(kClipRow), Qt::NoModifier, Qt::MiddleButton); // within 3 DIP
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_zoom, 1);

    // The same call as before the click restores the same view, so the scroll read then is still
    // the base for this pan. Dragging 200 pixels to the left moves the view later by that share of
    // the visible span.
    editor->timeline_room.set_timeline_zoom(4, 5, 0.5);
    drag(500, y(kClipRow), 300, y(kClipRow), Qt::NoModifier, Qt::MiddleButton);
    EXPECT_DOUBLE_EQ(editor->timeline_room.timeline_zoom, 4);
    const double visible = editor->timeline_room.timeline_visible_seconds();
    const int width = editor->timeline_room.timeline_track_area().width();
    EXPECT_NEAR(editor->timeline_room.timeline_scroll, scroll + visible * 200 / width, 1e-9);
    EXPECT_FALSE(editor->timeline_room.timeline_drag.pan_active);
}

TEST_F(TimelineInputView, RightClickKeepsThePlayheadAndPastesAtTheClickedTime) {
    load(project_of({4, 3, 3}));
    editor->timeline_room.set_playhead(1);
    std::vector<bool> enabled;
    int answer = 0;
    // Stands in for showing the menu: it records which items are enabled, separators left out, and
    // returns the chosen item's number. Items count from 1, so answer 3 is enabled[2]; 0 chooses
    // nothing.
    editor->timeline_room.timeline_menu_runner = [&](QWidget& menu, const QPoint&) {
        enabled.clear();
        for (QAction* action : static_cast<QMenu&>(menu).actions())
            if (!action->isSeparator())
                enabled.push_back(action->isEnabled());
        return answer;
    };
    const auto right_click = [&](double t) {
        press(x(t), y(kClipRow), Qt::NoModifier, Qt::RightButton);
        release(x(t), y(kClipRow), Qt::RightButton);
    };
    right_click(6);
    EXPECT_DOUBLE_EQ(editor->playhead, 1);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false}));

    drag(x(1), 12, x(2), 12); // a range on the ruler
    ASSERT_TRUE(editor->timeline_room.range.active);
    answer = 2; // Copy
    right_click(6);
    // The states are recorded before the answer is acted on, so Paste is still disabled in the
    // very menu that does the copying. The click at 6 s lies outside the range of 1 to 2 s and yet
    // keeps it.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_TRUE(editor->timeline_room.range.clip_valid);
    // Escape drops the range but not what was copied: the next menu offers Paste alone.
    key(Qt::Key_Escape);
    EXPECT_FALSE(editor->timeline_room.range.active);

    answer = 3; // Paste, available without a range once something was copied
    right_click(6);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, false, false}));
    EXPECT_NEAR(editor->timeline_room.range.start, 6, 0.02); // at the clicked time, frame-snapped
    // The pasted second becomes the new range. It is inserted, not laid over what was there, so
    // the project grows from 10 to 11 s.
    EXPECT_NEAR(editor->timeline_room.range.end - editor->timeline_room.range.start, 1, 1e-6);
    EXPECT_NEAR(vemo::project_duration(editor->project), 11, 1e-6);
    EXPECT_EQ(editor->status_text_id, TextId::pasted_at_playhead);
}

TEST_F(TimelineInputView, DeleteRemovesTheRangeKeepingOrClosingItsSpace) {
    struct Case {
        Qt::KeyboardModifiers mods;
        int status;
        double duration;
    } cases[] = {{Qt::NoModifier, 505, 10}, {Qt::ShiftModifier, 493, 9}};
    // Delete alone leaves the removed second as empty space, so the project stays at 10 s; Shift
    // closes it up to 9 s. The tolerance allows for range ends that come from pixel positions.
    for (const Case& c : cases) {
        load(project_of({4, 3, 3}));
        drag(x(1), 12, x(2), 12);
        ASSERT_TRUE(editor->timeline_room.range.active);
        key(Qt::Key_Delete, c.mods);
        EXPECT_FALSE(editor->timeline_room.range.active);
        EXPECT_EQ(text_id_number(editor->status_text_id), c.status);
        EXPECT_NEAR(vemo::project_duration(editor->project), c.duration, 0.02);
        EXPECT_EQ(editor->undo_stack.size(), 1u);
    }
    // Without a range Delete is the timeline's own (the selected keyframe, else the page list's
    // rows) and never reaches the editor as a range removal.
    const int statuses = editor->status_changes;
    key(Qt::Key_Delete);
    EXPECT_EQ(editor->status_changes, statuses);
}

TEST_F(TimelineInputView, CtrlZIsTheEditorsShortcutAndUndoesOnce) {
    load(project_of({4, 3, 3}));
    // Two moves, so that one undo leaves a step behind. If both the timeline and the editor
    // handled the key, the stacks would end at 0 and 2 instead of 1 and 1.
    drag(x(1), y(kClipRow), x(8.5), y(kClipRow));
    drag(x(1), y(kClipRow), x(8.5), y(kClipRow));
    ASSERT_EQ(editor->undo_stack.size(), 2u);
    keys.last_consumed = false;
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(keys.last_consumed);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    EXPECT_EQ(editor->redo_stack.size(), 1u);
}

// Counts the key presses that get past the filters installed after it.
class KeyProbe : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        seen += event->type() == QEvent::KeyPress;
        // Returning false lets the event go on to the widget, so the probe counts without changing
        // anything.
        return false;
    }
};

TEST_F(TimelineInputView, PageListsTakeCtrlAAndDeleteBeforeTheListSeesThem) {
    const int ids[] = {kClipList,       kAudioList, kOverlayList,
                       kTransitionList, kTitleList, kGraphicList};
    // One probe for each id: the size and both loop bounds must follow the length of the id list.
    KeyProbe probes[6];
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(editor->page_list(ids[i])) << ids[i];
        // Qt runs the filter installed last first. The probes go in before the timeline's own
        // filter, so they see only the keys that filter lets through.
        editor->page_list(ids[i])->installEventFilter(&probes[i]);
    }
    editor->timeline_room.install_page_list_keys();
    editor->timeline_room.install_page_list_keys(); // once only
    EXPECT_TRUE(editor->timeline_room.page_list_keys_installed);
    for (int i = 0; i < 6; ++i) {
        QWidget* list = editor->page_list(ids[i]);
        QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(list, &all);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(list, &del);
        EXPECT_EQ(probes[i].seen, 0) << ids[i];
        // A key the timeline doesn't take must still arrive. It also shows that the probe works,
        // without which the zero above would prove nothing.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &down);
        EXPECT_EQ(probes[i].seen, 1) << ids[i];
        list->removeEventFilter(&probes[i]);
    }
}

} // namespace
} // namespace vemo::gui
