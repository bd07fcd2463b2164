// A title's motion path traced from a picture (button 499): the path, the flags and the motion
// path animation in one undo step, the writing cursor in a second, a blank picture refused with
// its warning, and the detail level remembered.
#include "montage/graphics/picture_trace.h"
#include "montage/model/normalise.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/panels/title_path.h"
#include "montage/ui/tests/support/panels_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace vemo::gui {
namespace {

using panels_test::PanelsFixture;
using timeline_test::project_of;

// Runs the button that turns a picture into a title's motion path, with each dialog on the way
// replaced by a stub. The stubs note what they were offered and answer from the fixture's fields,
// so a test sets picked, next_level and cursor_answer before it clicks. A click goes from the file
// choice to the detail level, then to the trace, and after a successful trace to the writing
// cursor. SetUp leaves one title, from 2 to 6 s, loaded and selected.
class PanelsTitlePath : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        editor->file_picker = [this](QWidget*, const FileRequest&) { return picked; };
        // The level goes both ways: it comes in as the one proposed, is noted, and leaves as the
        // one chosen. Returning true stands for OK.
        editor->panels_room.image_path_dialog = [this](QWidget*, int& level) {
            offered.push_back(level);
            level = next_level;
            return true;
        };
        // An empty answer stands for Cancel, which is the default, so a test that sets no cursor
        // keeps its title text.
        editor->canvas_room.writing_cursor_runner = [this](QString& cursor) {
            cursor_offered = cursor;
            cursor = cursor_answer;
            return !cursor_answer.isEmpty();
        };
        editor->teller = [this](QWidget*, const QString&, const QString& text, bool) {
            told.push_back(text);
        };
        MontageProject project = project_of({20});
        // The level test passes this same size to the tracer, and the two paths match only while
        // the sizes agree.
        project.width = 320;
        project.height = 240;
        Title t;
        t.start = 2;
        t.end = 6;
        t.text = "pen";
        project.titles.push_back(t);
        normalise_project(project);
        load(project);
        click_page(kTitlesPage);
        click_row(kTitleList, 0);
    }
    // The black square on white gives the tracer edges to follow; without it the picture is one
    // flat colour and has none. Each variant has its own file name.
    std::string picture(bool square) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        if (square) {
            QPainter p(&image);
            p.fillRect(50, 50, 100, 100, Qt::black);
        }
        const std::string path = (data.path() / (square ? "square.png" : "blank.png")).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    void click499() {
        QWidget* b = editor->control(kImageAsPathButton);
        b->setVisible(true);
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    const Title& title() const { return editor->project.titles[0]; }

    QStringList picked;
    std::vector<int> offered;
    int next_level = 5;
    QString cursor_offered, cursor_answer;
    std::vector<QString> told;
};

TEST_F(PanelsTitlePath, SquareGivesAPathInOneStepAndTheCursorInASecond) {
    picked = {QString::fromStdString(picture(true))};
    cursor_answer = QStringLiteral("\u270E");
    // The title already carries animation 16, so the count of 1 below shows that it is not added a
    // second time.
    editor->project.titles[0].animations = {16};
    // The project was changed directly, so the history restarts here. The two undo steps counted
    // below then belong to the click alone.
    editor->reset_history();
    const MontageProject before = editor->project;
    click499();
    ASSERT_GE(title().path.size(), 2u);
    EXPECT_TRUE(title().path_trace);
    EXPECT_FALSE(title().path_centered);
    EXPECT_EQ(std::count(title().animations.begin(), title().animations.end(), 16), 1);
    // The prompt proposes a full stop, not the title's present text.
    EXPECT_EQ(cursor_offered, QStringLiteral("."));
    EXPECT_EQ(title().text, "\u270E");
    EXPECT_FALSE(editor->title_path_busy);
    ASSERT_EQ(editor->undo_stack.size(), 2u);
    // The steps come off in reverse order: the text returns to "pen" while the path stays, and the
    // next undo takes path and flags together.
    editor->undo(); // the cursor text
    EXPECT_EQ(title().text, "pen");
    EXPECT_TRUE(title().path_trace);
    editor->undo(); // the whole path
    EXPECT_TRUE(editor->project == before);
}

TEST_F(PanelsTitlePath, BlankPictureWarnsAndRecordsNothing) {
    picked = {QString::fromStdString(picture(false))};
    const MontageProject before = editor->project;
    click499();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], ui_text(349));
    EXPECT_TRUE(editor->project == before);
    EXPECT_TRUE(editor->undo_stack.empty());
    // The cursor prompt is not reached when the trace finds nothing.
    EXPECT_TRUE(cursor_offered.isEmpty());
}

TEST_F(PanelsTitlePath, LevelsMapToDetailAndTheLastLevelIsOfferedAgain) {
    const std::string square = picture(true);
    picked = {QString::fromStdString(square)};
    // Covers the two ends of the scale. The second click meets a title that already has a path, so
    // equality also shows that the old path is replaced and not extended.
    for (const auto& [level, detail] : {std::pair{1, 0.0}, std::pair{10, 1.0}}) {
        next_level = level;
        click499();
        std::vector<Point> points;
        std::vector<std::size_t> starts;
        ASSERT_TRUE(montage::trace_picture_edges(square, detail, 320, 240, points, starts));
        EXPECT_EQ(title().path, points) << level;
    }
    // The first offer is the starting level 5, the second is the 1 chosen just before; the final
    // 10 is kept for next time.
    EXPECT_EQ(offered, (std::vector<int>{5, 1}));
    EXPECT_EQ(editor->panels_room.path_detail_level, 10);
}

TEST_F(PanelsTitlePath, KeyframedTitleGetsThePathAtTimeZeroBeforeItsStart) {
    TitleKeyframe k;
    k.time = 1;
    editor->project.titles[0].keyframes.push_back(k);
    editor->timeline_room.set_playhead(0.5); // before the title's start
    picked = {QString::fromStdString(picture(true))};
    click499();
    // 0.5 - 2 = -1.5 lies before the title, so the time is held at 0. The new keyframe sorts ahead
    // of the one at 1 and carries the same path as the title.
    ASSERT_EQ(title().keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(title().keyframes[0].time, 0);
    EXPECT_EQ(title().keyframes[0].path, title().path);
    EXPECT_TRUE(title().keyframes[0].path_trace);
}

TEST_F(PanelsTitlePath, WithoutSelectionOrWithCancelNothingHappens) {
    const MontageProject before = editor->project;
    picked = {};
    click499(); // the file dialog cancelled
    // No file means the level dialog never opens.
    EXPECT_TRUE(offered.empty());
    // The picker would now answer with a good picture, so the missing selection alone is what
    // stops the command.
    editor->selection.title = -1;
    picked = {QString::fromStdString(picture(true))};
    click499();
    EXPECT_TRUE(offered.empty());
    EXPECT_TRUE(editor->project == before);
}

TEST(PanelsImagePathDialog, SliderRunsOneToTenAndOkReturnsIt) {
    // The starting level of 12 is out of range and is brought down to 10.
    ImagePathDialog dialog(nullptr, 12);
    EXPECT_EQ(dialog.level(), 10);
    dialog.show();
    dialog.slider()->setFocus();
    QTest::keyClick(dialog.slider(), Qt::Key_Home);
    EXPECT_EQ(dialog.level(), 1);
    QTest::keyClick(dialog.slider(), Qt::Key_Right);
    // The button is looked up by its object name. Home and one step right have left the slider at
    // 2, which the dialog still reports after closing.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.level(), 2);
}

} // namespace
} // namespace vemo::gui
