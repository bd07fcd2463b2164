// The converter window hosting its bottom panes with the real preview window and edit pane over
// generated clips: which pane the task and the selection open, the cut lists kept per file and
// for a merge, the Start time and End time fields in step with the panes, messages of a closed
// pane, the shared clipboard, and the montage workspace during a batch.
#include "app/job_list_view.h"
#include "app/owner_button.h"
#include "app/pane_host.h"
#include "app/tests/gui_test_support.h"
#include "montage/ui/window/montage_window.h"
#include "preview/edit_pane_window.h"
#include "preview/preview_window.h"
#include "testing/fixtures.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;
using testing::RecordedServices;
using testing::ScratchData;

// 6 s of 160x120 pictures with a tone.
fs::path clip_6s() {
    return vemo::testing::ffmpeg_fixture(
        "host-clip6.mp4",
        {"-f",       "lavfi",     "-i",   "testsrc2=size=160x120:rate=25:duration=6",
         "-f",       "lavfi",     "-i",   "sine=frequency=440:sample_rate=48000:duration=6",
         "-ac",      "2",         "-c:v", "libx264",
         "-preset",  "ultrafast", "-g",   "25",
         "-pix_fmt", "yuv420p",   "-c:a", "aac",
         "-shortest"});
}

bool wait_for(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets queued signals and the window's messages arrive.
void settle() {
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

std::vector<EditSegment> segs(std::initializer_list<EditSegment> list) {
    return list;
}

struct HostWindow : ::testing::Test {
    ScratchData data;
    Settings settings;
    RecordedServices recorded;
    EditClipboard clipboard;
    fs::path dir = vemo::testing::scratch_folder("host");
    fs::path a, b, c;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        a = copy("a.mp4");
        b = copy("b.mp4");
        c = copy("c.mp4");
        open();
    }
    void TearDown() override {
        window.reset();
        set_ui_language(0);
    }
    fs::path copy(const std::string& name) {
        fs::create_directories(dir / "in");
        fs::copy_file(clip_6s(), dir / "in" / name, fs::copy_options::overwrite_existing);
        return dir / "in" / name;
    }
    void open() {
        set_ui_language(0);
        WindowServices s = recorded.services();
        s.pane_audio = [] { return platform::make_null_audio_out(); };
        window = std::make_unique<MainWindow>(&settings, s, &clipboard);
        ASSERT_TRUE(window->create());
        window->resize(1306, 900);
        window->show();
        QApplication::processEvents();
    }
    void choose(TaskKind task) {
        settings.task = static_cast<int>(task);
        settings.outdir = dir / "out";
        window->load_settings_into_controls();
        window->sync_pane_to_selection();
    }
    void select_row(int row) {
        window->job_list()->setCurrentRow(row);
        settle();
    }
    QLineEdit* field(OptionRow row) const {
        return static_cast<QLineEdit*>(window->row_control(row));
    }
    // Types into a time field and moves the focus away, as leaving the field does.
    void type_into(OptionRow row, const QString& text) {
        field(row)->setText(text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field(row), &out);
    }
    EditPane& pane() const { return window->edit_pane()->pane(); }
    // Replaces the pane's segments as the user's edit would, and lets its message arrive.
    void edit(std::vector<EditSegment> list) {
        pane().push_undo();
        pane().set_segments_for_test(std::move(list));
        pane().after_edit();
        settle();
    }
    int bottom_title() const { return text_id_number(window->cards().back().title_id); }
};

TEST(TrimTimeText, HoursMinutesSecondsAndMilliseconds) {
    const std::vector<std::pair<double, QString>> cases = {
        {83.5, "00:01:23.500"},
        {0.0, "00:00:00.000"},
        {-1.0, ""},
        {-0.001, ""},
        {59.9996, "00:01:00.000"},
        {1.0005, "00:00:01.001"},
        {3600.0 * 125 + 61.25, "125:01:01.250"}, // hours are not limited
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(format_trim_time(seconds), text) << seconds;
}

TEST(BatchCutParts, TrimListsInRowOrderAndTheMergeListOnlyForItsOwnRows) {
    const TimelinePart a1{"a.mp4", 0, 1000000}, a2{"a.mp4", 2000000, 3000000};
    const TimelinePart b1{"b.mp4", 500000, 900000}, b2{"b.mp4", 1000000, 1500000};
    PaneCutLists cuts;
    cuts.file_cuts["b.mp4"] = {b1, b2};
    cuts.file_cuts["a.mp4"] = {a1, a2};
    cuts.merge_cuts = {b1, a1};
    cuts.merge_sources = {"a.mp4", "b.mp4"};
    auto rows = [](std::vector<fs::path> paths) {
        std::vector<JobListRow> list;
        for (auto& p : paths)
            list.push_back({p, {}, 0, 0.0});
        return list;
    };
    const int trim = static_cast<int>(TaskKind::trim), merge = static_cast<int>(TaskKind::merge);
    using Parts = std::vector<TimelinePart>;
    EXPECT_EQ(batch_cut_parts(cuts, trim, rows({"b.mp4", "c.mp4", "a.mp4"})),
              (Parts{b1, b2, a1, a2}));
    EXPECT_EQ(batch_cut_parts(cuts, static_cast<int>(TaskKind::audio_trim), rows({"a.mp4"})),
              (Parts{a1, a2}));
    EXPECT_EQ(batch_cut_parts(cuts, merge, rows({"a.mp4", "b.mp4"})), (Parts{b1, a1}));
    EXPECT_EQ(
        batch_cut_parts(cuts, static_cast<int>(TaskKind::audio_merge), rows({"a.mp4", "b.mp4"})),
        (Parts{b1, a1}));
    // Runs of "/" count as one, as path equality has it.
    EXPECT_EQ(batch_cut_parts(cuts, merge, rows({"a.mp4", "./b.mp4"})), Parts{});
    EXPECT_EQ(batch_cut_parts(cuts, merge, rows({"b.mp4", "a.mp4"})), Parts{});
    EXPECT_EQ(batch_cut_parts(cuts, merge, rows({"a.mp4", "b.mp4", "c.mp4"})), Parts{});
    EXPECT_EQ(batch_cut_parts(cuts, static_cast<int>(TaskKind::transcode), rows({"a.mp4"})),
              Parts{});
}

TEST_F(HostWindow, TrimKeepsEachFilesCutListAndTheTimeFieldsInStep) {
    settings.start_time = "00:00:01";
    settings.end_time = "00:00:04";
    choose(TaskKind::trim);
    window->on_drop_paths({a, b});

    // A whole, with the fields applied as its single segment.
    ASSERT_NE(window->edit_pane(), nullptr);
    EXPECT_EQ(window->preview(), nullptr);
    EXPECT_TRUE(window->log_pane()->isHidden());
    EXPECT_EQ(bottom_title(), 122);
    EXPECT_EQ(pane().paths(), std::vector<fs::path>{a});
    EXPECT_FALSE(pane().audio_only());
    ASSERT_EQ(pane().segments().size(), 1u);
    EXPECT_NEAR(pane().segments()[0].in_s, 1.0, 1e-9);
    EXPECT_NEAR(pane().segments()[0].out_s, 4.0, 1e-9);
    EXPECT_TRUE(window->cut_lists().file_cuts.empty());

    // Three segments: stored for A, both fields emptied.
    pane().set_playhead(1.0);
    pane().split_at_playhead();
    pane().set_playhead(2.0);
    pane().split_at_playhead();
    ASSERT_TRUE(wait_for([&] { return window->cut_lists().file_cuts.count(a) == 1; }));
    const auto three = window->cut_lists().file_cuts.at(a);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], (TimelinePart{a, 1000000, 2000000}));
    EXPECT_EQ(field(OptionRow::StartTime)->text(), "");
    EXPECT_EQ(field(OptionRow::EndTime)->text(), "");
    EXPECT_EQ(settings.start_time, "");

    // B has no list: it opens whole, the same pane object serving it.
    EditPaneWindow* same = window->edit_pane();
    select_row(1);
    ASSERT_EQ(window->edit_pane(), same);
    EXPECT_EQ(pane().paths(), std::vector<fs::path>{b});
    ASSERT_EQ(pane().segments().size(), 1u);
    EXPECT_NEAR(pane().segments()[0].out_s - pane().segments()[0].in_s, 6.0, 0.1);

    // A again: its three segments come back.
    select_row(0);
    EXPECT_EQ(pane().cut_list(), three);

    // One segment left: the fields show it and no list stays stored for A.
    edit(segs({{0, 1.25, 2.5}}));
    EXPECT_EQ(field(OptionRow::StartTime)->text(), "00:00:01.250");
    EXPECT_EQ(field(OptionRow::EndTime)->text(), "00:00:02.500");
    EXPECT_EQ(settings.end_time, "00:00:02.500");
    EXPECT_EQ(window->cut_lists().file_cuts.count(a), 0u);

    // Typing a start and leaving the field: one segment from there to the end of the file.
    field(OptionRow::EndTime)->clear();
    type_into(OptionRow::StartTime, "2");
    ASSERT_EQ(pane().segments().size(), 1u);
    EXPECT_NEAR(pane().segments()[0].in_s, 2.0, 1e-9);
    EXPECT_NEAR(pane().segments()[0].out_s, pane().sources()[0].details.duration_s, 1e-9);
    // Leaving the field again with the same texts changes nothing.
    const std::size_t undo = pane().undo_depth();
    type_into(OptionRow::StartTime, "2");
    EXPECT_EQ(pane().undo_depth(), undo);
    // A text that is no time is no bound.
    type_into(OptionRow::StartTime, "soon");
    EXPECT_NEAR(pane().segments()[0].in_s, 0.0, 1e-9);
    EXPECT_TRUE(recorded.told.empty());
}

TEST_F(HostWindow, MergeStoresACutOnlyAfterAnEditAndKeepsItWhenAFileIsAdded) {
    choose(TaskKind::merge);
    window->on_drop_paths({a, b});
    ASSERT_NE(window->edit_pane(), nullptr);
    EXPECT_EQ(pane().paths(), (std::vector<fs::path>{a, b}));
    EXPECT_EQ(pane().segments().size(), 2u);
    EXPECT_TRUE(window->cut_lists().merge_cuts.empty()); // untouched: merged whole

    pane().set_playhead(3.0);
    pane().split_at_playhead();
    ASSERT_TRUE(wait_for([&] { return !window->cut_lists().merge_cuts.empty(); }));
    EXPECT_EQ(window->cut_lists().merge_cuts.size(), 3u);
    EXPECT_EQ(window->cut_lists().merge_sources, (std::vector<fs::path>{a, b}));
    EXPECT_EQ(batch_cut_parts(window->cut_lists(), settings.task, settings.job_rows).size(), 3u);

    // C joins whole after the cut segments, in the same pane.
    EditPaneWindow* same = window->edit_pane();
    window->on_drop_paths({c});
    ASSERT_EQ(window->edit_pane(), same);
    EXPECT_EQ(pane().paths(), (std::vector<fs::path>{a, b, c}));
    ASSERT_EQ(pane().segments().size(), 4u);
    EXPECT_EQ(pane().segments()[3].source, 2);
    EXPECT_EQ(window->cut_lists().merge_sources, (std::vector<fs::path>{a, b, c}));
    EXPECT_EQ(batch_cut_parts(window->cut_lists(), settings.task, settings.job_rows),
              pane().cut_list());

    // Undoing back to whole files leaves nothing stored.
    pane().reset_edits();
    settle();
    EXPECT_TRUE(window->cut_lists().merge_cuts.empty());
    EXPECT_TRUE(window->cut_lists().merge_sources.empty());
}

TEST_F(HostWindow, TaskChangesReplaceThePaneByTheKindTheTaskNeeds) {
    choose(TaskKind::trim);
    window->on_drop_paths({a, b});
    select_row(1);
    ASSERT_NE(window->edit_pane(), nullptr);
    EXPECT_FALSE(pane().audio_only());

    choose(TaskKind::audio_trim);
    ASSERT_NE(window->edit_pane(), nullptr);
    EXPECT_TRUE(pane().audio_only());
    EXPECT_EQ(pane().paths(), std::vector<fs::path>{b});

    choose(TaskKind::transcode);
    EXPECT_EQ(window->edit_pane(), nullptr);
    ASSERT_NE(window->preview(), nullptr);
    EXPECT_TRUE(window->preview()->has_path(b));
    EXPECT_TRUE(window->log_pane()->isHidden());
    EXPECT_EQ(bottom_title(), 122);
    // The preview takes the bottom card's content and at least its floor.
    EXPECT_GE(window->preview()->height(), 260 - 24 - 10);
    EXPECT_TRUE(window->preview()->isVisible());

    // Another preset: the same preview with a new summary.
    PreviewWindow* same = window->preview();
    window->sync_pane_to_selection();
    EXPECT_EQ(window->preview(), same);

    // An empty list closes the pane; the log returns.
    window->on_clear_files();
    EXPECT_EQ(window->preview(), nullptr);
    EXPECT_FALSE(window->log_pane()->isHidden());
    EXPECT_EQ(bottom_title(), 20);
    EXPECT_TRUE(recorded.told.empty());
}

TEST_F(HostWindow, PreviewMarkersFillTheTimeFieldsAndAClosedPanesMessagesAreDropped) {
    choose(TaskKind::transcode);
    window->on_drop_paths({a});
    ASSERT_NE(window->preview(), nullptr);
    // A trim task's preview (the merged result is shown so as well) sends its markers.
    settings.task = static_cast<int>(TaskKind::trim);
    window->open_preview(a);
    PreviewWindow* preview = window->preview();
    preview->set_mark(true, 1.5);
    preview->set_mark(false, 4.0);
    settle();
    EXPECT_EQ(field(OptionRow::StartTime)->text(), "00:00:01.500");
    EXPECT_EQ(field(OptionRow::EndTime)->text(), "00:00:04.000");
    preview->reset_trim();
    settle();
    EXPECT_EQ(field(OptionRow::StartTime)->text(), "");
    EXPECT_EQ(field(OptionRow::EndTime)->text(), "");

    // The pane has said something, then closes before its message arrives.
    preview->set_mark(true, 2.0);
    QCoreApplication::sendPostedEvents(preview, QEvent::MetaCall);
    window->close_pane();
    settle();
    EXPECT_EQ(field(OptionRow::StartTime)->text(), "");

    // The preview's own close button: the log returns.
    choose(TaskKind::transcode);
    preview = window->preview();
    ASSERT_NE(preview, nullptr);
    for (const PreviewWindow::Button& button : preview->buttons())
        if (button.action == PreviewWindow::close_pane)
            QTest::mouseClick(preview, Qt::LeftButton, {}, button.rect.center());
    settle();
    EXPECT_EQ(window->preview(), nullptr);
    EXPECT_FALSE(window->log_pane()->isHidden());

    // A cut-list message with no edit pane does nothing at all.
    type_into(OptionRow::StartTime, "00:00:03");
    window->sync_pane_to_selection();
    ASSERT_NE(window->preview(), nullptr);
    QCoreApplication::postEvent(
        window.get(), new QEvent(platform::private_event_type(MainWindow::kCutListChanged)));
    settle();
    EXPECT_EQ(field(OptionRow::StartTime)->text(), "00:00:03");
    EXPECT_NE(window->preview(), nullptr);
}

TEST_F(HostWindow, ACloseAskedByAPaneThatIsGoneClosesNoNewerPane) {
    choose(TaskKind::trim);
    window->on_drop_paths({a, b});
    ASSERT_NE(window->edit_pane(), nullptr);
    pane().run_command(EditCommand::close);
    QCoreApplication::sendPostedEvents(window->edit_pane(), QEvent::MetaCall);
    window->close_pane();
    select_row(1);
    settle();
    ASSERT_NE(window->edit_pane(), nullptr);
    EXPECT_EQ(pane().paths(), std::vector<fs::path>{b});

    // Its own close command does close it.
    pane().run_command(EditCommand::close);
    settle();
    EXPECT_EQ(window->edit_pane(), nullptr);
    EXPECT_FALSE(window->log_pane()->isHidden());
    EXPECT_EQ(bottom_title(), 20);
}

TEST_F(HostWindow, AFileThatCannotBePreviewedIsSaidInTheLogPaneWithoutABox) {
    const fs::path broken = vemo::testing::write_file(dir / "in" / "broken.mp4", "not a movie");
    choose(TaskKind::transcode);
    window->on_drop_paths({broken});
    EXPECT_TRUE(recorded.told.empty());
    EXPECT_EQ(window->preview(), nullptr);
    EXPECT_FALSE(window->log_pane()->isHidden());
    EXPECT_EQ(bottom_title(), 20);
    EXPECT_TRUE(wait_for([&] {
        return window->log_pane()->toPlainText().contains(
            "[W] [gui] broken.mp4: This file cannot be previewed.");
    }));
}

TEST_F(HostWindow, TheFilesListKeepsThreeRowsBesideTheEditPaneAtTheDefaultSize) {
    // The first size on a 1366 x 768 screen, and the smallest the window may be made.
    for (const QSize size : {QSize(1306, 668), QSize(1080, 668)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        choose(TaskKind::trim);
        window->on_drop_paths({a, b, c});
        settle();
        ASSERT_NE(window->edit_pane(), nullptr);
        EXPECT_GE(window->job_list()->viewport()->height(), 3 * JobListView::kRowHeight);
        // The pane still gets the rest of the window below the buttons.
        EXPECT_GT(window->edit_pane()->height(), 100);
        EXPECT_LE(window->edit_pane()->geometry().bottom(), window->centralWidget()->height());
    }
}

// On a 1366 x 768 screen the bottom card is too low for a pane: the pane stands beside the Files
// card with a picture to see and whole toolbar buttons, in English and in German's longer words;
// on a large screen it stays below the cards. The smallest window keeps them stacked.
TEST_F(HostWindow, APaneShowsAPictureAndWholeButtonsOnASmallScreen) {
    struct Case {
        QSize size;
        int language;
        bool beside;
    };
    const Case cases[] = {{{1306, 668}, 0, true},
                          {{1366, 705}, 3, true},
                          {{1920, 1020}, 0, false},
                          {{1080, 668}, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + " language " + std::to_string(c.language));
        set_ui_language(c.language);
        window->resize(c.size);
        choose(TaskKind::transcode);
        window->on_drop_paths({a, b});
        select_row(0);
        ASSERT_NE(window->preview(), nullptr);
        const QRect files = window->cards().front().bounds;
        const QRect pane_card = window->cards().back().bounds;
        EXPECT_EQ(pane_card.top() == files.top(), c.beside);
        EXPECT_FALSE(pane_card.intersects(files));
        if (c.size.width() > 1080) {
            EXPECT_GE(window->preview()->picture_rect().height(), 120);
        }

        choose(TaskKind::trim);
        ASSERT_NE(window->edit_pane(), nullptr);
        const EditPaneWindow& edit = *window->edit_pane();
        const QRect toolbar = edit.toolbar_rect();
        EXPECT_GE(toolbar.top(), edit.header_rect().bottom()) << "under the header";
        std::vector<QRect> buttons;
        for (int command = 0; command < kEditCommandCount; ++command) {
            const QRect r = edit.toolbar_button(command);
            if (r.isEmpty())
                continue;
            EXPECT_TRUE(edit.rect().contains(r)) << command;
            EXPECT_EQ(r.top(), toolbar.top()) << command;
            for (const QRect& other : buttons)
                EXPECT_FALSE(other.intersects(r)) << command;
            buttons.push_back(r);
        }
        EXPECT_GE(buttons.size(), 11u);
        window->on_clear_files();
        settle();
    }
    set_ui_language(0);
}

TEST_F(HostWindow, EveryPaneCopiesAndPastesThroughTheProgramsOneClipboard) {
    choose(TaskKind::trim);
    window->on_drop_paths({a});
    ASSERT_NE(window->edit_pane(), nullptr);
    pane().set_range(1.0, 2.0);
    pane().run_command(EditCommand::copy);
    ASSERT_EQ(clipboard.parts.size(), 1u);
    EXPECT_EQ(clipboard.parts[0].source, a);

    // A later window (the rebuild after a language change) pastes what the first one copied.
    window.reset();
    open();
    ASSERT_NE(window->edit_pane(), nullptr);
    EXPECT_TRUE(window->cut_lists().file_cuts.empty()); // the cut lists went with the window
    EXPECT_TRUE(pane().command_enabled(EditCommand::paste));
    pane().set_playhead(0.0);
    pane().run_command(EditCommand::paste);
    EXPECT_EQ(pane().segments().size(), 2u);
}

TEST_F(HostWindow, AWindowDeletedWhileItsPanesWorkersRunIsLeftClean) {
    // Waveform and frame workers of three sources are still busy when the window goes.
    choose(TaskKind::merge);
    window->on_drop_paths({a, b, c});
    ASSERT_NE(window->edit_pane(), nullptr);
    pane().run_command(EditCommand::close); // a message queued for the window
    window.reset();
    QApplication::processEvents();

    // The rebuilt window previews the carried rows; its loader is working when it is deleted.
    open();
    choose(TaskKind::transcode);
    ASSERT_NE(window->preview(), nullptr);
    EXPECT_TRUE(window->preview()->has_path(a));
    window->preview()->seek_to(3.0);
    window.reset();
    QApplication::processEvents();
}

TEST_F(HostWindow, TheMontageButtonStaysUsableDuringABatch) {
    window->set_running(true);
    OwnerButton* montage = window->button(142, true);
    ASSERT_NE(montage, nullptr);
    EXPECT_TRUE(montage->isEnabled());
    QTest::mouseClick(montage, Qt::LeftButton);
    settle();
    EXPECT_NE(window->montage(), nullptr);
    window->set_running(false);
}

} // namespace
} // namespace vemo::gui
