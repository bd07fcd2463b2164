// Page lists under real mouse and key input: Ctrl-click makes the caret row primary, Ctrl+A
// selects all, Delete removes through the page's command, a single title or overlay pulls the
// playhead to itself, and refills keep the primary.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/support/panels_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"

namespace vemo::gui {
namespace {

using panels_test::PanelsFixture;
using timeline_test::project_of;

// Sends mouse and key input to the page lists and compares the selection, the playhead and the
// commands that follow. Each list has a primary item, such as selection.clip, and a set of
// selected rows, such as multi_clips; the caret row supplies the primary. Commands are observed
// through the editor's seam recorder, which appends their names to seams, so tests clear that list
// just before the input they examine.
class PanelsListInput : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        // Installed after the base SetUp, which has to provide the editor first.
        editor->seam_recorder = [this](const char* name) { seams.emplace_back(name); };
    }
    MontageProject titled() {
        MontageProject project = project_of({20});
        // Spans 2 to 4, 8 to 9 and 12 to 14 leave gaps where the playhead is outside every title.
        // The first std::pair fixes the element type for the plain braces after it.
        for (const auto& [start, end] : {std::pair{2.0, 4.0}, {8.0, 9.0}, {12.0, 14.0}}) {
            Title t;
            t.start = start;
            t.end = end;
            t.text = "title";
            project.titles.push_back(t);
        }
        return project;
    }
    std::vector<std::string> seams;
};

TEST_F(PanelsListInput, CtrlClickKeepsBothRowsAndTheClickedRowIsPrimary) {
    load(project_of({4, 4, 4, 4}));
    click_page(kTimelinePage);
    click_row(kClipList, 0);
    EXPECT_EQ(editor->selection.clip, 0);
    click_row(kClipList, 2, Qt::ControlModifier);
    EXPECT_EQ(editor->selection.multi_clips, (std::set<int>{0, 2}));
    EXPECT_EQ(editor->selection.clip, 2);
    // A refill keeps both while the primary is among them...
    editor->panels_room.refresh_clip_list();
    EXPECT_EQ(editor->selection.multi_clips, (std::set<int>{0, 2}));
    // ...and shrinks to the primary once it is not.
    editor->selection.clip = 3;
    editor->panels_room.refresh_clip_list();
    EXPECT_EQ(editor->selection.multi_clips, (std::set<int>{3}));
    EXPECT_EQ(list(kClipList)->currentRow(), 3);
    // Shift-click extends from the put-back caret.
    click_row(kClipList, 1, Qt::ShiftModifier);
    EXPECT_EQ(editor->selection.multi_clips, (std::set<int>{1, 2, 3}));
}

TEST_F(PanelsListInput, ShiftArrowMakesTheNewCaretRowPrimary) {
    load(project_of({4, 4, 4, 4}));
    click_page(kTimelinePage);
    click_row(kClipList, 1);
    list(kClipList)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(list(kClipList), Qt::Key_Down, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(editor->selection.multi_clips, (std::set<int>{1, 2}));
    EXPECT_EQ(editor->selection.clip, 2);
    // Without Shift, the arrow moves on from the caret row 2, not from the first selected row, and
    // the set shrinks to row 3.
    QTest::keyClick(list(kClipList), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(editor->selection.multi_clips, (std::set<int>{3}));
    EXPECT_EQ(editor->selection.clip, 3);
}

TEST_F(PanelsListInput, CtrlAAndDeleteInTheList) {
    load(project_of({4, 4, 4}));
    click_page(kTimelinePage);
    click_row(kClipList, 1);
    QTest::keyClick(list(kClipList), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor->selection.multi_clips, (std::set<int>{0, 1, 2}));
    // Ctrl+A widens the set but leaves the caret on the row clicked before, so the primary does
    // not jump to the first or last row.
    EXPECT_EQ(editor->selection.clip, 1); // the caret row
    seams.clear();
    QTest::keyClick(list(kClipList), Qt::Key_Delete);
    ASSERT_FALSE(seams.empty());
    // Only the first name is compared, since the command may pass further seams after its own.
    EXPECT_EQ(seams.front(), "remove_selected_clips");

    // An empty list: Ctrl+A does nothing.
    click_page(kAudioPage);
    seams.clear();
    editor->panels_room.select_all_in_list(kAudioList);
    EXPECT_TRUE(seams.empty());
    EXPECT_TRUE(editor->selection.multi_audio.empty());
    // Each list's Delete reaches its own remove command; other ids nothing.
    const std::pair<int, const char*> removes[] = {
        {kTransitionList, "remove_selected_transition"},
        {kTitleList, "remove_selected_titles"},
        {kGraphicList, "remove_selected_graphics"},
    };
    for (const auto& [id, name] : removes) {
        seams.clear();
        editor->panels_room.delete_selected_in_list(id);
        // The whole list is compared here: one command and nothing else.
        EXPECT_EQ(seams, (std::vector<std::string>{name})) << id;
    }
    seams.clear();
    editor->panels_room.delete_selected_in_list(999);
    EXPECT_TRUE(seams.empty());
}

TEST_F(PanelsListInput, ASingleTitleOutsideThePlayheadPullsItToItsStart) {
    load(titled());
    click_page(kTitlesPage);
    editor->timeline_room.set_playhead(3);
    click_row(kTitleList, 0); // 2..4 holds 3: stays
    EXPECT_DOUBLE_EQ(editor->playhead, 3);
    click_row(kTitleList, 1);
    EXPECT_EQ(editor->selection.title, 1);
    EXPECT_DOUBLE_EQ(editor->playhead, 8);
    // Half open: at the end of its span the playhead goes back to the start.
    click_row(kTitleList, 0);
    // Set after the click on row 0, because that click itself pulls the playhead to 2. Title 1
    // spans 8 to 9, and 9 no longer counts as inside.
    editor->timeline_room.set_playhead(9);
    click_row(kTitleList, 1);
    EXPECT_DOUBLE_EQ(editor->playhead, 8);
    // Shift-selecting three moves nothing.
    editor->timeline_room.set_playhead(5);
    click_row(kTitleList, 0);
    click_row(kTitleList, 2, Qt::ShiftModifier);
    EXPECT_EQ(editor->selection.multi_titles, (std::set<int>{0, 1, 2}));
    // The 2 comes from the plain click on row 0, as 5 is outside 2 to 4. The Shift-click then
    // selects three titles and leaves the playhead there.
    EXPECT_DOUBLE_EQ(editor->playhead, 2);
}

TEST_F(PanelsListInput, AnOverlayUsesItsSourceSpanAndAStartBeforeZeroStaysPut) {
    MontageProject project = project_of({20});
    VideoOverlay overlay;
    overlay.source = "/media/pip.mp4";
    overlay.start = 6;
    overlay.in = 1;
    // The length is 4 - 1 = 3 s, so the span runs from 6 to 9: 8.5 is inside and stays, 9 is
    // outside and goes back to 6.
    overlay.out = 0; // to the end of a 4 s source: 3 s long
    overlay.source_duration = 4;
    // Two equal overlays, so that clicking the second row is a real change of selection.
    project.video_overlays = {overlay, overlay};
    load(project);
    click_page(kOverlaysPage);
    editor->timeline_room.set_playhead(8.5);
    click_row(kOverlayList, 0);
    EXPECT_DOUBLE_EQ(editor->playhead, 8.5);
    editor->timeline_room.set_playhead(9);
    click_row(kOverlayList, 1);
    EXPECT_DOUBLE_EQ(editor->playhead, 6);
    // The span is now -1 to 2 and the playhead at 10 is outside it, but a negative start is no
    // place to seek to, so the call returns 0 and moves nothing.
    editor->project.video_overlays[1].start = -1;
    editor->timeline_room.set_playhead(10);
    EXPECT_EQ(editor->panels_room.seek_to_selected_item(kOverlayList), 0);
    EXPECT_DOUBLE_EQ(editor->playhead, 10);
}

TEST_F(PanelsListInput, RowTextsAreOneLine) {
    MontageProject project = project_of({4});
    Title title;
    title.kind = TitleKind::opening;
    title.text = "first line\nsecond line and a lot more text";
    project.titles = {title};
    project.clips[0].source = "/media/a clip with a very long file name indeed.mp4";
    load(project);
    click_page(kTitlesPage);
    const QString row = list(kTitleList)->item(0)->text();
    EXPECT_FALSE(row.contains(QLatin1Char('\n')));
    // The line break becomes a space and the text is cut after 26 characters. Only the end is
    // compared, so whatever precedes the title's text in the row is left open.
    EXPECT_TRUE(row.endsWith(QStringLiteral("first line second line and\u2026")))
        << row.toStdString();
    click_page(kTimelinePage);
    // The row number counts from 1, the folder is dropped, and the name is cut after 28
    // characters; the clip's length of 4 s and its speed follow.
    EXPECT_EQ(list(kClipList)->item(0)->text(),
              QStringLiteral(
                  "1. a clip with a very long file\u2026  \u00B7  00:00:04.000  \u00B7  1.00x"));
}

} // namespace
} // namespace vemo::gui
