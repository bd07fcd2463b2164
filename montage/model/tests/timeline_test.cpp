/*
 * Checks the arithmetic that places clips on the main track. A clip's length comes from its in and
 * out points and speed, neighbouring clips overlap by their transitions or stand apart by a gap,
 * and from these follow the start times and the project's duration. Small projects are built in
 * memory and compared with values worked out by hand, and one larger project is compared with an
 * independent running sum. Further tests cover free space, frame snapping, timecode text and the
 * recognition of generated slides, with NaN, infinite and out-of-range input throughout.
 */
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo {
namespace {

// NaN compares false with every number, so a plain range check can let it through. The tests use
// it to show that each function has a defined answer for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Leaves the in point and the source length at their defaults, so the clip's length is simply
// `length` divided by `speed`: clip_of(3, 2) lasts 1.5 seconds.
Clip clip_of(double length, double speed = 1) {
    Clip clip;
    clip.source = "/media/clip.mp4";
    clip.out = length;
    clip.speed = speed;
    return clip;
}

// The length is (out - in) / speed. An out point that is NaN or not after the in point means the
// end of the source, as in 12 - 5 = 7 for the reversed case. A speed that is NaN, zero or negative
// counts as 1, and others are held between 0.25 and 4, so 0.1 gives 4 / 0.25 = 16. The result
// never goes below 0.
TEST(Timeline, ClipLengthUsesEffectiveOutAndSpeed) {
    struct Case {
        const char* what;
        double in, out, speed, source_duration, length;
    };
    const Case cases[] = {
        {"to the end of a known source", 0, 0, 1, 12, 12},
        {"to the end at double speed", 0, 0, 2, 12, 6},
        {"to the end of an unknown source", 0, 0, 1, 0, 0},
        {"reversed points use the source end", 5, 3, 1, 12, 7},
        {"plain span", 2, 6, 1, 0, 4},
        {"speed 0 counts as 1", 0, 4, 0, 0, 4},
        {"negative speed counts as 1", 0, 4, -2, 0, 4},
        {"speed not a number counts as 1", 0, 4, kNaN, 0, 4},
        {"speed 10 counts as 4", 0, 4, 10, 0, 1},
        {"speed 0.1 counts as 0.25", 0, 4, 0.1, 0, 16},
        {"out not a number uses the source end", 1, kNaN, 1, 5, 4},
        {"in beyond the source end", 8, 0, 1, 5, 0},
        {"source length not a number", 0, 0, 1, kNaN, 0},
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.in = c.in;
        clip.out = c.out;
        clip.speed = c.speed;
        clip.source_duration = c.source_duration;
        EXPECT_DOUBLE_EQ(clip_length(clip), c.length) << c.what;
    }
}

// Audio clips and overlays use the same rule for the end point: an out of 0 gives 10 - 1 = 9, and
// an out before the in point gives 7 - 2 = 5. With an unknown source length the answer is 0, not
// -1.
TEST(Timeline, AudioAndOverlayLengthsIgnoreSpeed) {
    AudioClip audio;
    audio.in = 1;
    audio.out = 5;
    EXPECT_EQ(audio_clip_length(audio), 4);
    audio.out = 0;
    audio.source_duration = 10;
    EXPECT_EQ(audio_clip_length(audio), 9);
    audio.source_duration = 0;
    EXPECT_EQ(audio_clip_length(audio), 0);

    VideoOverlay overlay;
    overlay.in = 2;
    overlay.out = 1;
    overlay.source_duration = 7;
    EXPECT_EQ(overlay_length(overlay), 5);
}

// Two clips have one boundary, so each of the three lists holds one entry. Transitions are a list
// per boundary, hence the nested braces. The leading gap puts the first clip at 1, not 0.
MontageProject two_clips_with_fade(double first, double second, double fade) {
    MontageProject project;
    project.timeline_leading_gap = 1;
    project.clips = {clip_of(first), clip_of(second)};
    project.transitions = {{Transition{TransitionType::fade, fade}}};
    project.timeline_gap = {0};
    project.timeline_transition_suppressed = {false};
    return project;
}

TEST(Timeline, TransitionOverlapAndClipStarts) {
    MontageProject project = two_clips_with_fade(4, 10, 3);
    // The 3 second fade is cut to 2, half of the 4 second clip. The second clip therefore starts
    // at 1 + 4 - 2 = 3 and the track ends at 13.
    EXPECT_EQ(transition_overlap(project, 0), 2); // half of the shorter clip
    EXPECT_EQ(clip_timeline_start(project, 0), 1);
    EXPECT_EQ(clip_timeline_start(project, 1), 1 + 2);
    // An index past the last clip gives the end of the track, however large it is.
    EXPECT_EQ(clip_timeline_start(project, 2), 3 + 10);
    EXPECT_EQ(clip_timeline_start(project, 99), 13);
    EXPECT_EQ(project_duration(project), 13);
    EXPECT_EQ(clip_timeline_starts(project), (std::vector<double>{1, 3}));

    // Clips with a gap between them cannot overlap, so the gap switches the transition off: the
    // second clip starts at 1 + 4 + 0.5 = 5.5.
    MontageProject gap = project;
    gap.timeline_gap[0] = 0.5;
    EXPECT_EQ(transition_overlap(gap, 0), 0);
    EXPECT_EQ(clip_timeline_start(gap, 1), 1 + 4.5);
    EXPECT_EQ(project_duration(gap), 1 + 4 + 0.5 + 10);

    // Suppressing a transition leaves it in the list but removes its overlap, so the clips meet at
    // 1 + 4 = 5.
    MontageProject suppressed = project;
    suppressed.timeline_transition_suppressed[0] = true;
    EXPECT_EQ(transition_overlap(suppressed, 0), 0);
    EXPECT_EQ(clip_timeline_start(suppressed, 1), 1 + 4);

    // Transitions at one boundary add up, 0.5 + 0.75 = 1.25. The cut adds nothing although its
    // duration is 3.
    MontageProject several = two_clips_with_fade(4, 10, 0.5);
    several.transitions[0].push_back({TransitionType::cut, 3});
    several.transitions[0].push_back({7, 0.75});
    EXPECT_DOUBLE_EQ(transition_overlap(several, 0), 1.25);

    // The per-boundary lists need not match the number of clips. A missing entry counts as no
    // transition, and extra entries do no harm.
    MontageProject short_lists = project;
    short_lists.transitions.clear();
    short_lists.timeline_gap = {0, 0, 0};
    short_lists.timeline_transition_suppressed = {false, false, false};
    EXPECT_EQ(transition_overlap(short_lists, 0), 0);
    EXPECT_EQ(transition_overlap(project, 1), 0); // no clip after the last boundary
    EXPECT_EQ(transition_overlap(project, 5), 0);
    EXPECT_EQ(timeline_gap_after(gap, 0), 0.5);
    EXPECT_EQ(timeline_gap_after(gap, 1), 0);
    EXPECT_EQ(clip_length_at(project, 1), 10);
    EXPECT_EQ(clip_length_at(project, 2), 0);
}

// The 12 clips pair each length from 1 to 4 with each speed of 1, 1.5 and 2. Position and duration
// functions must agree with a single pass over them.
TEST(Timeline, StartsMatchOneWalkOverManyClips) {
    MontageProject project;
    project.timeline_leading_gap = 0.25;
    for (int i = 0; i < 12; ++i)
        project.clips.push_back(clip_of(1 + i % 4, 1 + (i % 3) * 0.5));
    const std::size_t boundaries = project.clips.size() - 1;
    project.transitions.resize(boundaries);
    project.timeline_gap.resize(boundaries);
    project.timeline_transition_suppressed.resize(boundaries);
    // The patterns place fades, gaps and long transitions at different boundaries. Boundary 9 gets
    // both a fade and a gap, so its overlap is 0. The 2 second transition at boundary 2 is cut to
    // 0.75, half of the 1.5 second clip before it.
    for (std::size_t k = 0; k < boundaries; ++k) {
        if (k % 3 == 0)
            project.transitions[k].push_back({1, 0.4});
        if (k % 4 == 1)
            project.timeline_gap[k] = 0.3;
        if (k % 5 == 2)
            project.transitions[k].push_back({2, 2});
    }
    const std::vector<double> starts = clip_timeline_starts(project);
    double expected = project.timeline_leading_gap;
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        EXPECT_DOUBLE_EQ(starts[i], clip_timeline_start(project, i));
        EXPECT_DOUBLE_EQ(starts[i], expected);
        // Each clip moves the next start on by its length, less the overlap, plus the gap. The sum
        // made after the last clip is not used.
        expected += clip_length(project.clips[i]) - transition_overlap(project, i) +
                    timeline_gap_after(project, i);
    }
    const std::size_t last = project.clips.size() - 1;
    EXPECT_DOUBLE_EQ(project_duration(project), starts[last] + clip_length(project.clips[last]));
}

// Without clips the duration is the leading gap, and a negative gap counts as 0. A title ending at
// 60 and a sound of 100 seconds do not lengthen a 5 second main track.
TEST(Timeline, DurationCountsTheMainTrackOnly) {
    MontageProject empty;
    empty.timeline_leading_gap = 2.5;
    EXPECT_EQ(project_duration(empty), 2.5);
    EXPECT_EQ(clip_timeline_start(empty, 0), 2.5);
    empty.timeline_leading_gap = -3;
    EXPECT_EQ(project_duration(empty), 0);

    MontageProject project;
    project.clips = {clip_of(5)};
    Title late;
    late.start = 3;
    late.end = 60;
    project.titles.push_back(late);
    AudioClip long_sound;
    long_sound.out = 100;
    project.audio_clips.push_back(long_sound);
    EXPECT_EQ(project_duration(project), 5);
}

// The result is the distance from t to the next item's start, 0 if an item covers t, and infinity
// if nothing follows. Titles count here, although they do not count for the duration. A tolerance
// of 1e-6 treats a t just before an item's end as already past it.
TEST(Timeline, FreeSpaceAt) {
    MontageProject project;
    project.timeline_leading_gap = 2;
    project.clips = {clip_of(3)}; // 2..5
    Title title;
    title.start = 8;
    title.end = 9;
    project.titles.push_back(title);

    struct Case {
        double t, expected;
    };
    const Case cases[] = {
        {0, 2},               // the clip starts at 2
        {2, 0},               // an item that starts at t
        {2 + 5e-7, 0},        // an item less than 1e-6 before t
        {2 + 1e-5, 0},        // an item that covers t
        {5, 3},               // exactly at the clip's end: skipped, the title is next
        {5 - 5e-7, 3 + 5e-7}, // within the tolerance of the end
        {8.5, 0},
        {9, kInf}, // nothing after
        {100, kInf},
        {kNaN, 0},
    };
    for (const Case& c : cases) {
        const double space = free_space_at(project, c.t);
        // A difference from infinity says nothing useful, so this case tests for positive infinity
        // directly.
        if (std::isinf(c.expected))
            EXPECT_TRUE(std::isinf(space) && space > 0) << c.t;
        else
            EXPECT_NEAR(space, c.expected, 1e-9) << c.t;
    }
    EXPECT_TRUE(std::isinf(free_space_at(MontageProject{}, 0)));
}

// The time is multiplied by the frame rate, rounded and divided again: 1.02 * 30 = 30.6 becomes
// frame 31. The rate is held between 1 and 120, so at 240 the time 1.0045 gives 120.54 and frame
// 121. A time that is not finite snaps to 0.
TEST(Timeline, SnapToFrame) {
    struct Case {
        double t, fps, expected;
    };
    const Case cases[] = {
        {1.02, 30, 31.0 / 30},
        {1.01, 30, 30.0 / 30},
        {kNaN, 30, 0},
        {kInf, 30, 0},
        {-kInf, 30, 0},
        {0.6, 0, 1},               // fps 0 acts as 1
        {1.004, 240, 120.0 / 120}, // fps 240 acts as 120
        {1.0045, 240, 121.0 / 120},
        {0.5, 1, 1}, // halves away from zero
        {-0.5, 1, -1},
        {1.02, kNaN, 31.0 / 30}, // fps not finite counts as 30
        {1.02, kInf, 31.0 / 30},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(snap_to_frame(c.t, c.fps), c.expected) << c.t << " @ " << c.fps;
}

// With milliseconds the value is rounded first, so 59.9996 carries into the next minute. Without
// them the fraction is dropped, so -1.5 shows one second. The sign comes from the input and stays
// even when the digits are all zero.
TEST(Timeline, FormatTimecode) {
    struct Case {
        double seconds;
        bool with_ms;
        const char* text;
    };
    const Case cases[] = {
        {3723.4567, true, "01:02:03.457"},
        {59.9996, true, "00:01:00.000"},
        {-1.5, false, "-00:00:01"},
        {-0.0004, true, "-00:00:00.000"},
        {0, false, "00:00:00"},
        {0.0005, true, "00:00:00.001"}, // halves away from zero
        {90000, false, "25:00:00"},     // hours do not wrap
        {360000 * 10, true, "1000:00:00.000"},
        {kNaN, true, "00:00:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_timecode(c.seconds, c.with_ms), c.text) << c.seconds;

    // Beyond 64-bit milliseconds the text is capped instead of overflowing.
    EXPECT_EQ(format_timecode(kInf, false).substr(0, 4), "2500");
    EXPECT_EQ(format_timecode(-1e300, false).front(), '-');
}

// The file name must start with "slide_" and its direct parent folder must be "slides", both in
// lower case. Nothing more is needed after the prefix, and a folder in between breaks the match.
TEST(Timeline, GeneratedSlideClips) {
    struct Case {
        const char* source;
        bool generated;
    };
    const Case cases[] = {
        {"/data/slides/slide_intro.mp4", true},
        {"slides/slide_.mp4", true},
        {"/data/slides/Slide_1.mp4", false},
        {"/data/Slides/slide_1.mp4", false},
        {"/data/slides/slid.mp4", false},
        {"/data/slides/my_slide_1.mp4", false},
        {"/data/other/slide_1.mp4", false},
        {"/data/slides/sub/slide_1.mp4", false},
        {"slide_1.mp4", false},
        {"", false},
    };
    for (const Case& c : cases) {
        MontageProject project;
        project.clips.push_back(clip_of(1));
        project.clips[0].source = c.source;
        EXPECT_EQ(is_generated_slide_clip(project, 0), c.generated) << c.source;
        // Index 1 is past the only clip and must give false instead of reading beyond the list.
        EXPECT_FALSE(is_generated_slide_clip(project, 1));
    }
}

} // namespace
} // namespace vemo
