/*
 * Checks the path from samples to wrapped captions in separate steps, each fed with hand-made
 * input. Generated sine tones go through the region detector; literal cues and regions then stand
 * in for its output when retiming and shaping are tested. Most expected times are worked out from
 * the defaults of CaptionStyle, such as 0.08 s lead-in, 0.25 s lead-out and 0.08 s gap, so
 * changing a default means recalculating them here. The tests share no state and can run in any
 * order.
 */
#include "captions/caption_shaping.h"
#include "captions/speech_regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vemo {
namespace {

// 16 kHz mono: a list of (seconds, amplitude) pieces, a sine of 440 Hz at that amplitude.
std::vector<std::int16_t> pieces(std::initializer_list<std::pair<double, double>> parts) {
    std::vector<std::int16_t> s;
    for (auto [seconds, amplitude] : parts) {
        // Adding 0.5 rounds to the nearest sample; plain truncation could lose one where the
        // product lands just below a whole number.
        const auto n = static_cast<std::size_t>(seconds * 16000 + 0.5);
        // The phase follows the total length so far, not `i`, so two loud pieces in a row join
        // without a jump in the wave.
        for (std::size_t i = 0; i < n; ++i)
            s.push_back(static_cast<std::int16_t>(
                amplitude * 32767 * std::sin(2 * M_PI * 440 * double(s.size()) / 16000)));
    }
    return s;
}

// Amplitude of a sine whose RMS level is `level` dBFS. A sine's RMS is its peak divided by the
// root of 2, so -20 dB gives 0.1 * 1.414 = 0.141.
double db(double level) {
    return std::pow(10.0, level / 20.0) * std::sqrt(2.0);
} // sine peak

TEST(SpeechRegions, DetectorCases) {
    const CaptionStyle style;
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        std::vector<SpeechRegion> expected;
    };
    // Each case sits just to one side of a default: -36 dB under the start level of -34, a 0.2 s
    // burst under the minimum of 0.25, pauses of 0.3 and 0.5 s around the limit of 0.45. A level
    // of -40 dB cannot start speech but carries it on, since that takes only -42.
    const std::vector<Case> cases = {
        {"silence", pieces({{2.0, 0.0}}), {}},
        {"quiet noise below the start level", pieces({{2.0, db(-36)}}), {}},
        {"0.2 s burst", pieces({{0.5, 0}, {0.2, db(-30)}, {1.0, 0}}), {}},
        {"0.3 s pause joins",
         pieces({{0.5, 0}, {1.0, db(-20)}, {0.3, 0}, {1.0, db(-20)}, {0.5, 0}}),
         {{0.5, 2.8}}},
        {"0.5 s pause splits",
         pieces({{0.5, 0}, {1.0, db(-20)}, {0.5, 0}, {1.0, db(-20)}, {0.5, 0}}),
         {{0.5, 1.5}, {2.0, 3.0}}},
        {"continues above -42 dB",
         pieces({{1.0, db(-20)}, {1.0, db(-40)}, {1.0, 0}}),
         {{0.0, 2.0}}},
        {"open at the end", pieces({{0.2, 0}, {1.0, db(-20)}}), {{0.2, 1.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto regions =
            detect_speech_regions(c.samples.data(), c.samples.size(), 16000, 1, style);
        ASSERT_EQ(regions.size(), c.expected.size());
        for (std::size_t i = 0; i < regions.size(); ++i) {
            // Edges can be off by one 0.02 s analysis frame; the extra 0.001 absorbs rounding.
            EXPECT_NEAR(regions[i].start, c.expected[i].start, 0.021);
            EXPECT_NEAR(regions[i].end, c.expected[i].end, 0.021);
        }
    }
    const auto s = pieces({{1.0, 0.5}});
    EXPECT_TRUE(detect_speech_regions(nullptr, 10, 16000, 1, style).empty());
    EXPECT_TRUE(detect_speech_regions(s.data(), s.size(), 0, 1, style).empty());
    EXPECT_TRUE(detect_speech_regions(s.data(), s.size(), 16000, 0, style).empty());
    // Stereo frames are measured over both channels.
    std::vector<std::int16_t> stereo;
    for (std::int16_t v : s) {
        stereo.push_back(v);
        stereo.push_back(v);
    }
    // The count is in frames, so it is s.size() although the stereo vector holds twice as many
    // samples.
    EXPECT_EQ(detect_speech_regions(stereo.data(), s.size(), 16000, 2, style).size(), 1u);
}

SpeechCue cue(double start, double end, std::string text = "x") {
    return {start, end, std::move(text), {}};
}

TEST(SpeechRegions, NeedsRetiming) {
    const std::vector<SpeechRegion> regions = {{0.5, 2}, {3, 5}};
    struct Case {
        const char* name;
        std::vector<SpeechCue> cues;
        bool expected;
    };
    // In the case ending at 8, both starts are 0, yet the answer is no: the last cue ends 3 s
    // after the last region, which ends at 5.
    const std::vector<Case> cases = {
        {"all at zero", {cue(0, 1), cue(0, 2), cue(0.01, 3)}, true},
        {"starts 1.00 and 1.03", {cue(1.0, 2), cue(1.03, 3)}, true},
        {"start goes back 0.2 s", {cue(1.0, 2), cue(2.0, 3), cue(1.8, 4)}, true},
        {"ordered", {cue(0.6, 1.5), cue(3.0, 4.5)}, false},
        {"ends 3 s after the last region", {cue(0, 1), cue(0, 8)}, false},
        {"no cues", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cues_need_retiming(c.cues, regions), c.expected);
    }
    // Without regions there is nowhere to lay the cues, so even repeated zero starts do not ask
    // for retiming.
    EXPECT_FALSE(cues_need_retiming({cue(0, 1), cue(0, 1)}, {}));
}

TEST(SpeechRegions, RetimeLaysCuesIntoRegionsInOrder) {
    std::vector<SpeechCue> cues = {cue(0, 1.5), cue(0, 1.0), cue(0, 1.0)};
    cues[0].words = {{0.0, 0.75, "a"}, {0.75, 1.5, "b"}};
    // The first cue fills 1 to 2.5, and the 0.5 s left cannot hold the next one, which moves on to
    // the region at 5. No region remains for the third, so it follows 0.1 s after the second and
    // keeps its length of 1 s.
    const auto out = retime_cues_to_regions(cues, {{1, 3}, {5, 6}});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0].start, 1.0);
    EXPECT_DOUBLE_EQ(out[0].end, 2.5);
    EXPECT_DOUBLE_EQ(out[1].start, 5.0);
    EXPECT_DOUBLE_EQ(out[1].end, 6.0);
    EXPECT_DOUBLE_EQ(out[2].start, 6.1);
    EXPECT_DOUBLE_EQ(out[2].end, 7.1);
    // The words move with their cue, here by 1 s: 0.75 becomes 1.75.
    EXPECT_DOUBLE_EQ(out[0].words[1].start, 1.75);
    EXPECT_DOUBLE_EQ(out[0].words[1].end, 2.5);

    // Estimated lengths: 0.06 s per byte, within [0.4, 30]; seen through a roomy region.
    const auto est = retime_cues_to_regions({cue(0, 0.1, std::string(20, 'a'))}, {{0, 100}});
    // 20 bytes * 0.06 = 1.2 s, used in place of the cue's own 0.1 s.
    EXPECT_NEAR(est[0].end - est[0].start, 1.2, 1e-9);
    const auto capped = retime_cues_to_regions({cue(0, 0.1, std::string(1000, 'a'))}, {{0, 100}});
    // 1000 bytes would come to 60 s, so the upper bound of 30 applies.
    EXPECT_NEAR(capped[0].end - capped[0].start, 30.0, 1e-9);

    // Several short cues in one region are spread with equal spacing; a cue longer than its region
    // is cut to it.
    const auto spread = retime_cues_to_regions({cue(0, 1), cue(1, 2)}, {{0, 10}});
    // Two cues of 1 s leave 8 s of the region free, shared by three equal gaps of 2.67 s: before,
    // between and after. The second cue thus starts after two gaps and one cue, at 6.33.
    EXPECT_NEAR(spread[0].start, 8.0 / 3, 1e-9);
    EXPECT_NEAR(spread[1].start, 2 * 8.0 / 3 + 1, 1e-9);
    const auto squeezed = retime_cues_to_regions({cue(0, 3), cue(0, 3)}, {{0, 2}});
    EXPECT_NEAR(squeezed[0].end, 2.0, 1e-9);
    const auto order = retime_cues_to_regions({cue(5, 6), cue(1, 2)}, {{0, 1}, {3, 4}});
    EXPECT_DOUBLE_EQ(order[1].start, 0.0); // the earlier cue takes the first region
    EXPECT_DOUBLE_EQ(order[0].start, 3.0);
    EXPECT_TRUE(retime_cues_to_regions({}, {{0, 1}}).empty());
}

TEST(CaptionShaping, LongCueSplitsByWeightAndIsClampedAtZero) {
    CaptionStyle style;
    // 120 characters in 20 words of 5 letters (+ gaps = 119 + ...).
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += (i ? " " : "") + std::string(i < 10 ? 5 : 6, 'a' + i % 26);
    // 50 and 60 letters plus 19 spaces. Two lines of 42 hold 84 characters, so the cue has to
    // become two captions.
    ASSERT_EQ(utf8_length(text), 129u);
    const auto captions = build_caption_cues({cue(0, 10, text)}, {}, style);
    ASSERT_EQ(captions.size(), 2u);
    // The lead-in would put the start at -0.08.
    EXPECT_DOUBLE_EQ(captions[0].start, 0.0);
    // Pieces of 10 words weigh 60 and 70: the boundary sits at 10 * 60 / 130 s.
    const double boundary = 10.0 * 60.0 / 130.0;
    EXPECT_NEAR(captions[1].start, boundary - 0.08, 1e-9);
    EXPECT_NEAR(captions[0].end, boundary - 0.08 - 0.08, 1e-9); // min gap before the next
    EXPECT_NEAR(captions[1].end, 10.25, 1e-9);
}

TEST(CaptionShaping, ShortCaptionsStretchUntilTheNext) {
    const CaptionStyle style;
    struct Case {
        const char* name;
        std::vector<SpeechCue> cues;
        double first_end;
    };
    // With its lead-out the first caption would end at 1.45, only 0.53 s after its start at 0.92,
    // so it is stretched to 1.82. A next caption starting at 1.42 limits it to 1.34. In the last
    // case the next starts at 0.93, and the gap would put the end at 0.85, before the start.
    const std::vector<Case> cases = {
        {"stretched to 0.9 s", {cue(1.0, 1.2, "abc")}, 1.0 - 0.08 + 0.9},
        {"ends before the next", {cue(1.0, 1.2, "abc"), cue(1.5, 2.0, "def")}, 1.5 - 0.08 - 0.08},
        {"0.1 s when even that is not after its start",
         {cue(1.0, 1.2, "abc"), cue(1.01, 2.0, "def")},
         0.92 + 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = build_caption_cues(c.cues, {}, style);
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(out[0].end, c.first_end, 1e-9);
    }
}

TEST(CaptionShaping, CleaningSnappingAndWordTimes) {
    CaptionStyle style;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Dropped: empty text, NaN, reversed. Kept cues are sorted and their text collapsed.
    const auto out = build_caption_cues(
        {cue(5, 6, " b\t\nc "), cue(1, 2, "a"), cue(3, 4, "  "), cue(nan, 4, "x"), cue(4, 3, "y")},
        {}, style);
    // Only "a" and "b c" survive, in time order although they were given the other way round.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].text, "a");
    EXPECT_EQ(out[1].text, "b c");

    // Snapping within 0.6 s moves both edges to the speech.
    const auto snapped = build_caption_cues({cue(1.5, 3.5, "hello there")}, {{1.0, 4.0}}, style);
    // Both edges lie 0.5 s from the region's, within reach. Lead-in and lead-out are added after
    // snapping, so they count from 1.0 and 4.0.
    EXPECT_NEAR(snapped[0].start, 1.0 - 0.08, 1e-9);
    EXPECT_NEAR(snapped[0].end, 4.0 + 0.25, 1e-9);
    const auto far = build_caption_cues({cue(0.2, 3.0, "hello there")}, {{1.0, 4.0}}, style);
    EXPECT_NEAR(far[0].start, 0.12, 1e-9); // start 0.8 s away: kept; end 1 s away: kept
    EXPECT_NEAR(far[0].end, 3.25, 1e-9);

    // With usable word times a split follows them.
    style.max_line_chars = 5;
    // One line of 5 characters holds just one of the two words, which forces a split between them.
    style.max_lines = 1;
    SpeechCue timed = cue(0, 4, "aaaa bbbb");
    timed.words = {{0.0, 0.5, "aaaa"}, {3.0, 4.0, " bbbb"}};
    const auto split = build_caption_cues({timed}, {}, style);
    ASSERT_EQ(split.size(), 2u);
    // The second caption starts from its word's own time of 3.0, not from the middle of the cue.
    EXPECT_NEAR(split[1].start, 3.0 - 0.08, 1e-9);
    timed.words[1].text = "other"; // words no longer match the text: proportional split
    const auto proportional = build_caption_cues({timed}, {}, style);
    // Both words weigh the same, so the boundary falls halfway through the 4 s.
    EXPECT_NEAR(proportional[1].start, 2.0 - 0.08, 1e-9);
}

TEST(CaptionShaping, WrapBalancesLines) {
    // 10 words, 49 characters: greedy filling would give 39 + 9.
    const std::string text49 = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj";
    ASSERT_EQ(utf8_length(text49), 49u);
    const auto lines = wrap_caption_text(text49, 42);
    ASSERT_EQ(lines.size(), 2u);
    // Breaking after the fifth word gives 24 characters on each side; the space at the break is
    // dropped.
    EXPECT_EQ(utf8_length(lines[0]), 24u);
    EXPECT_EQ(utf8_length(lines[1]), 24u);

    struct Case {
        std::string text;
        std::size_t m;
        std::vector<std::string> expected;
    };
    // A word longer than the limit stays whole on its own line, empty text still yields one empty
    // line, and a limit of 0 puts each word on a line instead of failing.
    const std::vector<Case> cases = {
        {std::string(60, 'w'), 42, {std::string(60, 'w')}},
        {"", 42, {""}},
        {"  short\ttext ", 42, {"short text"}},
        {"ééé ééé", 3, {"ééé", "ééé"}}, // characters, not bytes
        {"a b", 0, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrap_caption_text(c.text, c.m), c.expected);
    }
}

TEST(CaptionShaping, TextHelpers) {
    // Spaces, tabs and line ends are trimmed or collapsed, but a vertical tab is kept as text.
    EXPECT_EQ(collapse_whitespace("\r\n a \t\tb\vc  "), "a b\vc");
    // Words are split at spaces alone and the tab stays inside, so text should be collapsed first
    // if tabs are to separate words.
    EXPECT_EQ(split_words(" a  b\tc "), (std::vector<std::string>{"a", "b\tc"}));
    // One character each of one, two and three bytes: 6 bytes count as 3.
    EXPECT_EQ(utf8_length("a\xC3\xA9\xE2\x99\xAA"), 3u);
}

} // namespace
} // namespace vemo
