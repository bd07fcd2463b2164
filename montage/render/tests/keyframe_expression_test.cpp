/*
 * Checks the numbers and time expressions written into filter texts for keyframed values. Short
 * lists are compared with the exact text, which shows the nesting. Generated lists of up to a
 * thousand keyframes are evaluated by FFmpeg and compared with what the model gives at the same
 * times, so preview values and filter values can't drift apart unnoticed. The last test puts long
 * expressions into real video and audio filters, where quoting and option limits apply as well.
 */
#include "montage/model/keyframes.h"
#include "montage/render/graph_number.h"
#include "montage/render/keyframe_expression.h"
#include "montage/render/keyframe_members.h"
#include "montage/render/tests/graph_runner.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <random>

namespace vemo::montage {
namespace {

// Under this locale a stream would write 1234.5 with a point after the 1 and a comma before the
// decimals, which a filter would misread.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(GraphNumber, SixDecimalsWithAPointUnderAnyLocale) {
    // Neither a comma C locale (where one is installed) nor a comma C++ locale reaches the text.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Returns null and changes nothing where that locale isn't installed. The C++ locale below
    // covers the comma case on such machines.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaDecimal));
    // The edges are a value too small for six decimals, which becomes zero, a negative zero, which
    // keeps its sign, and a seventh decimal, which is rounded: 0.1234567 gives 0.123457.
    const struct {
        double value;
        const char* text;
    } cases[] = {{2.5, "2.500000"},          {-0.25, "-0.250000"},   {30, "30.000000"},
                 {0.0000004, "0.000000"},    {-0.0, "-0.000000"},    {1234.5, "1234.500000"},
                 {1e9, "1000000000.000000"}, {0.1234567, "0.123457"}};
    for (const auto& c : cases)
        EXPECT_EQ(format_graph_number(c.value), c.text) << c.value;
    // The C++ locale goes back first, because making a named locale global also resets the C
    // locale. Setting LC_NUMERIC afterwards has the last word.
    std::locale::global(previous);
    std::setlocale(LC_NUMERIC, before.c_str());
}

std::vector<ClipKeyframe> clip_keys(std::initializer_list<std::pair<double, double>> list) {
    std::vector<ClipKeyframe> keys;
    for (const auto& [time, zoom] : list) {
        ClipKeyframe k;
        k.time = time;
        k.zoom = zoom;
        keys.push_back(k);
    }
    return keys;
}

TEST(KeyframeExpression, WritesTheChainedFormForShortLists) {
    const struct {
        std::vector<ClipKeyframe> keys;
        double fallback;
        const char* time_text;
        const char* expected;
    } cases[] = {
        {{}, 1, "t", "1.000000"},
        {clip_keys({{2, 0.8}}), 1, "t", "if(lt(t,2.000000),0.800000,0.800000)"},
        {clip_keys({{1, 0.5}, {3, 1.5}}), 1, "t",
         "if(lt(t,1.000000),0.500000,if(lt(t,3.000000),0.500000+(1.500000-0.500000)*(t-1.000000)/"
         "2.000000,1.500000))"},
        // Keyframes at one time still divide by a positive length.
        {clip_keys({{1, 0.5}, {1, 0.7}}), 1, "t",
         "if(lt(t,1.000000),0.500000,if(lt(t,1.000000),0.500000+(0.700000-0.500000)*(t-1.000000)/"
         "0.000001,0.700000))"},
        {clip_keys({{0, -0.2}, {1, 0.1}}), 1, "(t-12.500000)",
         "if(lt((t-12.500000),0.000000),-0.200000,if(lt((t-12.500000),1.000000),-0.200000+(0."
         "100000--0.200000)*((t-12.500000)-0.000000)/1.000000,0.100000))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clip_zoom_expression(c.keys, c.fallback, c.time_text), c.expected);
}

std::vector<ClipKeyframe> mute_keys(std::initializer_list<std::pair<double, bool>> list) {
    std::vector<ClipKeyframe> keys;
    for (const auto& [time, mute] : list) {
        ClipKeyframe k;
        k.time = time;
        k.mute = mute;
        keys.push_back(k);
    }
    return keys;
}

// The switch tests the latest keyframe first, so the first test that holds belongs to the keyframe
// in force. The comparison includes the keyframe's own time: at 3.99 the value is still 1 and at
// exactly 4 it is 0. Unlike the zoom, the time before the first keyframe takes the fallback and
// not the first key's value.
TEST(KeyframeStepExpression, WritesTheChainedFormAndSwitchesAtKeyframes) {
    const auto keys = mute_keys({{1, true}, {4, false}});
    const std::string text = clip_mute_expression(keys, 0, "t");
    EXPECT_EQ(text, "if(gte(t,4.000000),0.000000,if(gte(t,1.000000),1.000000,0.000000))");
    const std::pair<double, double> samples[] = {{0.5, 0}, {1, 1}, {3.99, 1}, {4, 0}, {9, 0}};
    for (const auto& [time, value] : samples)
        EXPECT_EQ(test::evaluate(text, time), value) << time;
    EXPECT_EQ(clip_mute_expression({}, 1, "t"), "1.000000");
    EXPECT_EQ(clip_mute_expression(mute_keys({{2, false}}), 1, "t"),
              "if(gte(t,2.000000),0.000000,1.000000)");
}

// Differences of 1e-10 and 5e-10 count as equal and 1e-8 as a change. In the list that varies, the
// second entry equals the first and only the third differs, so looking at neighbours of the first
// alone would miss it.
TEST(KeyframesVary, ComparesWithTheFirstEntryBeyondAPrecision) {
    EXPECT_FALSE(keyframes_vary(clip_keys({{0, 1}}), &ClipKeyframe::zoom));
    EXPECT_FALSE(
        keyframes_vary(clip_keys({{0, 1}, {1, 1 + 1e-10}, {2, 1 - 5e-10}}), &ClipKeyframe::zoom));
    EXPECT_TRUE(keyframes_vary(clip_keys({{0, 1}, {1, 1}, {2, 1 + 1e-8}}), &ClipKeyframe::zoom));
    EXPECT_FALSE(keyframes_vary(mute_keys({{0, true}, {1, true}}), &ClipKeyframe::mute));
    EXPECT_TRUE(keyframes_vary(mute_keys({{0, true}, {1, false}}), &ClipKeyframe::mute));
}

// Rounds inputs to what the text can hold, so the model and the expression start from the same
// numbers and the writing adds no error of its own.
double six_decimals(double value) {
    return std::round(value * 1e6) / 1e6;
}

// A clip with `count` keyframes at increasing six-decimal times and values.
Clip keyframed_clip(std::size_t count, unsigned seed) {
    // A fixed seed gives the same clip on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(0.01, 0.5);
    std::uniform_real_distribution<double> value(-2, 3);
    Clip clip;
    clip.zoom = 1.7;
    clip.mute = true;
    double time = six_decimals(step(random));
    for (std::size_t i = 0; i < count; ++i) {
        ClipKeyframe k;
        k.time = time;
        k.zoom = six_decimals(value(random));
        k.mute = random() % 2 == 0;
        clip.keyframes.push_back(k);
        // A step is at least 0.01, so times still rise strictly after rounding to six decimals.
        time = six_decimals(time + step(random));
    }
    return clip;
}

// 50 times from before the first keyframe to after the last, keyframe times among them.
std::vector<double> sample_times(const Clip& clip) {
    const double first = clip.keyframes.front().time;
    const double last = clip.keyframes.back().time;
    std::vector<double> times;
    // Runs evenly from half a second before the first keyframe (i = 0) to half a second after the
    // last (i = 43), so both held ends are covered.
    for (int i = 0; i < 44; ++i)
        times.push_back(first - 0.5 + (last - first + 1.0) * i / 43.0);
    // Six keyframes spread from first to last. For 97 keyframes the indexes are 0, 19, 38, 57, 76
    // and 96; for a single one all six are 0.
    for (std::size_t i = 0; i < 6; ++i)
        times.push_back(clip.keyframes[i * (clip.keyframes.size() - 1) / 5].time);
    return times;
}

TEST(KeyframeExpression, AgreesWithTheModelForShortAndLongLists) {
    for (const std::size_t count : {1, 2, 97, 200, 1000}) {
        const Clip clip = keyframed_clip(count, static_cast<unsigned>(count));
        const std::string linear = clip_zoom_expression(clip.keyframes, clip.zoom, "t");
        // The fallback 1 stands for the clip's own mute flag, which keyframed_clip sets to true.
        const std::string step = clip_mute_expression(clip.keyframes, 1, "t");
        for (const double t : sample_times(clip)) {
            const ClipKeyframe model = clip_keyframe_at(clip, t);
            EXPECT_NEAR(test::evaluate(linear, t), model.zoom, 1e-6) << count << " at " << t;
            // Before the first keyframe the switch keeps the clip's own flag.
            const double expected_mute =
                t < clip.keyframes.front().time ? 1.0 : (model.mute ? 1.0 : 0.0);
            EXPECT_EQ(test::evaluate(step, t), expected_mute) << count << " at " << t;
        }
    }
}

TEST(KeyframeExpression, GradeBeforeTheFirstKeyframeHoldsTheFirstValues) {
    Grade base;
    base.brightness = 0.3;
    std::vector<GradeKeyframe> keys(2);
    keys[0].time = 1;
    keys[0].grade.brightness = -0.4;
    keys[1].time = 2;
    keys[1].grade.brightness = 0.6;
    const std::string text = grade_brightness_expression(keys, base.brightness, "t");
    EXPECT_NEAR(test::evaluate(text, 0.5), -0.4, 1e-9);
    EXPECT_NEAR(test::evaluate(text, 1.5), grade_at(base, keys, 1.5).brightness, 1e-9);
    EXPECT_NEAR(test::evaluate(text, 7), 0.6, 1e-9);
}

TEST(KeyframeExpression, LongListsConfigureAndRunInFilters) {
    for (const std::size_t count : {200, 1000}) {
        Clip clip = keyframed_clip(count, 7);
        // Dividing by ten brings the zoom values from -2 to 3 down to -0.2 to 0.3, inside the
        // range the eq filter accepts for brightness.
        for (ClipKeyframe& k : clip.keyframes)
            k.zoom = six_decimals(k.zoom / 10);
        const std::string linear = clip_zoom_expression(clip.keyframes, 0, "t");
        const std::string step = clip_mute_expression(clip.keyframes, 0, "t");
        // The single quotes keep the expression's commas from ending the filter, and eval=frame
        // has it worked out anew for each frame instead of once at the start.
        const test::GraphRun video =
            test::run_graph("testsrc2=s=32x24:r=10:d=1,eq=brightness='" + linear + "':eval=frame");
        EXPECT_TRUE(video.ok) << count << ": " << video.error;
        EXPECT_EQ(video.frames, 10);
        // One minus the switch turns mute 1 into volume 0.
        const test::GraphRun audio =
            test::run_graph("sine=d=1:sample_rate=8000,volume='1-" + step + "':eval=frame");
        EXPECT_TRUE(audio.ok) << count << ": " << audio.error;
        // The number of audio frames depends on how many samples FFmpeg puts in each, so only
        // their presence is checked.
        EXPECT_GT(audio.frames, 0);
    }
}

} // namespace
} // namespace vemo::montage
