// The caption job on a real editor with a fake mix-down and recogniser: the overlay's staged
// label and bar, progress handling, cancelling, closing while it runs, and the titles it adds.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/captions/fixture.h"

#include "montage/ui/controls/number_parsing.h"

#include <QAbstractButton>
#include <QTest>

namespace vemo::gui {
namespace {

using namespace caption_test;
namespace m = montage_message;

// Runs the caption job inside an editor and checks what the user would see. Some tests write the
// job's state or post its mailbox messages by hand, which fixes the numbers exactly; others call
// start_caption_job and pump events until running drops. The hold flags have to be raised before
// the start, since they keep the fakes waiting while a test clicks, closes or reads the label.
// Results are then read from the project, the status text, the recorded boxes and the work folder.
class CaptionJobWindow : public CaptionFixture {};

TEST_F(CaptionJobWindow, LabelShowsStepTimesAndLiveText) {
    MontageWindow& w = open();
    // No job runs in this test: the overlay is shown by hand so that its label and bar exist, and
    // the job's fields are filled in directly.
    w.show_busy_overlay(QStringLiteral("x"), [] {});
    w.captions_room.caption.running = true;
    w.captions_room.caption_translating = true;
    w.captions_room.caption.stage = 4;
    w.captions_room.caption_duration = 100;
    w.captions_room.caption.position = 150; // beyond the duration: shown as the duration
    w.captions_room.caption.permille = 505;
    {
        std::lock_guard lock(w.captions_room.caption.mutex);
        w.captions_room.caption.progress_text = QString(71, QLatin1Char('x'));
    }
    w.captions_room.update_caption_progress();
    // The left-to-right marks around the times keep their order in a right-to-left interface. 505
    // per mille is cut to 50%, not rounded up to 51%.
    const QString times = QChar(0x200E) + format_duration_text(100) + QStringLiteral(" / ") +
                          format_duration_text(100) + QChar(0x200E) + QStringLiteral("   50%");
    // With a translation wanted, stage 4 counts as step 2 of 3. The 71 characters are one too
    // many, so 69 remain and the ellipsis makes 70.
    EXPECT_EQ(label(), QStringLiteral("Step 2 of 3 \u2014 Recognising the speech\u2026\n") + times +
                           QStringLiteral("\n\u201C") + QString(69, QLatin1Char('x')) +
                           QStringLiteral("\u2026\u201D"));
    EXPECT_EQ(w.busy.progress->maximum(), 1000);
    // Recognition begins at 250 of 1000 and spans 600 when a translation follows: 250 + 303 = 553.
    EXPECT_EQ(w.busy.progress->value(), 250 + 600 * 505 / 1000);

    // Seventy characters stay whole; no position yet gives the percent alone; no translation
    // counts two steps and stretches the recognition's bar.
    {
        std::lock_guard lock(w.captions_room.caption.mutex);
        w.captions_room.caption.progress_text = QString(70, QLatin1Char('y'));
    }
    w.captions_room.caption_translating = false;
    w.captions_room.caption.position = -1;
    w.captions_room.update_caption_progress();
    EXPECT_EQ(label(),
              QStringLiteral("Step 2 of 2 \u2014 Recognising the speech\u2026\n50%\n\u201C") +
                  QString(70, QLatin1Char('y')) + QStringLiteral("\u201D"));
    // Without a translation the span is 730, and integer division cuts 368.65 to 368: 250 + 368 =
    // 618.
    EXPECT_EQ(w.busy.progress->value(), 250 + 730 * 505 / 1000);

    // Stage 6 shares step 2 with recognition when nothing is translated, and its label carries
    // neither times nor live text, although progress_text is still set.
    w.captions_room.caption.stage = 6;
    w.captions_room.update_caption_progress();
    EXPECT_EQ(label(),
              QStringLiteral("Step 2 of 2 \u2014 Placing the subtitles on the timeline\u2026"));
    w.captions_room.caption.stage = 0;
    w.captions_room.update_caption_progress();
    EXPECT_EQ(w.busy.progress->maximum(), 0); // marquee
    // No thread stands behind the raised flag, so it is lowered before the fixture destroys the
    // editor.
    w.captions_room.caption.running = false;
}

TEST_F(CaptionJobWindow, ProgressKeepsTheStageMaximumAndStopsAfterACancel) {
    MontageWindow& w = open();
    w.show_busy_overlay(QStringLiteral("x"), [] {});
    w.captions_room.caption.running = true;
    w.captions_room.caption_duration = 10;
    auto post = [&](int n, std::int64_t a, std::int64_t b) {
        w.mailbox.post<MessageArgs>(n, {a, b});
        QApplication::processEvents();
    };
    post(m::kCaptionStage, 1, 0);
    post(m::kCaptionProgress, 600, 50);
    post(m::kCaptionProgress, 300, 20); // late and smaller: ignored
    EXPECT_EQ(w.captions_room.caption.permille, 600);
    EXPECT_DOUBLE_EQ(w.captions_room.caption.position, 5.0);
    // 600 per mille of a share 200 wide for stage 1 gives 120 on the bar.
    EXPECT_EQ(w.busy.progress->value(), 120);
    // Without this reset, the rule that keeps the larger value would hold the new stage at the old
    // 600.
    post(m::kCaptionStage, 2, 0); // a new stage starts from nothing
    EXPECT_EQ(w.captions_room.caption.permille, 0);
    EXPECT_EQ(w.captions_room.caption.position, -1.0);
    post(m::kCaptionProgress, 2000, -1);
    EXPECT_EQ(w.captions_room.caption.permille, 1000);

    // From here on arriving messages are dropped: stage 3 and the value 10 leave stage 2 and 1000
    // in place.
    w.captions_room.caption.cancelling = true;
    post(m::kCaptionStage, 3, 0);
    post(m::kCaptionProgress, 10, 1);
    EXPECT_EQ(w.captions_room.caption.stage, 2);
    EXPECT_EQ(w.captions_room.caption.permille, 1000);
    w.captions_room.caption.cancelling = false;
    w.captions_room.caption.running = false;
}

TEST_F(CaptionJobWindow, FinishedJobAppendsTitlesAsOneUndoStep) {
    MontageWindow& w = open();
    Title old;
    old.kind = TitleKind::subtitle;
    old.text = "already here";
    old.start = 3;
    old.end = 3.5;
    w.project.titles.push_back(old);
    // The history is reset after the old title goes in, so undo cannot take that title away.
    w.reset_history();
    // The picker is bypassed, so the device it would choose is set here and looked for later in
    // options.gpu_index.
    w.captions_room.caption_gpu_index = 0;
    w.captions_room.start_caption_job("/m/ggml-small.bin", "");
    // No events have been pumped yet, so these checks see what start_caption_job itself does.
    EXPECT_TRUE(w.captions_room.caption.running);
    EXPECT_FALSE(w.control(kSpeechToTextButton)->isEnabled());
    EXPECT_TRUE(w.busy.overlay->isVisible());
    EXPECT_TRUE(w.busy.cancel->isEnabled());
    EXPECT_FALSE(w.canvas->isEnabled()); // the editor is blocked, the overlay is not
    EXPECT_TRUE(w.captions_room.caption_input_block);
    EXPECT_EQ(w.status_text_id, TextId::reading_audio);
    ASSERT_TRUE(wait_idle());

    ASSERT_GE(w.project.titles.size(), 3u);
    EXPECT_EQ(w.project.titles[0].text, "already here"); // untouched, first
    for (std::size_t i = 1; i < w.project.titles.size(); ++i) {
        EXPECT_EQ(w.project.titles[i].kind, TitleKind::subtitle);
        EXPECT_EQ(w.project.titles[i].size, 48);
        EXPECT_EQ(w.project.titles[i].effect, 3);
    }
    EXPECT_EQ(w.selection.title, static_cast<int>(w.project.titles.size()) - 1);
    EXPECT_EQ(w.status_text_id, TextId::text_added_to_subtitles);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::information);
    EXPECT_EQ(boxes[0].caption, ui_text(455));
    EXPECT_EQ(boxes[0].text,
              ui_text(475) + QStringLiteral("  ") + QString::number(w.project.titles.size() - 1));
    EXPECT_TRUE(w.modified);
    EXPECT_FALSE(w.busy.overlay->isVisible());
    EXPECT_TRUE(w.control(kSpeechToTextButton)->isEnabled());
    EXPECT_TRUE(w.canvas->isEnabled());
    EXPECT_FALSE(w.captions_room.caption_input_block);
    EXPECT_EQ(recognised_with, fs::path("/m/ggml-small.bin"));
    EXPECT_EQ(options.gpu_index, 0);
    EXPECT_FALSE(options.translate);
    EXPECT_TRUE(fs::is_empty(work)) << "no WAV and no job folder left";

    // One undo takes back the whole batch, however many titles the job added.
    w.undo();
    ASSERT_EQ(w.project.titles.size(), 1u);
    EXPECT_EQ(w.project.titles[0].text, "already here");
}

TEST_F(CaptionJobWindow, LiveTextAndStagesReachTheOverlay) {
    MontageWindow& w = open();
    hold_recognition = true;
    segment_text = "bonjour tout le monde";
    w.captions_room.start_caption_job("/m/x.bin", "de");
    ASSERT_TRUE(pump_until([&] { return label().contains(QStringLiteral("bonjour")); }));
    EXPECT_TRUE(
        label().startsWith(QStringLiteral("Step 2 of 3 \u2014 Recognising the speech\u2026")))
        << label().toStdString();
    EXPECT_TRUE(label().contains(QStringLiteral("\u201Cbonjour tout le monde\u201D")));
    release = true;
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(translations.load(), 1);
    // rfind with position 0 can match at the start alone, so it tests for the prefix the fake
    // translator adds.
    EXPECT_EQ(w.project.titles.front().text.rfind("T ", 0), 0u);
}

TEST_F(CaptionJobWindow, CancelDuringEachStepEndsQuietly) {
    // Step 1 is cancelled in the held mix, step 4 in the held recognition. The two fakes return
    // different error texts, yet both must end as a cancel, without a box.
    for (int step : {1, 4}) {
        SCOPED_TRACE(step);
        MontageWindow& w = open();
        release = false;
        hold_mix = step == 1;
        hold_recognition = step == 4;
        w.captions_room.start_caption_job("/m/x.bin", "");
        if (step == 4) {
            // Waiting for stage 4 makes sure the click does not land while the mix is still going.
            ASSERT_TRUE(pump_until([&] { return w.captions_room.caption.stage == 4; }));
        }
        QTest::mouseClick(w.busy.cancel, Qt::LeftButton);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], ui_text(478));
        EXPECT_EQ(label(), ui_text(487));
        EXPECT_FALSE(w.busy.cancel->isEnabled());
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(w.status_text_id, TextId::export_cancelled);
        EXPECT_FALSE(w.status_is_warning);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(w.project.titles.size(), 0u);
        EXPECT_FALSE(w.captions_room.caption.cancelling);
        EXPECT_TRUE(fs::is_empty(work));
        questions.clear();
        // Destroys this window before open() builds the next one; w is bound afresh in each pass.
        editor.reset();
    }
}

TEST_F(CaptionJobWindow, ContinueKeepsTheJobAndStopAfterTheEndDoesNothing) {
    MontageWindow& w = open();
    hold_mix = true;
    w.captions_room.start_caption_job("/m/x.bin", "");
    answer_stop = false;
    w.captions_room.cancel_caption_job();
    EXPECT_FALSE(w.captions_room.caption.cancel.is_cancelled());
    EXPECT_TRUE(w.busy.cancel->isEnabled());

    // The job ends while the question is open; the late Stop changes nothing.
    w.asker = [&](QWidget*, const Question&) {
        // The answer is held back until the job is over: releasing the mix and pumping here runs
        // the job to its end inside cancel_caption_job, which then receives a yes for a job that
        // is gone.
        release = true;
        pump_until([&] { return !w.captions_room.caption.running; });
        return true;
    };
    w.captions_room.cancel_caption_job();
    EXPECT_FALSE(w.captions_room.caption.running);
    EXPECT_FALSE(w.captions_room.caption.cancel.is_cancelled());
    EXPECT_EQ(w.status_text_id, TextId::text_added_to_subtitles);
    EXPECT_FALSE(w.project.titles.empty());
    const int questions_before = static_cast<int>(questions.size());
    w.captions_room.cancel_caption_job(); // idle: not even asked
    EXPECT_EQ(static_cast<int>(questions.size()), questions_before);
}

TEST_F(CaptionJobWindow, ClosingWhileRunningAsksInstead) {
    MontageWindow& w = open();
    hold_mix = true;
    answer_stop = false;
    w.captions_room.start_caption_job("/m/x.bin", "");
    // Closing puts the same question as the Cancel button; the no leaves both window and job
    // alive.
    w.window()->close();
    QApplication::processEvents();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], ui_text(478));
    EXPECT_TRUE(w.is_open());
    EXPECT_TRUE(w.captions_room.caption.running);
    // Destroying the editor mid-job cancels and joins without waiting for the mix.
}

TEST_F(CaptionJobWindow, FailuresAndEmptyResultsAreReported) {
    MontageWindow& w = open();
    mix_error = "the project has no clips to listen to";
    w.captions_room.start_caption_job("/m/x.bin", "");
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::error);
    EXPECT_EQ(boxes[0].text, QStringLiteral("the project has no clips to listen to"));
    EXPECT_EQ(w.status_text_id, TextId::no_speech_found);
    EXPECT_TRUE(w.status_is_warning);
    EXPECT_TRUE(w.project.titles.empty());

    mix_error.clear();
    cues.clear();
    boxes.clear();
    w.captions_room.start_caption_job("/m/x.bin", "");
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::information);
    EXPECT_EQ(boxes[0].text, ui_text(474));

    // A thread that cannot start: told as a failed job, back to idle at once.
    boxes.clear();
    // The return type is spelled out because a body that just throws would deduce void instead of
    // std::thread.
    w.captions_room.caption_services.start_thread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread");
    };
    w.captions_room.start_caption_job("/m/x.bin", "");
    EXPECT_FALSE(w.captions_room.caption.running);
    EXPECT_FALSE(w.busy.overlay->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::error);
    // what() of a system_error adds the error code's own message after "no thread", so just the
    // start is compared.
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("no thread")));
}

TEST_F(CaptionJobWindow, SpeechToTextWithoutClipsOnlyWarns) {
    MontageWindow& w = open();
    w.project.clips.clear();
    // Sent as the button's click; the missing clips must stop it before the picker opens.
    w.on_command(kSpeechToTextButton, MontageWindow::kClicked);
    EXPECT_EQ(w.status_text_id, TextId::add_clip_first);
    EXPECT_TRUE(w.status_is_warning);
    EXPECT_FALSE(w.captions_room.model_picker_shown);
}

} // namespace
} // namespace vemo::gui
