// The Filters page: the search filter stacking the look boxes from the top, scrolling, the
// dropdown closing on Esc and on a click elsewhere (not on the Filters button), the controls
// that follow clip mode, a look stored into a grade keyframe, and the boxes' own painting.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/panels/media_pages_fixture.h"

#include <QWheelEvent>

namespace vemo::gui {
namespace {

using media_pages_test::MediaPagesFixture;

// Drives the filter dropdown and the grade controls of a live editor window with clicks, keys and
// wheel events, then reads the outcome from the panels room and the project. Whether the dropdown
// closes depends on which window and widget hold the focus, so SetUp activates the window before a
// test body runs and the helpers wait for activation again after the focus moves. A test that
// needs the boxes on screen loads a project, shows the Filters page and then opens the dropdown,
// in that order. Searching hides and moves boxes but leaves their index in filter_checks alone.
class PanelsFiltersPage : public MediaPagesFixture {
protected:
    // A fatal assertion in the base SetUp only returns from that function, so it is checked here
    // before the editor is touched.
    void SetUp() override {
        MediaPagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        editor->window()->activateWindow();
        QTest::qWaitForWindowActive(editor->window());
    }
    QLineEdit* search() const {
        return qobject_cast<QLineEdit*>(editor->panels_room.filter_search.data());
    }
    // The assertions leave only this helper when they fail; the calling test goes on. The wait for
    // the panel's own activation matters because keys and focus checks follow at once.
    void open_dropdown() {
        ASSERT_NE(editor->filters_button.data(), nullptr);
        editor->filters_button->click();
        QApplication::processEvents();
        ASSERT_TRUE(editor->panels_room.filters_open);
        ASSERT_TRUE(editor->panels_room.filters_panel->isVisible());
        QTest::qWaitForWindowActive(editor->panels_room.filters_panel);
        QApplication::processEvents();
    }
    // Names come in filter_checks order, not by position on screen, and null entries are skipped.
    std::vector<QString> visible_boxes() const {
        std::vector<QString> names;
        for (QAbstractButton* box : editor->panels_room.filter_checks)
            if (box && box->isVisible())
                names.push_back(box->text());
        return names;
    }
    // The delta is in Qt's wheel units, 120 to a notch, negative for down. sendEvent delivers at
    // once, so the scroll offset can be read right after the call.
    void wheel(int delta) {
        QWidget* options = editor->panels_room.filter_options;
        const QPointF at(options->width() / 2.0, 10);
        QWheelEvent event(at, options->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(options, &event);
    }
};

TEST_F(PanelsFiltersPage, SearchStacksMatchesFromTheTopAndRelayoutScrollsBack) {
    load(timeline_test::project_of({5}));
    click_page(kFiltersPage);
    open_dropdown();
    EXPECT_EQ(visible_boxes().size(), 24u);
    // 24 rows of 28 pixels and 10 more for the margins: 682.
    EXPECT_EQ(editor->panels_room.filters_content_height, 24 * 28 + 10);

    // Two notches down, then half a notch does nothing until the other half comes.
    wheel(-240);
    // 240 units are two notches at 24 pixels each, hence 48.
    EXPECT_EQ(editor->panels_room.filters_scroll, 48);
    wheel(-60);
    EXPECT_EQ(editor->panels_room.filters_scroll, 48);
    // The two halves add up to 120 units, one more notch: 48 + 24 = 72. Dropping the remainder
    // after the first half would leave the offset at 48.
    wheel(-60);
    EXPECT_EQ(editor->panels_room.filters_scroll, 72);

    // Mixed case on purpose: matching ignores case.
    QTest::keyClicks(search(), QStringLiteral("bL"));
    QApplication::processEvents();
    EXPECT_EQ(visible_boxes(), (std::vector<QString>{QStringLiteral("Blur")}));
    // Blur keeps index 2 but moves up to the first row, as hidden boxes leave no gap. The scroll
    // offset has to return to 0 too, or the single 28-pixel row would lie above the visible part.
    EXPECT_EQ(editor->panels_room.filter_checks[2]->y(), 5);
    EXPECT_EQ(editor->panels_room.filters_scroll, 0);
    EXPECT_EQ(editor->panels_room.filters_content_height, 28 + 10);

    // The keys are appended, so the search text is now "bLzz", which matches nothing and leaves
    // only the 10 pixels of margin.
    QTest::keyClicks(search(), QStringLiteral("zz"));
    EXPECT_TRUE(visible_boxes().empty());
    EXPECT_EQ(editor->panels_room.filters_content_height, 10);
}

TEST_F(PanelsFiltersPage, EscFocusesTheButtonAndClickElsewhereCloses) {
    load(timeline_test::project_of({5}));
    click_page(kFiltersPage);
    open_dropdown();
    EXPECT_EQ(QApplication::focusWidget(), search());
    QTest::keyClick(search(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(editor->panels_room.filters_open);
    EXPECT_FALSE(editor->panels_room.filters_panel->isVisible());
    // The focus widget is only meaningful once the main window is active again after the panel has
    // gone.
    QTest::qWaitForWindowActive(editor->window());
    EXPECT_EQ(QApplication::focusWidget(), editor->filters_button.data());

    // To the Filters button: stays open.
    open_dropdown();
    // The main window takes the activation from the panel here, yet the dropdown stays open
    // because the focus lands on its own button.
    editor->window()->activateWindow();
    editor->filters_button->setFocus(Qt::TabFocusReason);
    QTest::qWaitForWindowActive(editor->window());
    QApplication::processEvents();
    EXPECT_TRUE(editor->panels_room.filters_open);

    // A click into the canvas: closes once the focus change is complete.
    editor->filters_button->click();
    QApplication::processEvents();
    // The click above may have closed the open dropdown; it is opened again in that case, so the
    // canvas click starts from an open one either way.
    if (!editor->panels_room.filters_open)
        open_dropdown();
    ASSERT_TRUE(editor->panels_room.filters_open);
    editor->window()->activateWindow();
    QTest::qWaitForWindowActive(editor->window());
    QTest::mouseClick(editor->canvas, Qt::LeftButton, Qt::NoModifier,
                      editor->canvas->rect().center());
    // Two passes, so that work queued while the focus change is handled in the first is also
    // delivered.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(editor->panels_room.filters_open);
    EXPECT_FALSE(editor->panels_room.filters_panel->isVisible());
}

TEST_F(PanelsFiltersPage, ClipModeFollowsThePlayheadAndTheSelection) {
    load(timeline_test::project_of({5, 5}));
    click_page(kFiltersPage);
    editor->selection.clip = 0;
    // Writing the selection directly updates no control; this call brings the grade controls in
    // line with it.
    editor->panels_room.refresh_project_audio();
    ASSERT_TRUE(button(kGradeSelectedClipCheck)->isEnabled());
    button(kGradeSelectedClipCheck)->click();
    QApplication::processEvents();
    ASSERT_TRUE(editor->grade_on_clip);

    editor->timeline_room.set_playhead(7); // inside clip 1, outside clip 0
    editor->panels_room.refresh_project_audio();
    // In clip mode the controls edit the selected clip's grade, so they are off while the playhead
    // is outside that clip. Clip 0 spans 0 to 5 s: 7 disables them, 2 enables them again.
    for (int id :
         {kBrightnessSlider, kContrastSlider, kSaturationSlider, kFilmGrainSlider, kFiltersButton})
        EXPECT_FALSE(editor->control(id)->isEnabled()) << id;
    for (QAbstractButton* box : editor->panels_room.filter_checks)
        EXPECT_FALSE(box->isEnabled());
    editor->timeline_room.set_playhead(2);
    editor->panels_room.refresh_project_audio();
    EXPECT_TRUE(editor->control(kBrightnessSlider)->isEnabled());
    EXPECT_TRUE(editor->panels_room.filter_checks[0]->isEnabled());

    // With no clip selected, clip mode cannot hold: it is switched off, its check box is disabled,
    // and the sliders work again.
    editor->selection.clip = -1;
    editor->panels_room.refresh_project_audio();
    EXPECT_FALSE(editor->grade_on_clip);
    EXPECT_FALSE(button(kGradeSelectedClipCheck)->isChecked());
    EXPECT_FALSE(button(kGradeSelectedClipCheck)->isEnabled());
    EXPECT_TRUE(editor->control(kBrightnessSlider)->isEnabled());
}

TEST_F(PanelsFiltersPage, SepiaOnKeyframedProjectGradeGoesIntoAKeyframe) {
    MontageProject project = timeline_test::project_of({5, 5});
    project.fps = 25;
    GradeKeyframe k;
    // The only keyframe is at 1 s, far more than half a frame (0.02 s at 25 fps) from the playhead
    // at 3 s, so the look must go into a new keyframe and leave this one alone.
    k.time = 1;
    project.grade_keyframes = {k};
    load(project);
    click_page(kFiltersPage);
    editor->timeline_room.set_playhead(3);
    open_dropdown();
    const std::size_t undo_before = editor->undo_stack.size();
    QAbstractButton* sepia = editor->panels_room.filter_checks[9];
    ASSERT_EQ(sepia->text(), QStringLiteral("Sepia"));
    QTest::mouseClick(sepia, Qt::LeftButton, Qt::NoModifier, sepia->rect().center());
    QApplication::processEvents();
    ASSERT_EQ(editor->project.grade_keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(editor->project.grade_keyframes[1].time, 3.0);
    EXPECT_TRUE(editor->project.grade_keyframes[1].grade.sepia);
    // Once the project grade has keyframes, the plain grade beside them is not written.
    EXPECT_FALSE(editor->project.grade.sepia);
    EXPECT_EQ(editor->undo_stack.size(), undo_before + 1);
    EXPECT_EQ(editor->filters_button->text(), QStringLiteral("Filters (1)"));
    EXPECT_EQ(sepia->property("VEMO_FilterChecked").toInt(), 1);
}

TEST_F(PanelsFiltersPage, BoxesPaintThemselves) {
    load(timeline_test::project_of({5}));
    click_page(kFiltersPage);
    open_dropdown();
    QAbstractButton* box = editor->panels_room.filter_checks[0];
    box->setChecked(true);
    // Alpha is masked off before comparing, and the loops include the last row and column because
    // QRect's bottom and right lie inside the rectangle.
    const auto has_colour = [](const QImage& image, const QRect& area, QRgb colour) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
        return false;
    };
    const int top = (box->height() - 15) / 2;
    const QRect square(8, top, 15, 15);
    // Shrunk by two pixels on each side to 11 by 11, so the frame's colour cannot be taken for the
    // check mark's.
    const QRect inner = square.adjusted(2, 2, -2, -2);

    QImage plain = box->grab().toImage();
    // Pixel (2, 2) is left of the square, which starts at x = 8, so it shows the row's background.
    EXPECT_EQ(plain.pixel(2, 2) & 0xFFFFFF, 0x24272Bu);
    EXPECT_EQ(plain.pixel(8, top + 7) & 0xFFFFFF, 0x9BA3ADu); // the box's left edge
    EXPECT_TRUE(has_colour(plain, inner, 0x2F81F7));

    // setDown gives the pressed look without a click, so the box stays checked while the
    // background, frame and mark change colour.
    box->setDown(true);
    QImage hot = box->grab().toImage();
    box->setDown(false);
    EXPECT_EQ(hot.pixel(2, 2) & 0xFFFFFF, 0x2F81F7u);
    EXPECT_EQ(hot.pixel(8, top + 7) & 0xFFFFFF, 0xE8EAEDu);
    EXPECT_TRUE(has_colour(hot, inner, 0xFFFFFF));
}

} // namespace
} // namespace vemo::gui
