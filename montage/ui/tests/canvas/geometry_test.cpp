// The canvas's pure geometry: frame placement, turning, snapping, drag boxes and the placement
// of title texts.
#include "montage/ui/canvas/geometry.h"
#include "montage/ui/workers/state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vemo::gui {
namespace {

TEST(CanvasGeometry, FrameRectFitsPreviewThenProject) {
    // No preview: the whole client; a zero-size project: the fit rectangle itself.
    EXPECT_EQ(canvas_fit_rect({800, 600}, {}), QRect(0, 0, 800, 600));
    EXPECT_EQ(canvas_frame_rect({800, 600}, {}, 1920, 1080), QRect(0, 75, 800, 450));
    EXPECT_EQ(canvas_frame_rect({800, 600}, {400, 400}, 0, 1080), QRect(100, 0, 600, 600));
    EXPECT_EQ(canvas_frame_rect({800, 600}, {400, 400}, 1920, 0), QRect(100, 0, 600, 600));
    // A 16:9 project inside a square preview inside a wide client.
    EXPECT_EQ(canvas_fit_rect({800, 600}, {400, 400}), QRect(100, 0, 600, 600));
    EXPECT_EQ(canvas_frame_rect({800, 600}, {400, 400}, 1920, 1080), QRect(100, 131, 600, 338));
}

TEST(CanvasGeometry, TurningIsClockwiseAndAnglesStartAbove) {
    struct Case {
        QPoint p;
        double degrees;
        QPoint expected;
    };
    for (const Case& c :
         {Case{{10, 0}, 90, {0, 10}}, Case{{0, -10}, 90, {10, 0}}, Case{{10, 0}, -90, {0, -10}},
          Case{{10, 0}, 180, {-10, 0}}, Case{{7, 3}, 0, {7, 3}}})
        EXPECT_EQ(rotate_point(c.p, 0, 0, c.degrees), c.expected) << c.degrees;
    const QRect r(0, 0, 100, 100); // centre (50, 50)
    EXPECT_NEAR(angle_from_center({50, 0}, r), 0, 1e-9);
    EXPECT_NEAR(angle_from_center({100, 50}, r), 90, 1e-9);
    EXPECT_NEAR(angle_from_center({50, 100}, r), 180, 1e-9);
    EXPECT_NEAR(angle_from_center({0, 50}, r), -90, 1e-9);
    // The framing knob: 18 pixels under the top centre of a low frame, a fourteenth of a tall one.
    EXPECT_EQ(rotation_handle_point(QRect(0, 0, 100, 100), 0), QPoint(50, 18));
    EXPECT_EQ(rotation_handle_point(QRect(0, 0, 100, 700), 0), QPoint(50, 50));
    EXPECT_EQ(rotation_handle_point(QRect(0, 0, 100, 100), 180), QPoint(50, 82));
}

TEST(CanvasGeometry, SnapAngle) {
    struct Case {
        double in;
        bool shift;
        double out;
    };
    for (const Case& c : {Case{7.4, true, 0}, Case{7.5, true, 15}, Case{-7.5, true, -15},
                          Case{22.6, true, 30}, Case{22.6, false, 22.6}, Case{50000, false, 36000},
                          Case{-50000, true, -36000}, Case{36007, true, 36000}})
        EXPECT_DOUBLE_EQ(snap_angle(c.in, c.shift), c.out) << c.in << " " << c.shift;
}

TEST(CanvasGeometry, CascadeStaysInsideTheFrame) {
    Graphic g;
    g.x = 0.3;
    g.y = 0.3;
    g.width = 0.4;
    g.height = 0.3;
    cascade_graphic_position(g, 3);
    EXPECT_NEAR(g.x, 0.405, 1e-12);
    EXPECT_NEAR(g.y, 0.405, 1e-12);
    Graphic wide;
    wide.x = 0.5;
    wide.width = 0.55; // 1 - width is 0.45
    wide.y = 0.6;
    wide.height = 0.4;
    cascade_graphic_position(wide, 15); // 15 mod 8 = 7
    EXPECT_DOUBLE_EQ(wide.x, 0.45);
    EXPECT_DOUBLE_EQ(wide.y, 0.6);
    Graphic eighth = g;
    cascade_graphic_position(eighth, 8);
    EXPECT_DOUBLE_EQ(eighth.x, g.x);
}

TEST(CanvasGeometry, GraphicBoxesNeverShrinkBelowTheMinimumNorLeaveTheFrame) {
    const GraphicBox start{0.2, 0.2, 0.4, 0.4};
    for (int handle = 0; handle < 4; ++handle) {
        // Every corner dragged over and past the opposite one, and far outside the frame.
        for (const auto& [px, py] : {std::pair{0.9, 0.9}, std::pair{0.0, 0.0}, std::pair{-3.0, 5.0},
                                     std::pair{0.6, 0.2}}) {
            const GraphicBox b = graphic_corner_box(start, handle, px, py);
            EXPECT_GE(b.width, 0.02 - 1e-12) << handle;
            EXPECT_GE(b.height, 0.02 - 1e-12) << handle;
            EXPECT_GE(b.x, 0);
            EXPECT_GE(b.y, 0);
            EXPECT_LE(b.x + b.width, 1 + 1e-12);
            EXPECT_LE(b.y + b.height, 1 + 1e-12);
        }
    }
    // The bottom-right corner moves only the right and bottom edges.
    const GraphicBox grown = graphic_corner_box(start, 3, 0.8, 0.9);
    EXPECT_DOUBLE_EQ(grown.x, 0.2);
    EXPECT_DOUBLE_EQ(grown.y, 0.2);
    EXPECT_NEAR(grown.width, 0.6, 1e-12);
    EXPECT_NEAR(grown.height, 0.7, 1e-12);
    // A body drag is held inside the frame.
    const GraphicBox moved = graphic_moved_box(start, 5, -5);
    EXPECT_DOUBLE_EQ(moved.x, 0.6);
    EXPECT_DOUBLE_EQ(moved.y, 0);
    // Stored boxes: sizes clamped first, NaN keeps the current value.
    const GraphicBox current{0.1, 0.2, 0.3, 0.4};
    const GraphicBox kept = clamped_graphic_box(current, std::nan(""), 0.9, 0.001, std::nan(""));
    EXPECT_DOUBLE_EQ(kept.x, 0.1);
    EXPECT_DOUBLE_EQ(kept.width, 0.02);
    EXPECT_DOUBLE_EQ(kept.height, 0.4);
    EXPECT_DOUBLE_EQ(kept.y, 0.6);
}

TEST(CanvasGeometry, TitleResizeFollowsTheDistanceFromTheCentre) {
    const QRect r(0, 0, 100, 40); // centre (50, 20)
    EXPECT_EQ(title_resize_size(r, {100, 20}, {150, 20}, 64), 128);
    EXPECT_EQ(title_resize_size(r, {100, 20}, {50, 20}, 64), 8);   // ratio held at 0.05
    EXPECT_EQ(title_resize_size(r, {50, 20}, {50, 100}, 64), 400); // origin at the centre: 8 px
    EXPECT_EQ(title_resize_size(r, {100, 20}, {75, 20}, 64), 32);
}

TEST(CanvasGeometry, OverlayResizeKeepsItsTopLeftAndProportions) {
    // A 16:9 preview of a 16:9 project: the frame box is the whole picture.
    const QSize preview(1600, 900);
    const QRect start_rect(800, 450, 400, 225);
    const OverlayPlace start{0.25, 2.0 / 3.0, 2.0 / 3.0};
    const OverlayPlace grown = overlay_resized(preview, 16.0 / 9.0, 400, start_rect, start);
    EXPECT_NEAR(grown.width, 0.5, 1e-12);
    // The left edge stays at 800: x = 800 / (1600 - 800).
    EXPECT_NEAR(grown.x, 1.0, 1e-12);
    EXPECT_NEAR(grown.y, 1.0, 1e-12);
    const OverlayPlace least = overlay_resized(preview, 16.0 / 9.0, -5000, start_rect, start);
    EXPECT_DOUBLE_EQ(least.width, 0.05);
    const OverlayPlace moved =
        overlay_moved(preview, 16.0 / 9.0, start_rect, 120, -5000, {0.25, 0.5, 0.5});
    EXPECT_NEAR(moved.x, 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(moved.y, 0);
}

TEST(CanvasGeometry, FramingPanOnlyWhereThePictureOverflows) {
    // A 16:9 source in a 16:9 frame at zoom 2 overflows both ways by half the frame.
    const FramingPan pan =
        framing_panned({1600, 900}, 16.0 / 9.0, 16.0 / 9.0, false, 2.0, {}, 80, -45);
    EXPECT_NEAR(pan.pan_x, 0.1, 1e-12);
    EXPECT_NEAR(pan.pan_y, -0.1, 1e-12);
    // Fitted at zoom 1 nothing overflows: the pan stays.
    const FramingPan still =
        framing_panned({1600, 900}, 16.0 / 9.0, 16.0 / 9.0, false, 1.0, {0.3, -0.2}, 500, 500);
    EXPECT_DOUBLE_EQ(still.pan_x, 0.3);
    EXPECT_DOUBLE_EQ(still.pan_y, -0.2);
    // A tall source filling a wide frame overflows only vertically.
    const FramingPan tall =
        framing_panned({1600, 900}, 9.0 / 16.0, 16.0 / 9.0, true, 1.0, {}, 0, 10000);
    EXPECT_DOUBLE_EQ(tall.pan_x, 0);
    EXPECT_DOUBLE_EQ(tall.pan_y, 1);
}

TEST(CanvasGeometry, InlineEditorIsAtLeast18DipAndStaysOnTheCanvas) {
    const QRect client(0, 0, 400, 300);
    // A graphic 10 pixels high still gets an 18 DIP editor.
    const QRect low = inline_edit_rect(QRect(50, 50, 200, 10), client, 96);
    EXPECT_EQ(low, QRect(54, 54, 192, 18));
    const QRect low_hidpi = inline_edit_rect(QRect(50, 50, 200, 20), client, 192);
    EXPECT_EQ(low_hidpi.height(), 36);
    // A tall graphic: 28 DIP.
    EXPECT_EQ(inline_edit_rect(QRect(50, 50, 200, 200), client, 96).height(), 28);
    // Past the bottom-right edge: held inside the client.
    const QRect edge = inline_edit_rect(QRect(390, 295, 100, 100), client, 96);
    EXPECT_LE(edge.x() + edge.width(), 400);
    EXPECT_LE(edge.y() + edge.height(), 300);
    EXPECT_GE(edge.x(), 0);
}

TEST(CanvasGeometry, TrimBarRangeOfAClipPlayingToTheEnd) {
    Clip clip;
    clip.source_duration = 10;
    clip.in = 2;
    clip.out = 2; // normalised "to the end"
    double in = 0, out = 0, dur = 0;
    ASSERT_TRUE(trim_bar_range(clip, in, out, dur));
    EXPECT_DOUBLE_EQ(in, 2);
    EXPECT_DOUBLE_EQ(out, 10);
    clip.out = 0;
    ASSERT_TRUE(trim_bar_range(clip, in, out, dur));
    EXPECT_DOUBLE_EQ(out, 10);
    clip.out = 25; // beyond the source
    ASSERT_TRUE(trim_bar_range(clip, in, out, dur));
    EXPECT_DOUBLE_EQ(out, 10);
    clip.out = 6;
    ASSERT_TRUE(trim_bar_range(clip, in, out, dur));
    EXPECT_DOUBLE_EQ(out, 6);
    clip.source_duration = 0.05;
    EXPECT_FALSE(trim_bar_range(clip, in, out, dur));
    const QRect bar(10, 0, 100, 4);
    EXPECT_EQ(trim_bar_x(2.5, 10, bar, false), 35);
    EXPECT_EQ(trim_bar_x(2.5, 10, bar, true), 85);
    EXPECT_EQ(trim_bar_x(-1, 10, bar, false), 10);
}

TEST(CanvasGeometry, CreditsRollFromBelowTheFrameToAboveIt) {
    const QRect frame(20, 10, 640, 360);
    Title credits;
    credits.kind = TitleKind::credits;
    credits.start = 1;
    credits.end = 5;
    TitleKeyframe state;
    state.pos_x = 0.5;
    state.pos_y = 0.5;
    const int tw = 200, th = 80;
    const QPoint first = title_text_centre(frame, 1920, 1080, credits, state, 0, tw, th, 20);
    EXPECT_EQ(first.y() - th / 2, frame.y() + frame.height()); // top on the frame's bottom
    const QPoint last = title_text_centre(frame, 1920, 1080, credits, state, 4, tw, th, 20);
    EXPECT_EQ(last.y() + th / 2, frame.y()); // bottom on the frame's top
    EXPECT_EQ(first.x(), frame.x() + frame.width() / 2);
    // Lower thirds start 5 % in from the left, 12 % up from the bottom.
    Title lower = credits;
    lower.kind = TitleKind::lower_third;
    const QPoint l = title_text_centre(frame, 1920, 1080, lower, state, 0, tw, th, 20);
    EXPECT_EQ(l, QPoint(20 + 32 + 100, 10 + 360 - 40 - 43));
    // Moved towards an edge, it rests inside the frame, as the export draws it.
    TitleKeyframe low = state;
    low.pos_x = 0;
    low.pos_y = 0.85;
    EXPECT_EQ(title_text_centre(frame, 1920, 1080, lower, low, 0, tw, th, 20),
              QPoint(20 + 100, 10 + 360 - 40));
    // A motion path places the centre on the frame; a traced, centred one keeps the default.
    TitleKeyframe on_path = state;
    on_path.path = {{0.25, 0.25}, {0.25, 0.25}};
    const QPoint p = title_text_centre(frame, 1920, 1080, credits, on_path, 0, tw, th, 20);
    EXPECT_EQ(p, QPoint(20 + 160, 10 + 90));
    on_path.path_trace = on_path.path_centered = true;
    EXPECT_EQ(title_text_centre(frame, 1920, 1080, credits, on_path, 0, tw, th, 20),
              QPoint(20 + 320, 10 + 180));
}

TEST(CanvasGeometry, FitAspectSharedWithTheWorkers) {
    EXPECT_EQ(fit_aspect(0, 100, 1.5), QRect(0, 0, 0, 100));
    EXPECT_EQ(fit_aspect(100, 100, 2), QRect(0, 25, 100, 50));
}

} // namespace
} // namespace vemo::gui
