// The converter window converting generated clips with the real engine: every way files enter
// the list, the batch's rows and status line, failures, cancelling, closing or deleting the window
// during a batch, and the log pane's limits.
#include "app/batch_run.h"
#include "app/control_ids.h"
#include "app/job_list_view.h"
#include "app/log_pane.h"
#include "app/start_checks.h"
#include "app/tests/gui_test_support.h"
#include "engine/runtime/logger.h"
#include "preview/preview_window.h"
#include "testing/fixtures.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;
using testing::RecordedServices;
using testing::ScratchData;

// Keeps the event loop turning while it polls, since the window learns of its batch's progress
// through events. The condition is looked at before the clock, so one that already holds succeeds
// at once. After `ms` milliseconds it gives up and returns false.
bool wait_for(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Creates the missing folders and overwrites an older copy, so files left by an earlier run do no
// harm. Returning the target lets the call stand inside an expression.
fs::path copy_to(const fs::path& source, const fs::path& target) {
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target;
}

// Empty lines are dropped because splitting the text of an empty pane still gives one empty
// string, which would count as a line.
std::vector<QString> pane_lines(const MainWindow& w) {
    std::vector<QString> lines;
    for (const QString& l : w.log_pane()->toPlainText().split(QLatin1Char('\n')))
        if (!l.isEmpty())
            lines.push_back(l);
    return lines;
}

// Compares whole lines, so the level letter and the tag in brackets have to match as well. The
// lines are held in a local so that both iterators belong to the same vector.
bool has_line(const MainWindow& w, const QString& text) {
    const auto lines = pane_lines(w);
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The window works on `settings` through a pointer and its pickers refer back to this fixture, so
// `window` is declared last and destroyed first. Because the settings live outside the window, a
// case can destroy it, call open() again and find its rows and log lines kept.
struct ConvertWindow : ::testing::Test {
    ScratchData data;
    Settings settings;
    RecordedServices recorded;
    std::vector<fs::path> next_files;
    std::optional<fs::path> next_folder;
    std::vector<QString> picker_titles, picker_filters;
    fs::path dir = vemo::testing::scratch_folder("convert");
    std::unique_ptr<MainWindow> window;

    void SetUp() override { open(); }
    void TearDown() override {
        // The window goes before the language is reset, so that no living window sees the change.
        window.reset();
        set_ui_language(0);
    }
    void open() {
        set_ui_language(0);
        WindowServices s = recorded.services();
        s.pick_files = [this](QWidget*, const QString& title, const QString& filter, const QString&,
                              bool) {
            picker_titles.push_back(title);
            picker_filters.push_back(filter);
            return next_files;
        };
        s.pick_folder = [this](QWidget*, const QString& title) {
            picker_titles.push_back(title);
            return next_folder;
        };
        window = std::make_unique<MainWindow>(&settings, s);
        // An ASSERT leaves only the function it stands in. When SetUp() made the call, GoogleTest
        // sees the fatal failure and skips the case's body, so the window is not used there.
        ASSERT_TRUE(window->create());
        window->resize(1306, 668);
        window->show();
        QApplication::processEvents();
    }
    // The settings are written first and then pushed into the controls. A case that changes
    // another setting afterwards has to call load_settings_into_controls() again.
    void choose(TaskKind task, const fs::path& out) {
        settings.task = static_cast<int>(task);
        settings.outdir = out;
        window->load_settings_into_controls();
    }
    // A reference to the live list: starting a batch can drop rows or merge them, so a value
    // needed later has to be copied out.
    const std::vector<JobListRow>& rows() const { return settings.job_rows; }
    QString status() const { return window->status_line()->text(); }
    // Waits for the batch to end and for its last log lines to reach the pane.
    void finish() {
        ASSERT_TRUE(wait_for([&] { return !window->busy(); }));
        // The order matters: the logger hands over what it still holds, the events that this
        // posted are handled, and drain_log() then moves the rest into the pane.
        Logger::instance().flush();
        QApplication::processEvents();
        window->drain_log();
    }
    // Lists every entry, temporary files too, so comparing the count with the finished rows also
    // catches leftovers. It is sorted because a directory iterator promises no order.
    std::vector<fs::path> files_in(const fs::path& folder) {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder))
            found.push_back(e.path());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(ConvertWindow, EveryWayToAddFilesSortsDeduplicatesAndFiltersFolders) {
    fs::create_directories(dir / "v" / "sub" / "deep");
    const fs::path a = vemo::testing::write_file(dir / "v" / "a.mp4", "x");
    // a.mp4 and A.MP4 have to be two files, so this case needs a file system that tells letter
    // case apart.
    const fs::path upper = vemo::testing::write_file(dir / "v" / "A.MP4", "x");
    const fs::path deep = vemo::testing::write_file(dir / "v" / "sub" / "deep" / "c.mkv", "x");
    vemo::testing::write_file(dir / "v" / "notes.txt", "x");
    const fs::path text = vemo::testing::write_file(dir / "t.txt", "x");
    choose(TaskKind::transcode, dir / "out");

    // The dialog: files are taken whatever the task, twice-named ones once.
    next_files = {text, dir / "v//a.mp4", a};
    // "v//a.mp4" and "v/a.mp4" name the same file. It is listed once, in the spelling that came
    // first, so three names give two rows.
    window->run_command(kAddFilesButton);
    EXPECT_EQ(picker_titles.back(), "Select media files");
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0].path, text);
    EXPECT_EQ(rows()[1].path, dir / "v//a.mp4");
    EXPECT_EQ(status(), "Ready (2)");

    // A folder: only the task's inputs, from every depth; letter case makes a new file.
    next_folder = dir / "v";
    window->run_command(kMenuAddFolder);
    // The folder holds four files: a.mp4 is listed already and notes.txt is no input of the task,
    // so A.MP4 and c.mkv make 2 + 2 = 4.
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[2].path, upper);
    EXPECT_EQ(rows()[3].path, deep);
    EXPECT_EQ(status(), "Ready (4)");

    // A drop of a file and a folder: one addition, one log line; nothing new leaves the status.
    window->on_drop_paths({dir / "v", a, dir / "missing.mp4"});
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(status(), "Ready (4)");
    Logger::instance().flush();
    QApplication::processEvents();
    window->drain_log();
    EXPECT_TRUE(has_line(*window, "[I] [gui] added 2 file(s), 4 queued"));
    EXPECT_TRUE(has_line(*window, "[W] [gui] no new matching files were added"));
    EXPECT_TRUE(has_line(*window, QString::fromStdString("[W] [gui] skipping '" +
                                                         (dir / "missing.mp4").string() +
                                                         "': not a file or directory")));

    // Remove without a selection does nothing; removing the last row shows the drop hint.
    window->job_list()->clearSelection();
    // Clearing the selection can leave a current row behind, so both are reset before Remove is
    // tried.
    window->job_list()->setCurrentRow(-1);
    window->run_command(kRemoveButton);
    EXPECT_EQ(rows().size(), 4u);
    window->run_command(kClearButton);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(status(), "Drop media files or folders here");
    next_files = {a};
    window->run_command(kMenuAddFiles);
    window->job_list()->setCurrentRow(0);
    window->run_command(kMenuRemove);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(status(), "Drop media files or folders here");

    // The subtitle-sync task asks for subtitles.
    choose(TaskKind::subtitle_sync, dir / "out");
    // An empty answer is what a cancelled dialog gives; only the title and the filter matter here.
    next_files = {};
    window->run_command(kAddFilesButton);
    EXPECT_EQ(picker_titles.back(), "Add Files");
    EXPECT_TRUE(picker_filters.back().startsWith("Subtitles (*.srt *.SRT"));
}

TEST_F(ConvertWindow, StartChecksAndPlanningFailuresLeaveTheWindowIdle) {
    choose(TaskKind::audio_extract, dir / "out");
    window->run_command(kStartButton);
    EXPECT_EQ(recorded.told.back(), "Add at least one media file first.");
    // An ordinary file stands where the output folder's parent should be, so the folder cannot be
    // created.
    const fs::path blocker = vemo::testing::write_file(dir / "blocker", "x");
    // The row is put straight into the settings, past the adding code, while the output folder is
    // typed into its control as a user would do it.
    settings.job_rows = {{vemo::testing::clip_mp4(), {}, 0, 0.0}};
    window->output_edit()->setText(QString::fromStdString((blocker / "out").string()));
    window->run_command(kMenuStart);
    EXPECT_EQ(recorded.told.back(), "Choose an output folder first.");
    EXPECT_FALSE(window->busy());
    // A refused start keeps the row and gives it no output name, so the user can correct the
    // folder and start again.
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(rows()[0].output.empty());
}

TEST_F(ConvertWindow, ExtractAudioOnTwoClipsEndsDoneWithTheSummaryAndLogLine) {
    const fs::path a = copy_to(vemo::testing::clip_mp4(), dir / "in" / "a.mp4");
    const fs::path b = copy_to(vemo::testing::clip_mkv(), dir / "in" / "b.mkv");
    const fs::path picture = copy_to(vemo::testing::image_png(), dir / "in" / "c.png");
    choose(TaskKind::audio_extract, dir / "out");
    // All three files enter the list, because files named directly are taken whatever the task.
    // The picture is dropped only when the batch is planned.
    window->on_drop_paths({a, b, picture});
    ASSERT_EQ(rows().size(), 3u);
    window->run_command(kStartButton);
    ASSERT_TRUE(window->busy());
    ASSERT_EQ(rows().size(), 2u); // the picture is no input and leaves the list
    // The planned names stand in the rows as soon as the batch has started, before any job has
    // ended.
    EXPECT_FALSE(rows()[0].output.empty());
    finish();
    for (const JobListRow& row : rows()) {
        EXPECT_EQ(row.status, JobListRow::kDone) << row.path;
        EXPECT_DOUBLE_EQ(row.progress, 1.0);
        EXPECT_TRUE(fs::is_regular_file(row.output)) << row.output;
    }
    EXPECT_EQ(status(), "Succeeded: 2   Failed: 0");
    // The overall progress counts in thousandths, so 1000 is a full bar.
    EXPECT_EQ(window->overall_progress(), 1000);
    EXPECT_TRUE(has_line(*window, "[I] [gui] batch finished: 2 ok, 0 failed, 0 cancelled"));
    // Exactly the two results: no temporary file is left beside them.
    EXPECT_EQ(files_in(dir / "out").size(), 2u);
}

TEST_F(ConvertWindow, ACorruptFileFailsWhileTheOthersAreDone) {
    const fs::path a = copy_to(vemo::testing::clip_mp4(), dir / "in" / "a.mp4");
    // The extension lets the file into the list and through the planning; its contents fail only
    // when the job opens it.
    const fs::path bad = vemo::testing::write_file(dir / "in" / "b.mp4", "not a movie at all");
    const fs::path c = copy_to(vemo::testing::clip_mp4(), dir / "in" / "c.mp4");
    choose(TaskKind::audio_extract, dir / "out");
    window->on_drop_paths({a, bad, c});
    window->on_start();
    finish();
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[0].status, JobListRow::kDone);
    EXPECT_EQ(rows()[1].status, JobListRow::kFailed);
    EXPECT_EQ(rows()[2].status, JobListRow::kDone);
    // The row keeps the reason, FFmpeg's code said in words with the number after them.
    EXPECT_NE(rows()[1].reason.find("Invalid data found when processing input (code -"),
              std::string::npos)
        << rows()[1].reason;
    EXPECT_TRUE(rows()[0].reason.empty());
    EXPECT_EQ(status(), "Succeeded: 2   Failed: 1");
    // The failed job leaves nothing in the output folder, so two files remain for three rows.
    EXPECT_EQ(files_in(dir / "out").size(), 2u);
}

// Another program that takes a planned name while the job runs keeps its file: the job's output
// goes to the next free name, and the row names the file written.
TEST_F(ConvertWindow, ARowNamesTheFileWrittenWhenAnotherRunTookThePlannedName) {
    const fs::path a = copy_to(vemo::testing::clip_mp4(), dir / "in" / "a.mp4");
    choose(TaskKind::audio_extract, dir / "out");
    window->on_drop_paths({a});
    window->on_start();
    ASSERT_TRUE(window->busy());
    // A copy, because finish() lets the row take on the name that was really written.
    const fs::path planned = rows()[0].output;
    // Puts a foreign file under the planned name while the job is still at work, so the clash
    // appears only when the output gets its final name.
    vemo::testing::write_file(planned, "another run's output");
    finish();
    ASSERT_EQ(rows()[0].status, JobListRow::kDone) << rows()[0].reason;
    EXPECT_NE(rows()[0].output, planned);
    EXPECT_TRUE(fs::is_regular_file(rows()[0].output)) << rows()[0].output;
    // Reads the whole file back to show that the other program's contents were not replaced.
    std::ifstream kept(planned, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another run's output");
}

// Start again after a batch converts only what is left: the done rows stay done, in their places,
// and no "_1" copies appear; with every row done nothing starts and the user is told why.
TEST_F(ConvertWindow, StartingAgainSkipsTheRowsAlreadyDone) {
    const fs::path a = copy_to(vemo::testing::clip_mp4(), dir / "in" / "a.mp4");
    const fs::path bad = vemo::testing::write_file(dir / "in" / "b.mp4", "not a movie at all");
    const fs::path c = copy_to(vemo::testing::clip_mp4(), dir / "in" / "c.mp4");
    choose(TaskKind::audio_extract, dir / "out");
    window->on_drop_paths({a, bad, c});
    window->on_start();
    finish();
    ASSERT_EQ(files_in(dir / "out").size(), 2u);
    // Copied before the second start, to show later that the done row kept its output.
    const fs::path first_output = rows()[0].output;

    window->on_start(); // only the failed one runs, and fails again
    finish();
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[0].status, JobListRow::kDone);
    EXPECT_EQ(rows()[0].output, first_output);
    EXPECT_EQ(rows()[1].status, JobListRow::kFailed);
    EXPECT_EQ(rows()[2].status, JobListRow::kDone);
    // The summary counts the latest run only: one job ran and failed, although two rows still show
    // as done.
    EXPECT_EQ(status(), "Succeeded: 0   Failed: 1");
    EXPECT_EQ(files_in(dir / "out").size(), 2u);

    // With the failed row removed only done rows are left, which is the state in which a start is
    // refused.
    window->job_list()->setCurrentRow(1);
    window->on_remove_selected();
    ASSERT_EQ(rows().size(), 2u);
    // Emptied so that the size check below counts only what this start tells the user.
    recorded.told.clear();
    window->on_start();
    EXPECT_FALSE(window->busy());
    ASSERT_EQ(recorded.told.size(), 1u);
    EXPECT_EQ(recorded.told[0], ui_text(kAllFilesDoneText));
    EXPECT_EQ(files_in(dir / "out").size(), 2u);
}

TEST(BatchRows, DoneRowsStayInPlaceAndEachJobTakesItsFilesRow) {
    // One row for each case: done, failed with a reason, waiting but no input of the task, and
    // cancelled. The jobs below cover only the second and the fourth.
    const std::vector<JobListRow> rows = {{"/in/a.mp4", "/out/a.m4a", JobListRow::kDone, 1.0},
                                          {"/in/b.mp4", "", JobListRow::kFailed, 0.2, "why"},
                                          {"/in/c.png", "", JobListRow::kWaiting, 0.0},
                                          {"/in/d.mp4", "", JobListRow::kCancelled, 0.5}};
    const std::vector<Job> jobs = {{"/in/b.mp4", {}, "/out/b.m4a", TaskKind::audio_extract},
                                   {"/in/d.mp4", {}, "/out/d.m4a", TaskKind::audio_extract}};
    // Filled by batch_rows(): entry i is the place in the returned list of the row that job i
    // belongs to.
    std::vector<std::size_t> job_rows;
    const std::vector<JobListRow> shown = batch_rows(rows, jobs, job_rows);
    ASSERT_EQ(shown.size(), 3u); // the picture is no input of the task and goes
    EXPECT_EQ(shown[0].output, "/out/a.m4a");
    EXPECT_EQ(shown[0].status, JobListRow::kDone);
    EXPECT_EQ(shown[1].output, "/out/b.m4a");
    EXPECT_EQ(shown[1].status, JobListRow::kWaiting);
    // The old reason "why" is gone, so a row that waits again does not show the failure of the run
    // before.
    EXPECT_TRUE(shown[1].reason.empty());
    EXPECT_EQ(shown[2].path, "/in/d.mp4");
    // a.mp4 keeps place 0 and the picture is dropped, so b.mp4, job 0, has row 1 and d.mp4, job 1,
    // has row 2.
    EXPECT_EQ(job_rows, (std::vector<std::size_t>{1, 2}));
}

TEST_F(ConvertWindow, EscDuringTenJobsCancelsAndLeavesNoTemporaries) {
    std::vector<fs::path> inputs;
    for (int i = 0; i < 10; ++i)
        inputs.push_back(
            copy_to(vemo::testing::clip_mp4(), dir / "in" / ("clip" + std::to_string(i) + ".mp4")));
    choose(TaskKind::transcode, dir / "out");
    // Two jobs at a time for ten files leaves plenty still waiting when Escape arrives, so there
    // is something to cancel.
    settings.jobs = 2;
    window->load_settings_into_controls();
    window->on_drop_paths(inputs);
    window->on_start();
    ASSERT_TRUE(window->busy());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Read before finish(), because the summary replaces this text once the batch has ended.
    EXPECT_EQ(status(), "Cancelling\u2026");
    finish();
    int done = 0, cancelled = 0;
    for (const JobListRow& row : rows()) {
        // A job stopped on request must not count as failed, and one that never began must not
        // stay waiting.
        EXPECT_NE(row.status, JobListRow::kFailed);
        EXPECT_NE(row.status, JobListRow::kWaiting);
        // A comparison adds 0 or 1. How many jobs finish before the cancel depends on the machine,
        // so the expected status line is built from the rows.
        done += row.status == JobListRow::kDone;
        cancelled += row.status == JobListRow::kCancelled;
    }
    EXPECT_GT(cancelled, 0);
    EXPECT_EQ(status(),
              QStringLiteral("Succeeded: %1   Failed: 0   Cancelled: %2").arg(done).arg(cancelled));
    EXPECT_TRUE(has_line(*window, "[I] [gui] cancellation requested"));
    // One file for each done row: a cancelled job leaves neither a partial result nor a temporary
    // file.
    EXPECT_EQ(files_in(dir / "out").size(), static_cast<std::size_t>(done));
}

TEST_F(ConvertWindow, EachRowShowsItsStateAsItIsWhileALaterFileEndsFirst) {
    // Four minutes of sound take long enough to encode; the short file is done long before.
    const fs::path long_clip = vemo::testing::ffmpeg_fixture(
        "long_tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=240", "-ac", "2"});
    const fs::path a = copy_to(long_clip, dir / "in" / "a_long.wav");
    const fs::path b = copy_to(vemo::testing::audio_wav(), dir / "in" / "b_short.wav");
    choose(TaskKind::audio_transcode, dir / "out");
    settings.audio_codec = 2; // opus: slower per second of sound than the copy-like codecs
    window->load_settings_into_controls();
    window->on_drop_paths({a, b});
    window->on_start();
    ASSERT_TRUE(window->busy());
    bool seen = false;
    // The wanted state is brief, so `seen` stays true once it was met. It can occur only if both
    // files are converted at the same time. The wait also ends when the batch does, which makes a
    // miss fail without waiting out the minute, and the result is judged through `seen`.
    wait_for([&] {
        seen = seen || (rows()[1].progress == 1.0 && rows()[1].status == JobListRow::kDone &&
                        rows()[0].status == JobListRow::kRunning);
        return seen || !window->busy();
    });
    EXPECT_TRUE(seen) << "the long file was never seen running beside the finished short one";
    window->run_command(kCancelButton); // Cancel: the long file need not finish
    finish();
    // Cancelling the long file leaves the row that was already done untouched.
    EXPECT_EQ(rows()[1].status, JobListRow::kDone);
}

TEST_F(ConvertWindow, AFiveFileMergeIsOneRow) {
    std::vector<fs::path> inputs;
    for (int i = 0; i < 5; ++i)
        inputs.push_back(
            copy_to(vemo::testing::clip_mp4(), dir / "in" / ("part" + std::to_string(i) + ".mp4")));
    choose(TaskKind::merge, dir / "out");
    window->on_drop_paths(inputs);
    window->on_start();
    // Checked before the batch ends: the five rows give way to a single one at the start, and it
    // carries the path of the first input.
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].path, inputs[0]);
    finish();
    EXPECT_EQ(rows()[0].status, JobListRow::kDone);
    EXPECT_TRUE(fs::is_regular_file(rows()[0].output));
    // The merged result is shown at once.
    ASSERT_NE(window->preview(), nullptr);
    EXPECT_TRUE(window->preview()->has_path(rows()[0].output));
    EXPECT_EQ(window->edit_pane(), nullptr);
}

TEST_F(ConvertWindow, ClosingDuringABatchJoinsItAndLeavesNoTemporaries) {
    std::vector<fs::path> inputs;
    for (int i = 0; i < 4; ++i)
        inputs.push_back(
            copy_to(vemo::testing::clip_mp4(), dir / "in" / ("clip" + std::to_string(i) + ".mp4")));
    choose(TaskKind::transcode, dir / "out");
    window->on_drop_paths(inputs);
    window->on_start();
    ASSERT_TRUE(window->busy());
    // Set beforehand, because close() asks its question and acts on the answer before it returns.
    recorded.answer = true;
    window->close();
    EXPECT_EQ(recorded.asked.back(), "A batch is still running. Cancel it and exit?");
    // Not busy as soon as close() returns, without any events in between, so closing waited for
    // the batch to stop.
    EXPECT_FALSE(window->busy());
    int done = 0;
    for (const JobListRow& row : rows()) {
        EXPECT_NE(row.status, JobListRow::kWaiting);
        done += row.status == JobListRow::kDone;
    }
    // Jobs that ended before the close keep their results; the others leave nothing behind.
    EXPECT_EQ(files_in(dir / "out").size(), static_cast<std::size_t>(done));
    QApplication::processEvents(); // the coordinator's end event finds nothing left to do
    EXPECT_FALSE(window->busy());
}

TEST_F(ConvertWindow, AWindowDeletedWhileTheBatchAndTheLogStillPostIsLeftAlone) {
    std::vector<fs::path> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.push_back(
            copy_to(vemo::testing::clip_mp4(), dir / "in" / ("clip" + std::to_string(i) + ".mp4")));
    choose(TaskKind::transcode, dir / "out");
    window->on_drop_paths(inputs);
    window->on_start();
    ASSERT_TRUE(window->busy());
    window.reset(); // cancels and joins; later log lines and the end event reach nobody
    // Lines logged after the window is gone must not reach it. Processing the events afterwards
    // would deliver any that were still addressed to it.
    for (int i = 0; i < 50; ++i)
        Logger::instance().log(LogLevel::info, "test", "after the window");
    Logger::instance().flush();
    QApplication::processEvents();
    std::size_t left = 0;
    // Only names containing ".vemo-tmp" are counted, since finished results may rightly be there.
    for (const auto& e : fs::directory_iterator(dir / "out"))
        left += e.path().filename().string().find(".vemo-tmp") != std::string::npos;
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(settings.log_lines.size() <= 500);
}

TEST_F(ConvertWindow, ThePaneKeepsItsLimitsAndTheHistoryOutlivesARebuild) {
    // 1100 lines fit into the sink's queue of 2000, so it is the pane that cuts them to 500. It
    // keeps the newest, 600 to 1099.
    for (int i = 0; i < 1100; ++i)
        Logger::instance().log(LogLevel::warning, "batch", "line " + std::to_string(i));
    Logger::instance().flush();
    QApplication::processEvents();
    window->drain_log();
    auto lines = pane_lines(*window);
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(lines.back(), "[W] [batch] line 1099");
    EXPECT_EQ(settings.log_lines.size(), 500u);

    // One message with a line break takes two lines in the pane but one entry in the history.
    Logger::instance().log(LogLevel::error, "gui", "two\nlines");
    Logger::instance().flush();
    QApplication::processEvents();
    window->drain_log();
    EXPECT_EQ(pane_lines(*window).back(), "lines");

    // The new window can fill its pane only from settings.log_lines, as the old pane is destroyed
    // here.
    window.reset();
    open();
    lines = pane_lines(*window);
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_EQ(lines.front(), "[W] [batch] line 601"); // the two-line message is one entry
}

TEST(LogSinkQueue, KeepsTheNewest2000LinesAndWakesOncePerDrain) {
    // Stands in for the window and counts the wake-up events. It reports every event as handled
    // and passes none on to QObject.
    struct Counter : QObject {
        int wakes = 0;
        bool event(QEvent* e) override {
            wakes += e->type() == platform::private_event_type(MainWindow::kLogWaiting);
            return true;
        }
    } target;
    LogSink sink(platform::Mailbox(&target), MainWindow::kLogWaiting);
    // All 2500 lines are pushed before any event is handled. The first push asks for a wake-up and
    // the later ones add no more while the queue has not been taken.
    for (int i = 0; i < 2500; ++i)
        sink.push(LogLevel::debug, "x", std::to_string(i));
    QApplication::processEvents();
    EXPECT_EQ(target.wakes, 1);
    const auto taken = sink.take();
    ASSERT_EQ(taken.size(), 2000u);
    // The oldest 500 lines, 0 to 499, were dropped to stay within 2000, so the queue begins with
    // 500.
    EXPECT_EQ(taken.front(), "[D] [x] 500");
    EXPECT_EQ(pane_line(LogLevel::trace, "a", "b"), "[T] [a] b");
    // A level outside the known ones is shown as information.
    EXPECT_EQ(pane_line(static_cast<LogLevel>(9), "a", "b"), "[I] [a] b");
    // Once disabled, the sink keeps nothing that is pushed, so the last take() is empty.
    sink.disable();
    sink.push(LogLevel::info, "x", "late");
    EXPECT_TRUE(sink.take().empty());
}

} // namespace
} // namespace vemo::gui

#ifdef VEMO_STUDIO_BATCH_TOOL
namespace vemo::gui {
namespace {

// Runs the separate batch program and returns its exit status, with what it printed in `out`. The
// arguments come by value because the program's path is put in front of them.
int run_batch_tool(std::vector<std::string> args, std::string& out) {
    ::unsetenv("VEMO_DATA_DIR"); // the tool makes its own private data folder
    args.insert(args.begin(), VEMO_STUDIO_BATCH_TOOL);
    return vemo::testing::run_program(args, &out);
}

TEST(StudioBatchTool, ConvertsDroppedFilesAndReportsRowsStatusLogAndTicks) {
    const fs::path dir = vemo::testing::scratch_folder("tool");
    const fs::path a = copy_to(vemo::testing::clip_mp4(), dir / "in" / "a.mp4");
    const fs::path b = copy_to(vemo::testing::audio_mp3(), dir / "in" / "b.mp3");
    std::string out;
    // Options come first, then the output folder, then the inputs. Asserted with the output
    // attached, since the later checks mean little after a failed run.
    ASSERT_EQ(run_batch_tool({"--task", "audio-transcode", "--jobs", "2", "--set",
                              "audio_bitrate=96", (dir / "out").string(), a.string(), b.string()},
                             out),
              0)
        << out;
    // A row is printed as status, input and output, separated by tabs. The match stops at the
    // output folder, so the file name chosen there is left open.
    EXPECT_NE(out.find("Done\t" + a.string() + "\t" + (dir / "out").string()), std::string::npos)
        << out;
    EXPECT_NE(out.find("status: Succeeded: 2   Failed: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("log: [I] [gui] batch finished: 2 ok, 0 failed, 0 cancelled\n"),
              std::string::npos)
        << out;
    // Only the presence of the line is checked, because the length of the gap depends on the
    // machine.
    EXPECT_NE(out.find("ticks: longest gap "), std::string::npos);
}

TEST(StudioBatchTool, RefusedStartsAndBadUsageHaveTheirOwnExitCodes) {
    const fs::path dir = vemo::testing::scratch_folder("tool");
    const fs::path picture = copy_to(vemo::testing::image_png(), dir / "in" / "p.png");
    std::string out;
    // A picture is no input for extracting audio, so nothing is left to convert and the start is
    // refused with status 3.
    EXPECT_EQ(
        run_batch_tool({"--task", "audio-extract", (dir / "out").string(), picture.string()}, out),
        3);
    // The whole output is compared, so a refused start prints this message and nothing else.
    EXPECT_EQ(out, "message: Add at least one media file first.\n");
    EXPECT_EQ(run_batch_tool({"--task", "no-such-task", "out", "in"}, out), 2);
    // A lone output folder without inputs counts as wrong usage, status 2, just like an unknown
    // task.
    EXPECT_EQ(run_batch_tool({"out"}, out), 2);
}

} // namespace
} // namespace vemo::gui
#endif
