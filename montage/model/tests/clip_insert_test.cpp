/*
 * Exercises insert_clip_at on small projects and checks where clips, titles and audio end up.
 * Accepted edits go through EXPECT_EDIT, which also requires an already normalised result, and
 * refused ones through EXPECT_REFUSED, which compares the project with a copy taken before the
 * call. Clip starts are not set by the tests but worked out by starts_of, so a wrong gap shows up
 * as a wrong start.
 */
#include "montage/model/clip_insert.h"

#include "montage/model/tests/edit_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo {
namespace {

using namespace edit_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Clips of 4 s at 0 and 5 s at 7 (a 3 s gap), a title and an audio clip on the second.
MontageProject gap_of_three() {
    MontageProject project = project_of({4, 5});
    // Entry i is the space between clip i and clip i + 1, so two clips have one entry.
    project.timeline_gap = {3};
    project.titles = {title_of(8, 9)};
    project.audio_clips = {audio_of(7, 2)};
    normalise_project(project);
    return project;
}

TEST(InsertClip, FillsTheGapAndMovesWhatFollowsOnlyByWhatDoesNotFit) {
    struct Case {
        const char* what;
        double length;
        double next_start, gap_after;
    };
    // The insert at 4 uses up the 3 s gap first. A 5 s clip ends at 9, so the next clip moves from
    // 7 to 9; a 2 s clip ends at 6, so the next stays at 7 with 1 s left over.
    const Case cases[] = {
        {"longer than the gap", 5, 9, 0},
        {"shorter than the gap", 2, 7, 1},
        {"exactly the gap", 3, 7, 0},
    };
    for (const Case& c : cases) {
        MontageProject project = gap_of_three();
        EXPECT_EDIT(insert_clip_at(project, clip_of(c.length, "/media/new.mp4"), 4)) << c.what;
        ASSERT_EQ(project.clips.size(), 3u) << c.what;
        EXPECT_EQ(project.clips[1].source, "/media/new.mp4") << c.what;
        const std::vector<double> starts = starts_of(project);
        EXPECT_EQ(starts[1], 4) << c.what;
        EXPECT_NEAR(starts[2], c.next_start, 1e-9) << c.what;
        EXPECT_NEAR(project.timeline_gap[1], c.gap_after, 1e-9) << c.what;
        EXPECT_EQ(project.timeline_gap[0], 0) << c.what;
        // The title began 1 s into the second clip and must keep that offset wherever the clip
        // goes.
        EXPECT_NEAR(project.titles[0].start, c.next_start + 1, 1e-9) << c.what;
        EXPECT_NEAR(project.audio_clips[0].start, c.next_start, 1e-9) << c.what;
    }
}

TEST(InsertClip, AtABoundaryDropsItsTransitions) {
    MontageProject project = project_of({4, 5});
    project.transitions = {{fade(1)}};
    project.timeline_transition_suppressed = {true}; // no overlap, so the boundary is a point
    normalise_project(project);
    EXPECT_EDIT(insert_clip_at(project, clip_of(2), 4));
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 4, 6}));
    // Three clips have two boundaries, and neither the old fade nor its suppression may survive on
    // either side of the new clip.
    EXPECT_EQ(project.transitions, (std::vector<std::vector<Transition>>{{}, {}}));
    EXPECT_EQ(project.timeline_transition_suppressed, (std::vector<bool>{false, false}));
}

TEST(InsertClip, AtTheStartMovesEveryTrack) {
    MontageProject project = gap_of_three();
    EXPECT_EDIT(insert_clip_at(project, clip_of(2, "/media/new.mp4"), 0));
    EXPECT_EQ(project.clips[0].source, "/media/new.mp4");
    EXPECT_EQ(project.timeline_leading_gap, 0);
    // With no leading gap to use up, everything shifts by the full 2 s, and the 3 s gap between
    // the old clips stays.
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 2, 9}));
    EXPECT_EQ(project.titles[0].start, 10);
    EXPECT_EQ(project.audio_clips[0].start, 9);

    project = gap_of_three();
    project.timeline_leading_gap = 3;
    normalise_project(project);
    // The clips now start at 3 and 10. The new one takes 1 to 2 out of the leading gap, leaving 1
    // s before it and 1 s after it, so neither old clip moves.
    EXPECT_EDIT(insert_clip_at(project, clip_of(1), 1));
    EXPECT_EQ(project.timeline_leading_gap, 1);
    EXPECT_EQ(starts_of(project), (std::vector<double>{1, 3, 10}));
}

TEST(InsertClip, Refusals) {
    struct Case {
        const char* what;
        double t;
    };
    for (const Case c : {Case{"inside a clip", 2}, Case{"after the last clip's start", 7.5},
                         Case{"not a number", kNaN}}) {
        MontageProject project = gap_of_three();
        EXPECT_REFUSED(insert_clip_at(project, clip_of(2), c.t)) << c.what;
    }
    MontageProject project = gap_of_three();
    Clip empty;
    empty.source = "/media/unknown.mp4"; // out not after in, length unknown
    EXPECT_REFUSED(insert_clip_at(project, empty, 4));

    // Without clips there is no boundary to insert at, so even time 0 is refused.
    project = MontageProject{};
    EXPECT_REFUSED(insert_clip_at(project, clip_of(2), 0));

    project = gap_of_three();
    project.clips[0].zoom = 9; // not normalised: a refusal leaves even that alone
    EXPECT_REFUSED(insert_clip_at(project, clip_of(2), 2));
}

TEST(InsertClip, KeepsItsIdUnlessTheTrackUsesIt) {
    MontageProject project = gap_of_three();
    Clip fresh = clip_of(1);
    fresh.id = 40;
    EXPECT_EDIT(insert_clip_at(project, fresh, 4));
    EXPECT_EQ(project.clips[1].id, 40u);

    project = gap_of_three();
    // A copy by value, so it carries the id of a clip still on the track; the insert then pushes
    // that original to index 2.
    Clip copy = project.clips[1]; // id 2, inserted before its original
    EXPECT_EDIT(insert_clip_at(project, copy, 4));
    EXPECT_EQ(project.clips[2].id, 2u) << "the original keeps its id";
    EXPECT_NE(project.clips[1].id, 2u);
}

} // namespace
} // namespace vemo
