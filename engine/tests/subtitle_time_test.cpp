/*
 * Checks the subtitle time helpers from the smallest unit upwards: parsing a time, formatting one,
 * shifting a time text, then shifting a whole SRT/VTT timing line, a cue block and an ASS dialogue
 * line. Each test runs a table of inputs with the expected text and return values. Output
 * variables are preset to marker values, so a test can tell a value the helper wrote from one it
 * left alone. Written times stop at zero, while the reported end time may go negative, and the
 * tables pin down both.
 */
#include "engine/ops/subtitle_time.h"

#include <gtest/gtest.h>

#include <climits>

namespace vemo::ff {
namespace {

TEST(SubtitleTime, ParsesTheFormsSubtitlesUse) {
    // Hours may be missing, but minutes, seconds and a separator may not. Fraction digits count
    // from the left: "5" is 500 ms, "50" is 500 ms with two_digit set, and "1234" is cut to 123
    // ms. The separator alone, as in "00:00:01,", means a zero fraction.
    const struct {
        const char* text;
        bool ok;
        int h, m, s, ms;
        char separator;
        bool two_digit;
    } cases[] = {
        {"00:00:01,000", true, 0, 0, 1, 0, ',', false},
        {"01:02:03.004", true, 1, 2, 3, 4, '.', false},
        {"1:02.5", true, 0, 1, 2, 500, '.', false},
        {"0:00:01.50", true, 0, 0, 1, 500, '.', true},
        {"00:00:01,1234", true, 0, 0, 1, 123, ',', false},
        {"00:00:01,", true, 0, 0, 1, 0, ',', false},
        {" 00:90:75,000", true, 0, 90, 75, 0, ',', false}, // no range check, blank accepted
        {"100:00:00,000", true, 100, 0, 0, 0, ',', false},
        {"99999999999999:00:00,000", true, INT_MAX, 0, 0, 0, ',', false}, // saturates
        {"12:34", false, 0, 0, 0, 0, 0, false},
        {"5,000", false, 0, 0, 0, 0, 0, false},
        {"1:2:3:4,000", false, 0, 0, 0, 0, 0, false},
        {"::01,000", false, 0, 0, 0, 0, 0, false},
        {"", false, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SubtitleTime t;
        // No case expects -7 hours, so finding it after a failed parse shows that the field was
        // not written.
        t.hours = -7;
        ASSERT_EQ(parse_subtitle_time(c.text, t), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(t.hours, -7) << c.text; // untouched
            continue;
        }
        EXPECT_EQ(t.hours, c.h) << c.text;
        EXPECT_EQ(t.minutes, c.m) << c.text;
        EXPECT_EQ(t.seconds, c.s) << c.text;
        EXPECT_EQ(t.fraction_ms, c.ms) << c.text;
        EXPECT_EQ(t.separator, c.separator) << c.text;
        EXPECT_EQ(t.two_digit_fraction, c.two_digit) << c.text;
    }
    SubtitleTime t;
    ASSERT_TRUE(parse_subtitle_time("1:02.5", t));
    // One minute, two seconds and a half: 60000 + 2000 + 500.
    EXPECT_EQ(t.total_ms(), 62500);
    ASSERT_TRUE(parse_subtitle_time("99999999999999:00:00,000", t));
    // Hours stop at INT_MAX, and their milliseconds no longer fit in 32 bits, so the product has
    // to be computed in 64 bits.
    EXPECT_EQ(t.total_ms(), static_cast<std::int64_t>(INT_MAX) * 3600000);
}

TEST(SubtitleTime, FormatsLongAndAssForms) {
    // The ASS form has hundredths that are cut, not rounded (1999 ms gives 01.99), an hour without
    // padding, and a point even when a comma is passed in. Negative times come out as zero, and
    // hours grow past two digits when needed.
    const struct {
        std::int64_t ms;
        bool ass;
        char separator;
        const char* text;
    } cases[] = {
        {1500, false, ',', "00:00:01,500"},
        {3723004, false, '.', "01:02:03.004"},
        {1999, true, ',', "0:00:01.99"},
        {-5, false, '.', "00:00:00.000"},
        {-5, true, '.', "0:00:00.00"},
        {100LL * 3600000, false, ',', "100:00:00,000"},
        {100LL * 3600000 + 59999, true, ',', "100:00:59.99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_subtitle_time(c.ms, c.ass, c.separator), c.text) << c.ms;
}

TEST(SubtitleTime, ShiftsTimeTextInItsOwnForm) {
    // With ass false, the input decides the form: its separator stays, and a two-digit fraction
    // gives the ASS form back. With ass true, the ASS form is forced, so "00:00:01,000" becomes
    // "0:00:01.00". A zero offset still rewrites the time, which turns ",5" into ",500". Text that
    // does not parse returns false and stays as it was.
    const struct {
        const char* in;
        int offset;
        bool ass;
        bool ok;
        const char* out;
    } cases[] = {
        {"00:00:01,000", 500, false, true, "00:00:01,500"},
        {"00:00:01.000", 500, false, true, "00:00:01.500"},
        {"0:00:01.00", 500, false, true, "0:00:01.50"},
        {"00:00:01,000", -2000, false, true, "00:00:00,000"},
        {"00:00:01,000", 0, true, true, "0:00:01.00"},
        {"00:00:01,5", 0, false, true, "00:00:01,500"},
        {"later", 500, false, false, "later"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(shift_time_text(text, c.offset, c.ass), c.ok) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(SubtitleTime, ShiftsTimingLines) {
    // Differs from each end time expected below, so it shows when end_ms was left alone.
    constexpr std::int64_t untouched = 777;
    // Both times must parse, or the line comes back unchanged and end_ms is not written. Otherwise
    // leading blanks and cue settings stay, the arrow gets one space on each side, and blanks at
    // the end go. The end is reported before it is held at zero: 2000 - 3000 gives -1000, though
    // the line reads 00:00:00,000.
    const struct {
        const char* in;
        int offset;
        const char* out;
        std::int64_t end_ms;
    } cases[] = {
        {"00:00:00,400 --> 00:00:02,000", -500, "00:00:00,000 --> 00:00:01,500", 1500},
        {"00:00:01.000 --> 00:00:02.000 align:start line:0%", 0,
         "00:00:01.000 --> 00:00:02.000 align:start line:0%", 2000},
        {"  00:00:01,000-->\t00:00:02,5  ", 0, "  00:00:01,000 --> 00:00:02,500", 2500},
        {"00:00:01,000 --> 00:00:02,000", -3000, "00:00:00,000 --> 00:00:00,000", -1000},
        {"0:00:01.00 --> 0:00:02.00", 10, "0:00:01.01 --> 0:00:02.01", 2010},
        {"12:34 --> 00:00:02,000", 500, "12:34 --> 00:00:02,000", untouched},
        {"00:00:01,000 --> 12:34", 500, "00:00:01,000 --> 12:34", untouched},
        {"00:00:01,000 -->   ", 500, "00:00:01,000 -->   ", untouched},
        {"-->", 500, "-->", untouched},
        {"no arrow here", 500, "no arrow here", untouched},
    };
    for (const auto& c : cases) {
        std::int64_t end_ms = untouched;
        EXPECT_EQ(shift_timing_line(c.in, c.offset, end_ms), c.out) << c.in;
        EXPECT_EQ(end_ms, c.end_ms) << c.in;
    }
}

TEST(SubtitleTime, ShiftsOrDropsCueBlocks) {
    // A cue stays while its shifted end is above zero: an end of 2000 ms is dropped at -2000 and
    // kept at -1999, where 1 ms remains. A time that does not parse drops the block, except at
    // offset zero, where it passes unchanged. Blocks without an arrow are kept. In the last case
    // the second timing line ends at 200 - 500 = -300, and that drops the whole block, although
    // the first one would stay.
    const struct {
        const char* in;
        int offset;
        bool kept;
        const char* out;
        bool changed;
    } cases[] = {
        {"1\n00:00:01,000 --> 00:00:02,000\nHello", 500, true,
         "1\n00:00:01,500 --> 00:00:02,500\nHello", true},
        {"1\n00:00:01,000 --> 00:00:02,000\nHello", 0, true,
         "1\n00:00:01,000 --> 00:00:02,000\nHello", false},
        {"1\n00:00:01,0 --> 00:00:02,0\nHello", 0, true, "1\n00:00:01,000 --> 00:00:02,000\nHello",
         true},
        {"7\n00:00:01,000 --> 00:00:02,000\nGone", -2000, false, "", false},
        {"7\n00:00:01,000 --> 00:00:02,000\nKept", -1999, true,
         "7\n00:00:00,000 --> 00:00:00,001\nKept", true},
        {"7\n12:34 --> 00:00:02,000\nBroken", 500, false, "", false},
        {"7\n12:34 --> 00:00:02,000\nBroken", 0, true, "7\n12:34 --> 00:00:02,000\nBroken", false},
        // A reversed cue is shifted as it stands; only its end decides.
        {"00:00:05,000 --> 00:00:01,000\nBack", -500, true, "00:00:04,500 --> 00:00:00,500\nBack",
         true},
        {"WEBVTT\nKind: captions", -500, true, "WEBVTT\nKind: captions", false},
        {"00:00:05.000 --> 00:00:06.000\na\n00:00:00.100 --> 00:00:00.200\nb", -500, false, "",
         false},
    };
    for (const auto& c : cases) {
        std::string result = "unset";
        // Starts as the opposite of the expected value, so a kept block passes only if the
        // function sets the flag itself.
        bool changed = !c.changed;
        ASSERT_EQ(shift_cue_block(c.in, c.offset, result, changed), c.kept) << c.in;
        // For a dropped block the return value is the whole result; the two outputs are not looked
        // at.
        if (!c.kept)
            continue;
        EXPECT_EQ(result, c.out) << c.in;
        EXPECT_EQ(changed, c.changed) << c.in;
    }
}

TEST(SubtitleTime, ShiftsAssDialogueLinesOnly) {
    constexpr std::int64_t untouched = 777;
    // Only lines that start with exactly "Dialogue:" are shifted, and just the second and third
    // fields change, so commas in the text are harmless. Blanks around those fields are removed
    // and the times rewritten in ASS form, even at offset zero. If a time is missing or does not
    // parse, the line and end_ms stay untouched.
    const struct {
        const char* in;
        int offset;
        const char* out;
        std::int64_t end_ms;
    } cases[] = {
        {"Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello, world", 250,
         "Dialogue: 0,0:00:01.25,0:00:03.75,Default,,0,0,0,,Hello, world", 3750},
        {"Comment: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello", 250,
         "Comment: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello", untouched},
        {"dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello", 250,
         "dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello", untouched},
        {"Dialogue: 0, 0:00:01.00 , 0:00:03.50 ,Default,,0,0,0,,x", 0,
         "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,x", 3500},
        // The end that decides dropping is the written one, blanks or not.
        {"Dialogue: 0,0:00:10.00,0:00:10.50 ,Default,,0,0,0,,x", -10400,
         "Dialogue: 0,0:00:00.00,0:00:00.10,Default,,0,0,0,,x", 100},
        {"Dialogue: 0,00:00:01.000,00:00:03.500,Default,,0,0,0,,x", 0,
         "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,x", 3500},
        {"Dialogue: 0,0:00:01.00,0:00:03.50", 10, "Dialogue: 0,0:00:01.01,0:00:03.51", 3510},
        {"Dialogue: 0,0:00:01.00", 10, "Dialogue: 0,0:00:01.00", untouched},
        {"Dialogue: 0,soon,0:00:03.50,Default,,0,0,0,,x", 10,
         "Dialogue: 0,soon,0:00:03.50,Default,,0,0,0,,x", untouched},
        {"Dialogue: 0,0:00:01.00,later,Default,,0,0,0,,x", 10,
         "Dialogue: 0,0:00:01.00,later,Default,,0,0,0,,x", untouched},
        {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x", -5000,
         "Dialogue: 0,0:00:00.00,0:00:00.00,Default,,0,0,0,,x", -3000},
    };
    for (const auto& c : cases) {
        std::int64_t end_ms = untouched;
        EXPECT_EQ(shift_ass_dialogue(c.in, c.offset, &end_ms), c.out) << c.in;
        EXPECT_EQ(end_ms, c.end_ms) << c.in;
    }
    // The pointer for the end time can be left out when a caller needs the line alone.
    EXPECT_EQ(shift_ass_dialogue("Dialogue: 0,0:00:01.00,0:00:03.50,D,,0,0,0,,x", 250),
              "Dialogue: 0,0:00:01.25,0:00:03.75,D,,0,0,0,,x");
}

} // namespace
} // namespace vemo::ff
