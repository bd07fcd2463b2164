/*
 * Exercises inserting one project into another at a time, pasting with use of free space, and
 * clearing a range without moving what follows. An insertion opens a span of the given length,
 * splits items that cross the point, shifts later ones and places the inserted content relative to
 * the point. Pasting opens only the room that the gap at the point lacks, and clearing removes the
 * range and then opens the space again when content follows. The span length is passed separately
 * from the content, so trailing empty time counts too.
 */
#include "montage/model/range_paste.h"

#include "montage/model/links.h"
#include "montage/model/range_edits.h"

#include "montage/model/tests/edit_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo {
namespace {

using namespace edit_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Half of this is used throughout as the remnant too short to split off.
constexpr double kFrame = 1.0 / 30;

// Clips of 4 s at 0 and 6 s at 4 with a suppressed fade between them.
MontageProject two_clips() {
    MontageProject project = project_of({4, 6});
    project.transitions = {{fade(0.5)}};
    project.timeline_transition_suppressed = {true};
    normalise_project(project);
    return project;
}

TEST(InsertRange, RefusedLengthsAndTimes) {
    MontageProject project = two_clips();
    const MontageProject empty;
    // The length is checked even though the inserted project is empty, because an empty insertion
    // is still a valid edit that opens blank time.
    EXPECT_REFUSED(insert_project_at(project, empty, kFrame / 2 - 1e-6, 2));
    EXPECT_REFUSED(insert_project_at(project, empty, kNaN, 2));
    EXPECT_REFUSED(insert_project_at(project, empty, INFINITY, 2));
    EXPECT_REFUSED(insert_project_at(project, empty, 2, kNaN));

    MontageProject at_zero = two_clips();
    ASSERT_TRUE(insert_project_at(at_zero, empty, 2, 0));
    EXPECT_EDIT(insert_project_at(project, empty, 2, -5)) << "a negative time inserts at 0";
    EXPECT_TRUE(project == at_zero);
}

TEST(InsertRange, EmptySpanAtABoundaryOrInsideAClip) {
    MontageProject project = two_clips();
    // The point is exactly on the boundary, so no clip is cut. The blank span separates the two
    // clips, and the fade goes together with its suppression flag.
    EXPECT_EDIT(insert_project_at(project, MontageProject{}, 3, 4));
    EXPECT_EQ(project.timeline_gap, std::vector<double>{3});
    EXPECT_EQ(project.transitions, std::vector<std::vector<Transition>>{{}});
    EXPECT_EQ(project.timeline_transition_suppressed, std::vector<bool>{false});
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 7}));

    project = two_clips();
    // The second clip runs from 4 to 10, so the cut leaves 2 s before the point and 4 s after it,
    // and the tail moves from 6 to 9. The first boundary is not touched and keeps both its fade
    // and its flag.
    EXPECT_EDIT(insert_project_at(project, MontageProject{}, 3, 6));
    ASSERT_EQ(project.clips.size(), 3u);
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 4, 9}));
    EXPECT_EQ(lengths_of(project), (std::vector<double>{4, 2, 4}));
    EXPECT_EQ(project.timeline_gap, (std::vector<double>{0, 3}));
    EXPECT_EQ(project.transitions[0], std::vector<Transition>{fade(0.5)}) << "an intact boundary";
    EXPECT_TRUE(project.timeline_transition_suppressed[0]);
}

TEST(InsertRange, NoSliverIsCutOffAClip) {
    MontageProject project = two_clips();
    // Splitting here would leave half a frame of the second clip before the point. The whole clip
    // counts as lying after it and moves by the full 3 s, from 4 to 7.
    EXPECT_EDIT(insert_project_at(project, MontageProject{}, 3, 4 + kFrame / 2));
    EXPECT_EQ(project.clips.size(), 2u);
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 7})) << "starts just before: moves";

    project = two_clips();
    MontageProject inserted = project_of({2});
    // Now the first clip runs half a frame past the point. It stays whole and occupies the track
    // until 4, so the inserted clip cannot start at the point itself.
    EXPECT_EDIT(insert_project_at(project, inserted, 2, 4 - kFrame / 2));
    ASSERT_EQ(project.clips.size(), 3u);
    EXPECT_EQ(lengths_of(project), (std::vector<double>{4, 2, 6})) << "ends just after: stays";
    const std::vector<double> starts = starts_of(project);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 4) << "the inserted clip follows it on the track";
    // The 2 s span alone would put this clip at 6. It ends up half a frame later because the
    // inserted clip also starts that much after the point.
    EXPECT_NEAR(starts[2], 6 + kFrame / 2, 1e-12) << "pushed on by the sliver";
}

TEST(InsertRange, AtTheStartOfTheTimeline) {
    MontageProject project = two_clips();
    project.timeline_leading_gap = 1;
    normalise_project(project);
    // Blank time at 0 is added to the leading gap, 1 + 2 = 3, since there is no clip before it to
    // carry a gap.
    EXPECT_EDIT(insert_project_at(project, MontageProject{}, 2, 0));
    EXPECT_EQ(project.timeline_leading_gap, 3);
    EXPECT_EQ(starts_of(project), (std::vector<double>{3, 7}));

    MontageProject inserted = project_of({2});
    inserted.timeline_leading_gap = 0.5;
    normalise_project(inserted);
    // The inserted project's own leading gap replaces the old one. Its clip ends at 2.5, and the
    // old first clip moves from 3 to 6, so the old gap and the unused rest of the span become an
    // ordinary gap of 3.5 s.
    EXPECT_EDIT(insert_project_at(project, inserted, 3, 0));
    EXPECT_EQ(project.timeline_leading_gap, 0.5);
    EXPECT_EQ(starts_of(project), (std::vector<double>{0.5, 6, 10}));

    MontageProject bare;
    bare.timeline_leading_gap = 4;
    bare.titles = {title_of(1, 3)};
    normalise_project(bare);
    // A leading gap needs a clip to lead up to. The title does not depend on the track and still
    // moves by 2 s.
    EXPECT_EDIT(insert_project_at(bare, MontageProject{}, 2, 0));
    EXPECT_EQ(bare.timeline_leading_gap, 0) << "neither project has clips";
    EXPECT_EQ(bare.titles[0].start, 3);
}

TEST(InsertRange, InsertedBlockKeepsItsBoundariesAndTakesFreshIds) {
    MontageProject project = two_clips();
    MontageProject inserted = project_of({2, 2, 2}); // ids 1, 2, 3
    // On its own timeline the block has clips at 0.25, 1.75 and 4.75 and ends at 6.75, as the fade
    // overlaps 0.5 s and the second boundary has a 1 s gap.
    inserted.transitions = {{fade(0.5)}, {}};
    inserted.timeline_gap = {0, 1};
    inserted.timeline_leading_gap = 0.25;
    normalise_project(inserted);
    EXPECT_EDIT(insert_project_at(project, inserted, 8, 4));
    ASSERT_EQ(project.clips.size(), 5u);
    // The two boundaries inside the block keep their state, while the outer ones are new and start
    // empty. The old fade between the original clips is gone, since they no longer touch.
    EXPECT_EQ(project.transitions, (std::vector<std::vector<Transition>>{{}, {fade(0.5)}, {}, {}}));
    // The first gap is the block's leading gap. The last is what the 8 s span leaves over: the
    // block ends at 4 + 6.75 = 10.75 and the second clip moves to 12, so 1.25.
    EXPECT_EQ(project.timeline_gap, (std::vector<double>{0.25, 0, 1, 1.25}));
    std::vector<std::uint64_t> ids;
    for (const Clip& clip : project.clips)
        ids.push_back(clip.id);
    // Ids 1 and 2 are already taken in the target, so the first two inserted clips get 4 and 5.
    // The third keeps its free id 3, which the new ids must also avoid.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 4, 5, 3, 2}));
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 4.25, 5.75, 8.75, 12}));
}

TEST(InsertRange, TitlesAcrossThePointAreSplitWithTheirKeyframes) {
    MontageProject project = two_clips();
    Title across = title_of(2, 8, "across");
    TitleKeyframe k;
    // These are relative to the title's start at 2, so on the timeline they lie at 3, 5 and 7, one
    // of them exactly on the insertion point.
    for (double t : {1.0, 3.0, 5.0}) {
        k.time = t;
        across.keyframes.push_back(k);
    }
    project.titles = {across, title_of(5 - kFrame / 2, 6, "just before"),
                      title_of(4, 5 + kFrame / 2, "ends just after")};
    project.graphics = {graphic_of(1, 9)};
    MontageProject inserted;
    inserted.titles = {title_of(0.5, 1, "pasted")};
    inserted.graphics = {graphic_of(0, 1)};
    // Unlike removal, which shortens a title, insertion splits it: 2..8 becomes 2..5 and 7..10.
    EXPECT_EDIT(insert_project_at(project, inserted, 2, 5));

    ASSERT_EQ(project.titles.size(), 5u);
    const Title& head = project.titles[0];
    const Title& tail = project.titles[1];
    EXPECT_EQ(head.start, 2);
    EXPECT_EQ(head.end, 5);
    ASSERT_EQ(head.keyframes.size(), 2u);
    EXPECT_EQ(head.keyframes[1].time, 3) << "on the cut: stays with the head";
    EXPECT_EQ(tail.start, 7);
    EXPECT_EQ(tail.end, 10);
    ASSERT_EQ(tail.keyframes.size(), 1u);
    // Keyframe times are rebased to the tail: 5 s into the old title is 5 - 3 = 2 s into the new
    // one, which is still the same moment of the animation.
    EXPECT_EQ(tail.keyframes[0].time, 2);
    EXPECT_EQ(project.titles[2].start, 7 - kFrame / 2) << "moved whole";
    EXPECT_EQ(project.titles[3].end, 5 + kFrame / 2) << "its tail is under a frame: stays";
    // Inserted items come after all the existing ones, and the two parts of a split title stay
    // next to each other.
    EXPECT_EQ(project.titles[4].text, "pasted");
    EXPECT_EQ(project.titles[4].start, 5.5);
    ASSERT_EQ(project.graphics.size(), 3u);
    EXPECT_EQ(project.graphics[0].end, 5);
    EXPECT_EQ(project.graphics[1].start, 7);
    EXPECT_EQ(project.graphics[2].start, 5);
}

TEST(InsertRange, AudioOverlaysAndGradeKeyframes) {
    MontageProject project = project_of({20});
    AudioClip keyed = audio_of(2, 6);
    VolumeKeyframe v;
    v.time = 0;
    v.volume = 0;
    VolumeKeyframe w = v;
    w.time = 6;
    w.volume = 2;
    // The volume rises from 0 to 2 over 6 s. The cut at 5 is 3 s into the clip, halfway, so the
    // edge keyframe must hold 1.
    keyed.volume_keyframes = {v, w};
    project.audio_clips = {keyed, audio_of(5 - kFrame / 2, 2), audio_of(1, 4 + kFrame / 2)};
    project.video_overlays = {overlay_of(4, 4)};
    project.grade_keyframes = {{2, {}}, {5, {}}, {9, {}}};
    MontageProject inserted;
    inserted.audio_clips = {audio_of(1, 1)};
    inserted.grade_keyframes = {{1, {}}};
    inserted.grade_keyframes[0].grade.sepia = true;
    EXPECT_EDIT(insert_project_at(project, inserted, 3, 5));

    ASSERT_EQ(project.audio_clips.size(), 5u);
    EXPECT_EQ(project.audio_clips[0].out, 3);
    ASSERT_EQ(project.audio_clips[0].volume_keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(project.audio_clips[0].volume_keyframes[1].volume, 1);
    // The tail starts at the point plus the span, 5 + 3 = 8, and reads its source from the 3 s
    // already used by the head.
    EXPECT_EQ(project.audio_clips[1].start, 8);
    EXPECT_EQ(project.audio_clips[1].in, 3);
    EXPECT_EQ(project.audio_clips[2].start, 8 - kFrame / 2);
    EXPECT_EQ(project.audio_clips[3].start, 1) << "tail under a frame: stays";
    EXPECT_EQ(project.audio_clips[4].start, 6);
    ASSERT_EQ(project.video_overlays.size(), 2u);
    EXPECT_EQ(project.video_overlays[1].start, 8);
    EXPECT_EQ(project.video_overlays[1].in, 1);

    // A grade keyframe on the point moves with later content, from 5 to 8, whereas a title
    // keyframe on the cut stays with the head. The inserted one lands at 5 + 1 = 6, and the sepia
    // flag shows that it is the one in time order there.
    ASSERT_EQ(project.grade_keyframes.size(), 4u);
    EXPECT_EQ(project.grade_keyframes[0].time, 2);
    EXPECT_EQ(project.grade_keyframes[1].time, 6);
    EXPECT_TRUE(project.grade_keyframes[1].grade.sepia);
    EXPECT_EQ(project.grade_keyframes[2].time, 8);
    EXPECT_EQ(project.grade_keyframes[3].time, 12);
}

TEST(InsertRange, LinkedItemsStayWithTheirClipWhenACopyIsPastedBeforeIt) {
    MontageProject project = project_of({4, 6});
    Title title = title_of(6, 7, "on the second clip");
    title.link.link_mode = LinkMode::linked;
    project.titles = {title};
    normalise_project(project);
    // The link must name clip 2 before the copy is made, because the test checks that this id
    // still leads to the original afterwards.
    sync_linked_items(project);
    ASSERT_EQ(project.titles[0].link.link_clip, 2u);

    const MontageProject copied = copy_project_range(project, 4, 10);
    ASSERT_EQ(copied.titles.size(), 1u);
    // The first clip already starts at 0, so there is no free space and everything moves by 6 s.
    // The copy stems from the same clip as the original, so the two must end up with different ids
    // for their titles to tell them apart.
    EXPECT_EDIT(paste_project_at(project, copied, 6, 0));
    // Syncing again puts the links to the test: a title tied to the wrong clip would not keep the
    // position and id expected below.
    sync_linked_items(project);
    ASSERT_EQ(project.clips.size(), 3u);
    ASSERT_EQ(project.titles.size(), 2u);
    EXPECT_EQ(project.clips[2].id, 2u) << "the original keeps its id";
    EXPECT_EQ(project.titles[0].start, 12) << "moved with its clip, not to the copy";
    EXPECT_EQ(project.titles[0].link.link_clip, 2u);
    EXPECT_EQ(project.titles[1].start, 2) << "the pasted title stays on the pasted clip";
    EXPECT_EQ(project.titles[1].link.link_clip, project.clips[0].id);
    EXPECT_TRUE(is_normalised(project));
}

TEST(InsertRange, IntoItself) {
    MontageProject project = two_clips();
    project.titles = {title_of(1, 2)};
    normalise_project(project);
    // The same object is both target and source, so the edit must not read inserted content from
    // lists it has already changed. At 10, the end of the content, each clip and title should
    // appear exactly twice.
    EXPECT_EDIT(insert_project_at(project, project, 10, 10));
    EXPECT_EQ(project.clips.size(), 4u);
    EXPECT_EQ(project.titles.size(), 2u);
    EXPECT_EQ(project.titles[1].start, 11);
}

// Clips at 0 (4 s) and 9 (3 s): 5 s of free time from 4.
MontageProject gapped() {
    MontageProject project = project_of({4, 3});
    project.timeline_gap = {5};
    // The title starts 1 s after the second clip, so it shows whether items off the track move by
    // the same amount as the clips.
    project.titles = {title_of(10, 11)};
    normalise_project(project);
    return project;
}

TEST(PasteRange, FillsFreeSpaceBeforeOpeningRoom) {
    struct Case {
        const char* what;
        double length, at;
        double next_start; // of the second original clip
    };
    // The gap offers 5 s from 4. A length of 2 fits and moves nothing, while 7 lacks 2 s and
    // pushes the clip from 9 to 11. Inside a clip or at the gap's end no free time follows the
    // point, so the full length is opened.
    const Case cases[] = {
        {"shorter than the gap", 2, 4, 9},
        {"longer than the gap", 7, 4, 11},
        {"inside a clip", 2, 2, 11},
        {"at the gap's end", 2, 9, 11},
    };
    for (const Case& c : cases) {
        MontageProject project = gapped();
        const MontageProject copied = copy_project_range(project_of({c.length}), 0, c.length);
        EXPECT_EDIT(paste_project_at(project, copied, c.length, c.at)) << c.what;
        EXPECT_NEAR(starts_of(project).back(), c.next_start, 1e-9) << c.what;
        EXPECT_NEAR(project.titles[0].start, c.next_start + 1, 1e-9) << c.what;
    }
    MontageProject project = gapped();
    EXPECT_EDIT(paste_project_at(project, project_of({2}), 2, 4));
    // The pasted clip fills 4..6, and the rest of the old gap, 3 s, now lies behind it.
    EXPECT_EQ(project.timeline_gap, (std::vector<double>{0, 3}));

    project = gapped();
    // The content ends at 12, so nothing has to move, and the pasted clip is placed at the
    // requested time instead of being drawn up to the last clip.
    EXPECT_EDIT(paste_project_at(project, project_of({2}), 2, 30));
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 9, 30})) << "behind all content";
    EXPECT_REFUSED(paste_project_at(project, project_of({2}), kNaN, 3));
    EXPECT_REFUSED(paste_project_at(project, project_of({2}), 2, kNaN));
}

TEST(PasteRange, ACopiedRangeLongerThanItsContent) {
    MontageProject project = gapped();
    MontageProject source = project_of({1, 1});
    source.timeline_gap = {2};
    normalise_project(source);
    const MontageProject copied = copy_project_range(source, 0, 5); // content until 4
    // The copied clips land at 4 and 7, and the last second of the range stays blank. A length of
    // 5 matches the gap exactly, so the old clip keeps its start at 9.
    EXPECT_EDIT(paste_project_at(project, copied, 5, 4));
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 4, 7, 9}));
}

TEST(ClearRange, ReopensTheSpaceWhenContentFollows) {
    MontageProject project = project_of({10});
    project.titles = {title_of(7, 9)};
    normalise_project(project);
    // Reversed bounds are accepted here too. Removing 4..6 alone would pull the tail to 4 and the
    // title to 5; opening 2 s again at 4 brings them back to 6 and 7.
    EXPECT_EDIT(clear_project_range(project, 6, 4));
    ASSERT_EQ(project.clips.size(), 2u);
    EXPECT_EQ(starts_of(project), (std::vector<double>{0, 6}));
    EXPECT_EQ(lengths_of(project), (std::vector<double>{4, 4}));
    EXPECT_EQ(project.timeline_gap, std::vector<double>{2});
    EXPECT_EQ(project.titles[0].start, 7) << "what follows stays in place";
    EXPECT_NEAR(project_duration(project), 10, 1e-12);

    project = project_of({10});
    // Nothing follows the range, so no space is opened again and no blank time is left at the end.
    EXPECT_EDIT(clear_project_range(project, 8, 12));
    EXPECT_NEAR(project_duration(project), 8, 1e-12) << "at the end the timeline shortens";

    // Refused for three reasons: the range lies past the remaining 8 s, a bound is not a number,
    // and the range has no length.
    EXPECT_REFUSED(clear_project_range(project, 20, 30));
    EXPECT_REFUSED(clear_project_range(project, kNaN, 3));
    EXPECT_REFUSED(clear_project_range(project, 2, 2));
}

} // namespace
} // namespace vemo
