/*
 * Checks the text expressions that place moving titles in an ffmpeg filter graph: easing curves,
 * slides and drawn paths. Small inputs are compared with the exact text expected. Larger ones are
 * evaluated at sample times and held against the model's own ease_value and motion_path_point_at,
 * so the text and the model have to change together. The long stroked path is used twice, once
 * against the model and once inside a real filter graph.
 */
#include "montage/model/curves.h"
#include "montage/model/motion_path.h"
#include "montage/model/vocabulary.h"
#include "montage/render/tests/graph_runner.h"
#include "montage/render/title_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vemo::montage {
namespace {

TEST(EasingExpression, WritesEachCurve) {
    EXPECT_EQ(easing_expression(Ease::linear, "P"), "P");
    EXPECT_EQ(easing_expression(Ease::ease_in, "P"), "pow(P,3)");
    EXPECT_EQ(easing_expression(Ease::ease_out, "P"), "(1-pow(1-(P),3))");
    // The cubic and square terms cancel at the start, 1 - 2.70158 + 1.70158 = 0, and both vanish
    // at progress 1, so the curve still begins at 0 and ends at 1.
    EXPECT_EQ(easing_expression(Ease::back_out, "P"),
              "(1+2.70158*pow((P)-1,3)+1.70158*pow((P)-1,2))");
    EXPECT_EQ(easing_expression(Ease::smooth, "P"), "(P)*(P)*(3-2*(P))");
    // An ease number outside the known ones falls back to the smooth curve.
    EXPECT_EQ(easing_expression(77, "P"), "(P)*(P)*(3-2*(P))");
}

TEST(EasingExpression, AgreesWithTheModelCurves) {
    const std::string progress = "clip((t-1.000000)/2.000000,0,1)";
    for (std::int32_t ease = 0; ease <= Ease::last; ++ease) {
        const std::string text = easing_expression(ease, progress);
        for (int i = 0; i < 50; ++i) {
            // Samples run from 0.5 to 3.5 s while the progress runs from 1 to 3 s, so both clamped
            // ends are compared too.
            const double t = 0.5 + 3.0 * i / 49;
            const double p = std::clamp((t - 1) / 2, 0.0, 1.0);
            EXPECT_NEAR(test::evaluate(text, t), ease_value(ease, p), 1e-6)
                << "ease " << ease << " at " << t;
        }
    }
}

TEST(TitleAnimationExpression, AddsTheSlideOnItsAxisOnly) {
    // An entrance scales the offset by 1 - IN, which is gone once IN reaches 1; an exit scales it
    // by OUT, which grows from nothing. On the other axis, and for animations that do not slide,
    // the coordinate must come back unchanged.
    const struct {
        std::int32_t animation;
        bool entrance;
        char axis;
        const char* expected;
    } cases[] = {
        {TitleAnimation::slide_right, true, 'x', "(X)+(W+text_w)*(1-(IN))"},
        {TitleAnimation::slide_right, false, 'x', "(X)+(W+text_w)*(OUT)"},
        {TitleAnimation::slide_left, true, 'x', "(X)-(W+text_w)*(1-(IN))"},
        {TitleAnimation::slide_up, true, 'y', "(X)+H*(1-(IN))"},
        {TitleAnimation::slide_down, false, 'y', "(X)-H*(OUT)"},
        {TitleAnimation::slide_up, true, 'x', "X"},
        {TitleAnimation::slide_left, true, 'y', "X"},
        {TitleAnimation::fade, true, 'x', "X"},
        {TitleAnimation::shake, false, 'y', "X"},
    };
    for (const auto& c : cases) {
        std::string coordinate = "X";
        title_animation_expression("IN", "OUT", Ease::linear, c.animation, c.entrance, coordinate,
                                   c.axis, c.axis == 'x' ? "(W+text_w)" : "H");
        EXPECT_EQ(coordinate, c.expected) << c.animation << c.axis;
    }
    // The ease wraps the progress alone, inside the 1 - (...), and not the whole offset.
    std::string eased = "X";
    title_animation_expression("IN", "OUT", Ease::ease_in, TitleAnimation::slide_down, true, eased,
                               'y', "H");
    EXPECT_EQ(eased, "(X)-H*(1-(pow(IN,3)))");
}

TEST(PathMotionExpression, HandlesDegeneratePaths) {
    const std::vector<std::uint64_t> none;
    // No points give the middle of the picture, and a single point gives its own coordinate.
    EXPECT_EQ(path_motion_expression({}, 4, 1, none, true, "t", 1), "0.5");
    EXPECT_EQ(path_motion_expression({{0.2, 0.3}}, 4, 1, none, false, "t", 1), "0.300000");
    // A stroke starting at point 1 leaves no drawn segment between the two points, so there is
    // nothing to travel and the last point is used. The very short duration below ends the same
    // way.
    EXPECT_EQ(path_motion_expression({{0.2, 0.3}, {0.6, 0.7}}, 4, 1, {1}, true, "t", 1),
              "0.600000");
    EXPECT_EQ(path_motion_expression({{0.2, 0.3}, {0.6, 0.7}}, 0.001, 1, none, true, "t", 1),
              "0.600000");
}

TEST(PathMotionExpression, SplitsEqualSegmentsAtHalfTheTravelTime) {
    const std::vector<Point> path{{0, 0}, {0.5, 0}, {1, 0}};
    // 4 s at speed 2 is 2 s of travel. Each half of the path is 0.5 long and takes 1 s; from 2 s
    // on the last point holds.
    EXPECT_EQ(path_motion_expression(path, 4, 2, {}, true, "t", 1),
              "if(gte(t,2.000000),1.000000,if(lt(t,1.000000),"
              "0.000000+(0.500000-0.000000)*(t-0.000000)/1.000000,"
              "0.500000+(1.000000-0.500000)*(t-1.000000)/1.000000))");
    // Speeds are held to a range: 0.5 acts as 1, so travel lasts the full 4 s, and 20 acts as 10.
    // NaN also acts as 1.
    const std::string slow = path_motion_expression(path, 4, 0.5, {}, true, "t", 1);
    EXPECT_EQ(slow, path_motion_expression(path, 4, 1, {}, true, "t", 1));
    EXPECT_NE(slow.find("if(gte(t,4.000000)"), std::string::npos);
    EXPECT_EQ(path_motion_expression(path, 4, 20, {}, true, "t", 1),
              path_motion_expression(path, 4, 10, {}, true, "t", 1));
    EXPECT_EQ(path_motion_expression(path, 4, NAN, {}, true, "t", 1), slow);
}

struct StrokedPath {
    std::vector<Point> points;
    std::vector<std::uint64_t> strokes;
};

// The fixed seed repeats the same points on each run. They are rounded to six decimals, the
// precision the expression text carries, so writing them out adds no error of its own.
StrokedPath long_path() {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(0, 1);
    StrokedPath path;
    for (int i = 0; i < 300; ++i)
        path.points.push_back(
            {std::round(place(random) * 1e6) / 1e6, std::round(place(random) * 1e6) / 1e6});
    // Awkward stroke starts on purpose: 40 and 41 leave a stroke of one point, 119 comes after
    // 120, and 400 lies beyond the 300 points.
    path.strokes = {40, 41, 120, 119, 250, 400};
    return path;
}

TEST(PathMotionExpression, LongStrokedPathFollowsTheModel) {
    const StrokedPath path = long_path();
    const double duration = 6;
    const double speed = 1.5;
    const double aspect = 16.0 / 9;
    const double travel = duration / speed;
    for (const bool axis_x : {true, false}) {
        const std::string text =
            path_motion_expression(path.points, duration, speed, path.strokes, axis_x, "t", aspect);
        // From the title's start on: drawtext shows a title only from there.
        for (int i = 0; i < 50; ++i) {
            // Travel takes 6 / 1.5 = 4 s and the samples go on to 4.6 s, which also checks that
            // the title rests at the end of the path.
            const double t = (travel + 0.6) * i / 49;
            const Point model =
                motion_path_point_at(path.points, path.strokes, std::min(1.0, t / travel), aspect);
            // The text carries six decimals of the segment times and points.
            EXPECT_NEAR(test::evaluate(text, t), axis_x ? model.x : model.y, 2e-4)
                << (axis_x ? "x" : "y") << " at " << t;
        }
    }
}

TEST(PathMotionExpression, LongStrokedPathRunsInAFilter) {
    const StrokedPath path = long_path();
    const std::string x = path_motion_expression(path.points, 1, 1, path.strokes, true, "t", 1);
    const std::string y = path_motion_expression(path.points, 1, 1, path.strokes, false, "t", 1);
    // The path gives fractions of the picture, scaled here by W and H. The quotes keep the commas
    // of the expression from ending the filter, and eval=frame recomputes the position for each of
    // the 10 frames.
    const test::GraphRun run =
        test::run_graph("color=red:s=4x4:r=10:d=1[dot];testsrc2=s=64x48:r=10:d=1[back];"
                        "[back][dot]overlay=x='W*(" +
                        x + ")':y='H*(" + y + ")':eval=frame");
    EXPECT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.frames, 10);
}

TEST(AppendEvenTimes, SpreadsTimesInsideTheSpan) {
    std::vector<double> times{1};
    // A span from 2 of length 1 cut into 4 parts gains only its inner times, 0.25 apart; neither
    // end is added. One part or none has no inner time, so the calls below add nothing.
    append_even_times(times, 2, 1, 4);
    EXPECT_EQ(times, (std::vector<double>{1, 2.25, 2.5, 2.75}));
    append_even_times(times, 5, 1, 1);
    append_even_times(times, 5, 1, 0);
    EXPECT_EQ(times.size(), 4u);
}

} // namespace
} // namespace vemo::montage
