/*
 * Checks how titles and graphics look at a given moment: opacity, offset, scale, turn and travel
 * along a path. Times passed in count from the item's own start, so the builders can place titles
 * at 10 s and graphics at 20 s while the tests ask about 0 to 4 s. Entrance, emphasis and exit are
 * phases inside the item's length, and most expected values come from placing the asked moment
 * inside its phase. Graphic effects are tested twice, once by applying an effect directly at a
 * progress from 0 to 1, and once through the state computed for a time.
 */
#include "montage/model/curves.h"
#include "montage/model/graphic_animation.h"
#include "montage/model/title_animation.h"
#include "montage/model/vocabulary.h"

#include "montage/model/tests/edit_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vemo {
namespace {

using namespace edit_test;

// Linear easing makes progress equal to elapsed time divided by phase length, which is what lets
// the tests write expected values as plain fractions. A kind of 0 means no animation for that
// phase.
Title animated_title(double length, std::int32_t entrance, std::int32_t exit) {
    Title title = title_of(10, 10 + length);
    title.entrance = entrance;
    title.exit = exit;
    title.ease = Ease::linear;
    return title;
}

TEST(TitleTransform, FadeEntranceScalesWithTheAnimationSpeed) {
    struct Case {
        double speed;
        double entrance_length; // after the speed clamp
    };
    // The phase lasts 0.5 s divided by the speed. Speed 10 would give 0.05 s, but the expected
    // 0.125 s is 0.5 / 4, so speeds above 4 count as 4. A speed that is not a number behaves like
    // 1.
    const Case cases[] = {{1, 0.5}, {2, 0.25}, {10, 0.125}, {NAN, 0.5}};
    for (const Case& c : cases) {
        Title title = animated_title(4, TitleAnimation::fade, 0);
        title.animation_speed = c.speed;
        const double l = c.entrance_length;
        EXPECT_DOUBLE_EQ(title_transform_at(title, l / 2).opacity, 0.5) << c.speed;
        EXPECT_EQ(title_transform_at(title, l), TitleTransform{}) << c.speed;
        // With no exit set, the title is still in its plain state one second before its end.
        EXPECT_EQ(title_transform_at(title, 3), TitleTransform{}) << c.speed;
    }
}

TEST(TitleTransform, TinyTitlesAndPhasesLastAtLeastAFiftiethOfASecond) {
    Title title = animated_title(0.02, TitleAnimation::fade, 0);
    title.entrance_duration = 0.01;
    // Half opacity at 0.025 s under linear easing means the fade runs for 0.05 s. That is longer
    // than the 0.01 s asked for and even than the 0.02 s title, so a tiny duration never leads to
    // a division by almost nothing.
    EXPECT_DOUBLE_EQ(title_transform_at(title, 0.025).opacity, 0.5);
}

TEST(TitleTransform, SlidesEnterAndLeaveOnTheSameSide) {
    struct Case {
        std::int32_t kind;
        double x, y; // offset at the first moment of the entrance and the last of the exit
    };
    const Case cases[] = {{TitleAnimation::slide_up, 0, 1},
                          {TitleAnimation::slide_left, 1, 0},
                          {TitleAnimation::slide_right, -1, 0},
                          {TitleAnimation::slide_down, 0, -1}};
    for (const Case& c : cases) {
        // The same kind serves as entrance and exit. In a 4 s title the phases are [0, 0.5] and
        // [3.5, 4], so time 0 and time 4 are the two moments of full offset and 0.25 is halfway
        // in.
        const Title title = animated_title(4, c.kind, c.kind);
        const TitleTransform entering = title_transform_at(title, 0);
        EXPECT_DOUBLE_EQ(entering.offset_x, c.x) << c.kind;
        EXPECT_DOUBLE_EQ(entering.offset_y, c.y) << c.kind;
        const TitleTransform halfway = title_transform_at(title, 0.25);
        EXPECT_DOUBLE_EQ(halfway.offset_x, c.x / 2) << c.kind;
        const TitleTransform leaving = title_transform_at(title, 4);
        EXPECT_DOUBLE_EQ(leaving.offset_x, c.x) << c.kind;
        EXPECT_DOUBLE_EQ(leaving.offset_y, c.y) << c.kind;
    }
}

TEST(TitleTransform, OverlappingFadesMultiply) {
    // Both fades last 0.5 s in a 0.6 s title, so the exit begins at 0.1 s, before the entrance is
    // over. At 0.3 s the entrance gives 0.3 / 0.5 = 0.6 and the exit leaves 1 - 0.2 / 0.5 = 0.6,
    // hence 0.36.
    Title title = animated_title(0.6, TitleAnimation::fade, TitleAnimation::fade);
    // Entrance at 0.6, exit at 0.4 of its way.
    EXPECT_NEAR(title_transform_at(title, 0.3).opacity, 0.36, 1e-12);
}

TEST(TitleTransform, EmphasisWindowStartsAfterTheEntranceDuration) {
    Title title = animated_title(6, 0, 0);
    title.emphasis = Emphasis::pulse;
    // The entrance kind is 0, yet its duration still delays the emphasis: the window is [1, 3],
    // and 0.9 s lies before it.
    title.entrance_duration = 1;
    title.emphasis_duration = 2;
    EXPECT_EQ(title_transform_at(title, 0.9).scale, 1);
    // 1.125 s is 0.125 s into the window, where the pulse has reached an eighth of a full sine
    // period. At 3 s the window is over and the scale is exactly 1 again.
    EXPECT_DOUBLE_EQ(title_transform_at(title, 1.125).scale,
                     1 + 0.1 * std::sin(std::numbers::pi / 4));
    EXPECT_EQ(title_transform_at(title, 3).scale, 1);

    title.emphasis = Emphasis::blink;
    title.emphasis_duration = 2;
    struct Sample {
        double t, opacity;
    };
    // Eighths of the window [1, 3] are 0.25 s long.
    for (const Sample s : {Sample{1.1, 1}, Sample{1.3, 0}, Sample{1.6, 1}, Sample{1.8, 0}})
        EXPECT_EQ(title_transform_at(title, s.t).opacity, s.opacity) << s.t;

    // The turn is added to the title's own rotation: halfway through the window it is 180 degrees,
    // so 30 becomes 210. After the window the spin contributes nothing.
    title.emphasis = Emphasis::spin;
    title.rotation = 30;
    EXPECT_DOUBLE_EQ(title_transform_at(title, 2).rotation, 210);
    EXPECT_DOUBLE_EQ(title_transform_at(title, 5).rotation, 30) << "its own turn stays";
}

// The three kinds are ids from the graphic animation catalogue, with 0 for none. They share one id
// range, so an id belongs to one category and has no effect in another phase.
Graphic animated_graphic(double length, std::int32_t entrance, std::int32_t emphasis,
                         std::int32_t exit) {
    Graphic graphic = graphic_of(20, 20 + length);
    graphic.entrance = entrance;
    graphic.emphasis = emphasis;
    graphic.exit = exit;
    graphic.ease = Ease::linear;
    return graphic;
}

// Geometry, opacity and rotation pass through arithmetic that can leave rounding residue and get a
// tolerance. Draw progress and colours must match exactly. The label says which catalogue entry
// failed.
void expect_same_state(const Graphic& a, const Graphic& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.width, b.width, 1e-12) << what;
    EXPECT_NEAR(a.height, b.height, 1e-12) << what;
    EXPECT_NEAR(a.opacity, b.opacity, 1e-12) << what;
    EXPECT_NEAR(a.rotation, b.rotation, 1e-9) << what;
    EXPECT_EQ(a.draw_progress, b.draw_progress) << what;
    EXPECT_EQ(a.fill, b.fill) << what;
    EXPECT_EQ(a.outline, b.outline) << what;
}

// The end of every entrance and the start of every exit are the item's plain state.
TEST(AnimationCatalogue, EntrancesAtTheirEndAndExitsAtTheirStartChangeNothing) {
    // Opacity, rotation and position differ from neutral values such as 1 and 0, so an effect that
    // overwrites the item's own value instead of working relative to it shows up here.
    Graphic base = graphic_of(0, 4);
    base.x = 0.2;
    base.y = 0.1;
    base.width = 0.3;
    base.height = 0.5;
    base.opacity = 0.8;
    base.rotation = 15;
    for (const GraphicAnimationInfo& info : graphic_animation_catalogue()) {
        const std::string what = std::string(info.name);
        // Effects change the graphic in place, so each entry starts from a fresh copy of the base.
        Graphic state = base;
        if (info.category == GraphicAnimationCategory::entrance)
            apply_graphic_entrance(state, info.id, 1);
        else if (info.category == GraphicAnimationCategory::exit)
            apply_graphic_exit(state, info.id, 0);
        else
            apply_graphic_emphasis(state, info.id, 0);
        expect_same_state(state, base, what);
    }
    for (std::int32_t kind = 0; kind <= TitleAnimation::last; ++kind) {
        // Every easing must map 0 to 0 and 1 to 1, even one that overshoots in between. At 0.5 s
        // the entrance has just reached its end, and at 3.5 s the exit is at its start.
        for (std::int32_t ease = 0; ease <= Ease::last; ++ease) {
            Title title = animated_title(4, kind, kind);
            title.ease = ease;
            const std::string what = "title animation " + std::to_string(kind);
            EXPECT_EQ(title_transform_at(title, 0.5), TitleTransform{}) << what;
            EXPECT_EQ(title_transform_at(title, 3.5), TitleTransform{}) << what;
        }
    }
}

TEST(AnimationCatalogue, SampleEffectsMidway) {
    Graphic base = graphic_of(0, 4);
    base.x = 0.2;
    base.width = 0.4;
    base.height = 0.2;
    base.y = 0.3;

    Graphic state = base;
    apply_graphic_entrance(state, 2, 0); // fly_in_left
    // The item is 0.4 wide, so x = -0.4 puts it just outside the frame.
    EXPECT_DOUBLE_EQ(state.x, -0.4) << "right edge on the frame's left edge";

    state = base;
    apply_graphic_entrance(state, 6, 0.5); // zoom_in: scale 0.575 about the centre
    // 0.4 * 0.575 = 0.23. The width shrinks but the centre must stay at 0.2 + 0.2 = 0.4, so x has
    // to move along with the width.
    EXPECT_DOUBLE_EQ(state.width, 0.23);
    EXPECT_DOUBLE_EQ(state.x + state.width / 2, base.x + base.width / 2);
    EXPECT_DOUBLE_EQ(state.opacity, 0.5);

    state = base;
    apply_graphic_entrance(state, 9, 0.25); // draw_in
    EXPECT_EQ(state.draw_progress, 0.25);

    state = base;
    apply_graphic_emphasis(state, 35, 0.5); // color_pulse: 45 % towards white
    EXPECT_EQ(state.fill, lerp_color(base.fill, 0xFFFFFF, 0.45));

    state = base;
    apply_graphic_exit(state, 20, 1); // wipe_out keeps a sliver
    EXPECT_DOUBLE_EQ(state.width, 0.001);

    state = base;
    apply_graphic_exit(state, 39, 1); // bounce_out keeps a speck
    // 0.004 is a hundredth of the 0.4 width. The size stays above zero although the item is
    // already fully transparent.
    EXPECT_DOUBLE_EQ(state.width, 0.004);
    EXPECT_EQ(state.opacity, 0);

    state = base;
    apply_graphic_entrance(state, 14, 0.5); // an exit id as entrance: nothing
    expect_same_state(state, base, "wrong category");
}

TEST(GraphicState, SlowSpeedStretchesTheEntranceUpToTheLength) {
    Graphic graphic = animated_graphic(4, 1, 0, 0); // fade_in
    graphic.animation_speed = 0.01;                 // 0.05: 10 s, limited to 4
    EXPECT_DOUBLE_EQ(graphic_state_at(graphic, 2).opacity, 0.5);
    EXPECT_DOUBLE_EQ(graphic_state_at(graphic, 4).opacity, 1);
}

TEST(GraphicState, SpinEmphasisKeepsItsTurnAfterItsWindow) {
    Graphic graphic = animated_graphic(4, 1, 12, 0);
    graphic.animation_speed = 0.5;
    // Speed 0.5 doubles the entrance to 0.5 s, while the emphasis keeps its 1 s, so the window is
    // [0.5, 1.5]. The turn grows to 90 degrees at 1 s and 180 at 1.5 s, then holds until the end.
    graphic.entrance_duration = 0.25; // 0.5 s at this speed
    graphic.emphasis_duration = 1;    // not divided by the speed
    struct Sample {
        double t, rotation;
    };
    for (const Sample s :
         {Sample{0.25, 0}, Sample{0.5, 0}, Sample{1, 90}, Sample{1.5, 180}, Sample{3.9, 180}})
        EXPECT_NEAR(graphic_state_at(graphic, s.t).rotation, s.rotation, 1e-9) << s.t;
}

TEST(GraphicState, OtherEmphasesOnlyInsideTheirWindow) {
    Graphic graphic = animated_graphic(4, 0, 13, 0); // flash, window [0, 0.5]
    // 1/12 s is a sixth of the 0.5 s window, a moment at which the flash has the item fully
    // hidden.
    EXPECT_NEAR(graphic_state_at(graphic, 1.0 / 12).opacity, 0, 1e-12);
    EXPECT_EQ(graphic_state_at(graphic, 0.6).opacity, 1);
}

TEST(GraphicState, DisappearIsAStepAtTheExit) {
    // The exit phase starts at 3.5 s. At that instant its progress is 0 and the item still shows;
    // any progress above 0 hides it at once, without a fade.
    const Graphic graphic = animated_graphic(4, 0, 0, 36);
    EXPECT_EQ(graphic_state_at(graphic, 3.4).opacity, 1);
    EXPECT_EQ(graphic_state_at(graphic, 3.5).opacity, 1);
    EXPECT_EQ(graphic_state_at(graphic, 3.6).opacity, 0);
}

TEST(GraphicState, KeyframedValuesWithoutLengthAndStateTime) {
    Graphic graphic = animated_graphic(0, 1, 0, 14);
    // With start and end equal there is no time for a phase. Both the entrance and the exit are
    // set, and neither may alter the keyframed opacity.
    graphic.end = graphic.start;
    GraphicKeyframe a;
    a.x = 0.1;
    a.opacity = 0.5;
    graphic.keyframes = {a};
    const Graphic state = graphic_state_at(graphic, 0);
    EXPECT_EQ(state.x, 0.1);
    EXPECT_EQ(state.opacity, 0.5) << "no fade without a length";
    EXPECT_EQ(state.state_time, 0);
    // A time before the start is clamped to 0 in the returned state. The input keeps its own state
    // time of -1, since the function works on a copy.
    EXPECT_EQ(graphic_state_at(graphic, -2).state_time, 0);
    EXPECT_EQ(graphic.state_time, -1) << "the stored graphic is not touched";

    Graphic moving = animated_graphic(4, 0, 0, 0);
    GraphicKeyframe b = a;
    b.time = 2;
    b.x = 0.3;
    b.size = 900;
    moving.keyframes = {a, b};
    // One second is halfway between the keyframes at 0 and 2, so x is the mean of 0.1 and 0.3.
    const Graphic middle = graphic_state_at(moving, 1);
    EXPECT_DOUBLE_EQ(middle.x, 0.2);
    EXPECT_EQ(middle.state_time, 1);
    // The keyframe asks for a size of 900, but the state after it reports 400.
    EXPECT_EQ(graphic_state_at(moving, 3).size, 400);
}

// The text is the same for all these keyframes. A change of text starts the path anew, so tests
// about shared runs need it constant.
TitleKeyframe path_keyframe(double time, std::vector<Point> path, double speed) {
    TitleKeyframe keyframe;
    keyframe.time = time;
    keyframe.text = "T";
    keyframe.path = std::move(path);
    keyframe.path_speed = speed;
    return keyframe;
}

TEST(TitlePathTiming, OneSegmentWithoutKeyframes) {
    Title title = title_of(5, 9);
    title.path = {{0, 0}, {1, 1}};
    struct Case {
        double speed, rate, progress_at_2;
    };
    // A segment holds its start, its end, the progress at its start and the progress gained per
    // second. At speed 2 the 4 s title gives 2 / 4 = 0.5 and arrives after 2 s. Speed 0.5 would
    // give 0.125 and stop halfway, so the rate is raised to 0.25, which just arrives at the end.
    for (const Case c : {Case{2, 0.5, 1}, Case{0.5, 0.25, 0.5}, Case{1, 0.25, 0.5}}) {
        title.path_speed = c.speed;
        const std::vector<PathTimingSegment> timing = title_path_timing(title);
        ASSERT_EQ(timing.size(), 1u) << c.speed;
        EXPECT_EQ(timing[0], (PathTimingSegment{0, 4, 0, c.rate})) << c.speed;
        EXPECT_DOUBLE_EQ(title_path_progress_at(title, 2), c.progress_at_2) << c.speed;
        EXPECT_EQ(title_path_progress_at(title, 0), 0);
        EXPECT_EQ(title_path_progress_at(title, 7), 1) << "held at the end";
    }
}

TEST(TitlePathTiming, KeyframesWithTheSamePathShareOneRun) {
    const std::vector<Point> path{{0, 0}, {0.5, 0.5}, {1, 1}};
    Title title = title_of(0, 6);
    title.keyframes = {path_keyframe(0, path, 1), path_keyframe(3, path, 2)};
    std::vector<PathTimingSegment> timing = title_path_timing(title);
    ASSERT_EQ(timing.size(), 2u);
    // The run spans the whole 6 s, so speed 1 means 1/6 per second and covers half the path by 3
    // s. The second keyframe doubles the rate from there, and the remaining half takes 1.5 s,
    // ending at 4.5 s.
    EXPECT_EQ(timing[0], (PathTimingSegment{0, 3, 0, 1.0 / 6}));
    EXPECT_EQ(timing[1], (PathTimingSegment{3, 6, 0.5, 2.0 / 6}));
    EXPECT_DOUBLE_EQ(title_path_progress_at(title, 4.5), 1);

    // Too slow to finish: the rates are stretched so the run ends with the group.
    title.keyframes = {path_keyframe(0, path, 0.5), path_keyframe(3, path, 0.5)};
    timing = title_path_timing(title);
    ASSERT_EQ(timing.size(), 2u);
    // At speed 0.5 both halves would gain 0.25 and the run would end at 0.5. Doubling both rates
    // gives 0.5 at 3 s and 1 at 6 s.
    EXPECT_DOUBLE_EQ(timing[1].progress_at_start, 0.5);
    EXPECT_DOUBLE_EQ(title_path_progress_at(title, 6), 1);
}

TEST(TitlePathTiming, AnotherPathStartsAgainFromZero) {
    Title title = title_of(0, 6);
    title.keyframes = {path_keyframe(0, {{0, 0}, {1, 1}}, 1),
                       path_keyframe(3, {{0, 0}, {1, 0.5}}, 2)};
    const std::vector<PathTimingSegment> timing = title_path_timing(title);
    ASSERT_EQ(timing.size(), 2u);
    // Different paths make two separate runs of 3 s, so the rates are based on 3 s instead of 6.
    EXPECT_EQ(timing[0], (PathTimingSegment{0, 3, 0, 1.0 / 3}));
    EXPECT_EQ(timing[1], (PathTimingSegment{3, 6, 0, 2.0 / 3}));
    // Just before 3 s the first run still applies. At 3.75 s the second has run for 0.75 s at 2/3
    // per second, which is 0.5.
    EXPECT_DOUBLE_EQ(title_path_progress_at(title, 2.9999), 2.9999 / 3);
    EXPECT_DOUBLE_EQ(title_path_progress_at(title, 3.75), 0.5);

    title.keyframes[1].path = title.keyframes[0].path;
    title.keyframes[1].text = "other text";
    EXPECT_EQ(title_path_timing(title)[1].progress_at_start, 0) << "a new text restarts too";
}

} // namespace
} // namespace vemo
