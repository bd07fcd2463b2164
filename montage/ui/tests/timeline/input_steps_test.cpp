// The step arithmetic of the timeline gestures: the clip end trim's source-frame rounding, bounds
// and snapping, the transition cap, the edge trims of audio clips and overlays, the volume band.
#include "montage/ui/timeline/input_steps.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

TEST(TimelineInputSteps, ClipEndTrimRoundsToSourceFramesAndKnowsItsBounds) {
    // Speed 2 at 30 fps: one frame is 2/30 s of source.
    EXPECT_NEAR(clip_trim_out(0, 2, 30, 0, 1.01), 2.0, 1e-9);
    EXPECT_NEAR(clip_trim_out(1, 1, 30, 4, 5.49), 1 + 45 / 30.0, 1e-9);
    EXPECT_NEAR(clip_trim_out(0, 9, 30, 0, 1), 4.0, 1e-9); // speed held at 4

    const TimeSpan ordinary = clip_trim_bounds(1, 1, 30, 10, 6, false);
    EXPECT_NEAR(ordinary.start, 1 + 1 / 30.0, 1e-12);
    EXPECT_DOUBLE_EQ(ordinary.end, 10);
    EXPECT_DOUBLE_EQ(clip_trim_bounds(1, 1, 30, 0, 6, false).end, 6);   // unknown source length
    EXPECT_DOUBLE_EQ(clip_trim_bounds(1, 1, 30, 5, 5, true).end, 3601); // a slide: an hour

    EXPECT_NEAR(clip_end_snap_distance(30, 10, 8, 882), 80.0 / 882, 1e-12);
    EXPECT_NEAR(clip_end_snap_distance(30, 0.1, 8, 882), 1 / 30.0, 1e-12);
    EXPECT_DOUBLE_EQ(clip_end_snap_distance(30, 1000, 8, 882), 0.35);
    // The nearest target below the distance wins; the first on a tie.
    EXPECT_DOUBLE_EQ(snap_to_targets(4.95, {5.0, 4.9, 8}, 0.1), 5.0);
    EXPECT_DOUBLE_EQ(snap_to_targets(4.95, {5.0, 4.96}, 0.1), 4.96);
    EXPECT_DOUBLE_EQ(snap_to_targets(4.5, {5.0}, 0.1), 4.5);
}

TEST(TimelineInputSteps, TransitionLengthStaysWithinItsCap) {
    struct Case {
        double at_press, start, t, half, others, expected;
    } cases[] = {
        {0.5, 3.5, 2.5, 2, 0, 1.5}, // earlier lengthens
        {0.5, 3.5, 0, 2, 0, 2},     // room: half the shorter clip
        {0.5, 3.5, 0, 2, 1.8, 0.5}, // the others take the room: its press length stays
        {3, 3.5, 0, 20, 0, 5},      // never past 5 s unless it was longer
        {0.5, 3.5, 9, 2, 0, 0.05},  // later shortens, to 0.05 s at least
    };
    for (const Case& c : cases)
        EXPECT_NEAR(transition_duration_step(c.at_press, c.start, c.t, c.half, c.others),
                    c.expected, 1e-9)
            << c.at_press << " " << c.t << " " << c.others;
}

TEST(TimelineInputSteps, EdgeTrimsKeepTheMaterialInPlace) {
    // Audio clip at 10 s playing source 2..6.
    EdgeTrim in = trimmed_audio_in(10, 2, 6, -5);
    EXPECT_DOUBLE_EQ(in.start, 8); // no earlier than source 0
    EXPECT_DOUBLE_EQ(in.in, 0);
    in = trimmed_audio_in(10, 2, 6, 9);
    EXPECT_NEAR(in.start, 13.95, 1e-9);
    EXPECT_NEAR(in.in, 5.95, 1e-9);
    EXPECT_DOUBLE_EQ(trimmed_audio_out(2, 6, 7, 5), 7);
    EXPECT_NEAR(trimmed_audio_out(2, 6, 0, -9), 2.05, 1e-9);
    // Overlay at 10 s playing source 2..6.
    EdgeTrim overlay = trimmed_overlay_in(10, 2, 6, 1);
    EXPECT_DOUBLE_EQ(overlay.start, 11);
    EXPECT_DOUBLE_EQ(overlay.in, 3);
    EXPECT_NEAR(trimmed_overlay_in(10, 2, 6, 9).in, 5.9, 1e-9);
    EXPECT_DOUBLE_EQ(trimmed_overlay_out(2, 6, 0, 3), 6); // unknown source: no longer
    EXPECT_DOUBLE_EQ(trimmed_overlay_out(2, 6, 20, 3), 9);
    EXPECT_DOUBLE_EQ(trimmed_graphic_start(4, 9), 3.9);
    EXPECT_DOUBLE_EQ(trimmed_graphic_start(4, -1), 0);
    EXPECT_DOUBLE_EQ(trimmed_graphic_end(2, 1), 2.1);
    const TimeSpan moved = moved_span(3, 2, 10, 8);
    EXPECT_DOUBLE_EQ(moved.start, 6);
    EXPECT_DOUBLE_EQ(moved.end, 8);
    EXPECT_DOUBLE_EQ(trimmed_title_end(2, 4, 10, 8), 8);
    EXPECT_DOUBLE_EQ(trimmed_title_start(2, 4, 5), 3.9);
}

TEST(TimelineInputSteps, VolumeBandMapsBothWays) {
    const VolumeBand band = volume_band(146, 28, 3); // inner band 149..171
    EXPECT_EQ(band.bottom, 171);
    EXPECT_EQ(band.height, 22);
    EXPECT_EQ(y_of_volume(band, 0), 171);
    EXPECT_EQ(y_of_volume(band, 1), 160);
    EXPECT_EQ(y_of_volume(band, 5), 149);
    EXPECT_DOUBLE_EQ(volume_at_y(band, 160), 1);
    EXPECT_DOUBLE_EQ(volume_at_y(band, 100), 2);
    EXPECT_DOUBLE_EQ(volume_at_y(band, 200), 0);
    const FadeHandles h = audio_fade_handles(100, 400, 10, 0, 5, 9);
    EXPECT_EQ(h.inset, 10); // max(9, 300 / 30)
    EXPECT_NEAR(h.fade_in_time, 10 * 10 / 300.0, 1e-9);
    EXPECT_NEAR(h.fade_out_time, 10 - 10 / 3.0, 1e-9); // at most a third
}

} // namespace
} // namespace vemo::gui
