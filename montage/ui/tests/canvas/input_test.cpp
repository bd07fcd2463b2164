// The canvas's mouse by real events on a synthetic frame: selection by click, moves, resizes,
// turns, the framing pan, double clicks, and one undo step per gesture (a lost grab too).
#include "montage/model/keyframes.h"
#include "montage/ui/canvas/input.h"
#include "montage/ui/tests/canvas/fixture.h"

#include <cmath>

namespace vemo::gui::canvas_test {
namespace {

// Drives gestures through the fixture's press, move, release and drag helpers, then reads back
// what they left in the editor: project values, selection, page, the drag flags in canvas_room and
// the undo stack. A test loads its project first, then sets page and selection, because those
// decide what a press takes hold of. Press points come from rects asked of canvas_room or the
// frame, so they must be asked again once an item has moved or grown. Later steps in a test often
// build on the state left by earlier ones, so their order matters.
class CanvasInput : public CanvasTest {};

TEST_F(CanvasInput, ClickingATitleOnTheShapesPageSelectsAndMovesIt) {
    MontageProject p = one_clip_project();
    p.titles.push_back(title_text("HELLO"));
    load(p);
    editor->page = kShapesPage;
    // Read after load(), so the count below covers the gesture alone.
    const std::size_t undo_before = editor->undo_stack.size();
    const QPoint centre = at(0.5, 0.5);
    press(centre);
    // Page, selection and drag state are all checked before any move: the press itself switches
    // from Shapes to Titles and takes hold of the title's body.
    EXPECT_EQ(editor->page, kTitlesPage);
    EXPECT_EQ(editor->selection.title, 0);
    EXPECT_TRUE(editor->canvas_room.title_drag);
    EXPECT_EQ(editor->canvas_room.title_handle, CanvasRoom::kCanvasBody);
    // Ten moves of 6 pixels end 60 pixels right of the press. On a frame 640 wide that would be
    // 0.5 + 60 / 640 = 0.59375. The undo stack may still grow by one only, so a step stored per
    // move would fail here.
    for (int i = 1; i <= 10; ++i)
        move(centre + QPoint(6 * i, 0));
    release(centre + QPoint(60, 0));
    EXPECT_FALSE(editor->canvas_room.title_drag);
    EXPECT_NEAR(editor->project.titles[0].pos_x, 0.5 + 60.0 / frame_rect().width(), 1e-9);
    EXPECT_DOUBLE_EQ(editor->project.titles[0].pos_y, 0.5);
    EXPECT_EQ(editor->undo_stack.size(), undo_before + 1);
    EXPECT_FALSE(editor->gesture_active);
}

TEST_F(CanvasInput, AnUnselectedOverlayOnItsOwnPagePansTheClip) {
    MontageProject p = one_clip_project();
    VideoOverlay o;
    o.source = "overlay.mp4";
    o.in = 0;
    o.out = 10;
    o.source_duration = 10;
    p.video_overlays.push_back(o);
    p.clips[0].zoom = 2;
    load(p);
    editor->page = kOverlaysPage;
    // The overlay's place on the canvas is set by hand: x 400 to 560 and y 200 to 290, whose
    // middle is the (480, 245) pressed below.
    editor->canvas_picture.overlay_rects = {QRect(400, 200, 160, 90)};
    editor->canvas_picture.overlay_index = -1;
    editor->selection.overlay = -1;
    const QPoint inside(480, 245);
    press(inside);
    // On the Overlays page an overlay that isn't selected lets the press through to the clip
    // beneath, which becomes selected and starts a framing pan.
    EXPECT_EQ(editor->selection.overlay, -1);
    EXPECT_FALSE(editor->canvas_room.overlay_drag);
    EXPECT_TRUE(editor->canvas_room.framing_drag);
    EXPECT_EQ(editor->selection.clip, 0);
    move(inside + QPoint(32, 0));
    release(inside + QPoint(32, 0));
    // Only the sign is checked: dragging 32 pixels to the right must raise pan_x above 0.
    EXPECT_GT(editor->project.clips[0].pan_x, 0);
    // On another page the same click selects the overlay and shows its page.
    editor->page = kTimelinePage;
    press(inside);
    release(inside);
    EXPECT_EQ(editor->page, kOverlaysPage);
    EXPECT_EQ(editor->selection.overlay, 0);
    EXPECT_EQ(editor->canvas_picture.overlay_index, 0);
}

TEST_F(CanvasInput, ShiftTurnsInFifteenDegreeStepsAndTiltStaysInRange) {
    MontageProject p = one_clip_project();
    p.graphics.push_back(graphic_at(0.3, 0.3, 0.4, 0.4));
    load(p);
    editor->page = kShapesPage;
    editor->selection.graphic = 0;
    const QRect r = editor->canvas_room.graphic_rect(editor->project.graphics[0]);
    // The turning knob is centred 26 dip above the graphic's top edge, so the press has to land
    // there and not on the box.
    const QPoint knob((r.x() + rect_right(r)) / 2, r.y() - editor->dip(26));
    const QPoint centre((r.x() + rect_right(r)) / 2, (r.y() + rect_bottom(r)) / 2);
    // About 37 degrees clockwise from the knob, with Shift: 30.
    const double a = 37 * M_PI / 180, radius = centre.y() - knob.y();
    // Zero degrees points up and y grows downwards, hence sine for x and minus cosine for y. 37 is
    // 7 away from 30 and 8 away from 45, so the result is 30; the midpoint is 37.5, which leaves
    // little room for the rounding to whole pixels.
    const QPoint turned(centre.x() + static_cast<int>(std::lround(radius * std::sin(a))),
                        centre.y() - static_cast<int>(std::lround(radius * std::cos(a))));
    drag(knob, turned, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(editor->project.graphics[0].rotation, 30);

    // The clip's knob on the Timeline page: a half turn and more stays within -180..180.
    editor->page = kTimelinePage;
    const QRect f = frame_rect();
    const QPoint clip_knob = rotation_handle_point(f, 0);
    const QPoint fc((f.x() + rect_right(f)) / 2, (f.y() + rect_bottom(f)) / 2);
    press(clip_knob, Qt::ShiftModifier);
    ASSERT_TRUE(editor->canvas_room.clip_rotate);
    // The path runs clockwise from the knob at the top: a quarter turn at the right edge, just
    // short of a half turn at the bottom, then past it on the left and up to the top-left corner.
    // The last two points are where an angle that kept growing would leave the range.
    const QPoint path[] = {QPoint(rect_right(f), fc.y()), QPoint(fc.x() + 5, rect_bottom(f)),
                           QPoint(f.x(), fc.y() + 40), QPoint(f.x() + 3, f.y() + 3)};
    for (const QPoint& q : path) {
        move(q, Qt::ShiftModifier);
        const double tilt = editor->project.clips[0].tilt;
        EXPECT_GE(tilt, -180);
        EXPECT_LE(tilt, 180);
        // fmod keeps the sign of the tilt, so a negative multiple of 15 gives -0.0, which still
        // compares equal to 0.
        EXPECT_DOUBLE_EQ(std::fmod(tilt, 15), 0) << tilt;
    }
    release(path[3]);
    EXPECT_FALSE(editor->canvas_room.clip_rotate);
}

TEST_F(CanvasInput, GraphicsKeepTheirMinimumAndStayInsideTheFrame) {
    MontageProject p = one_clip_project();
    p.graphics.push_back(graphic_at(0.3, 0.3, 0.4, 0.4));
    load(p);
    editor->page = kShapesPage;
    const QRect r = editor->canvas_room.graphic_rect(editor->project.graphics[0]);
    // The bottom-right corner dragged far up-left of the top-left corner.
    drag(QPoint(rect_right(r), rect_bottom(r)), QPoint(2, 2));
    // A reference into the project's graphics, so the checks further down read the current values.
    // Adding or removing a graphic in between would make it dangle.
    const Graphic& g = editor->project.graphics[0];
    EXPECT_NEAR(g.width, 0.02, 1e-9);
    EXPECT_NEAR(g.height, 0.02, 1e-9);
    // The left edge stays at 0.3: a drag of the bottom-right corner holds the opposite corner
    // still, even when the size stops at its minimum.
    EXPECT_NEAR(g.x, 0.3, 1e-9);
    // The body pushed far beyond the bottom-right edge (grown first: at 0.02 every point of it
    // lies near a corner).
    set_graphic_rect(editor->canvas_room, 0, 0.3, 0.3, 0.2, 0.2);
    const QRect box = editor->canvas_room.graphic_rect(g);
    drag(box.center(), QPoint(5000, 5000));
    // The push stops when the far edges reach 1 and the size stays at 0.2, so x ends at 1 - 0.2 =
    // 0.8. The NaN check below relies on that 0.8.
    EXPECT_NEAR(g.x + g.width, 1, 1e-9);
    EXPECT_NEAR(g.y + g.height, 1, 1e-9);
    // set_graphic_rect itself refuses an invalid index and NaNs keep the values.
    set_graphic_rect(editor->canvas_room, 7, 0, 0, 1, 1);
    set_graphic_rect(editor->canvas_room, 0, std::nan(""), 0.1, std::nan(""), 0.5);
    EXPECT_NEAR(g.x, 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(g.y, 0.1);
    EXPECT_DOUBLE_EQ(g.height, 0.5);
}

TEST_F(CanvasInput, TitleSizeAndPlaceStayInTheirRanges) {
    MontageProject p = one_clip_project();
    p.titles.push_back(title_text("SIZE", 100));
    load(p);
    editor->page = kTitlesPage;
    editor->selection.title = 0;
    const Title& t = editor->project.titles[0];
    // The text rect follows the title's size, so it is asked again after each resize; a corner
    // taken from the old rect would miss the handle.
    QRect r = editor->canvas_room.title_text_rect(t, title_state_at(t, 0), 0);
    // The bottom-right corner dragged far out: at most 400.
    drag(QPoint(rect_right(r), rect_bottom(r)), QPoint(5000, 5000));
    EXPECT_EQ(editor->project.titles[0].size, 400);
    r = editor->canvas_room.title_text_rect(t, title_state_at(t, 0), 0);
    drag(QPoint(rect_right(r), rect_bottom(r)), r.center());
    EXPECT_GE(editor->project.titles[0].size, 8);
    EXPECT_LT(editor->project.titles[0].size, 400);
    // The knob, turned with Shift: a multiple of 15 degrees.
    r = editor->canvas_room.title_text_rect(t, title_state_at(t, 0), 0);
    const QPoint knob((r.x() + rect_right(r)) / 2, r.y() - editor->dip(26));
    drag(knob, knob + QPoint(70, 20), Qt::ShiftModifier);
    // Needed beside the next check, since a title that never turned would pass as a multiple of 15
    // too.
    EXPECT_NE(t.rotation, 0);
    EXPECT_DOUBLE_EQ(std::fmod(t.rotation, 15), 0) << t.rotation;
    // Every argument is out of range and each is brought to its nearest limit: -3 to 0, 7 to 1,
    // and size 2 to 8. The call takes no index; it acts on the title selected above.
    editor->canvas_room.set_title_placement(-3, 7, 2);
    EXPECT_DOUBLE_EQ(t.pos_x, 0);
    EXPECT_DOUBLE_EQ(t.pos_y, 1);
    EXPECT_EQ(t.size, 8);
}

TEST_F(CanvasInput, DraggingKeyframedItemsWritesTheKeyframeAndTheItem) {
    MontageProject p = one_clip_project();
    // The graphic sits near the top, away from the title centred at 0.5, because a press on the
    // Shapes page can take hold of a title as well.
    Graphic g = graphic_at(0.3, 0.1, 0.2, 0.2);
    GraphicKeyframe k0;
    k0.time = 0;
    k0.x = 0.3;
    k0.y = 0.1;
    k0.width = 0.2;
    k0.height = 0.2;
    // Both keyframes hold the same place, so at the playhead, halfway between them, the graphic is
    // still at 0.3 and any change of x comes from the drag.
    GraphicKeyframe k1 = k0;
    k1.time = 4;
    g.keyframes = {k0, k1};
    p.graphics.push_back(g);
    Title t = title_text("KEY");
    TitleKeyframe tk;
    tk.time = 2;
    tk.text = "KEY";
    tk.size = 64;
    tk.pos_x = 0.5;
    tk.pos_y = 0.5;
    t.keyframes = {tk};
    p.titles.push_back(t);
    load(p);
    editor->playhead = 2;
    editor->page = kShapesPage;
    const QRect r = editor->canvas_room.graphic_rect(editor->project.graphics[0]);
    const int dx = frame_rect().width() / 10; // a tenth of the frame
    drag(r.center(), r.center() + QPoint(dx, 0));
    const Graphic& moved = editor->project.graphics[0];
    EXPECT_NEAR(moved.x, 0.4, 0.01);
    // No keyframe existed at 2 seconds, so the drag adds one between those at 0 and 4. The
    // graphic's own x gets the same value, and the first keyframe keeps its 0.3.
    ASSERT_EQ(moved.keyframes.size(), 3u);
    EXPECT_DOUBLE_EQ(moved.keyframes[1].time, 2);
    EXPECT_NEAR(moved.keyframes[1].x, moved.x, 1e-12);
    EXPECT_DOUBLE_EQ(moved.keyframes[0].x, 0.3);

    editor->page = kTitlesPage;
    editor->selection.title = 0;
    const Title& title = editor->project.titles[0];
    const QRect tr = editor->canvas_room.title_text_rect(title, title_state_at(title, 2), 2);
    drag(tr.center(), tr.center() + QPoint(0, frame_rect().height() / 5));
    EXPECT_NEAR(title.pos_y, 0.7, 0.01);
    // Here a keyframe already lies exactly at the playhead, so it is updated in place and no
    // second one appears. A fifth of the frame height takes pos_y from 0.5 to 0.7.
    ASSERT_EQ(title.keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(title.keyframes[0].pos_y, title.pos_y);
}

TEST_F(CanvasInput, EachDragIsOneUndoStepALostGrabToo) {
    MontageProject p = one_clip_project();
    p.graphics.push_back(graphic_at(0.3, 0.3, 0.2, 0.2));
    load(p);
    editor->page = kShapesPage;
    const std::size_t before = editor->undo_stack.size();
    QRect r = editor->canvas_room.graphic_rect(editor->project.graphics[0]);
    drag(r.center(), r.center() + QPoint(40, 10));
    EXPECT_EQ(editor->undo_stack.size(), before + 1);
    r = editor->canvas_room.graphic_rect(editor->project.graphics[0]);
    press(r.center());
    for (int i = 1; i <= 5; ++i)
        move(r.center() + QPoint(5 * i, 0));
    // Losing the grab stands in for the release: the drag ends, the moves made so far are kept,
    // and they become an undo step of their own.
    lose_grab();
    EXPECT_FALSE(editor->canvas_room.graphic_drag);
    EXPECT_FALSE(editor->gesture_active);
    EXPECT_EQ(editor->undo_stack.size(), before + 2);
    // Later moves without the button do nothing to the graphic.
    const double x = editor->project.graphics[0].x;
    move(r.center() + QPoint(80, 0), Qt::NoModifier, Qt::NoButton);
    release(r.center() + QPoint(80, 0));
    EXPECT_DOUBLE_EQ(editor->project.graphics[0].x, x);
    // One undo for the finished drag and one for the interrupted drag lead back to the loaded 0.3.
    editor->undo();
    editor->undo();
    EXPECT_DOUBLE_EQ(editor->project.graphics[0].x, 0.3);
    // A framing pan is one step as well.
    editor->project.clips[0].zoom = 2;
    editor->page = kTimelinePage;
    const std::size_t now = editor->undo_stack.size();
    // Starts at 0.8 down the frame, below the graphic that ends at 0.5, so the press reaches the
    // clip.
    drag(at(0.2, 0.8), at(0.3, 0.8));
    EXPECT_EQ(editor->undo_stack.size(), now + 1);
}

TEST_F(CanvasInput, PressesWithoutClipsOrFrameDoNothing) {
    MontageProject p = one_clip_project();
    p.clips.clear();
    p.transitions.clear();
    p.timeline_gap.clear();
    p.timeline_transition_suppressed.clear();
    load(p);
    press(at(0.5, 0.5));
    EXPECT_FALSE(editor->canvas_room.framing_drag);
    EXPECT_FALSE(editor->gesture_active);
    release(at(0.5, 0.5));
    load(one_clip_project());
    // A null image means no frame is shown. The clip is back by now, so this half tests the
    // missing frame alone.
    editor->canvas_picture.bitmap = QImage();
    press(at(0.5, 0.5));
    EXPECT_FALSE(editor->canvas_room.framing_drag);
    release(at(0.5, 0.5));
}

// Both halves share one test because the second double click needs the playback that the first one
// started.
TEST_F(CanvasInput, DoubleClickPlaysFromTheStartAtTheEndAndAStoppingPressStaysStopped) {
    editor->worker_services = default_worker_services(true);
    load(one_clip_project());
    editor->playhead = 10; // the very end
    double_click(at(0.5, 0.5));
    EXPECT_TRUE(editor->playing);
    EXPECT_DOUBLE_EQ(editor->playhead, 0);
    // While playing, the double click's first press stops it; the double click leaves it so.
    double_click(at(0.5, 0.5));
    EXPECT_FALSE(editor->playing);
}

TEST_F(CanvasInput, HoverCursorsFollowThePage) {
    MontageProject p = one_clip_project();
    p.graphics.push_back(graphic_at(0.3, 0.3, 0.2, 0.2));
    load(p);
    editor->page = kShapesPage;
    const QRect r = editor->canvas_room.graphic_rect(editor->project.graphics[0]);
    EXPECT_EQ(editor->canvas_room.canvas_hover_cursor(r.center()), Qt::SizeAllCursor);
    EXPECT_EQ(editor->canvas_room.canvas_hover_cursor(r.topLeft()), Qt::SizeFDiagCursor);
    EXPECT_EQ(editor->canvas_room.canvas_hover_cursor(QPoint(2, 2)), Qt::PointingHandCursor);
    editor->page = kTimelinePage;
    // The same point gave the move cursor on the Shapes page; on the Timeline page the graphic is
    // passed over.
    EXPECT_EQ(editor->canvas_room.canvas_hover_cursor(r.center()), Qt::PointingHandCursor);
    editor->canvas_picture.bitmap = QImage();
    // Without a frame the result is -1, which is no cursor shape.
    EXPECT_EQ(editor->canvas_room.canvas_hover_cursor(r.center()), -1);
}

} // namespace
} // namespace vemo::gui::canvas_test
