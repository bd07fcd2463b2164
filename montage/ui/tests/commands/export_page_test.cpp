// The Export page: reading its controls, browsing, the export thread with its stages, log and
// outcome, cancel and close mid-export.
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/ui/commands/export_page.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/support/commands_fixture.h"
#include "shell/ui_text.h"
#include "testing/output_faults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using testing_commands::pump_until;

// Leading space and a sign are accepted, but anything after the digits refuses the whole text,
// even one space. A number too large for an int still parses and is held at INT_MAX.
TEST(ExportPage, WholeNumbersAndProgressPacking) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    for (const Case& c :
         {Case{" 30", true, 30}, Case{"-5", true, -5}, Case{"+7", true, 7}, Case{"", false, 0},
          Case{"abc", false, 0}, Case{"12ab", false, 0}, Case{"3 ", false, 0}, Case{"-", false, 0},
          Case{"99999999999999", true, INT_MAX}}) {
        // The value is compared only when parsing succeeds, so the test sets no rule for what a
        // refused text leaves in it.
        int v = 0;
        EXPECT_EQ(parse_whole_number(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int permille = 0;
    long long ms = 0;
    // Progress goes in as a fraction and seconds and comes out as thousandths and milliseconds.
    // The fraction 1.5 is held at 1000, and 125.0 s becomes 125000 ms.
    pack_export_progress(1.5, 125.0, permille, ms);
    EXPECT_EQ(permille, 1000);
    EXPECT_EQ(ms, 125000);
    // The fraction -0.2 is raised to 0. The 90000 s are 25 hours, more than the 86400 s of a day,
    // so the time left becomes 0, which the window shows as an empty label.
    pack_export_progress(-0.2, 90000.0, permille, ms); // beyond a day: no estimate
    EXPECT_EQ(permille, 0);
    EXPECT_EQ(ms, 0);
}

// Drives the real window and, in some tests, real exports. Dialogs are scripted: a test queues
// replies in answers or files with pick, then reads the questions from asked and the file dialogs
// from requests.
class ExportRun : public ::testing::Test, public testing_commands::CommandsFixture {
protected:
    std::filesystem::path folder = vemo::testing::scratch_folder("export");

    // A failed ASSERT here ends the helper and not the test that called it, so later checks still
    // run after a missing control.
    void set_text(int id, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(window->control(id));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
    }
    void choose(int id, int row) {
        auto* box = qobject_cast<QComboBox*>(window->control(id));
        ASSERT_NE(box, nullptr);
        // With its signals blocked the box changes row without running any handler, so the test
        // decides when the row is read, by calling read_export_controls.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(row);
    }
    // Two 4 s clips joined by a 1 s fade: 7 s at 640x360, 25 fps.
    void two_clips(const std::filesystem::path& second) {
        MontageProject& p = window->project;
        p.width = 640;
        p.height = 360;
        p.fps = 25;
        Clip a;
        a.source = testing_commands::clip_a();
        a.out = 4;
        a.source_duration = 4;
        // The second clip copies the first one's lengths, so even a missing file claims 4 s and
        // the project looks complete until something opens the source.
        Clip b = a;
        b.source = second;
        p.clips = {a, b};
        normalise_project(p);
        Transition fade;
        fade.type = TransitionType::fade;
        fade.duration = 1;
        // Two clips have one boundary, hence one list holding one fade. The fade overlaps the
        // clips by its 1 s: 4 + 4 - 1 = 7.
        p.transitions = {{fade}};
        normalise_project(p);
    }
    QString status() const { return ui_text(window->status_text_id); }
    QString stage_label() const { return window->export_stage_label->text(); }
};

// Text that is not a number leaves the project's value alone, while a number out of range is moved
// to the nearest limit: 70 becomes 51 and -5 becomes 0.
TEST_F(ExportRun, ControlsAreReadWithTheirClamps) {
    struct Case {
        const char* crf;
        int expected;
    };
    window->project.export_settings.crf = 23;
    // The three refused texts must come first. The project keeps its value between cases, so after
    // " 30" a refused text would leave 30 and not the 23 set above.
    for (const Case& c : {Case{"abc", 23}, Case{"12ab", 23}, Case{"", 23}, Case{" 30", 30},
                          Case{"70", 51}, Case{"-5", 0}}) {
        set_text(kCrfEdit, QString::fromUtf8(c.crf));
        window->read_export_controls();
        EXPECT_EQ(window->project.export_settings.crf, c.expected) << c.crf;
    }
    // The bitrate is held between 100 and 200000, so 50 is raised and 300000 lowered.
    set_text(kBitrateEdit, "50");
    window->read_export_controls();
    EXPECT_EQ(window->project.export_settings.bitrate, 100);
    set_text(kBitrateEdit, "300000");
    window->read_export_controls();
    EXPECT_EQ(window->project.export_settings.bitrate, 200000);
    auto* preset = qobject_cast<QComboBox*>(window->control(kPresetCombo));
    // The added rows let the box hold a row above the highest preset, so row 12 can be chosen and
    // must be read as 8.
    preset->addItems({"9", "10", "11", "12"});
    choose(kPresetCombo, 12);
    window->read_export_controls();
    EXPECT_EQ(window->project.export_settings.preset, 8);
}

TEST_F(ExportRun, BrowsingAddsTheContainerSuffixOnlyToANameWithoutOne) {
    window->project.export_settings.container = 1; // MKV
    pick(folder / "film");
    window->browse_export_output();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].default_suffix, "mkv");
    EXPECT_EQ(window->project.export_output, folder / "film.mkv");
    // The edit must change together with the project, because starting an export takes the output
    // name from this edit.
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->control(kOutputFileEdit))->text(),
              QString::fromStdString((folder / "film.mkv").string()));
    // The container is still MKV, yet a name that already has a suffix is kept as picked, even one
    // of another container.
    pick(folder / "film.mp4");
    window->browse_export_output();
    EXPECT_EQ(window->project.export_output, folder / "film.mp4");
    // A cancelled dialog leaves the earlier output in place.
    pick_cancel();
    window->browse_export_output();
    EXPECT_EQ(window->project.export_output, folder / "film.mp4");
}

TEST_F(ExportRun, StagesCountAndFollowOnlyWhileExporting) {
    // The running flag is set by hand, so the stage and progress handlers can be called directly
    // with no export thread behind them.
    window->export_job.running = true;
    window->export_started_at = std::chrono::steady_clock::now();
    window->update_export_stage(0, 2, 5);
    EXPECT_EQ(stage_label(), QString("Checking the source files  (2/5)") + QChar(0x2026));
    // A count above the total is shown as the total, so 7 of 5 reads 5/5. The stage is the same as
    // before, so the log still has one line for it.
    window->update_export_stage(0, 7, 5);
    EXPECT_EQ(stage_label(), QString("Checking the source files  (5/5)") + QChar(0x2026));
    EXPECT_EQ(count_log(QString(QChar(0x25B8)) + " Checking the source files  ("), 1);
    // This progress arrives before the rendering stage begins and must be remembered: the label of
    // stage 5 then opens with 425 thousandths as 42.5%. The 125000 ms are 125 s, shown as
    // 00:02:05.
    window->on_export_progress(425, 125000);
    window->update_export_stage(5, 0, 0);
    EXPECT_EQ(stage_label(), QString("Rendering  42.5%") + QChar(0x2026));
    EXPECT_EQ(window->export_remaining_label->text(), "Remaining  00:02:05");
    // Progress above 1000 is held at 1000, and a remaining time of 0 means no estimate, so the
    // label is cleared.
    window->on_export_progress(1500, 0);
    EXPECT_EQ(window->export_progress->value(), 1000);
    EXPECT_TRUE(window->export_remaining_label->text().isEmpty());
    window->update_export_stage(7, 0, 0); // no such stage
    EXPECT_EQ(window->export_job.stage, 5);
    window->on_export_done(); // no result stored: a failure
    EXPECT_EQ(window->status_text_id, TextId::export_failed);
    EXPECT_TRUE(window->status_is_warning);
    // A stage message can still be waiting in the mailbox when the export ends. Pumping events
    // delivers it, and it must not bring a stage back: the stage stays at -1.
    window->mailbox.post(montage_message::kExportStage, MessageArgs{3, 0, 0});
    testing_commands::pump_ms(20);
    EXPECT_EQ(window->export_job.stage, -1);
}

// The clips are checked before the output name, so an empty project gets the clip message first.
// The thread is not joinable after a refusal, which shows that none was started.
TEST_F(ExportRun, RefusalsTouchNeitherTheLogNorAThread) {
    window->on_start_export();
    EXPECT_EQ(window->status_text_id, TextId::add_clip_first);
    EXPECT_TRUE(window->status_is_warning);
    EXPECT_TRUE(log_lines().isEmpty());
    two_clips(testing_commands::clip_b());
    set_text(kOutputFileEdit, "");
    window->on_start_export();
    EXPECT_EQ(window->status_text_id, TextId::choose_output_file_first);
    EXPECT_FALSE(window->export_job.running);
    EXPECT_FALSE(window->export_job.thread.joinable());
}

// An existing output is replaced only after a Yes, whoever named it: a project file or the edit
// asks; the Save dialog asked itself, until another document is opened.
TEST_F(ExportRun, AnExistingOutputIsReplacedOnlyAfterAYes) {
    const auto out = folder / "only copy.mp4";
    // The text is unlike any exported video, so the comparison at the end of the test would notice
    // if an export had replaced the file.
    vemo::testing::write_file(out, "the only copy");
    two_clips(testing_commands::clip_b());
    window->project.export_output = out;
    const auto project_file = folder / "p.vemo";
    std::string error;
    ASSERT_TRUE(save_project(window->project, project_file, error)) << error;
    window->open_project(project_file);
    ASSERT_EQ(window->project.export_output, out);
    const QString question = "The output file already exists. Do you want to replace it?\n\n" +
                             QString::fromStdString(out.string());
    // The exported file is never finished: each started export is cancelled at once.
    const auto start_and_cancel = [&] {
        // Returns whether the export got past the question. A started one is cancelled and events
        // are pumped until it has stopped, so the next call begins from an idle window.
        window->on_start_export();
        if (!window->export_job.running)
            return false;
        window->export_job.cancel.cancel();
        EXPECT_TRUE(pump_until([&] { return !window->export_job.running; }));
        return true;
    };

    answers = {false};
    EXPECT_FALSE(start_and_cancel());
    ASSERT_EQ(asked.size(), 1u);
    // The path in the question is wrapped in the Unicode isolates U+2068 and U+2069, which keep
    // its direction apart from the text around it. They are removed before the comparison.
    EXPECT_EQ(QString(asked[0]).remove(QChar(0x2068)).remove(QChar(0x2069)), question);
    EXPECT_FALSE(window->export_job.thread.joinable());
    EXPECT_TRUE(log_lines().isEmpty());

    set_text(553, QString::fromStdString(out.string())); // typed: asked again, and Yes exports
    answers = {true};
    EXPECT_TRUE(start_and_cancel());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(start_and_cancel()); // agreed once for this document
    EXPECT_EQ(asked.size(), 2u);

    window->install_project(window->project); // what Open does: a new document asks again
    // The queued Yes was used up by the second question, so this one finds no reply and counts as
    // a No.
    EXPECT_FALSE(start_and_cancel());
    EXPECT_EQ(asked.size(), 3u);
    // Picking the same file in the Save dialog counts as agreement, so the export starts and the
    // number of questions stays at three.
    pick(out);
    window->browse_export_output();
    EXPECT_TRUE(start_and_cancel());
    EXPECT_EQ(asked.size(), 3u);
    // Three exports were started and cancelled by now, and the old file still has its bytes: a
    // cancelled export must not touch the output it would replace.
    EXPECT_EQ(vemo::testing::file_bytes(out), "the only copy");
}

TEST_F(ExportRun, SlowTwoClipsWithAFadeExportToSevenSecondsOfH264) {
    two_clips(testing_commands::clip_b());
    const auto out = folder / "out.mp4";
    set_text(kOutputFileEdit, QString::fromStdString(out.string()));
    window->on_start_export();
    ASSERT_TRUE(window->export_job.running);
    EXPECT_FALSE(window->control(kStartExportButton)->isEnabled());
    EXPECT_TRUE(window->control(kCancelExportButton)->isEnabled());
    // The end of the export reaches the window through its events, so the test has to pump them.
    // The button states above are checked before that, while the export still counts as running.
    ASSERT_TRUE(pump_until([&] { return !window->export_job.running; }));
    EXPECT_EQ(status(), "Export finished") << log_lines().join('\n').toStdString();
    const QStringList lines = log_lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QString("Preparing the export") + QChar(0x2026));
    EXPECT_EQ(lines[1], "Rendering 00:00:07  ->  " + QString::fromStdString(out.string()));
    // A stage line is the mark U+25B8, a space and the stage's name, so mid(2) starts at the name.
    // The names of stages 0 to 6 have the text ids 507 to 513. Each stage found must be higher
    // than the last, so a repeated or backward stage fails, while a skipped one passes unless it
    // is stage 6.
    int last_stage = -1;
    for (const QString& line : lines) {
        if (!line.startsWith(QChar(0x25B8)))
            continue;
        for (int s = 0; s <= 6; ++s)
            if (line.mid(2).startsWith(ui_text(507 + s) + "  (")) {
                EXPECT_GT(s, last_stage) << line.toStdString();
                last_stage = s;
            }
    }
    EXPECT_EQ(last_stage, 6);
    EXPECT_EQ(window->export_progress->value(), 1000);
    EXPECT_TRUE(window->control(kStartExportButton)->isEnabled());
    // The result is read from the file itself. The tenth of a second of tolerance leaves room for
    // how frames and sound round the length.
    EXPECT_EQ(vemo::testing::ffprobe_value(out, "stream=codec_name", "v:0"), "h264");
    EXPECT_NEAR(std::stod(vemo::testing::ffprobe_value(out, "format=duration")), 7.0, 0.1);
}

TEST_F(ExportRun, SlowStopCancelsOnceAndLeavesNoFile) {
    two_clips(testing_commands::clip_b());
    const auto out = folder / "cancelled.mp4";
    set_text(kOutputFileEdit, QString::fromStdString(out.string()));
    window->on_start_export();
    // The replies are used in order. After the first the export goes on and the button stays
    // usable. After the second the cancel flag is set and the button is disabled, so no third
    // question can come from it.
    answers = {false, true}; // Continue, then Stop
    window->on_command(kCancelExportButton, MontageWindow::kClicked);
    EXPECT_TRUE(window->control(kCancelExportButton)->isEnabled());
    EXPECT_FALSE(window->export_job.cancel.is_cancelled());
    window->on_command(kCancelExportButton, MontageWindow::kClicked);
    EXPECT_TRUE(window->export_job.cancel.is_cancelled());
    EXPECT_FALSE(window->control(kCancelExportButton)->isEnabled());
    ASSERT_TRUE(pump_until([&] { return !window->export_job.running; }));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(status(), "Export cancelled");
    // A cancel was asked for, so it is reported as plain status and not as a warning, unlike a
    // failed export.
    EXPECT_FALSE(window->status_is_warning);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The missing file is never created. The error must be the last line of the log, where the user
// looks first, and no partial output may remain.
TEST_F(ExportRun, SlowAMissingSourceFailsWithItsPathLast) {
    const auto gone = folder / "gone.mp4";
    two_clips(gone);
    const auto out = folder / "failed.mp4";
    set_text(kOutputFileEdit, QString::fromStdString(out.string()));
    window->on_start_export();
    ASSERT_TRUE(pump_until([&] { return !window->export_job.running; }));
    EXPECT_EQ(status(), "Export failed");
    EXPECT_TRUE(window->status_is_warning);
    EXPECT_EQ(log_lines().back(), "missing clip: " + QString::fromStdString(gone.string()));
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ExportRun, SlowClosingMidExportLeavesNoFileAndNoThread) {
    two_clips(testing_commands::clip_b());
    const auto out = folder / "closed.mp4";
    set_text(kOutputFileEdit, QString::fromStdString(out.string()));
    window->on_start_export();
    // The wait gives the export time to get under way, so that the close falls in the middle of
    // it.
    testing_commands::pump_ms(300);
    window->window()->close();
    EXPECT_FALSE(window->is_open());
    // Qt holds back deletions asked for with deleteLater until control returns to an event loop.
    // Sending these events by hand carries them out now.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The thread must be joined before the file is looked for, or it could still be writing or
    // removing it during the check.
    window.reset(); // what the owner does once the frame is gone; joins the thread
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace vemo::gui
