/*
 * Checks the edits on the clip track: move, split, trim, swap, cutting out a subrange, and
 * handling the items linked to a clip. Clips are stored in order and their starts are derived from
 * lengths, gaps and overlapping transitions, so an edit that should leave other clips in place has
 * to correct the gaps. Each boundary between neighbours has one entry in the transitions, the gaps
 * and the suppression flags, and these lists must stay in step with the clips. Most tests build a
 * project, normalise it, edit it and compare starts. Source time and timeline time differ by the
 * clip's speed.
 */
#include "montage/model/clip_edits.h"

#include "montage/model/keyframes.h"
#include "montage/model/links.h"

#include "montage/model/tests/edit_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo {
namespace {

using namespace edit_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ids follow a clip through reordering, so their sequence shows which clip went where.
std::vector<std::uint64_t> ids_of(const MontageProject& project) {
    std::vector<std::uint64_t> ids;
    for (const Clip& clip : project.clips)
        ids.push_back(clip.id);
    return ids;
}

// Clips of 4, 2 and 3 s at 0, 10 and 12: a 6 s gap after the first.
MontageProject spaced_project() {
    MontageProject project = project_of({4, 2, 3});
    // One entry per boundary, so two for three clips: 6 s after the first clip and none after the
    // second.
    project.timeline_gap = {6, 0};
    normalise_project(project);
    return project;
}

TEST(MoveClip, OntoItsOwnStartChangesNothing) {
    MontageProject project = spaced_project();
    const MontageProject before = project;
    std::size_t new_index = 9;
    // The target is half a microsecond from the present start, which counts as the same place. The
    // project must not take on that tiny shift, though the index is still reported.
    EXPECT_EDIT(move_clip_to(project, 1, 10 + 5e-7, new_index));
    EXPECT_EQ(new_index, 1u);
    EXPECT_TRUE(is_unchanged(project, before));
}

TEST(MoveClip, MiddleClipBehindTheLastLeavesTheOthersInPlace) {
    MontageProject project = project_of({4, 6, 5});
    std::size_t new_index = 0;
    // The clips start at 0, 4 and 10. Taking out the middle one leaves 4 to 10 empty, a gap of 6,
    // and placing it at 20 behind a clip that ends at 15 leaves a gap of 5. The third clip thus
    // keeps its start at 10 although it moves up one index.
    EXPECT_EDIT(move_clip_to(project, 1, 20, new_index));
    EXPECT_EQ(new_index, 2u);
    EXPECT_EQ(ids_of(project), (std::vector<std::uint64_t>{1, 3, 2}));
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(project.timeline_gap, (std::vector<double>{6, 5}));
    EXPECT_EQ(project.transitions, (std::vector<std::vector<Transition>>{{}, {}}));
    EXPECT_EQ(project.timeline_transition_suppressed, (std::vector<bool>{false, false}));
}

TEST(MoveClip, BoundariesOfNeighboursThatStayNeighboursAreCarried) {
    MontageProject project = project_of({4, 4, 4, 4});
    project.transitions = {{fade(1)}, {}, {fade(1)}};
    project.timeline_transition_suppressed = {false, true, false};
    project.timeline_gap = {0, 2, 0};
    normalise_project(project);
    // Starts 0, 3, 9, 12: the first and last boundaries overlap by a second.
    ASSERT_EQ(starts_of(project), (std::vector<double>{0, 3, 9, 12}));
    std::size_t new_index = 0;
    // The last clip leaves its overlap with the third, so that boundary loses its fade and gets a
    // gap of 30 - 13 = 17. The first two boundaries still join the same clips and must keep their
    // fade, gap and flag.
    EXPECT_EDIT(move_clip_to(project, 3, 30, new_index));
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 3, 9, 30}));
    EXPECT_EQ(project.transitions, (std::vector<std::vector<Transition>>{{fade(1)}, {}, {}}));
    EXPECT_EQ(project.timeline_transition_suppressed, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(project.timeline_gap, (std::vector<double>{0, 2, 17}));
}

TEST(MoveClip, FirstClipLaterGrowsTheLeadingGap) {
    MontageProject project = spaced_project();
    std::size_t new_index = 9;
    // Nothing precedes the first clip, so its delay is held in the leading gap. The gap behind it
    // shrinks from 6 to 4 to keep the second clip at 10.
    EXPECT_EDIT(move_clip_to(project, 0, 2, new_index));
    EXPECT_EQ(new_index, 0u);
    EXPECT_EQ(project.timeline_leading_gap, 2);
    EXPECT_EQ(starts_of(project), (std::vector<double>{2, 10, 12}));
}

TEST(MoveClip, OverlapIsRefusedTouchingIsAllowed) {
    struct Case {
        double x;
        bool allowed;
    };
    // The 3 s clip at 12 moved into the 6 s gap between the clips [0, 4] and [10, 12], or on.
    const Case cases[] = {{4, true},        {4 - 5e-7, true}, {3.9, false}, {7, true},
                          {7 + 5e-7, true}, {7.5, false},     {11, false},  {20, true},
                          {kNaN, false},    {-1, false},      {3616, false}};
    for (const Case& c : cases) {
        MontageProject project = spaced_project();
        std::size_t new_index = 7;
        if (c.allowed) {
            EXPECT_EDIT(move_clip_to(project, 2, c.x, new_index)) << c.x;
            EXPECT_NEAR(starts_of(project)[new_index], c.x, 1e-6) << c.x;
            EXPECT_EQ(project.clips[new_index].id, 3u) << c.x;
        } else {
            EXPECT_REFUSED(move_clip_to(project, 2, c.x, new_index)) << c.x;
            // A refused move still reports an index, the clip's present one, in place of the 7 set
            // before the call.
            EXPECT_EQ(new_index, 2u) << c.x;
        }
    }
    MontageProject project = spaced_project();
    std::size_t new_index = 0;
    // Index 3 is one past the last of three clips.
    EXPECT_REFUSED(move_clip_to(project, 3, 20, new_index));
}

TEST(SplitClip, EachPartKeepsAFrameAtSpeedTwo) {
    struct Case {
        double source_time;
        bool allowed;
    };
    // 30 fps at speed 2: a frame is 2/30 s of source.
    const Case cases[] = {{2.0 / 30, false},      {0.07, true}, {5, true},    {9.93, true},
                          {10 - 2.0 / 30, false}, {11, false},  {kNaN, false}};
    for (const Case& c : cases) {
        MontageProject project = project_of({10});
        project.clips[0].speed = 2;
        normalise_project(project);
        if (c.allowed)
            EXPECT_EDIT(split_clip(project, 0, c.source_time)) << c.source_time;
        else
            EXPECT_REFUSED(split_clip(project, 0, c.source_time)) << c.source_time;
    }
    MontageProject project = project_of({10});
    EXPECT_REFUSED(split_clip(project, 1, 5));
    // At speed 1 a cut in the middle would leave 0.03 s on each side, less than the 1/30 s of a
    // frame.
    project.clips[0].out = 0.06; // shorter than two frames
    project.clips[0].source_duration = 0.06;
    EXPECT_REFUSED(split_clip(project, 0, 0.03));
}

TEST(SplitClip, AtSpeedTwoCarriesAnInterpolatedKeyframe) {
    MontageProject project = project_of({4, 20, 4});
    // This reference points into the clip list and is used for setting up alone. The split inserts
    // an element and may move the list in memory, so the two parts are looked up anew afterwards.
    Clip& clip = project.clips[1];
    clip.in = 2;
    clip.speed = 2; // 9 s of timeline
    clip.keyframes = {{1, 1, 0, 0, 1, false}, {3, 3, 0.5, 0, 0, true}};
    clip.audio_fade_in = 1;
    clip.audio_fade_out = 1;
    project.transitions = {{fade(0.5)}, {fade(0.5)}};
    normalise_project(project);
    sync_linked_items(project);
    // Remembered before the cut to show that the total length and the place of the following clip
    // do not change.
    const std::vector<double> starts = starts_of(project);

    EXPECT_EDIT(split_clip(project, 1, 2 + 2 * 2)); // the cut 2 s into the clip
    ASSERT_EQ(project.clips.size(), 4u);
    const Clip& first = project.clips[1];
    const Clip& second = project.clips[2];
    EXPECT_EQ(first.out, 6);
    EXPECT_EQ(second.in, 6);
    ASSERT_EQ(first.keyframes.size(), 2u);
    // Keyframe times are in timeline seconds from the clip's start. The cut at 2 lies midway
    // between the keyframes at 1 and 3, so zoom is 2, position 0.25 and volume 0.5. The mute flag
    // cannot be blended and keeps the earlier keyframe's value. The same state ends the first part
    // and opens the second, so nothing jumps at the cut.
    EXPECT_EQ(first.keyframes[1], (ClipKeyframe{2, 2, 0.25, 0, 0.5, false}));
    ASSERT_EQ(second.keyframes.size(), 2u);
    EXPECT_EQ(second.keyframes[0], (ClipKeyframe{0, 2, 0.25, 0, 0.5, false}));
    // The keyframe at 3 is now counted from the cut at 2.
    EXPECT_EQ(second.keyframes[1].time, 1);
    EXPECT_TRUE(second.keyframes[1].mute);
    EXPECT_EQ(first.audio_fade_in, 1);
    EXPECT_EQ(first.audio_fade_out, 0) << "no dip in the sound at the cut";
    EXPECT_EQ(second.audio_fade_in, 0);
    EXPECT_EQ(second.audio_fade_out, 1);

    EXPECT_EQ(first.id, 2u);
    EXPECT_EQ(second.id, 4u) << "a fresh id for the second part";
    // Both parts share one origin, which records that they come from the same clip even though
    // their ids differ.
    EXPECT_EQ(first.origin, second.origin);
    EXPECT_TRUE(second.origin_known);
    // The cut adds an empty boundary between the two fades. The second fade moves along with the
    // second part, which is now the one that meets the following clip.
    EXPECT_EQ(project.transitions,
              (std::vector<std::vector<Transition>>{{fade(0.5)}, {}, {fade(0.5)}}));
    const std::vector<double> after = starts_of(project);
    EXPECT_EQ(after[0], starts[0]);
    EXPECT_EQ(after[1], starts[1]);
    EXPECT_NEAR(after[2], starts[1] + 2, 1e-12);
    EXPECT_NEAR(after[3], starts[2], 1e-12) << "the clip after keeps its place";
}

TEST(SplitClip, GradeKeyframesPlayOnAsBefore) {
    MontageProject project = project_of({10});
    Clip& clip = project.clips[0];
    clip.grade.brightness = 0.4;
    clip.grade_keyframes = {{3, {}}, {5, {}}};
    clip.grade_keyframes[0].grade.brightness = -0.5;
    clip.grade_keyframes[1].grade.brightness = 0.5;
    // A copy, not a reference: the project is rebuilt for each cut below, which would leave a
    // reference into the old clip list dangling.
    const Clip whole = clip;

    struct Case {
        double cut;
    };
    // The cuts lie before both keyframes, between them and after them. Before the first keyframe
    // the base grade of 0.4 applies, so the cut at 2 also checks that the second part still shows
    // the base until its first keyframe at 1.
    for (const Case c : {Case{2}, Case{4}, Case{7}}) {
        project = project_of({10});
        project.clips[0] = whole;
        EXPECT_EDIT(split_clip(project, 0, c.cut)) << c.cut;
        const Clip& first = project.clips[0];
        const Clip& second = project.clips[1];
        for (double t = 0; t < 10; t += 0.25) {
            const Grade want = grade_at(whole.grade, whole.grade_keyframes, t);
            // Steps of 0.25 are exact in binary, so the sample at the cut compares equal to it and
            // is taken from the second part at its time 0.
            const Grade got = t < c.cut ? grade_at(first.grade, first.grade_keyframes, t)
                                        : grade_at(second.grade, second.grade_keyframes, t - c.cut);
            EXPECT_NEAR(got.brightness, want.brightness, 1e-12) << c.cut << " at " << t;
        }
    }
}

TEST(SplitAudioClip, PartsOfAtLeastAFiftiethOfASecond) {
    struct Case {
        double t;
        bool allowed;
    };
    // The clip covers [0, 10]. Parts of 0.05 s are accepted and parts of 0.04 s are refused, at
    // the start as at the end.
    for (const Case c : {Case{0.04, false}, Case{0.05, true}, Case{9.95, true}, Case{9.96, false},
                         Case{kNaN, false}}) {
        MontageProject project = project_of({20});
        project.audio_clips = {audio_of(0, 10)};
        normalise_project(project);
        if (c.allowed)
            EXPECT_EDIT(split_audio_clip(project, 0, c.t)) << c.t;
        else
            EXPECT_REFUSED(split_audio_clip(project, 0, c.t)) << c.t;
    }
    MontageProject project = project_of({20});
    // The project has no audio clips, so index 0 is already out of range.
    EXPECT_REFUSED(split_audio_clip(project, 0, 1));
}

TEST(SplitAudioClip, FadesAndVolumeKeyframesAtTheCut) {
    MontageProject project = project_of({20});
    AudioClip clip = audio_of(2, 10);
    clip.in = 1;
    clip.out = 11;
    clip.source_duration = 12;
    clip.fade_in = 1;
    clip.fade_out = 2;
    VolumeKeyframe a;
    a.time = 2;
    a.volume = 0;
    VolumeKeyframe b = a;
    b.time = 6;
    b.volume = 2;
    clip.volume_keyframes = {a, b};
    project.audio_clips = {clip};
    normalise_project(project);

    // Unlike the split of a video clip, the time here is a place on the timeline. 6 is 4 s into
    // the clip that starts at 2, and with the in point at 1 the source is cut at 5.
    EXPECT_EDIT(split_audio_clip(project, 0, 6));
    ASSERT_EQ(project.audio_clips.size(), 2u);
    const AudioClip& first = project.audio_clips[0];
    const AudioClip& second = project.audio_clips[1];
    EXPECT_EQ(first.start, 2);
    EXPECT_EQ(first.out, 5);
    EXPECT_EQ(first.fade_in, 1);
    EXPECT_EQ(first.fade_out, 0);
    EXPECT_EQ(second.start, 6);
    EXPECT_EQ(second.in, 5);
    EXPECT_EQ(second.out, 11);
    EXPECT_EQ(second.fade_in, 0);
    EXPECT_EQ(second.fade_out, 2);
    ASSERT_EQ(first.volume_keyframes.size(), 2u);
    EXPECT_EQ(first.volume_keyframes[1].time, 4);
    // Four seconds into the clip is halfway between the keyframes at 2 and 6, so the volume is the
    // mean of 0 and 2. The second part opens with the same value, and its last keyframe moves from
    // 6 to 2.
    EXPECT_DOUBLE_EQ(first.volume_keyframes[1].volume, 1);
    ASSERT_EQ(second.volume_keyframes.size(), 2u);
    EXPECT_EQ(second.volume_keyframes[0].time, 0);
    EXPECT_DOUBLE_EQ(second.volume_keyframes[0].volume, 1);
    EXPECT_EQ(second.volume_keyframes[1].time, 2);
}

TEST(SetClipOut, LimitsOfTheSourceAndOfAFrame) {
    struct Case {
        const char* what;
        Clip clip;
        double out;
        bool allowed;
    };
    // At speed 2 a frame on the timeline uses 2/30 = 0.0667 s of source, so an out point of 0.06
    // is too short here although it would do at speed 1.
    Clip speedy = clip_of(10);
    speedy.speed = 2;
    Clip picture = clip_of(5);
    // The extension is in capitals, so recognising a still picture must not depend on letter case.
    picture.source = "/media/photo.JPG";
    // Ordinary clips are bound by their source duration. Slides and still pictures have no footage
    // to run out of, so they may be lengthened past it, the slide up to an hour. Setting the value
    // a clip already has counts as refused, since nothing would change.
    const Case cases[] = {
        {"shorter", clip_of(10), 6, true},
        {"back to the source end", clip_of(10), 10, false}, // unchanged
        {"beyond the source", clip_of(10), 10.5, false},
        {"one frame", clip_of(10), 1.0 / 30, true},
        {"below one frame", clip_of(10), 0.03, false},
        {"below one frame at speed 2", speedy, 0.06, false},
        {"slide up to an hour", slide_of(5), 3600, true},
        {"slide beyond an hour", slide_of(5), 3600.5, false},
        {"picture beyond its 5 s", picture, 60, true},
        {"not a number", clip_of(10), kNaN, false},
    };
    for (const Case& c : cases) {
        MontageProject project;
        project.clips = {c.clip};
        normalise_project(project);
        if (!c.allowed) {
            EXPECT_REFUSED(set_clip_out(project, 0, c.out)) << c.what;
            continue;
        }
        EXPECT_TRUE(set_clip_out(project, 0, c.out)) << c.what;
        EXPECT_EQ(project.clips[0].out, c.out) << c.what;
        // The primitive does not normalise: a slide past its source is left for the caller.
        if (!is_generated_slide_clip(project, 0) && !is_still_picture_clip(project, 0)) {
            EXPECT_TRUE(is_normalised(project)) << c.what;
        }
    }
    MontageProject project = project_of({10});
    EXPECT_REFUSED(set_clip_out(project, 1, 5));
}

TEST(TrimClipOut, ShorteningWidensTheFollowingGap) {
    MontageProject project = spaced_project();
    project.clips[0].speed = 2; // 2 s long, 4 s of source
    project.clips[0].out = 8;
    project.clips[0].source_duration = 8;
    normalise_project(project);
    const std::vector<double> starts = starts_of(project);
    // Two seconds less of source at speed 2 is one second less on the timeline. The gap grows by
    // that second, from 6 to 7, and no start moves.
    EXPECT_EDIT(trim_clip_out(project, 0, 6)); // 1 s shorter on the timeline
    EXPECT_EQ(project.timeline_gap[0], 7);
    EXPECT_EQ(starts_of(project), starts);
}

TEST(TrimClipOut, OrdinaryClipsCannotGrowBeyondTheGap) {
    MontageProject project = project_of({4, 2});
    // Plenty of source remains, so the refusal below comes from the gap and not from the end of
    // the footage. With 4 s of clip and a 3 s gap, 7 is the longest possible.
    project.clips[0].source_duration = 20;
    project.timeline_gap = {3};
    normalise_project(project);
    EXPECT_REFUSED(trim_clip_out(project, 0, 7.5));
    EXPECT_EDIT(trim_clip_out(project, 0, 7));
    EXPECT_EQ(project.timeline_gap[0], 0);
    EXPECT_EQ(starts_of(project)[1], 7);
    EXPECT_REFUSED(trim_clip_out(project, 2, 3));
    EXPECT_REFUSED(trim_clip_out(project, 0, kNaN));
}

TEST(TrimClipOut, ATrimmedBoundaryNoLongerOverlaps) {
    struct Case {
        const char* what;
        double gap;
        double out;
    };
    // In the first case the fade makes the second clip start at 3, inside the first. Cutting the
    // first clip to 3 s makes them just touch, and if the fade went on overlapping them the second
    // clip would be pulled to an earlier start. The flag switches the overlap off while the
    // transition stays in the list.
    for (const Case c : {Case{"shorter, overlapping", 0, 3}, Case{"longer into a gap", 2, 5}}) {
        MontageProject project = project_of({4, 4});
        project.clips[0].source_duration = 10;
        project.transitions = {{fade(1)}};
        project.timeline_gap = {c.gap};
        normalise_project(project);
        const double next_start = starts_of(project)[1];
        EXPECT_EDIT(trim_clip_out(project, 0, c.out)) << c.what;
        EXPECT_TRUE(project.timeline_transition_suppressed[0]) << c.what;
        EXPECT_EQ(project.transitions[0].size(), 1u) << c.what;
        EXPECT_NEAR(starts_of(project)[1], next_start, 1e-12) << c.what;
    }
}

// A 5 s slide at 0, a 4 s clip at 6 (1 s gap) and a 3 s clip at 10, with items on them.
MontageProject slide_project() {
    MontageProject project;
    project.clips = {slide_of(5), clip_of(4), clip_of(3)};
    project.timeline_gap = {1, 0};
    Title on_next = title_of(7, 9, "on next");
    Title unlinked = title_of(7, 9, "never linked");
    unlinked.link.link_mode = LinkMode::never;
    // The slide ends at 5. A title ending up to one frame later counts as ending with it and is
    // stretched along; two frames later it is independent. These two titles sit on either side of
    // that limit.
    Title ends_with_slide = title_of(1, 5 + 1.0 / 30, "ends with the slide");
    Title ends_later = title_of(1, 5 + 2.0 / 30, "ends two frames later");
    project.titles = {on_next, unlinked, ends_with_slide, ends_later};
    project.graphics = {graphic_of(10.5, 12)};
    VideoOverlay overlay = overlay_of(11, 1);
    overlay.link.link_mode = LinkMode::linked;
    project.video_overlays = {overlay};
    normalise_project(project);
    // Attaches the items to the clips beneath them, so that the tests start from links that are
    // already settled.
    sync_linked_items(project);
    return project;
}

TEST(TrimClipOut, AGrowingSlidePushesWhatFollows) {
    MontageProject project = slide_project();
    // The overlay must really be linked to the third clip, or the final check of its move would
    // prove nothing.
    ASSERT_EQ(project.video_overlays[0].link.link_clip, 3u);
    EXPECT_EDIT(trim_clip_out(project, 0, 8)); // 3 s longer, 2 s beyond the gap
    // The gap takes up the first second and the remaining two push the later clips, from 6 to 8
    // and from 10 to 12. Items on those clips move by the same 2 s, whereas the title that ends
    // with the slide is stretched by the full 3 s.
    EXPECT_EQ(project.timeline_gap[0], 0);
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 8, 12}));
    EXPECT_EQ(project.titles[0].start, 9);
    EXPECT_EQ(project.titles[0].end, 11);
    EXPECT_EQ(project.titles[1].start, 7) << "a never-linked title stays";
    EXPECT_NEAR(project.titles[2].end, 8 + 1.0 / 30, 1e-12);
    EXPECT_NEAR(project.titles[3].end, 5 + 2.0 / 30, 1e-12);
    EXPECT_EQ(project.graphics[0].start, 12.5);
    EXPECT_EQ(project.video_overlays[0].start, 11) << "overlays follow through the links";

    // The overlay is moved at this step, from 11 to 13, because its clip moved by 2. The trim has
    // already moved the title, so its link must have been brought up to date as well, or it would
    // shift a second time to 11.
    sync_linked_items(project);
    EXPECT_EQ(project.video_overlays[0].start, 13);
    EXPECT_EQ(project.titles[0].start, 9) << "moved once, not again by the links";
    EXPECT_TRUE(is_normalised(project));
}

// Photos in a row on the track: lengthening one pushes the ones after it, as a slide does.
TEST(TrimClipOut, AStillPictureGrowsAndPushesWhatFollows) {
    MontageProject project = project_of({5, 5, 5});
    for (Clip& clip : project.clips)
        clip.source = "/media/photo.jpeg";
    normalise_project(project);
    // There is no gap to use up, so the whole 3 s push the third clip from 10 to 13.
    EXPECT_EDIT(trim_clip_out(project, 1, 8));
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 5, 13}));
    EXPECT_EQ(project.clips[1].out, 8);
    EXPECT_EDIT(trim_clip_out(project, 2, 60)); // the last one, far beyond its 5 s
    // The last picture starts at 13 and now lasts 60 s.
    EXPECT_DOUBLE_EQ(project_duration(project), 73);
}

TEST(SwapWithNextClip, TheJoinsStayWithTheirTransitions) {
    MontageProject project = project_of({4, 4, 4, 4});
    project.transitions = {{fade(1)}, {}, {fade(0.5)}};
    project.timeline_transition_suppressed = {false, true, false};
    project.timeline_gap = {0, 2, 0};
    normalise_project(project);
    const MontageProject before = project;
    // Transitions, gaps and flags belong to the position of a join, not to the clips around it, so
    // they do not move. As all clips are 4 s long, the starts stay the same too.
    EXPECT_EDIT(swap_with_next_clip(project, 0));
    EXPECT_EQ(ids_of(project), (std::vector<std::uint64_t>{2, 1, 3, 4}));
    EXPECT_EQ(project.transitions, before.transitions);
    EXPECT_EQ(project.timeline_gap, before.timeline_gap);
    EXPECT_EQ(project.timeline_transition_suppressed, before.timeline_transition_suppressed);
    EXPECT_EQ(starts_of(project), starts_of(before));
    // The last clip has no neighbour to swap with, and 99 is out of range.
    EXPECT_REFUSED(swap_with_next_clip(project, 3));
    EXPECT_REFUSED(swap_with_next_clip(project, 99));
}

TEST(TrimClipOut, ALastSlideTakesTheTitlesThatEndWithIt) {
    MontageProject project;
    project.clips = {clip_of(4), slide_of(5)};
    project.titles = {title_of(5, 9 + 1.0 / 30, "one frame after"),
                      title_of(5, 9 + 2.0 / 30, "two frames after")};
    normalise_project(project);
    const MontageProject before = project;
    EXPECT_REFUSED(trim_clip_out(project, 1, 3600.5)) << "an hour past its in point at most";
    // The slide starts at 4, so with an hour of length it ends at 3604. The first title keeps its
    // distance of one frame to that end; the second, two frames off, keeps its old end.
    EXPECT_EDIT(trim_clip_out(project, 1, 3600));
    EXPECT_NEAR(project.titles[0].end, 3604 + 1.0 / 30, 1e-9);
    EXPECT_EQ(project.titles[1].end, before.titles[1].end);

    // The title must follow again after the long stretch, so the distance of one frame has to
    // survive the large numbers within rounding. The slide now ends at 4 + 2 = 6.
    EXPECT_EDIT(trim_clip_out(project, 1, 2)); // and back, shorter than it began
    EXPECT_NEAR(project.titles[0].end, 6 + 1.0 / 30, 1e-9);
}

TEST(ClipSubrange, ScaledBySpeedWithEdgeStates) {
    Clip clip = clip_of(20);
    clip.in = 2;
    clip.out = 22;
    clip.source_duration = 30;
    clip.speed = 2; // 10 s long
    clip.keyframes = {{0, 1, 0, 0, 1, false}, {2, 3, 0, 0, 1, false}, {6, 1, 0, 0, 1, false}};
    clip.audio_fade_in = 1;
    clip.audio_fade_out = 1;

    // The range is in timeline seconds from the clip's start. At speed 2 it maps to source 2 + 1 *
    // 2 = 4 up to 2 + 4 * 2 = 10.
    const Clip part = clip_subrange(clip, 1, 4);
    EXPECT_EQ(part.in, 4);
    EXPECT_EQ(part.out, 10);
    ASSERT_EQ(part.keyframes.size(), 3u);
    // The range starts midway between zoom 1 at 0 and zoom 3 at 2, so a keyframe with zoom 2 is
    // made for its start. Its end at 4 is midway between 2 and 6 and gets zoom 2 as well, at time
    // 3 of the part.
    EXPECT_EQ(part.keyframes[0], (ClipKeyframe{0, 2, 0, 0, 1, false}));
    EXPECT_EQ(part.keyframes[1], (ClipKeyframe{1, 3, 0, 0, 1, false}));
    EXPECT_EQ(part.keyframes[2].time, 3);
    EXPECT_DOUBLE_EQ(part.keyframes[2].zoom, 2);
    // Neither edge is an edge of the whole clip, so both fades go. The head and the tail below
    // keep the one fade that lies on their outer edge.
    EXPECT_EQ(part.audio_fade_in, 0);
    EXPECT_EQ(part.audio_fade_out, 0);

    const Clip head = clip_subrange(clip, 0, 4);
    EXPECT_EQ(head.audio_fade_in, 1);
    EXPECT_EQ(head.audio_fade_out, 0);
    const Clip tail = clip_subrange(clip, 4, 10);
    EXPECT_EQ(tail.audio_fade_in, 0);
    EXPECT_EQ(tail.audio_fade_out, 1);
    // A clip without keyframes must not gain any at the edges.
    EXPECT_TRUE(clip_subrange(clip_of(5), 1, 2).keyframes.empty());
}

TEST(ClipSubrange, GradeKeyframesKeepTheBaseGradeBeforeTheFirst) {
    Clip clip = clip_of(10);
    clip.grade.brightness = 0.4;
    clip.grade_keyframes = {{4, {}}, {6, {}}};
    clip.grade_keyframes[1].grade.brightness = 1;
    struct Case {
        double from, to;
    };
    // The ranges end before the first keyframe, span it, start on it, start between the two, and
    // start after both. For 1 to 5 the base grade has to hold until the keyframe at 4; an edge
    // keyframe with the base grade at the start would instead begin blending towards it at once.
    for (const Case c : {Case{0, 3}, Case{1, 5}, Case{4, 8}, Case{5, 7}, Case{7, 9}}) {
        const Clip part = clip_subrange(clip, c.from, c.to);
        for (double t = c.from; t <= c.to; t += 0.25) {
            const Grade want = grade_at(clip.grade, clip.grade_keyframes, t);
            const Grade got = grade_at(part.grade, part.grade_keyframes, t - c.from);
            EXPECT_NEAR(got.brightness, want.brightness, 1e-12)
                << c.from << ".." << c.to << " at " << t;
        }
    }
}

TEST(LinkedItems, CountAndRemoveWhateverTheLinkMode) {
    MontageProject project = project_of({4, 4});
    auto linked = [](std::uint64_t clip, LinkMode mode) {
        ItemLink link;
        link.link_clip = clip;
        link.link_mode = mode;
        return link;
    };
    project.titles = {title_of(0, 1, "a"), title_of(0, 1, "b"), title_of(0, 1, "c")};
    project.titles[0].link = linked(1, LinkMode::linked);
    // The link mode governs whether an item follows its clip, not whether it belongs to it. This
    // title never follows, yet it is counted and removed with clip 1.
    project.titles[2].link = linked(1, LinkMode::never);
    project.graphics = {graphic_of(0, 1)};
    project.graphics[0].link = linked(2, LinkMode::automatic);
    project.video_overlays = {overlay_of(0, 1), overlay_of(1, 1)};
    project.video_overlays[1].link = linked(1, LinkMode::automatic);

    // The titles a and c and the second overlay. The other title and overlay have no link.
    EXPECT_EQ(count_linked_items(project, 1), 3u);
    EXPECT_EQ(count_linked_items(project, 2), 1u);
    EXPECT_EQ(count_linked_items(project, 0), 0u) << "unlinked items are not clip 0's";
    EXPECT_EQ(count_linked_items(project, 9), 0u);

    MontageProject untouched = project;
    // An item without a link holds 0 as its clip, so 0 must be treated as no clip at all;
    // otherwise this call would delete the unlinked items.
    remove_linked_items(untouched, 0);
    EXPECT_TRUE(is_unchanged(untouched, project));

    remove_linked_items(project, 1);
    ASSERT_EQ(project.titles.size(), 1u);
    // What remains is the unlinked title, the graphic linked to clip 2 and the overlay at 0.
    EXPECT_EQ(project.titles[0].text, "b");
    EXPECT_EQ(project.graphics.size(), 1u);
    ASSERT_EQ(project.video_overlays.size(), 1u);
    EXPECT_EQ(project.video_overlays[0].start, 0);
    EXPECT_TRUE(is_normalised(project));
}

} // namespace
} // namespace vemo
