// The in-place text editor over a graphic and hand-drawn motion paths, by real events.
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/canvas/fixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace vemo::gui::canvas_test {
namespace {

// Works the in-place editor as a user does: a right click on a graphic opens it, and keys, focus
// loss or a press elsewhere close it. The tests then compare the widget, the canvas state and the
// stored project.
class CanvasInline : public CanvasTest {
protected:
    // Null when the control is absent or is not a line edit, which is why the first test asserts
    // it before use.
    QLineEdit* edit() const { return qobject_cast<QLineEdit*>(editor->control(kCanvasTextEdit)); }
    // Delivered straight to the editor, so it needs no keyboard focus and has taken full effect
    // when the call returns.
    void key(int k) {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(edit(), &down);
    }
    // The graphics cover 0.1 to 0.4 and 0.6 to 0.9 of the frame both ways. They do not overlap, so
    // a click on one centre can only mean that graphic.
    MontageProject shapes() {
        MontageProject p = one_clip_project();
        Graphic a = graphic_at(0.1, 0.1, 0.3, 0.3);
        a.text = "first";
        Graphic b = graphic_at(0.6, 0.6, 0.3, 0.3);
        b.text = "second";
        p.graphics = {a, b};
        return p;
    }
    // Asks the canvas for the rectangle on each call, so clicks follow the current layout. The
    // index must name an existing graphic.
    QPoint centre_of(int i) const {
        return editor->canvas_room
            .graphic_rect(editor->project.graphics[static_cast<std::size_t>(i)])
            .center();
    }
};

TEST_F(CanvasInline, EscKeepsTheTextAndEnterWithTheSameTextIsNoUndoStep) {
    load(shapes());
    editor->page = kShapesPage;
    ASSERT_TRUE(edit());
    right_click(centre_of(0));
    EXPECT_EQ(editor->canvas_room.inline_edit_graphic, 0);
    EXPECT_EQ(editor->selection.graphic, 0);
    EXPECT_FALSE(edit()->isHidden());
    EXPECT_EQ(edit()->text(), QStringLiteral("first"));
    // The whole text is selected on opening, so typing replaces it.
    EXPECT_EQ(edit()->selectedText(), QStringLiteral("first"));
    edit()->setText(QStringLiteral("changed"));
    key(Qt::Key_Escape);
    EXPECT_EQ(editor->canvas_room.inline_edit_graphic, -1);
    EXPECT_TRUE(edit()->isHidden());
    EXPECT_EQ(editor->project.graphics[0].text, "first");

    // Counted after the cancelled edit, so the checks below measure only what Enter adds.
    const std::size_t before = editor->undo_stack.size();
    right_click(centre_of(0));
    key(Qt::Key_Return);
    EXPECT_TRUE(edit()->isHidden());
    EXPECT_EQ(editor->undo_stack.size(), before);
    // Covers both edits so far: neither the cancelled one nor the unchanged one may mark the
    // project as modified.
    EXPECT_FALSE(editor->modified);

    right_click(centre_of(0));
    edit()->setText(QStringLiteral("retyped"));
    key(Qt::Key_Return);
    EXPECT_EQ(editor->project.graphics[0].text, "retyped");
    EXPECT_EQ(editor->undo_stack.size(), before + 1);
}

TEST_F(CanvasInline, LeavingTheEditorStoresAndAnotherGraphicCommitsFirst) {
    load(shapes());
    editor->page = kShapesPage;
    right_click(centre_of(0));
    edit()->setText(QStringLiteral("kept"));
    // A right click on the other graphic while the editor is open.
    right_click(centre_of(1));
    // The text must reach graphic 0 before the editor is refilled for graphic 1; in the wrong
    // order it would be lost or land in the wrong graphic.
    EXPECT_EQ(editor->project.graphics[0].text, "kept");
    EXPECT_EQ(editor->canvas_room.inline_edit_graphic, 1);
    EXPECT_EQ(edit()->text(), QStringLiteral("second"));
    edit()->setText(QStringLiteral("left"));
    // Sent by hand so the test does not depend on the window system really giving the editor
    // focus.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(edit(), &out);
    EXPECT_EQ(editor->project.graphics[1].text, "left");
    EXPECT_EQ(editor->canvas_room.inline_edit_graphic, -1);
    // A press on a graphic commits an open editor as well.
    right_click(centre_of(0));
    edit()->setText(QStringLiteral("pressed"));
    press(centre_of(1));
    release(centre_of(1));
    EXPECT_EQ(editor->project.graphics[0].text, "pressed");
    EXPECT_EQ(editor->selection.graphic, 1);
}

TEST_F(CanvasInline, EditingAKeyframedGraphicChangesItsKeyframeToo) {
    MontageProject p = shapes();
    GraphicKeyframe k;
    // The keyframe sits exactly where the playhead is put below and carries its own copy of the
    // text, so an edit has two places to update.
    k.time = 1;
    k.x = 0.1;
    k.y = 0.1;
    k.width = 0.3;
    k.height = 0.3;
    k.text = "first";
    p.graphics[0].keyframes = {k};
    load(p);
    editor->page = kShapesPage;
    editor->playhead = 1;
    right_click(centre_of(0));
    edit()->setText(QStringLiteral("both"));
    key(Qt::Key_Enter);
    EXPECT_EQ(editor->project.graphics[0].text, "both");
    // The existing keyframe is rewritten; a second one at the same time would be wrong.
    ASSERT_EQ(editor->project.graphics[0].keyframes.size(), 1u);
    EXPECT_EQ(editor->project.graphics[0].keyframes[0].text, "both");
}

TEST_F(CanvasInline, TheEditorOverALowGraphicIs18DipAndStaysOnTheCanvas) {
    MontageProject p = one_clip_project();
    // The first graphic is only 3 % of the frame high. The second ends exactly at the bottom-right
    // corner (0.9 + 0.1 and 0.95 + 0.05), where an editor of minimum height has no room to grow
    // downwards.
    p.graphics = {graphic_at(0.2, 0.2, 0.4, 0.03), graphic_at(0.9, 0.95, 0.1, 0.05)};
    load(p);
    editor->page = kShapesPage;
    // Makes sure the graphic is low enough for the minimum height to decide the result; on a
    // taller one the next check would prove nothing.
    ASSERT_LT(editor->canvas_room.graphic_rect(editor->project.graphics[0]).height(),
              editor->dip(22));
    right_click(centre_of(0));
    EXPECT_EQ(edit()->height(), editor->dip(18));
    key(Qt::Key_Escape);
    right_click(centre_of(1));
    const QRect g = edit()->geometry();
    EXPECT_LE(g.x() + g.width(), editor->canvas->width());
    EXPECT_LE(g.y() + g.height(), editor->canvas->height());
    key(Qt::Key_Escape);
}

// Starts each test with one selected title and drawing already switched on. Strokes are then
// dragged with the left button, and a right click finishes the path.
class CanvasPath : public CanvasTest {
protected:
    void start_drawing() {
        MontageProject p = one_clip_project();
        p.titles.push_back(title_text("PATH"));
        load(p);
        editor->page = kTitlesPage;
        editor->selection.title = 0;
        // Set directly, after the project is loaded and the title selected, because the finished
        // path goes to the selected title.
        editor->canvas_room.path_drawing = true;
    }
};

TEST_F(CanvasPath, ReleaseKeepsTheDrawingOpenAndARightClickStoresIt) {
    start_drawing();
    const std::size_t before = editor->undo_stack.size();
    drag(at(0.1, 0.1), at(0.5, 0.1));
    EXPECT_TRUE(editor->canvas_room.path_drawing);
    EXPECT_FALSE(editor->canvas_room.path_stroke_active);
    EXPECT_TRUE(editor->gesture_active);
    drag(at(0.5, 0.5), at(0.5, 0.9));
    // Taken before the right click, since finishing empties path_points.
    const std::size_t drawn = editor->canvas_room.path_points.size();
    EXPECT_GE(drawn, 4u);
    // Two strokes leave one entry, the break between them; the first stroke needs none.
    ASSERT_EQ(editor->canvas_room.path_stroke_starts.size(), 1u);
    right_click(at(0.5, 0.5));
    EXPECT_FALSE(editor->canvas_room.path_drawing);
    EXPECT_FALSE(editor->gesture_active);
    const Title& t = editor->project.titles[0];
    EXPECT_EQ(t.path.size(), drawn);
    ASSERT_EQ(t.path_stroke.size(), 1u);
    EXPECT_FALSE(t.path_centered);
    // The mouse moves in whole pixels, so the fraction comes back only approximately.
    EXPECT_NEAR(t.path.front().x, 0.1, 0.01);
    EXPECT_EQ(std::count(t.animations.begin(), t.animations.end(), TitleAnimation::motion_path), 1);
    // Both strokes and the finishing click together make one undo step.
    EXPECT_EQ(editor->undo_stack.size(), before + 1);
    EXPECT_TRUE(editor->canvas_room.path_points.empty());
}

TEST_F(CanvasPath, ASingleClickIsDiscarded) {
    start_drawing();
    press(at(0.3, 0.3));
    release(at(0.3, 0.3));
    // The release at the same place adds no second point, and one point makes no path, so the
    // right click stores nothing.
    ASSERT_EQ(editor->canvas_room.path_points.size(), 1u);
    right_click(at(0.3, 0.3));
    EXPECT_FALSE(editor->canvas_room.path_drawing);
    EXPECT_TRUE(editor->project.titles[0].path.empty());
    EXPECT_FALSE(editor->gesture_active);
}

TEST_F(CanvasPath, FreeMotionPathIsListedOnce) {
    start_drawing();
    // The motion path is already listed, so storing the drawing must neither add it again nor
    // change the order. The single animation field still holds the first entry, fade.
    editor->project.titles[0].animations = {TitleAnimation::fade, TitleAnimation::motion_path};
    drag(at(0.1, 0.1), at(0.6, 0.4));
    right_click(at(0.5, 0.5));
    const Title& t = editor->project.titles[0];
    EXPECT_EQ(t.animations,
              (std::vector<std::int32_t>{TitleAnimation::fade, TitleAnimation::motion_path}));
    EXPECT_EQ(t.animation, TitleAnimation::fade);
}

TEST_F(CanvasPath, OutsideAKeyframedTitlesSpanThePathGoesIntoTheTitle) {
    start_drawing();
    // Used again after both drawings, so it relies on the titles list not being reallocated in
    // between.
    Title& t = editor->project.titles[0];
    t.start = 0;
    t.end = 2;
    TitleKeyframe k;
    k.time = 0.5;
    k.text = "PATH";
    t.keyframes = {k};
    // At 30 fps half a frame is about 0.017 s, and the playhead is 0.5 s past the end at 2.
    editor->playhead = 2.5; // more than half a frame after the end
    drag(at(0.1, 0.1), at(0.6, 0.4));
    right_click(at(0.5, 0.5));
    EXPECT_GE(t.path.size(), 2u);
    ASSERT_EQ(t.keyframes.size(), 1u);
    EXPECT_TRUE(t.keyframes[0].path.empty());
    // Within the span the keyframe at the playhead gets it.
    editor->playhead = 1;
    editor->canvas_room.path_drawing = true;
    drag(at(0.2, 0.2), at(0.7, 0.5));
    right_click(at(0.5, 0.5));
    ASSERT_EQ(t.keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(t.keyframes[1].time, 1);
    EXPECT_GE(t.keyframes[1].path.size(), 2u);
}

TEST_F(CanvasPath, AnArmedDrawingAsksForTheWritingCursor) {
    start_drawing();
    editor->canvas_room.path_draw_armed = true;
    QString asked;
    // Takes the place of the dialog: it receives the proposed cursor by reference, writes the
    // choice back and returns true to accept.
    editor->canvas_room.writing_cursor_runner = [&asked](QString& cursor) {
        asked = cursor;
        cursor = QStringLiteral("|");
        return true;
    };
    drag(at(0.1, 0.1), at(0.6, 0.4));
    right_click(at(0.5, 0.5));
    EXPECT_EQ(asked, QStringLiteral("."));
    EXPECT_FALSE(editor->canvas_room.path_draw_armed);
    auto* field = qobject_cast<QPlainTextEdit*>(editor->control(kTitleTextEdit));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("|"));
    // A cancelled dialog leaves the field alone.
    field->setPlainText(QStringLiteral("x"));
    // Finishing the first path cleared both flags, so both are set again for the second round.
    editor->canvas_room.path_drawing = true;
    editor->canvas_room.path_draw_armed = true;
    editor->canvas_room.writing_cursor_runner = [](QString&) { return false; };
    drag(at(0.1, 0.1), at(0.6, 0.4));
    right_click(at(0.5, 0.5));
    // The refresh after the path shows the title's text, which the cancel left as it was.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("|"));
    // The accepted cursor was stored in the title itself, not just shown in the field.
    EXPECT_EQ(editor->project.titles[editor->selection.title].text, "|");
}

} // namespace
} // namespace vemo::gui::canvas_test
