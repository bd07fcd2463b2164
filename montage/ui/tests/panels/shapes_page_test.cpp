// The Shapes and images page through its real controls: typed sizes and percentages, keyframes
// on apply, adding shapes and pictures, Replace, colours, and the page's own layout.
#include "montage/model/normalise.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/support/panels_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>

namespace vemo::gui {
namespace {

using panels_test::PanelsFixture;
using timeline_test::project_of;
using W = MontageWindow;

// Drives the page that edits graphics by typing into its fields and clicking its widgets, then
// reads the result from the project model. A test builds a project and hands it to open(), which
// normalises and loads it, shows the page and selects a row. From there type() and click() act as
// the user would, and graphic() gives the stored outcome. File choices come from a stub that
// answers with the picked member and counts its calls, so a test can fake a choice, a cancel, or
// show that no dialog came up.
class PanelsShapesPage : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        // Installed after the base SetUp, which has to provide the editor first. The stub reads
        // picked at call time, so a test can change the answer between two clicks; an empty list
        // stands for Cancel.
        editor->file_picker = [this](QWidget*, const FileRequest&) {
            ++pickers;
            return picked;
        };
    }
    // The project comes by value, so normalising changes this copy and not the caller's. Pass -1
    // as selected when the list has no row to click.
    void open(MontageProject project, int selected = 0) {
        normalise_project(project);
        load(std::move(project));
        click_page(kShapesPage);
        if (selected >= 0)
            click_row(kGraphicList, selected);
    }
    // Setting the text does not count as leaving the field, so the focus loss that commits the
    // value is sent by hand. The id must belong to a line edit, because the cast result is used
    // unchecked.
    void type(int id, const QString& text) {
        qobject_cast<QLineEdit*>(editor->control(id))->setText(text);
        editor->on_command(id, W::kKillFocus);
    }
    void click(int id) {
        QWidget* c = editor->control(id);
        // Shown first so that a button can be clicked whichever tab is open.
        c->setVisible(true);
        QTest::mouseClick(c, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Writes a plain w by h picture into the test's data folder. The name is fixed, so a second
    // call overwrites the first file, and the list row check relies on that name.
    std::string picture(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        const std::string path = (data.path() / "photo.png").string();
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    // A live reference into the project's vector: take it again after graphics are added or
    // removed, or after an undo.
    Graphic& graphic(std::size_t i = 0) { return editor->project.graphics[i]; }
    QStringList picked;
    int pickers = 0;
};

TEST_F(PanelsShapesPage, SizeKeepsTheAspectAndPercentagesClamp) {
    MontageProject project = project_of({20});
    project.graphics.emplace_back();
    open(project);
    // 50 percent of the frame width is stored as 0.5. The height follows to 0.375, which keeps the
    // height to width ratio at 0.75.
    type(kGraphicSizeEdit, QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(graphic().width, 0.5);
    EXPECT_DOUBLE_EQ(graphic().height, 0.375);
    // 1 percent would be 0.01, so the width stops at its lower limit of 0.02.
    type(kGraphicSizeEdit, QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(graphic().width, 0.02);
    // The order matters, since the cases run on one graphic: the empty text leaves the value
    // alone, and 0.4 is what the case before it stored.
    const struct {
        const char* typed;
        double opacity;
    } cases[] = {{"150", 1.0}, {"-5", 0.0}, {"40", 0.4}, {"", 0.4}};
    for (const auto& c : cases) {
        type(kGraphicOpacityEdit, QString::fromUtf8(c.typed));
        EXPECT_DOUBLE_EQ(graphic().opacity, c.opacity) << c.typed;
    }
    type(kGraphicFillEdit, QStringLiteral("#ff8800"));
    EXPECT_EQ(graphic().fill, 0xFF8800);
    // The unit after the number is ignored; 1000 is read and then cut to the upper limit of 400.
    type(kGraphicTextSizeEdit, QStringLiteral("1000px"));
    EXPECT_EQ(graphic().size, 400);
    // The list row shows the opacity.
    EXPECT_EQ(list(kGraphicList)->item(0)->text(),
              QStringLiteral("1. Shape  \u00B7  Rectangle  \u00B7  40%"));
}

TEST_F(PanelsShapesPage, ApplyWritesAKeyframeAtTheClampedPlayheadAndFillingAppliesNothing) {
    MontageProject project = project_of({30});
    Graphic g;
    g.start = 2;
    g.end = 6;
    g.keyframes.push_back(GraphicKeyframe{});
    project.graphics.push_back(g);
    open(project);
    editor->timeline_room.set_playhead(20); // far outside the graphic
    type(kGraphicXEdit, QStringLiteral("10"));
    ASSERT_EQ(graphic().keyframes.size(), 2u);
    // Keyframe times count from the graphic's start: 20 - 2 = 18, held to the graphic's length of
    // 6 - 2 = 4.
    EXPECT_DOUBLE_EQ(graphic().keyframes[1].time, 4);
    EXPECT_DOUBLE_EQ(graphic().keyframes[1].x, 0.1);

    const MontageProject before = editor->project;
    // The flag marks fields being filled by the page itself. An edit that arrives meanwhile must
    // not be written back, so the typed 90 leaves the whole project as it was, with x still at
    // 0.1.
    editor->panels_room.filling_graphic_controls = true;
    type(kGraphicXEdit, QStringLiteral("90"));
    editor->panels_room.filling_graphic_controls = false;
    EXPECT_TRUE(editor->project == before);
}

TEST_F(PanelsShapesPage, DurationsStayWithinAVeryShortProject) {
    // A project of 0.02 s: the upper bound never falls under the lower one.
    MontageProject project = project_of({0.02});
    project.graphics.emplace_back();
    open(project);
    // The 9 is cut down, but to 0.05 and not to the project's 0.02: the lower limit wins when the
    // two cross.
    type(kGraphicEntranceDurationEdit, QStringLiteral("9"));
    EXPECT_DOUBLE_EQ(graphic().entrance_duration, 0.05);
}

TEST_F(PanelsShapesPage, AddedPictureIsSizedByBothAspectsAndCentred) {
    MontageProject project = project_of({20});
    // Width and height are fractions of different frame sides, so the frame's aspect enters the
    // height. A frame that is not square makes a forgotten factor show.
    project.width = 1920;
    project.height = 1080;
    open(project, -1);
    // Empty file edit: the picker is asked; Cancel adds nothing.
    click(kAddImageButton);
    EXPECT_EQ(pickers, 1);
    EXPECT_TRUE(editor->project.graphics.empty());

    picked = {QString::fromStdString(picture(1000, 500))};
    click(kAddImageButton);
    ASSERT_EQ(editor->project.graphics.size(), 1u);
    const Graphic& g = graphic();
    EXPECT_EQ(g.kind, GraphicKind::picture);
    EXPECT_DOUBLE_EQ(g.width, 0.4);
    // The picture is half as high as wide: 0.4 * 0.5 * 1920 / 1080 = 0.3556. Centring then gives x
    // = (1 - 0.4) / 2 = 0.3 and y = (1 - 0.3556) / 2 = 0.3222.
    EXPECT_NEAR(g.height, 1920.0 / 1080 * 0.5 * 0.4, 1e-9);
    EXPECT_NEAR(g.x, 0.3, 1e-9);
    EXPECT_NEAR(g.y, (1 - g.height) / 2, 1e-9);
    EXPECT_EQ(list(kGraphicList)->item(0)->text(),
              QStringLiteral("1. Image  \u00B7  photo.png  \u00B7  100%"));

    // A file that is no picture is reported and adds nothing.
    qobject_cast<QLineEdit*>(editor->control(kImageFileEdit))
        ->setText(QStringLiteral("/nonexistent.png"));
    // The stub would still answer with the good photo.png, so an unchanged count also shows that
    // the path in the edit was used.
    click(kAddImageButton);
    EXPECT_EQ(editor->project.graphics.size(), 1u);
    EXPECT_EQ(editor->status_text_id, TextId::could_not_read_image);
    EXPECT_TRUE(editor->status_is_warning);
}

TEST_F(PanelsShapesPage, AddShapeStartsAfterCoveringGraphicsNotTitles) {
    MontageProject project = project_of({30});
    Graphic g;
    g.start = 0;
    g.end = 5;
    project.graphics.push_back(g);
    Title t;
    t.start = 5;
    t.end = 9;
    // The title begins just where the graphic ends. If titles counted as cover, the new shape
    // would be pushed on to 9 instead of starting at 5.
    project.titles.push_back(t);
    open(project);
    editor->timeline_room.set_playhead(3);
    qobject_cast<QComboBox*>(editor->control(kShapeCategoryCombo))->setCurrentIndex(2); // Arrows
    // Changing the index from code is not a user's choice, so the selection message is sent by
    // hand to bring the gallery to the new category before a row in it is clicked.
    editor->on_command(kShapeCategoryCombo, W::kSelChange);
    click_row(kShapeGallery, 1);
    click(kAddShapeButton);
    ASSERT_EQ(editor->project.graphics.size(), 2u);
    EXPECT_DOUBLE_EQ(graphic(1).start, 5);
    EXPECT_DOUBLE_EQ(graphic(1).end, 9);
    EXPECT_EQ(graphic(1).shape, 17); // the Arrows category's second shape
    // The new shape sits 0.035 to the right of 0.3, so it does not start at exactly 0.3.
    EXPECT_NEAR(graphic(1).x, 0.3 + 0.035, 1e-9);
    EXPECT_EQ(editor->selection.graphic, 1);
    // Choosing a category and a gallery shape records nothing; the add alone makes the one undo
    // step.
    EXPECT_EQ(editor->undo_stack.size(), 1u);
}

TEST_F(PanelsShapesPage, ReplaceWithOnlyShapesTakesTheGalleryShapeWithoutAFileDialog) {
    MontageProject project = project_of({30});
    project.graphics.emplace_back();
    project.graphics.emplace_back();
    project.graphics[1].start = 5;
    project.graphics[1].end = 8;
    open(project);
    // open() has selected row 0, so the shift click extends the selection over both graphics.
    click_row(kGraphicList, 1, Qt::ShiftModifier);
    qobject_cast<QComboBox*>(editor->control(kShapeCategoryCombo))->setCurrentIndex(6); // Stars
    editor->on_command(kShapeCategoryCombo, W::kSelChange);
    click_row(kShapeGallery, 0);
    click(kReplaceImageButton);
    EXPECT_EQ(pickers, 0);
    // Equal shapes would also be found on two untouched default graphics. The category check after
    // it shows that the Stars shape really arrived.
    EXPECT_EQ(graphic(0).shape, graphic(1).shape);
    EXPECT_EQ(shape_category(graphic(0).shape), 6);
    // Remove takes both away in one step; undo brings them back.
    click(kRemoveGraphicButton);
    EXPECT_TRUE(editor->project.graphics.empty());
    EXPECT_EQ(editor->selection.graphic, -1);
    editor->undo();
    EXPECT_EQ(editor->project.graphics.size(), 2u);
}

TEST_F(PanelsShapesPage, PickedColourGoesIntoTheGraphicsOwnField) {
    MontageProject project = project_of({30});
    project.graphics.emplace_back();
    open(project);
    int offered = -1;
    // The stub captures locals by reference, so it may be called only while this test runs.
    // Returning true means the colour was accepted.
    editor->panels_room.colour_picker = [&](QWidget*, int initial, int& chosen, CustomColours&) {
        offered = initial;
        chosen = 0xABCDEF;
        return true;
    };
    click(kGraphicOutlineButton);
    // The picker opens on the outline colour the graphic already has, and the field then shows the
    // new one as bare upper-case hex.
    EXPECT_EQ(offered, 0x2F528F);
    EXPECT_EQ(graphic().outline, 0xABCDEF);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor->control(kGraphicOutlineEdit))->text(),
              QStringLiteral("ABCDEF"));
}

TEST_F(PanelsShapesPage, PageShowsOnlyTheTabsGroupAndScrollsWhenShort) {
    MontageProject project = project_of({30});
    project.graphics.emplace_back();
    open(project);
    QWidget* frame = editor->window();
    frame->resize(1400, 900);
    // Geometry is read below, so the new size has to be laid out and pending events handled first.
    editor->relayout();
    QApplication::processEvents();
    editor->panels_room.set_graphic_tab(3);
    EXPECT_TRUE(editor->control(kGraphicEntranceCombo)->isVisible());
    EXPECT_FALSE(editor->control(kGraphicStartEdit)->isVisible());
    EXPECT_FALSE(editor->control(kGraphicFillEdit)->isVisible());
    EXPECT_TRUE(editor->control(kShapeGallery)->isVisible());
    // The picker column sits at the panel's leading edge, the tabs beside it.
    EXPECT_LT(editor->control(kShapeGallery)->geometry().right(),
              editor->control(kGraphicTimingTab)->geometry().left());
    EXPECT_LT(editor->control(kGraphicTimingTab)->geometry().right(),
              editor->control(kGraphicAnimationTab)->geometry().left());
    // A short window: the Timing rows no longer fit, so the scroll bar appears and scrolling
    // moves the rows but not the picker.
    editor->panels_room.set_graphic_tab(0);
    frame->resize(1400, editor->kMinimumHeight);
    editor->relayout();
    QApplication::processEvents();
    EXPECT_GT(editor->side_scroll_max, 0);
    if (editor->side_scroll_max > 0) {
        ASSERT_NE(editor->side_scroll_bar, nullptr);
        EXPECT_TRUE(editor->side_scroll_bar->isVisible());
        const int row_top = editor->control(kGraphicStartEdit)->geometry().top();
        const int gallery_top = editor->control(kShapeGallery)->geometry().top();
        // Scrolled to the very end, a row must have moved up by exactly side_scroll_max.
        editor->panels_room.side_scroll_pos = editor->side_scroll_max;
        editor->relayout();
        EXPECT_EQ(editor->control(kGraphicStartEdit)->geometry().top(),
                  row_top - editor->side_scroll_max);
        EXPECT_EQ(editor->control(kShapeGallery)->geometry().top(), gallery_top);
    }
    // Rows may be hidden once scrolled away, but one that is visible has to lie wholly inside the
    // page's inner rectangle and not spill over its edges.
    for (int id : {kGraphicStartEdit, kGraphicEndEdit, kGraphicSizeEdit, kGraphicXEdit,
                   kGraphicYEdit, kGraphicOpacityEdit, kGraphicRotationEdit, kGraphicLinkedCheck}) {
        QWidget* c = editor->control(id);
        if (c->isVisible()) {
            EXPECT_GE(c->geometry().top(), editor->page_inner_rect.top()) << id;
            EXPECT_LE(c->geometry().bottom(), editor->page_inner_rect.bottom()) << id;
        }
    }
}

} // namespace
} // namespace vemo::gui
