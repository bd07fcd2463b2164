/*
 * Checks the keyframe functions in three groups: edits that insert, replace or move a keyframe in
 * a time-ordered list, lookups that give the state of an item at a time, and the easing and colour
 * arithmetic. The lookups share one pattern, with numbers blended between two keyframes and
 * switches or text held until the next one. They differ in what applies before the first keyframe
 * and in whether the result carries the requested time or the keyframe's own, so each kind has its
 * own test.
 */
#include "montage/model/curves.h"
#include "montage/model/keyframes.h"
#include "montage/model/vocabulary.h"

#include "montage/model/tests/edit_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo {
namespace {

using namespace edit_test;

// NaN makes every ordered comparison false, so a search or clamp built on comparisons needs its
// own case for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TimeZoom {
    double time;
    double zoom;
};

// Sets only time and zoom and keeps the given order, so the lists in the tables must already be
// sorted by time.
std::vector<ClipKeyframe> clip_keyframes(const std::vector<TimeZoom>& list) {
    std::vector<ClipKeyframe> keyframes;
    for (const TimeZoom& entry : list) {
        ClipKeyframe keyframe;
        keyframe.time = entry.time;
        keyframe.zoom = entry.zoom;
        keyframes.push_back(keyframe);
    }
    return keyframes;
}

TEST(UpsertKeyframe, ReplacesWithinToleranceKeepingTheOldTimeElseInserts) {
    struct Case {
        const char* what;
        std::vector<TimeZoom> list;
        double time;
        double tolerance;
        std::vector<TimeZoom> want;
    };
    // Existing keyframes have zoom 1 and the new one zoom 3, so the 3 in the wanted list shows
    // which entry was replaced or added.
    const Case cases[] = {
        {"within tolerance: replaced, old time kept", {{1.0, 1}}, 1.01, 1.0 / 60, {{1.0, 3}}},
        {"between, beyond tolerance", {{1, 1}, {2, 1}}, 1.5, 0.01, {{1, 1}, {1.5, 3}, {2, 1}}},
        {"both neighbours within: the later wins",
         {{0.99, 1}, {1.005, 1}},
         1.0,
         0.02,
         {{0.99, 1}, {1.005, 3}}},
        {"only the earlier within", {{1, 1}, {2, 1}}, 1.004, 0.01, {{1, 3}, {2, 1}}},
        {"into an empty list", {}, 2, 0.01, {{2, 3}}},
        {"after every keyframe", {{1, 1}}, 3, 0.01, {{1, 1}, {3, 3}}},
        {"before every keyframe", {{1, 1}, {2, 1}}, 0.5, 0.01, {{0.5, 3}, {1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        MontageProject project = project_of({10});
        // A reference into the project, so the normalisation check at the end of the loop sees the
        // edited list.
        std::vector<ClipKeyframe>& list = project.clips[0].keyframes;
        list = clip_keyframes(c.list);
        ClipKeyframe keyframe;
        keyframe.time = c.time;
        keyframe.zoom = 3;
        upsert_keyframe(list, keyframe, c.tolerance);
        ASSERT_EQ(list.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].time, c.want[i].time) << c.what << " #" << i;
            EXPECT_EQ(list[i].zoom, c.want[i].zoom) << c.what << " #" << i;
        }
        EXPECT_TRUE(is_normalised(project)) << c.what;
    }
}

// Replacing must keep the old time. Each time here is within 0.0167 of 2.0, but 1.99 and 2.015 are
// 0.025 apart, so if the keyframe followed the playhead the fourth edit would add a second one.
TEST(UpsertKeyframe, RepeatedEditsAtAMovingPlayheadKeepOneKeyframe) {
    std::vector<GradeKeyframe> list;
    const double tolerance = 0.5 / 30;
    for (double t : {2.0, 2.01, 1.99, 2.015, 1.985}) {
        GradeKeyframe keyframe;
        keyframe.time = t;
        keyframe.grade.brightness = t;
        upsert_keyframe(list, keyframe, tolerance);
    }
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].time, 2.0);
    EXPECT_EQ(list[0].grade.brightness, 1.985);
}

TEST(MoveKeyframeTime, StaysBetweenItsNeighboursAndInsideTheBounds) {
    struct Case {
        const char* what;
        std::vector<double> times;
        double from, to, lo, hi, gap, tolerance;
        bool want_result;
        double want_time;
        std::vector<double> want_times;
    };
    // The numbers after the times are from, to, lo, hi, gap and tolerance. With neighbours at 1
    // and 2 and a gap of 0.1 the keyframe may move between 1.1 and 1.9. In the case without room
    // the limits cross, 1.1 against 1.05, so it stays at 1.07 and the call still succeeds.
    const Case cases[] = {
        {"stopped a gap before the next",
         {1, 1.5, 2},
         1.5,
         5,
         0,
         10,
         0.1,
         0.01,
         true,
         1.9,
         {1, 1.9, 2}},
        {"stopped a gap after the previous",
         {1, 1.5, 2},
         1.5,
         0,
         0,
         10,
         0.1,
         0.01,
         true,
         1.1,
         {1, 1.1, 2}},
        {"no predecessor: lo holds", {1.5, 2}, 1.5, -3, 0, 10, 0.1, 0.01, true, 0, {0, 2}},
        {"no successor: hi holds", {1, 2}, 2, 9, 0, 4, 0.1, 0.01, true, 4, {1, 4}},
        {"no room: stays, true",
         {1, 1.07, 1.15},
         1.07,
         1.12,
         0,
         10,
         0.1,
         0.01,
         true,
         1.07,
         {1, 1.07, 1.15}},
        {"found within tolerance", {1, 2}, 2.004, 3, 0, 2.5, 0.1, 0.01, true, 2.5, {1, 2.5}},
        {"nothing at from_time", {1, 2}, 1.5, 3, 0, 10, 0.1, 0.01, false, -1, {1, 2}},
        {"destination not a number", {1, 2}, 2, kNaN, 0, 10, 0.1, 0.01, false, -1, {1, 2}},
    };
    for (const Case& c : cases) {
        MontageProject project = project_of({10});
        for (double t : c.times)
            project.grade_keyframes.push_back({t, {}});
        // No case moves a keyframe to -1, so finding it afterwards proves that a failed call left
        // the output alone.
        double new_time = -1;
        EXPECT_EQ(move_keyframe_time(project.grade_keyframes, c.from, c.to, c.lo, c.hi, c.gap,
                                     c.tolerance, new_time),
                  c.want_result)
            << c.what;
        EXPECT_DOUBLE_EQ(new_time, c.want_time) << c.what;
        std::vector<double> times;
        for (const GradeKeyframe& keyframe : project.grade_keyframes)
            times.push_back(keyframe.time);
        ASSERT_EQ(times.size(), c.want_times.size()) << c.what;
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_DOUBLE_EQ(times[i], c.want_times[i]) << c.what << " #" << i;
        // Holds for failed moves too, and for neighbours that were already closer together than
        // the gap.
        EXPECT_TRUE(is_normalised(project)) << c.what;
    }
}

// Before the first keyframe the base grade applies, unlike clips and overlays, which hold their
// first keyframe there.
TEST(GradeAt, BaseBeforeTheFirstKeyframeThenInterpolatedNumbersAndSteppedLooks) {
    Grade base;
    base.brightness = 0.5;
    std::vector<GradeKeyframe> list(2);
    list[0].time = 2;
    list[0].grade.brightness = -0.2;
    list[0].grade.sepia = true;
    list[1].time = 4;
    list[1].grade.brightness = 0.6;
    list[1].grade.contrast = 2;
    list[1].grade.grayscale = true;

    EXPECT_EQ(grade_at(base, {}, 3), base);
    EXPECT_EQ(grade_at(base, list, 1.9), base);
    EXPECT_EQ(grade_at(base, list, 2), list[0].grade);
    // Halfway from 2 to 4, brightness is (-0.2 + 0.6) / 2 = 0.2. Contrast is 1.5 because the first
    // keyframe keeps the default of 1. Sepia stays on and grayscale off, as the first keyframe has
    // them, until time 4.
    const Grade middle = grade_at(base, list, 3);
    EXPECT_DOUBLE_EQ(middle.brightness, 0.2);
    EXPECT_DOUBLE_EQ(middle.contrast, 1.5);
    EXPECT_TRUE(middle.sepia);
    EXPECT_FALSE(middle.grayscale);
    EXPECT_EQ(grade_at(base, list, 4), list[1].grade);
    EXPECT_EQ(grade_at(base, list, 40), list[1].grade);

    const std::vector<GradeKeyframe> single{list[0]};
    EXPECT_EQ(grade_at(base, single, 1.9), base);
    EXPECT_EQ(grade_at(base, single, 2), list[0].grade);
    EXPECT_EQ(grade_at(base, single, 7), list[0].grade);
    // NaN is not before the first keyframe by any comparison, so it gets that keyframe and not the
    // base.
    EXPECT_EQ(grade_at(base, single, kNaN), list[0].grade) << "no read past the list";
}

TEST(ClipKeyframeAt, OwnValuesEdgesAndSteppedMute) {
    Clip clip = clip_of(10);
    clip.zoom = 1.5;
    clip.mute = true;
    const ClipKeyframe own = clip_keyframe_at(clip, 4);
    // Without keyframes the clip's own values come back with time 0, not the requested 4.
    EXPECT_EQ(own, (ClipKeyframe{0, 1.5, 0, 0, 1, true}));

    // Once keyframes exist the clip's own values no longer count: the clip is muted, yet the
    // result at 2 is not.
    clip.keyframes = {{1, 1, 0, 0, 1, false}, {3, 2, 0.5, -0.5, 0, true}};
    EXPECT_EQ(clip_keyframe_at(clip, 0), clip.keyframes[0]) << "its own time before the span";
    const ClipKeyframe middle = clip_keyframe_at(clip, 2);
    EXPECT_EQ(middle, (ClipKeyframe{2, 1.5, 0.25, -0.25, 0.5, false}));
    EXPECT_FALSE(clip_keyframe_at(clip, 2.999).mute) << "mute steps at the second keyframe";
    EXPECT_EQ(clip_keyframe_at(clip, 3), clip.keyframes[1]);
    EXPECT_EQ(clip_keyframe_at(clip, 9), clip.keyframes[1]);
}

TEST(OverlayKeyframeAt, HoldsTheFirstKeyframeBeforeIt) {
    VideoOverlay overlay = overlay_of(0, 10);
    // The overlay sets none of these values itself, so this also pins its default width, position
    // and opacity.
    EXPECT_EQ(overlay_keyframe_at(overlay, 5), (OverlayKeyframe{0, 0.35, 0.65, 0.65, 1}));
    overlay.keyframes = {{2, 0.5, 0.1, 0.2, 0.4}};
    // A single keyframe holds for earlier times as well and is returned whole, so its time is 2
    // and not 0.
    EXPECT_EQ(overlay_keyframe_at(overlay, 0), overlay.keyframes[0]);
    overlay.keyframes.push_back({4, 0.7, 0.3, 0.4, 0.8});
    const OverlayKeyframe middle = overlay_keyframe_at(overlay, 3);
    EXPECT_DOUBLE_EQ(middle.time, 3);
    EXPECT_DOUBLE_EQ(middle.width, 0.6);
    EXPECT_DOUBLE_EQ(middle.x, 0.2);
    EXPECT_DOUBLE_EQ(middle.y, 0.3);
    EXPECT_DOUBLE_EQ(middle.opacity, 0.6);
}

TEST(VolumeKeyframeAt, OwnValuesWithTimeTAndSteppedNoiseReduction) {
    AudioClip clip = audio_of(0, 10);
    clip.volume = 0.5;
    clip.pan = -1;
    clip.noise_reduction = true;
    const VolumeKeyframe own = volume_keyframe_at(clip, 4);
    // Here the result carries the requested time even without keyframes, where a clip or overlay
    // gives 0.
    EXPECT_EQ(own.time, 4);
    EXPECT_EQ(own.volume, 0.5);
    EXPECT_EQ(own.pan, -1);
    EXPECT_TRUE(own.noise_reduction);

    VolumeKeyframe a;
    a.time = 2;
    a.volume = 0;
    a.fade_in = 1;
    VolumeKeyframe b = a;
    b.time = 6;
    b.volume = 2;
    b.fade_in = 3;
    b.noise_reduction = true;
    clip.volume_keyframes = {a, b};
    // Outside the span the keyframe comes back unchanged with its own time, 2 here and 6 after the
    // end.
    EXPECT_EQ(volume_keyframe_at(clip, 1), a);
    // Time 3 is a quarter of the way from 2 to 6, so volume is 0 + 0.25 * 2 = 0.5 and fade_in is 1
    // + 0.25 * 2 = 1.5.
    const VolumeKeyframe middle = volume_keyframe_at(clip, 3);
    EXPECT_EQ(middle.time, 3);
    EXPECT_DOUBLE_EQ(middle.volume, 0.5);
    EXPECT_DOUBLE_EQ(middle.fade_in, 1.5);
    EXPECT_FALSE(middle.noise_reduction);
    EXPECT_EQ(volume_keyframe_at(clip, 8), b);
}

TEST(GraphicKeyframeAt, EdgesTakeTimeTColoursBlendTextSteps) {
    Graphic graphic = graphic_of(0, 10);
    graphic.fill = 0x102030;
    EXPECT_EQ(graphic_keyframe_at(graphic, 3).fill, 0x102030);
    // Time is 0 without keyframes; with them it is the requested time, even before and after the
    // span.
    EXPECT_EQ(graphic_keyframe_at(graphic, 3).time, 0);

    GraphicKeyframe a;
    a.time = 2;
    a.x = 0.1;
    a.fill = 0x000000;
    a.text = "a";
    a.size = 20;
    GraphicKeyframe b = a;
    b.time = 4;
    b.x = 0.3;
    b.fill = 0xFF00FF;
    b.text = "b";
    b.size = 40;
    graphic.keyframes = {a, b};

    const GraphicKeyframe before = graphic_keyframe_at(graphic, 1);
    EXPECT_EQ(before.time, 1);
    EXPECT_EQ(before.x, 0.1);
    const GraphicKeyframe middle = graphic_keyframe_at(graphic, 3);
    EXPECT_EQ(middle.time, 3);
    EXPECT_DOUBLE_EQ(middle.x, 0.2);
    // Red and blue are each 127.5 at the midpoint and round up to 0x80, while green stays 0.
    EXPECT_EQ(middle.fill, 0x800080);
    EXPECT_EQ(middle.text, "a");
    // Size steps like the text; a blend would give 30.
    EXPECT_EQ(middle.size, 20);
    const GraphicKeyframe after = graphic_keyframe_at(graphic, 9);
    EXPECT_EQ(after.time, 9);
    EXPECT_EQ(after.text, "b");

    // The keyframes are now 5e-7 apart and the query lies 40% of the way between them. A blend
    // would give x = 0.18, but the first keyframe's value must hold.
    graphic.keyframes[1].time = 2 + 5e-7;
    EXPECT_EQ(graphic_keyframe_at(graphic, 2 + 2e-7).x, 0.1) << "no blend over a tiny span";
}

TEST(TitleStateAt, OwnStateRoundedSizeSteppedPosition) {
    Title title = title_of(0, 10);
    title.size = 500;
    title.animation = 3;
    title.effect = 2;
    const TitleKeyframe own = title_state_at(title, 2);
    EXPECT_EQ(own.time, 0);
    // Size is limited to 400 at the top, and to 8 at the bottom as the last check shows.
    EXPECT_EQ(own.size, 400);
    EXPECT_EQ(own.animations, std::vector<std::int32_t>{3}) << "the older single animation";
    EXPECT_EQ(own.effects, std::vector<std::int32_t>{2});
    EXPECT_EQ(own.text, title.text);

    TitleKeyframe a;
    a.time = 1;
    a.size = 20;
    a.pos_x = 0.2;
    a.color = 0x000000;
    TitleKeyframe b = a;
    b.time = 3;
    b.size = 31;
    b.pos_x = 0.8;
    b.color = 0xFFFFFF;
    title.keyframes = {a, b};

    // The two edges differ: before the span the result carries the requested time, after it the
    // last keyframe's own.
    EXPECT_EQ(title_state_at(title, 0.5).time, 0.5);
    const TitleKeyframe middle = title_state_at(title, 2);
    EXPECT_EQ(middle.size, 26) << "25.5 rounds away from zero";
    EXPECT_EQ(middle.pos_x, 0.2);
    EXPECT_EQ(middle.color, 0x808080);
    EXPECT_EQ(middle.time, 2);
    // Position jumps only when the second keyframe is reached, while size and colour blend on the
    // way.
    EXPECT_EQ(title_state_at(title, 2.99).pos_x, 0.2);
    EXPECT_EQ(title_state_at(title, 3).pos_x, 0.8);
    EXPECT_EQ(title_state_at(title, 7).time, 3) << "its own time after the span";

    // The lower limit applies to keyframe sizes too, even where the first keyframe is merely held.
    title.keyframes[0].size = 2;
    EXPECT_EQ(title_state_at(title, 0).size, 8);
}

TEST(EaseValue, EveryCurveAtZeroHalfAndOne) {
    struct Case {
        std::int32_t ease;
        double at_half;
    };
    // Smooth and linear agree at one half, so this table cannot tell them apart. The cubic curves
    // give 0.5 cubed = 0.125 and 1 - 0.125 = 0.875, and back_out is already past 1.
    const Case cases[] = {
        {Ease::smooth, 0.5},         {Ease::linear, 0.5},
        {Ease::ease_in, 0.125},      {Ease::ease_out, 0.875},
        {Ease::back_out, 1.0876975}, {99, 0.5}, // unknown numbers are smooth
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ease_value(c.ease, 0), 0, 1e-12) << c.ease;
        EXPECT_NEAR(ease_value(c.ease, 0.5), c.at_half, 1e-12) << c.ease;
        EXPECT_NEAR(ease_value(c.ease, 1), 1, 1e-12) << c.ease;
    }
    EXPECT_GT(ease_value(Ease::back_out, 0.8), 1) << "overshoots";
    // Progress outside 0 to 1 gives the end values. Overshoot comes from the curve itself, not
    // from progress past the end.
    EXPECT_EQ(ease_value(Ease::smooth, 1.7), 1);
    EXPECT_EQ(ease_value(Ease::ease_in, -0.5), 0);
}

TEST(LerpColor, PerChannelRoundedAndKeptInsideTheColour) {
    EXPECT_EQ(lerp_color(0x000000, 0xFFFFFF, 0.5), 0x808080);
    EXPECT_EQ(lerp_color(0x102030, 0x302010, 0), 0x102030);
    EXPECT_EQ(lerp_color(0x102030, 0x302010, 1), 0x302010);
    // Each channel is blended separately: red is 63.75, rounded to 0x40, and blue is 191.25,
    // rounded to 0xBF.
    EXPECT_EQ(lerp_color(0x0000FF, 0xFF0000, 0.25), 0x4000BF);
    // Unlimited, each channel would reach 510 here and -256 in the next check, which would carry
    // into or borrow from its neighbours.
    EXPECT_EQ(lerp_color(0x000000, 0xFFFFFF, 2), 0xFFFFFF) << "no spill into the top byte";
    EXPECT_EQ(lerp_color(0x808080, 0x000000, 3), 0x000000);
}

} // namespace
} // namespace vemo
