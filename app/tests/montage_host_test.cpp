// The montage editor as the converter window hosts it: opened by the Montage command, raised again,
// closed with and without changes, a failed start told; the program ended or rebuilt in another
// language around an editor with unsaved work.
#include "app/control_ids.h"
#include "app/tests/gui_test_support.h"
#include "app/themed_combo.h"
#include "montage/model/autosave.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/window/session.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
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
        QTest::mouseClick(window->button(kMontageButton, true), Qt::LeftButton);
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
    EXPECT_EQ(editor->status_text_id, TextId::select_clip_on_timeline);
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
    editor->captions_room.caption.running = true;
    editor->window()->close();
    settle();
    ASSERT_EQ(window->montage(), editor);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "Do you want to cancel the operation?");
    EXPECT_EQ(answers.asked[0].yes_text, "Stop");
    EXPECT_EQ(answers.asked[0].no_text, "Continue");
    EXPECT_TRUE(editor->captions_room.caption.cancelling);
    EXPECT_TRUE(editor->captions_room.caption.cancel.is_cancelled());
    EXPECT_TRUE(editor->is_open());
    // A second close while cancelling asks nothing more and still keeps the window.
    editor->window()->close();
    settle();
    EXPECT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(window->montage(), editor);
}

// Two edits (a name, then a title, selected on the Titles page) and the autosave copy of them.
void edit_with_history(MontageWindow& editor) {
    editor.project.name = "Edited";
    editor.on_project_changed();
    editor.project.titles.push_back(Title{});
    editor.on_project_changed();
    editor.selection.title = 0;
    editor.panels_room.show_page(kTitlesPage);
    editor.autosave();
    ASSERT_TRUE(recovery_exists(editor.recovery_dir));
}

const QString kDiscard = QStringLiteral("Discard unsaved changes?");
const QString kStop = QStringLiteral("Do you want to cancel the operation?");

// Every way of ending the program asks the editor's unsaved-changes question; No keeps the
// converter, the editor, its document and its recovery copy; Yes ends both and removes the copy.
TEST_F(ConverterFixture, EndingTheProgramWithUnsavedEditsAsksAndNoKeepsEverything) {
    const std::pair<const char*, std::function<void(MainWindow&)>> ways[] = {
        {"window closed", [](MainWindow& w) { w.close(); }},
        {"File > Exit", [](MainWindow& w) { w.menu_action(kMenuExit)->trigger(); }},
    };
    for (const auto& [way, end] : ways) {
        SCOPED_TRACE(way);
        MontageWindow* editor = open_editor();
        ASSERT_NE(editor, nullptr);
        Answers answers{{false, true}};
        editor->asker = answers.asker();
        edit_with_history(*editor);
        const auto folder = editor->recovery_dir;

        end(*window);
        settle();
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0].text, kDiscard);
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(window->montage(), editor);
        EXPECT_TRUE(editor->is_open());
        EXPECT_EQ(editor->project.name, "Edited");
        EXPECT_EQ(editor->undo_stack.size(), 2u);
        EXPECT_TRUE(recovery_exists(folder));

        end(*window);
        settle();
        EXPECT_EQ(answers.asked.size(), 2u);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->montage(), nullptr);
        EXPECT_FALSE(recovery_exists(folder));
        window = testing::make_window(settings, recorded);
        ASSERT_TRUE(window);
    }
    EXPECT_TRUE(recorded.asked.empty()); // no batch ran: the converter asked nothing itself
}

// A running export's stop question comes first; Continue, or Stop and then No to the discard
// question, leaves the export running and everything open.
TEST_F(ConverterFixture, EndingTheProgramDuringAnExportAsksToStopItFirst) {
    MontageWindow* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    Answers answers{{false, true, false, true, true}};
    editor->asker = answers.asker();
    edit_with_history(*editor);
    editor->export_job.running = true;
    for (std::size_t asked : {1u, 3u}) {
        window->close();
        settle();
        ASSERT_EQ(answers.asked.size(), asked);
        EXPECT_EQ(answers.asked[0].text, kStop);
        EXPECT_EQ(answers.asked[0].yes_text, "Stop");
        EXPECT_EQ(answers.asked.back().text, asked == 1 ? kStop : kDiscard);
        EXPECT_FALSE(editor->export_job.cancel.is_cancelled());
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(window->montage(), editor);
    }
    window->close();
    settle();
    EXPECT_EQ(answers.asked.size(), 5u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->montage(), nullptr);
}

// A language change rebuilds the windows and brings the editor back in the new language with its
// document, undo history, selection and page, unsaved as before, without offering its own
// autosave copy as a previous session's.
TEST_F(ConverterFixture, ALanguageChangeBringsTheEditorBackWithItsDocumentAndHistory) {
    MontageWindow* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    Answers answers;
    editor->asker = answers.asker();
    edit_with_history(*editor);
    const MontageProject edited = editor->project;

    window->menu_action(kMenuFirstLanguage + 3)->trigger(); // German
    settle();
    EXPECT_TRUE(answers.asked.empty());
    ASSERT_TRUE(window->restart());
    EXPECT_EQ(window->montage(), nullptr);
    std::unique_ptr<EditorSession> carried = window->take_carried_editor();
    ASSERT_TRUE(carried);

    // What start-up does next: the window is built again in the stored language.
    window.reset();
    ASSERT_EQ(settings.language, 3);
    window = testing::make_window(settings, recorded, settings.language);
    ASSERT_TRUE(window);
    window->bring_back_editor(std::move(carried));
    MontageWindow* back = window->montage();
    ASSERT_NE(back, nullptr);
    back->asker = answers.asker();
    QTest::qWait(2 * MontageWindow::kRecoveryDelayMs);
    settle();
    EXPECT_TRUE(answers.asked.empty()) << "asked: " << answers.asked[0].text.toStdString();
    EXPECT_TRUE(back->is_open());
    EXPECT_EQ(back->project, edited);
    EXPECT_TRUE(back->modified);
    EXPECT_EQ(back->undo_stack.size(), 2u);
    EXPECT_TRUE(back->undo_button->isEnabled());
    EXPECT_EQ(back->selection.title, 0);
    EXPECT_EQ(back->page, kTitlesPage);
    EXPECT_EQ(back->window()->windowTitle(), ui_text(131) + QString::fromUtf8(" — Edited *"));
    EXPECT_TRUE(recovery_exists(back->recovery_dir)); // still this document's copy

    back->undo();
    EXPECT_TRUE(back->project.titles.empty());
    EXPECT_EQ(back->project.name, "Edited");
    back->undo();
    EXPECT_FALSE(back->modified); // back at the state the editor opened with
}

// Work that cannot be carried over is asked about in the window's own language: Continue keeps
// the language, the export and the editor; Stop lets the rebuild go on.
TEST_F(ConverterFixture, ALanguageChangeDuringAnExportAsksToStopItAndContinueTakesItBack) {
    MontageWindow* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    Answers answers{{false, true}};
    editor->asker = answers.asker();
    editor->export_job.running = true;

    window->menu_action(kMenuFirstLanguage + 3)->trigger();
    settle();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, kStop);
    EXPECT_FALSE(window->restart());
    EXPECT_EQ(settings.language, 0);
    EXPECT_EQ(ui_language(), 0);
    EXPECT_TRUE(window->menu_action(kMenuFirstLanguage)->isChecked());
    EXPECT_EQ(window->language_box()->currentIndex(), 0);
    Settings stored;
    read_settings(stored);
    EXPECT_EQ(stored.language, 0);
    ASSERT_EQ(window->montage(), editor);
    EXPECT_FALSE(editor->export_job.cancel.is_cancelled());

    window->menu_action(kMenuFirstLanguage + 3)->trigger();
    settle();
    EXPECT_EQ(answers.asked.size(), 2u);
    EXPECT_TRUE(window->restart());
    EXPECT_EQ(window->montage(), nullptr);
    EXPECT_TRUE(window->take_carried_editor());
    EXPECT_EQ(settings.language, 3);
}

} // namespace
} // namespace vemo::gui
