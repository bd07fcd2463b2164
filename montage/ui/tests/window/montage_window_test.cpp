// The editor's lifetime on its own: its private events and the worker slots stopped before
// anything is freed.
#include "montage/ui/window/montage_window.h"
#include "testing/gui/scratch_data.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vemo::gui {
namespace {

using namespace std::chrono_literals;

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A stand-alone editor (no owner) for the event tests.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        ASSERT_TRUE(editor->create());
    }
    void post(int n, MessageArgs args) {
        editor->mailbox.post(n, args);
        settle();
    }
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
};

TEST_F(EditorFixture, NoOwnerFillsThePrimaryWorkArea) {
    EXPECT_EQ(editor->window()->size(),
              QGuiApplication::primaryScreen()->availableGeometry().size());
    MontageWindow small(nullptr);
    small.work_area_override = QRect(10, 20, 640, 480);
    ASSERT_TRUE(small.create());
    EXPECT_EQ(small.window()->geometry(), QRect(10, 20, 640, 480));
    EXPECT_EQ(small.window()->minimumSize(), QSize(640, 480));
}

TEST_F(EditorFixture, CaptionProgressOnlyGrowsStageResetsAndBothStopOnceCancelling) {
    namespace m = montage_message;
    post(m::kCaptionProgress, {500, 100});
    EXPECT_EQ(editor->captions_room.caption.permille, 0); // no job runs
    editor->captions_room.caption.running = true;
    post(m::kCaptionProgress, {500, 100});
    post(m::kCaptionProgress, {300, 50}); // late and smaller: kept
    EXPECT_EQ(editor->captions_room.caption.permille, 500);
    EXPECT_DOUBLE_EQ(editor->captions_room.caption.position, 10.0);
    post(m::kCaptionProgress, {5000, -1});
    EXPECT_EQ(editor->captions_room.caption.permille, 1000);
    EXPECT_DOUBLE_EQ(editor->captions_room.caption.position, 10.0);
    editor->captions_room.caption.progress_text = "detail";
    editor->captions_room.caption.detail = 7;
    post(m::kCaptionStage, {3, 0});
    EXPECT_EQ(editor->captions_room.caption.stage, 3);
    EXPECT_EQ(editor->captions_room.caption.permille, 0);
    EXPECT_DOUBLE_EQ(editor->captions_room.caption.position, -1.0);
    EXPECT_TRUE(editor->captions_room.caption.progress_text.isEmpty());
    EXPECT_EQ(editor->captions_room.caption.detail, 0);
    editor->captions_room.caption.cancelling = true;
    post(m::kCaptionProgress, {800, 20});
    post(m::kCaptionStage, {5, 0});
    EXPECT_EQ(editor->captions_room.caption.permille, 0);
    EXPECT_EQ(editor->captions_room.caption.stage, 3);
}

TEST_F(EditorFixture, ExportLogLinesTravelByValueAndADroppedOneIsFreed) {
    QPlainTextEdit log;
    editor->export_log = &log;
    editor->mailbox.post(montage_message::kExportLog, QStringLiteral("a\r\nb"));
    editor->mailbox.post(montage_message::kExportLog, QStringLiteral("second"));
    settle();
    EXPECT_EQ(log.toPlainText(), "a  b\nsecond\n");
    // Posted but never delivered: the editor goes first; the line must not leak.
    editor->mailbox.post(montage_message::kExportLog, QStringLiteral("never shown"));
    editor.reset();
    settle();
    EXPECT_EQ(log.toPlainText(), "a  b\nsecond\n");
}

TEST_F(EditorFixture, KeysOnTheFrameUndoAndRedo) {
    editor->show();
    editor->project.name = "one";
    editor->on_project_changed();
    QWidget* frame = editor->window();
    frame->setFocus();
    QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->project.name, "Untitled Montage");
    QTest::keyClick(frame, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->project.name, "one");
}

// Every worker slot holds a thread blocked mid-work that posts once it is told to stop. The
// destructor must join them all before it frees anything, and nothing they post is delivered.
TEST_F(EditorFixture, DeletingStopsAndJoinsEveryWorkerBeforeFreeingAndDropsTheirPosts) {
    std::atomic<int> delivered_posts{0};
    std::atomic<int> finished{0};
    std::atomic<int> started{0};
    MontageWindow* w = editor.get();

    const auto slot_worker = [&](WorkerSlot& slot) {
        slot.shared = std::make_shared<WorkerShared>();
        slot.shared->mailbox = w->mailbox;
        slot.thread = std::thread([&, shared = slot.shared, raw = w->mailbox] {
            std::unique_lock lock(shared->mutex);
            ++started;
            shared->wake.wait(lock, [&] { return shared->stop; });
            lock.unlock();
            std::this_thread::sleep_for(20ms); // still finishing when the stop returned
            if (shared->post_unless_stopped(montage_message::kPreviewReady, MessageArgs{}))
                ++delivered_posts;
            if (raw.post(montage_message::kPreviewReady, MessageArgs{}))
                ++delivered_posts;
            ++finished;
        });
    };
    slot_worker(w->preview);
    slot_worker(w->playback);
    slot_worker(w->waveform);
    slot_worker(w->thumbnail);
    w->playing = true;

    const auto flag_worker = [&](std::thread& thread, CancelToken& cancel) {
        thread = std::thread([&, box = w->mailbox] {
            ++started;
            while (!cancel.is_cancelled())
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);
            if (box.post(montage_message::kExportDone, MessageArgs{}))
                ++delivered_posts;
            ++finished;
        });
    };
    flag_worker(w->export_job.thread, w->export_job.cancel);
    flag_worker(w->captions_room.caption.thread, w->captions_room.caption.cancel);
    flag_worker(w->captions_room.model_download_thread, w->captions_room.model_download_cancel);
    flag_worker(w->captions_room.translation_download_thread,
                w->captions_room.translation_download_cancel);
    while (started < 8)
        std::this_thread::sleep_for(1ms);

    editor.reset();
    EXPECT_EQ(finished.load(), 8);
    settle();
    EXPECT_EQ(delivered_posts.load(), 0);
}

} // namespace
} // namespace vemo::gui

namespace vemo::gui {
namespace {

// The owner may delete the editor before the event loop has deleted the closed frame; the frame's
// views refer to the editor, so they must not outlive it.
TEST_F(EditorFixture, DeletedRightAfterItsCloseTakesTheClosedFrameAlong) {
    const QPointer<QWidget> frame = editor->window();
    const QPointer<QWidget> timeline = editor->timeline;
    ASSERT_TRUE(timeline);
    frame->close();
    ASSERT_FALSE(editor->is_open());
    ASSERT_TRUE(frame); // its deletion is still queued
    editor.reset();
    EXPECT_FALSE(frame);
    EXPECT_FALSE(timeline);
    settle();
}

} // namespace
} // namespace vemo::gui
