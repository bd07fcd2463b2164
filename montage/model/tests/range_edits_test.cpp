/*
 * Exercises removing a time range from a montage project, copying one out, and rebuilding the clip
 * track from pieces. The tests build small projects in memory from clip lengths, normalise most of
 * them, run an edit and compare exact starts, source bounds, gaps and keyframes. Times passed to
 * an edit are timeline seconds, while a clip's in and out are source seconds, so expected values
 * often convert between the two. Removal pulls later content back by the length of the range, and
 * the boundary lists must stay in step with the clips.
 */
#include "montage/model/range_edits.h"

#include "montage/model/keyframes.h"

#include "montage/model/tests/edit_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo {
namespace {

using namespace edit_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Length of one frame in seconds. Half of it serves as a remnant too short to keep, and slightly
// less than half as a range too short to edit.
constexpr double kFrame = 1.0 / 30;

// Clips of 4, 6 and 5 s at 0, 4 and 10, a fade on the second boundary that is suppressed, a
// title, a graphic, an audio clip, an overlay and a project grade keyframe.
MontageProject track_project() {
    MontageProject project = project_of({4, 6, 5});
    // The lists for transitions and suppression hold one entry per boundary, so three clips need
    // two. A suppressed fade takes no overlap, which is why the third clip starts at 10 and not at
    // 9.5.
    project.transitions = {{}, {fade(0.5)}};
    project.timeline_transition_suppressed = {false, true};
    project.titles = {title_of(1, 14)};
    project.graphics = {graphic_of(5, 6)};
    project.audio_clips = {audio_of(2, 8)};
    project.video_overlays = {overlay_of(9, 4)};
    project.grade_keyframes = {{3, {}}, {7, {}}, {12, {}}};
    normalise_project(project);
    return project;
}

TEST(RemoveRange, ReversedBoundsAndANegativeStart) {
    MontageProject forward = track_project();
    MontageProject project = track_project();
    // The bounds in the right order give the reference result, so the comparison covers the whole
    // project and not just the clip track.
    ASSERT_TRUE(remove_project_range(forward, 5, 7));
    EXPECT_EDIT(remove_project_range(project, 7, 5));
    EXPECT_TRUE(project == forward);

    MontageProject from_zero = track_project();
    project = track_project();
    ASSERT_TRUE(remove_project_range(from_zero, 0, 2));
    // The start is clamped to 0 before the length counts: -3..2 removes 2 s, not 5, and later
    // content moves back by 2.
    EXPECT_EDIT(remove_project_range(project, -3, 2));
    EXPECT_TRUE(project == from_zero);
}

TEST(RemoveRange, RefusalsLeaveTheProjectUntouched) {
    MontageProject project = track_project();
    // Three separate reasons to refuse: a length just under half a frame, a bound that is not a
    // number, and an infinite bound. The content ends at 15, so the range at 20 has nothing to
    // remove.
    EXPECT_REFUSED(remove_project_range(project, 5, 5 + kFrame / 2 - 1e-6));
    EXPECT_REFUSED(remove_project_range(project, kNaN, 5));
    EXPECT_REFUSED(remove_project_range(project, 5, INFINITY));
    EXPECT_REFUSED(remove_project_range(project, 20, 30)) << "after all content";
    // Both bounds lie before zero, so no part of the range is on the timeline.
    EXPECT_REFUSED(remove_project_range(project, -5, -1));

    project.clips[0].zoom = 9; // not normalised: a refusal must not normalise it either
    EXPECT_REFUSED(remove_project_range(project, 20, 30));
}

TEST(RemoveRange, ShortensTheProjectByItsLengthWhenContentFollows) {
    struct Case {
        double a, b;
    };
    // The cases cut inside a clip, at the very start, across all three clips, exactly along the
    // middle clip, and near the end. The last one leaves 15 - 14.9 = 0.1 s, about three frames, so
    // the rest is long enough to survive.
    for (const Case c : {Case{5, 7}, Case{0, 2}, Case{3.5, 12}, Case{4, 10}, Case{14, 14.9}}) {
        MontageProject project = track_project();
        const double before = project_duration(project);
        EXPECT_EDIT(remove_project_range(project, c.a, c.b)) << c.a << ".." << c.b;
        EXPECT_NEAR(project_duration(project), before - (c.b - c.a), 1e-9) << c.a << ".." << c.b;
    }
    MontageProject project = track_project();
    // With nothing after the range, its full 18 s cannot be subtracted. Only the 3 s of content
    // from 12 to 15 go.
    EXPECT_EDIT(remove_project_range(project, 12, 30));
    EXPECT_NEAR(project_duration(project), 12, 1e-9) << "cut at the range start";
}

TEST(RemoveRange, InsideOneClipLeavesTwoPartsMeetingWithoutTransition) {
    MontageProject project = project_of({4, 12, 5});
    Clip& middle = project.clips[1];
    middle.in = 1;
    // A speed other than 1 and a nonzero in point make timeline and source distances differ, so a
    // cut that forgot either would give wrong bounds. 12 s on the timeline use 24 s of source,
    // from 1 to 25.
    middle.speed = 2;
    middle.out = 25; // 12 s at speed 2
    middle.source_duration = 30;
    project.transitions = {{fade(1)}, {fade(1)}};
    project.titles = {title_of(8, 9)};
    project.titles[0].link.link_mode = LinkMode::linked;
    normalise_project(project);
    // Each active fade overlaps its neighbours by 1 s: 4 - 1 = 3, then 3 + 12 - 1 = 14.
    const std::vector<double> starts = starts_of(project); // 0, 3, 14
    ASSERT_EQ(starts, (std::vector<double>{0, 3, 14}));

    EXPECT_EDIT(remove_project_range(project, 6, 9));
    ASSERT_EQ(project.clips.size(), 4u);
    const Clip& head = project.clips[1];
    const Clip& tail = project.clips[2];
    EXPECT_EQ(head.in, 1);
    // The head keeps 3 s of timeline, from 3 to 6, which is 6 s of source at speed 2, so it ends
    // at 7. The tail begins 6 s after the clip's start, at source second 13.
    EXPECT_EQ(head.out, 1 + 2 * 3);
    EXPECT_EQ(tail.in, 1 + 2 * (9 - 3)) << "speed times the distance from the clip start";
    EXPECT_EQ(tail.out, 25);
    EXPECT_EQ(head.id, 2u);
    EXPECT_EQ(tail.id, 4u) << "the later part gets a fresh id";
    // The split adds a boundary in the middle of the list. The old fades must stay on the outer
    // edges of the two parts, otherwise the second one would land on the cut.
    EXPECT_EQ(project.transitions,
              (std::vector<std::vector<Transition>>{{fade(1)}, {}, {fade(1)}}));
    EXPECT_EQ(project.timeline_gap, (std::vector<double>{0, 0, 0}));
    // The tail lasts (25 - 13) / 2 = 6 s, and the surviving fade overlaps 1 s, so the last clip
    // starts at 6 + 6 - 1 = 11.
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 3, 6, 11}));
    EXPECT_EQ(project.titles.empty(), true) << "a title inside the range goes";
}

TEST(RemoveRange, SliversShorterThanAFrameAreDropped) {
    MontageProject project = project_of({10});
    project.audio_clips = {audio_of(0, 10)};
    project.video_overlays = {overlay_of(0, 10)};
    normalise_project(project);
    // Half a frame remains behind the range in the clip, the audio and the overlay. It is dropped
    // in all three, so the project ends at 2 and not at 2 plus half a frame.
    EXPECT_EDIT(remove_project_range(project, 2, 10 - kFrame / 2));
    EXPECT_EQ(project.clips.size(), 1u);
    EXPECT_EQ(project.audio_clips.size(), 1u);
    EXPECT_EQ(project.video_overlays.size(), 1u);
    EXPECT_NEAR(project_duration(project), 2, 1e-12);

    project = project_of({10});
    project.audio_clips = {audio_of(0, 10)};
    project.video_overlays = {overlay_of(0, 10)};
    normalise_project(project);
    EXPECT_EDIT(remove_project_range(project, kFrame / 2, 5));
    ASSERT_EQ(project.clips.size(), 1u);
    EXPECT_EQ(project.clips[0].in, 5) << "the head was shorter than a frame";
    ASSERT_EQ(project.audio_clips.size(), 1u);
    EXPECT_EQ(project.audio_clips[0].in, 5);
    // The audio tail began at 5 and moves back by the range length, 5 - kFrame / 2. It lands on
    // the range start, not on zero, even though the head before it was dropped.
    EXPECT_EQ(project.audio_clips[0].start, kFrame / 2);
    ASSERT_EQ(project.video_overlays.size(), 1u);
    EXPECT_EQ(project.video_overlays[0].in, 5);
}

TEST(RemoveRange, InAGapShortensItAndDropsTheBoundary) {
    MontageProject project = project_of({4, 4});
    project.transitions = {{fade(1)}};
    project.timeline_transition_suppressed = {true};
    project.timeline_gap = {5};
    normalise_project(project);
    // The gap runs from 4 to 9 and the range touches neither clip, yet the fade and its
    // suppression flag are both reset. The gap shrinks by the 2 s removed.
    EXPECT_EDIT(remove_project_range(project, 5, 7));
    EXPECT_EQ(project.timeline_gap, std::vector<double>{3});
    EXPECT_EQ(project.transitions, std::vector<std::vector<Transition>>{{}});
    EXPECT_EQ(project.timeline_transition_suppressed, std::vector<bool>{false});
}

TEST(RemoveRange, LeadingGapAndTheWholeTrack) {
    MontageProject project = project_of({4, 4});
    project.timeline_leading_gap = 5;
    normalise_project(project);
    // The clips start at 5 and 9. Time taken out of the leading gap moves both back by 2 s and
    // leaves their shared boundary alone.
    EXPECT_EDIT(remove_project_range(project, 1, 3));
    EXPECT_EQ(project.timeline_leading_gap, 3);
    EXPECT_EQ(starts_of(project), (std::vector<double>{3, 7}));

    // The range begins inside the leading gap and passes the last clip. With no clip left to lead
    // up to, the gap becomes 0 instead of the 2 s before the range.
    EXPECT_EDIT(remove_project_range(project, 2, 20));
    EXPECT_TRUE(project.clips.empty());
    EXPECT_EQ(project.timeline_leading_gap, 0);
    EXPECT_TRUE(project.transitions.empty());
}

TEST(RemoveRange, TitlesAreShortenedNeverSplit) {
    MontageProject project = project_of({20});
    Title across = title_of(4, 12, "across");
    TitleKeyframe k;
    k.text = "k";
    for (double t : {0.5, 2.0, 3.0, 6.0}) { // at 4.5, 6 (edge), 7 and 10 on the timeline
        k.time = t;
        across.keyframes.push_back(k);
    }
    // The sliver title would keep only 0.01 s before the range, less than a frame, so it goes
    // along with the one fully inside.
    project.titles = {across, title_of(6.5, 7.5, "inside"), title_of(5.99, 6.5, "left a sliver"),
                      title_of(1, 3, "before"), title_of(14, 16, "after")};
    Graphic graphic = graphic_of(2, 9);
    GraphicKeyframe g;
    g.time = 6; // at 8, after the range
    graphic.keyframes = {g};
    project.graphics = {graphic};
    normalise_project(project);

    EXPECT_EDIT(remove_project_range(project, 6, 9)); // A - 2 .. B + 3 for the first title
    ASSERT_EQ(project.titles.size(), 3u);
    const Title& shortened = project.titles[0];
    EXPECT_EQ(shortened.text, "across");
    EXPECT_EQ(shortened.start, 4);
    // The title loses the 3 s of overlap and closes up: 12 - 3 = 9. It stays one title, where a
    // clip or audio clip would become two parts.
    EXPECT_EQ(shortened.end, 9);
    ASSERT_EQ(shortened.keyframes.size(), 3u);
    EXPECT_EQ(shortened.keyframes[0].time, 0.5);
    EXPECT_EQ(shortened.keyframes[1].time, 2) << "a keyframe on the edge survives";
    // The keyframe at 10 moves to 7 on the timeline, which is 3 s into the title and still 2 s
    // before its end. The one at 7 was inside the range and is gone.
    EXPECT_EQ(shortened.keyframes[2].time, 3) << "its distance to the end is kept";
    EXPECT_EQ(project.titles[1].text, "before");
    EXPECT_EQ(project.titles[2].text, "after");
    EXPECT_EQ(project.titles[2].start, 11);
    EXPECT_EQ(project.titles[2].end, 13);
    ASSERT_EQ(project.graphics.size(), 1u);
    EXPECT_EQ(project.graphics[0].end, 6);
    // The shortened graphic runs from 2 to 6, so a keyframe that remains may lie no later than 4 s
    // into it.
    EXPECT_TRUE(project.graphics[0].keyframes.empty() || project.graphics[0].keyframes[0].time <= 4)
        << "the graphic keyframe at 8 lies inside the range";
}

TEST(RemoveRange, CutAudioGetsEdgeKeyframesOnlyWhenItHadSome) {
    MontageProject project = project_of({20});
    AudioClip plain = audio_of(2, 10);
    AudioClip keyed = plain;
    VolumeKeyframe a;
    a.time = 0;
    a.volume = 0;
    VolumeKeyframe b = a;
    b.time = 10;
    b.volume = 2;
    // A straight ramp from 0 to 2 over 10 s, so the volume at local time t is t / 5 and the values
    // at the cuts can be worked out by hand.
    keyed.volume_keyframes = {a, b};
    keyed.fade_in = 1;
    keyed.fade_out = 1;
    project.audio_clips = {plain, keyed};
    normalise_project(project);

    EXPECT_EDIT(remove_project_range(project, 5, 7)); // 3..5 of each clip
    // Both parts of a clip stand together in the list: the plain head and tail first, then the
    // keyed pair.
    ASSERT_EQ(project.audio_clips.size(), 4u);
    EXPECT_TRUE(project.audio_clips[0].volume_keyframes.empty());
    EXPECT_TRUE(project.audio_clips[1].volume_keyframes.empty());
    const AudioClip& head = project.audio_clips[2];
    const AudioClip& tail = project.audio_clips[3];
    EXPECT_EQ(head.out, 3);
    EXPECT_EQ(head.fade_in, 1);
    // A fade belongs to an original end of the clip. The new edges made by the cut get none, so
    // the head keeps only its fade-in and the tail only its fade-out.
    EXPECT_EQ(head.fade_out, 0);
    ASSERT_EQ(head.volume_keyframes.size(), 2u);
    EXPECT_EQ(head.volume_keyframes[1].time, 3);
    // The ramp gives 3 / 5 = 0.6 at the head's cut and 5 / 5 = 1 where the tail begins. Without
    // these edge keyframes the volume would jump or drift at the cut.
    EXPECT_DOUBLE_EQ(head.volume_keyframes[1].volume, 0.6);
    EXPECT_EQ(tail.start, 5);
    EXPECT_EQ(tail.in, 5);
    EXPECT_EQ(tail.fade_in, 0);
    EXPECT_EQ(tail.fade_out, 1);
    ASSERT_EQ(tail.volume_keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(tail.volume_keyframes[0].volume, 1);
    EXPECT_EQ(tail.volume_keyframes[1].time, 5);
}

TEST(RemoveRange, ProjectGradeKeyframesInsideGoAfterMoveBack) {
    MontageProject project = track_project();
    // Of the keyframes at 3, 7 and 12, the middle one is removed and the last moves back by 3 s to
    // 9.
    EXPECT_EDIT(remove_project_range(project, 6, 9));
    ASSERT_EQ(project.grade_keyframes.size(), 2u);
    EXPECT_EQ(project.grade_keyframes[0].time, 3);
    EXPECT_EQ(project.grade_keyframes[1].time, 9);
}

TEST(CopyRange, HoldsOnlyTheRangeFromZero) {
    MontageProject project = project_of({4});
    project.timeline_leading_gap = 3;
    project.titles = {title_of(0, 10)};
    project.document_path = "/work/a.vemo";
    normalise_project(project);

    // The reversed bounds mean 2..5. The clip sits at 3..7, so the copy has 1 s of leading gap and
    // 2 s of the clip, and the title from 0 to 10 is trimmed to 0..3.
    const MontageProject copy = copy_project_range(project, 5, 2);
    EXPECT_TRUE(is_normalised(copy));
    EXPECT_EQ(copy.timeline_leading_gap, 1);
    EXPECT_LE(project_duration(copy), 3 + 1e-9);
    ASSERT_EQ(copy.titles.size(), 1u);
    EXPECT_EQ(copy.titles[0].start, 0);
    EXPECT_EQ(copy.titles[0].end, 3);
    EXPECT_TRUE(copy.document_path.empty());
    EXPECT_EQ(project.document_path, "/work/a.vemo") << "the source is not touched";

    // The start is clamped to 0, so the copy is 4 s long and not 6, and keeps the full leading
    // gap.
    const MontageProject from_start = copy_project_range(project, -2, 4);
    EXPECT_EQ(from_start.timeline_leading_gap, 3);
    EXPECT_NEAR(project_duration(from_start), 4, 1e-9);

    const MontageProject everything = copy_project_range(project, kNaN, 100);
    EXPECT_TRUE(everything.clips == project.clips) << "refused bounds keep their part";
}

TEST(RebuildClipTrack, BoundariesSurviveOnlyBetweenIntactNeighbours) {
    MontageProject source = project_of({4, 4, 4});
    source.transitions = {{fade(1)}, {fade(2)}};
    source.timeline_gap = {0, 0};
    source.timeline_transition_suppressed = {true, false};
    MontageProject inserted = project_of({2, 2});
    inserted.transitions = {{fade(0.5)}};

    // Each piece gives a clip, its timeline start, its group, its index in the project it came
    // from, and whether its start and its end are uncut.
    std::vector<ClipPiece> pieces = {
        {source.clips[0], 0, ClipPieceGroup::before, 0, true, true},
        {source.clips[1], 3, ClipPieceGroup::before, 1, true, false}, // cut at its end
        {inserted.clips[0], 8, ClipPieceGroup::inserted, 0, true, true},
        {inserted.clips[1], 9.5, ClipPieceGroup::inserted, 1, true, true},
        {source.clips[2], 14, ClipPieceGroup::after, 2, true, true},
    };
    MontageProject project = source;
    rebuild_clip_track(project, pieces, source, &inserted);
    // A boundary is kept when both pieces are neighbours from the same group and uncut where they
    // meet. The source's 2 s fade is lost because its first clip is cut at the end and the
    // inserted pair now stands between the two.
    EXPECT_EQ(project.transitions,
              (std::vector<std::vector<Transition>>{{fade(1)}, {}, {fade(0.5)}, {}}));
    EXPECT_EQ(project.timeline_transition_suppressed,
              (std::vector<bool>{true, false, false, false}));
    // A gap is the distance from one piece's end to the next start, never below 0: 8 - (3 + 4) = 1
    // and 14 - (9.5 + 2) = 2.5. Overlapping pieces, such as 3 against an end at 4, give 0.
    EXPECT_EQ(project.timeline_gap, (std::vector<double>{0, 1, 0, 2.5}));
    EXPECT_EQ(project.timeline_leading_gap, 0);

    // No pieces means an empty track, and the boundary lists must be emptied with it.
    rebuild_clip_track(project, {}, source);
    EXPECT_TRUE(project.clips.empty());
    EXPECT_TRUE(project.timeline_gap.empty());
}

} // namespace
} // namespace vemo
