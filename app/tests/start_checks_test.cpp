// The typed fields, the start checks in their order, the option assembly and the output
// summaries of the converter window, over a Settings record without a window.
#include "app/job_inputs.h"
#include "app/start_checks.h"
#include "shell/ui_text.h"
#include "testing/fixtures.h"

#include <clocale>
#include <limits>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;

// The parsers follow the C library's strtol habits: leading blanks and one plus sign are fine,
// text left over after the number is not.
TEST(TypedFields, DimensionsIntegersAndDecimalsReadAsTheCLibraryDoesWithoutTheLocale) {
    struct Dim {
        const char* text;
        bool ok;
        int value;
    };
    // An empty field is a valid 0. Values above 16384 are lowered to it rather than refused, even
    // 99999999999999999999, which does not fit in 64 bits. A negative or malformed text gives
    // false and 0.
    for (const Dim& c :
         {Dim{"", true, 0}, Dim{"640", true, 640}, Dim{"  +720", true, 720}, Dim{"-5", false, 0},
          Dim{"12px", false, 0}, Dim{"20000", true, 16384},
          Dim{"99999999999999999999", true, 16384}, Dim{"+-5", false, 0}, Dim{"x", false, 0}}) {
        // Starts as the opposite of the expected result, so a parser that leaves the flag
        // unwritten fails the case.
        bool ok = !c.ok;
        EXPECT_EQ(parse_dimension_field(QString::fromUtf8(c.text), ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // The 7 shows whether the parser wrote to its output: an empty field succeeds and stores 0,
    // while a failed parse further down must leave the 7 alone.
    int out = 7;
    EXPECT_TRUE(parse_int_field("", out));
    EXPECT_EQ(out, 0);
    // Clamped at the lower bound of -1000000. The leading blank is accepted, but the trailing one
    // in "12 " below is refused.
    EXPECT_TRUE(parse_int_field(" -5000000", out));
    EXPECT_EQ(out, -1000000);
    out = 7;
    EXPECT_FALSE(parse_int_field("12 ", out));
    EXPECT_FALSE(parse_int_field("1.5", out));
    EXPECT_EQ(out, 7);

    // A German decimal comma must not leak in: "." stays the point under any C locale.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string that the returned pointer
    // refers to.
    const std::string previous = saved ? saved : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    double d = 0;
    EXPECT_TRUE(parse_double_field("2.5", d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_FALSE(parse_double_field("2,5", d));
    EXPECT_FALSE(parse_double_field("inf", d));
    // Too large for a double is an error, but 1e-999 is too small for one and reads as a valid 0.
    EXPECT_FALSE(parse_double_field("1e999", d));
    EXPECT_TRUE(parse_double_field("1e-999", d));
    EXPECT_EQ(d, 0.0);
    EXPECT_TRUE(parse_double_field("-3e1", d));
    EXPECT_DOUBLE_EQ(d, -30);
    // The locale belongs to the whole process, so later tests would inherit the German one. The
    // EXPECT checks above do not return on failure, so this line is still reached.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(TypedFields, TimesFoldHoursMinutesSecondsAndRejectOverflow) {
    struct Time {
        const char* text;
        bool ok;
        std::int64_t us;
    };
    // Each colon multiplies what came before by 60: 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5
    // seconds. A part may exceed 59 (0:75), but only the last may have a fraction. 9999999999999
    // seconds would be about 1e19 microseconds, more than an int64 holds.
    for (const Time& c :
         {Time{"", true, 0}, Time{"  ", true, 0}, Time{"1:30", true, 90'000'000},
          Time{"1 : 30", true, 90'000'000}, Time{"1:02:03.5", true, 3'723'500'000},
          Time{"90", true, 90'000'000}, Time{"0:75", true, 75'000'000}, Time{"1.5:00", false, 0},
          Time{"1:2:3:4", false, 0}, Time{"1::2", false, 0}, Time{"-1", false, 0},
          Time{"1:x", false, 0}, Time{"9999999999999", false, 0}, Time{"1e400", false, 0}}) {
        // The value is compared only after a successful parse; what a refused text leaves here is
        // not part of the contract.
        std::int64_t us = -1;
        EXPECT_EQ(parse_time_field(QString::fromUtf8(c.text), us), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(us, c.us) << c.text;
        }
    }
}

// Labels and patterns alternate between the pipes. "*.*" turns into "*", which in Qt also matches
// names without a dot.
TEST(QtFilters, PipesBecomeQtEntriesWithUpperCaseTwins) {
    EXPECT_EQ(qt_file_filter("Subtitles|*.srt;*.vtt|All files (*.*)|*.*"),
              "Subtitles (*.srt *.SRT *.vtt *.VTT);;All files (*.*) (*)");
}

// GoogleTest builds a new fixture for each test, but within one test the settings pile up, so a
// text typed early is still there after a later change of task.
struct StartChecks : ::testing::Test {
    Settings s;
    RowVisibility visible{};
    StartPlan plan;
    fs::path dir = vemo::testing::scratch_folder("checks");

    // Sets the task and its visible rows together, since check_start takes them separately; bit i
    // of the mask shows row i. Changing s.task alone would check the new task against the old
    // rows.
    void choose_task(int task) {
        s.task = task;
        const std::uint32_t mask = task_option_rows(task);
        for (int i = 0; i < kOptionRowCount; ++i)
            visible[i] = (mask >> i) & 1u;
    }
    void add(const fs::path& p) { s.job_rows.push_back({p, {}, 0, 0.0}); }
    // Gives the number of the message, or 0 when the job may start. The plan is worth reading only
    // after a 0, hence the ASSERT_EQ before its values are examined.
    int check() {
        const std::optional<TextId> message = check_start(s, visible, plan);
        return message ? text_id_number(*message) : 0;
    }
    void SetUp() override {
        s.outdir = dir / "out";
        choose_task(static_cast<int>(TaskKind::transcode));
    }
};

TEST_F(StartChecks, EachFailureShowsItsMessageInOrder) {
    EXPECT_EQ(check(), 50);
    add(dir / "a.mp4");
    s.outdir.clear();
    s.width = "-5";
    EXPECT_EQ(check(), 51); // the output folder is checked before the fields
    s.outdir = dir / "out";

    choose_task(static_cast<int>(TaskKind::resize));
    for (const char* bad : {"-5", "12px"}) {
        s.width = bad;
        EXPECT_EQ(check(), 52) << bad;
    }
    s.width = "20000";
    s.height = "";
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.options.width, 16384);
    EXPECT_EQ(plan.options.height, 0);

    // Both times parse, but 90 seconds is after 60, which has its own message, 117. A time that
    // cannot be read gives 118.
    choose_task(static_cast<int>(TaskKind::trim));
    s.start_time = "1:30";
    s.end_time = "1:00";
    EXPECT_EQ(check(), 117);
    s.start_time = "0";
    s.end_time = "5";
    ASSERT_EQ(check(), 0); // a bound of 0 is not compared
    EXPECT_EQ(plan.options.end_us, 5'000'000);
    s.start_time = "1.5:00";
    EXPECT_EQ(check(), 118);
}

TEST_F(StartChecks, HiddenFieldsNeverBlockAndVisibleOnesAreClamped) {
    add(dir / "a.mp4");
    // The bad texts below sit in hidden rows, so they are not parsed and the plan gets defaults
    // instead, such as 128 for the bit rate.
    choose_task(static_cast<int>(TaskKind::rotate)); // no size, time or audio level rows
    s.start_time = "garbage";
    s.gain_db = "loud";
    s.width = "12px";
    s.audio_bitrate = "x";
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.options.width, 0);
    EXPECT_EQ(plan.options.audio_bitrate_kbps, 128);
    EXPECT_EQ(plan.options.frame_interval_s, 1.0);

    s.job_rows = {{dir / "a.mp3", {}, 0, 0.0}};
    choose_task(static_cast<int>(TaskKind::audio_transcode)); // bit rate and sample rate
    // Empty reads as 0 and is then raised to the minimum of 8, unlike a hidden field, which gives
    // 128.
    s.audio_bitrate = "";
    s.audio_rate = "100";
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.options.audio_bitrate_kbps, 8);
    EXPECT_EQ(plan.options.sample_rate, 8000);
    s.audio_bitrate = "5000";
    // 0 is exempt from the 8000 minimum and passes through, while 100 above was raised to it.
    s.audio_rate = "0";
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.options.audio_bitrate_kbps, 1024);
    EXPECT_EQ(plan.options.sample_rate, 0);

    choose_task(static_cast<int>(TaskKind::audio_volume)); // gain
    s.gain_db = "100";
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.options.gain_db, 60);
    s.gain_db = "1,5";
    EXPECT_EQ(check(), 118);

    choose_task(static_cast<int>(TaskKind::frames));
    s.job_rows = {{dir / "a.mp4", {}, 0, 0.0}};
    // Drops the "12px" left from the start of the test, so that it cannot be reported instead of
    // the interval. An interval of 0 is refused, not raised to a minimum.
    s.width.clear();
    s.frame_interval = "0";
    EXPECT_EQ(check(), 118);
}

TEST_F(StartChecks, InputsAreFilteredByTaskAndMergeNeedsTwo) {
    add(dir / "a.mp4");
    add(dir / "b.png");
    choose_task(static_cast<int>(TaskKind::merge));
    // The count is taken after filtering: the picture does not qualify for a merge, and the
    // accepted files keep their list order.
    EXPECT_EQ(check(), 116); // two rows, one input
    add(dir / "c.mkv");
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.inputs, (std::vector<fs::path>{dir / "a.mp4", dir / "c.mkv"}));

    s.job_rows = {{dir / "a.png", {}, 0, 0.0}};
    choose_task(static_cast<int>(TaskKind::audio_extract));
    // With its only row filtered out, the job gets the same message as an empty list.
    EXPECT_EQ(check(), 50);

    s.job_rows = {{dir / "a.mp4", {}, 0, 0.0}};
    choose_task(static_cast<int>(TaskKind::subtitle_burn));
    s.subtitle_file = dir / "missing.srt";
    EXPECT_EQ(check(), 119);
    // An empty subtitle path is allowed; only a path that names no existing file stops the job.
    s.subtitle_file.clear();
    EXPECT_EQ(check(), 0);
}

// Settings hold list positions, not engine values: preset position 4 means 8, for example.
// Reordering a choice list must keep these pairs in step.
TEST_F(StartChecks, ChoiceIndexesMapToEngineValues) {
    add(dir / "a.mp4");
    choose_task(static_cast<int>(TaskKind::transcode));
    s.hw = 0;
    s.preset = 4;
    s.video_codec = 3;
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.options.hw, HwAccel::automatic);
    EXPECT_EQ(plan.options.preset, 8);
    EXPECT_EQ(plan.options.video_codec, VideoCodec::vp9);
    s.hw = 1;
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.options.hw, HwAccel::none);
    s.job_rows = {{dir / "a.png", {}, 0, 0.0}};
    choose_task(static_cast<int>(TaskKind::image_convert));
    s.image_format = 3;
    ASSERT_EQ(check(), 0);
    EXPECT_EQ(plan.options.output_format, "avif");
}

TEST(OutputSummaries, DescribeTheTaskInItsFamily) {
    // The expected texts below are English.
    set_ui_language(0);
    Settings s;
    s.task = static_cast<int>(TaskKind::audio_extract);
    s.audio_bitrate = "192";
    OutputSummary a = build_output_summary(s, {"H.264", "MP3", "Fast", false});
    EXPECT_EQ(a.codec, "MP3");
    EXPECT_EQ(a.codec_label, TextId::audio_codec);
    EXPECT_EQ(a.quality, "Bitrate (kbps) 192 kbps");

    s.task = static_cast<int>(TaskKind::compress);
    s.crf = 28;
    s.target_size_mb = "25";
    OutputSummary c = build_output_summary(s, {"H.264", "AAC", "Fast", true});
    // The parts stand on separate lines, in this order: preset, CRF, target size.
    EXPECT_EQ(c.quality, "Fast\nQuality (CRF) 28\nTarget size (MB) 25");
    EXPECT_EQ(c.size, "Original size");
    EXPECT_EQ(c.format, "MP4");

    s.task = static_cast<int>(TaskKind::image_resize);
    s.size_preset = 6;
    s.width = "800";
    s.height = "600";
    s.image_format = 1;
    OutputSummary i = build_output_summary(s, {});
    EXPECT_EQ(i.format, "PNG");
    EXPECT_EQ(i.size, QString::fromUtf8("800 \u00D7 600"));
    EXPECT_TRUE(i.codec.isEmpty());
    // Position 6 used the typed width and height; position 3 has a fixed size, so the 800 and 600
    // still in the settings are ignored.
    s.size_preset = 3;
    EXPECT_EQ(size_summary(s), QString::fromUtf8("1920 \u00D7 1080"));
}

} // namespace
} // namespace vemo::gui
