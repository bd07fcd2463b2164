// The montage editor as the converter window hosts it: opened by the Montage command, raised again,
// closed with and without changes, and a failed start told.
#include "app/tests/gui_test_support.h"
#include "montage/model/autosave.h"
#include "montage/ui/window/montage_window.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace vemo::gui {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Answers questions in order (then No) and records them.
struct Answers {
    std::vector<bool> queue;
    std::vector<Question> asked;
    Asker asker() {
        return [this](QWidget*, const Question& q) {
            asked.push_back(q);
            if (asked.size() > queue.size())
                return false;
            return bool(queue[asked.size() - 1]);
        };
    }
};

class ConverterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = testing::make_window(settings, recorded);
        ASSERT_TRUE(window);
        services = recorded.services();
    }
    void TearDown() override {
        window.reset();
        MontageWindow::create_seam = nullptr;
        set_ui_language(0);
    }
    MontageWindow* open_editor() {
        QTest::mouseClick(window->button(142, true), Qt::LeftButton);
        settle();
        return window->montage();
    }
    testing::ScratchData data;
    Settings settings;
    testing::RecordedServices recorded;
    WindowServices services;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ConverterFixture, MontageCommandOpensTheEditorRaisesItAgainAndCloseDeletesIt) {
    MontageWindow* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(recorded.told.empty());
    QWidget* frame = editor->window();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isWindow());
    EXPECT_EQ(frame->parent(), nullptr); // the owner is never its QObject parent
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("Vemo Montage Studio — Untitled Montage"));
    const QRect work = window->screen()->availableGeometry();
    // The client area fills the work area; a platform may shift it by its window frame.
    EXPECT_EQ(frame->size(), work.size());
    EXPECT_EQ(frame->minimumSize(),
              QSize(std::min(900, work.width()), std::min(720, work.height())));
    EXPECT_EQ(editor->page, 0);
    EXPECT_EQ(editor->playhead, 0.0);
    EXPECT_EQ(editor->status_text_id, 194);
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_TRUE(editor->redo_stack.empty());
    EXPECT_FALSE(editor->modified);
    EXPECT_EQ(editor->recovery_dir, data.path() / "vemo" / "recovery");
    EXPECT_TRUE(editor->autosave_timer->isActive());
    EXPECT_EQ(editor->autosave_timer->interval(), 30000);

    frame->showMinimized();
    settle();
    EXPECT_EQ(open_editor(), editor); // the same object, shown normally again
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());

    frame->close();
    settle();
    EXPECT_EQ(window->montage(), nullptr);
    EXPECT_TRUE(recorded.asked.empty());
}

TEST_F(ConverterFixture, CreateFailureIsToldAndLeavesNothing) {
    MontageWindow::create_seam = [] { throw std::runtime_error("no frame today"); };
    QString caption;
    WindowServices told = recorded.services();
    told.tell = [&](QWidget*, const QString& text, const QString& c, QMessageBox::Icon) {
        recorded.told.push_back(text);
        caption = c;
    };
    window = std::make_unique<MainWindow>(&settings, told);
    ASSERT_TRUE(window->create());
    window->show();
    EXPECT_EQ(open_editor(), nullptr);
    ASSERT_EQ(recorded.told.size(), 1u);
    EXPECT_EQ(recorded.told[0], "Cannot open the montage workspace.");
    EXPECT_EQ(caption, "Vemo Montage Studio");
    MontageWindow::create_seam = nullptr;
    EXPECT_NE(open_editor(), nullptr);
}

TEST_F(ConverterFixture, ClosingWithChangesAsksAndNoKeepsWindowTimersAndRecoveryFiles) {
    MontageWindow* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    Answers answers{{false, true}};
    editor->asker = answers.asker();
    editor->project.name = "Edited";
    editor->on_project_changed();
    std::string error;
    ASSERT_TRUE(write_autosave(editor->project, {}, editor->recovery_dir, error)) << error;

    editor->window()->close();
    settle();
    ASSERT_EQ(window->montage(), editor);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].caption, "Vemo Montage Studio");
    EXPECT_EQ(answers.asked[0].text, "Discard unsaved changes?");
    EXPECT_TRUE(editor->is_open());
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_TRUE(editor->autosave_timer->isActive());
    EXPECT_TRUE(recovery_exists(editor->recovery_dir));

    const auto folder = editor->recovery_dir;
    editor->window()->close();
    settle();
    EXPECT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(window->montage(), nullptr);
    EXPECT_FALSE(recovery_exists(folder));
}

TEST_F(ConverterFixture, ClosingWithoutChangesRemovesRecoveryFilesWithoutAsking) {
    MontageWindow* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    Answers answers;
    editor->asker = answers.asker();
    std::string error;
    ASSERT_TRUE(write_autosave(editor->project, {}, editor->recovery_dir, error)) << error;
    const auto folder = editor->recovery_dir;
    editor->window()->close();
    settle();
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(window->montage(), nullptr);
    EXPECT_FALSE(recovery_exists(folder));
}

TEST_F(ConverterFixture, ClosingDuringACaptionJobOnlyAsksToCancelIt) {
    MontageWindow* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    Answers answers{{true}};
    editor->asker = answers.asker();
    editor->modified = true;
    editor->caption_running = true;
    editor->window()->close();
    settle();
    ASSERT_EQ(window->montage(), editor);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "Do you want to cancel the operation?");
    EXPECT_EQ(answers.asked[0].yes_text, "Stop");
    EXPECT_EQ(answers.asked[0].no_text, "Continue");
    EXPECT_TRUE(editor->caption_cancelling);
    EXPECT_TRUE(editor->caption_cancel);
    EXPECT_TRUE(editor->is_open());
    // A second close while cancelling asks nothing more and still keeps the window.
    editor->window()->close();
    settle();
    EXPECT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(window->montage(), editor);
}

} // namespace
} // namespace vemo::gui
