// Media at the playhead (gaps, appends, skipped files), audio clips, video overlays and the
// removal of a clip with its boundaries.
#include "montage/model/clip_edits.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/tests/support/commands_fixture.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

// Builds on the window from CommandsFixture, whose project starts without clips. The tests call
// the window's handlers directly and then read the project, the selection and the page.
class ImportMedia : public ::testing::Test, public testing_commands::CommandsFixture {
protected:
    // Clips of 4 s at 0 and, after a gap, at `second_start`.
    void two_clips_with_gap(double second_start) {
        Clip c;
        c.source = testing_commands::clip_a();
        c.out = 4;
        c.source_duration = 4;
        window->project.clips = {c, c};
        // Two clips have one boundary, so there is one gap: the wanted start less the 4 s of the
        // first clip. A second start of 20 gives a gap of 16 s.
        window->project.timeline_gap = {second_start - 4};
        normalise_project(window->project);
        // Writing the gap again makes the second pass start from the wanted value, whatever the
        // first pass made of it.
        window->project.timeline_gap = {second_start - 4};
        normalise_project(window->project);
    }
};

TEST_F(ImportMedia, FilesGoIntoAGapAtTheSnappedPlayheadAndTheFirstIsSelected) {
    two_clips_with_gap(20);
    ASSERT_NEAR(clip_timeline_start(window->project, 1), 20, 1e-6);
    // At 30 fps, 5.01 s is 150.3 frames, which snaps to frame 150. The two files then take 5 to 9
    // s and 9 to 13 s, well inside the gap that ends at 20 s.
    window->playhead = 5.01; // snaps to 5.0 at 30 fps
    window->insert_media_at_playhead({testing_commands::clip_b(), testing_commands::clip_a()});
    ASSERT_EQ(window->project.clips.size(), 4u);
    EXPECT_EQ(window->project.clips[1].source, testing_commands::clip_b());
    EXPECT_NEAR(clip_timeline_start(window->project, 1), 5.0, 1e-6);
    EXPECT_NEAR(clip_timeline_start(window->project, 2), 9.0, 1e-6);
    EXPECT_EQ(window->selection.clip, 1);
    EXPECT_NEAR(window->playhead, 5.0, 1e-6);
    EXPECT_EQ(window->page, kTimelinePage);
    EXPECT_TRUE(window->modified);
}

// Files that cannot go in at the playhead are placed after the last clip, at indexes 2 and 3. The
// selection goes to the last of them, not to the first as in a gap.
TEST_F(ImportMedia, InsideAClipOrAShortGapFilesAreAppendedAndTheLastIsSelected) {
    for (const double playhead : {2.0, 4.0 + 0.5 / 30}) { // inside clip 0; a gap under a frame
        // The project is built afresh for each playhead, since the insertion changes it. The gap
        // is one frame long, and the second playhead stands half a frame into it.
        two_clips_with_gap(4.0 + 1.0 / 30);
        window->playhead = playhead;
        window->insert_media_at_playhead({testing_commands::clip_b(), testing_commands::clip_a()});
        ASSERT_EQ(window->project.clips.size(), 4u) << playhead;
        EXPECT_EQ(window->project.clips[2].source, testing_commands::clip_b()) << playhead;
        EXPECT_EQ(window->selection.clip, 3) << playhead;
    }
}

// The junk file has a video's suffix but holds plain text, so it must be refused for its contents.
// One bad file does not stop the rest of the list.
TEST_F(ImportMedia, UnreadableFilesAreSkippedAndNoneAddedWarns) {
    const auto junk =
        vemo::testing::write_file(vemo::testing::scratch_folder("junk") / "junk.mp4", "not media");
    window->insert_media_at_playhead({junk, testing_commands::clip_a()});
    EXPECT_EQ(window->project.clips.size(), 1u);
    EXPECT_EQ(count_log("Skip junk.mp4: "), 1);

    // Counting the changes shows that the second call sets the status exactly once, with the
    // warning, although the project still has a clip from the first call.
    const int changes = window->status_changes;
    window->insert_media_at_playhead({junk});
    EXPECT_EQ(window->project.clips.size(), 1u);
    EXPECT_EQ(window->status_changes, changes + 1);
    EXPECT_EQ(window->status_text_id, TextId::add_clip_first);
    EXPECT_TRUE(window->status_is_warning);
}

// The same silent file is refused as an audio clip and accepted as an overlay, so each command
// looks for the stream it needs. A refusal adds nothing to the project and is both told and
// logged.
TEST_F(ImportMedia, AudioNeedsASoundStreamAndOverlaysAPicture) {
    window->insert_media_at_playhead({testing_commands::clip_a()});
    window->playhead = 99; // clamped to the project's 4 s
    pick(testing_commands::silent_clip());
    window->on_add_audio_clip();
    EXPECT_TRUE(window->project.audio_clips.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "the selected file has no audio stream");
    EXPECT_EQ(count_log("Cannot add audio cmd_silent.mp4: "), 1);

    pick(testing_commands::clip_b());
    window->on_add_audio_clip();
    ASSERT_EQ(window->project.audio_clips.size(), 1u);
    // The playhead was set to 99, but the clip starts at 4.0, where the project ends.
    EXPECT_NEAR(window->project.audio_clips[0].start, 4.0, 1e-6);
    EXPECT_EQ(window->selection.audio, 0);
    EXPECT_EQ(window->page, kAudioPage);

    pick(testing_commands::silent_clip());
    window->on_add_video_overlay();
    ASSERT_EQ(window->project.video_overlays.size(), 1u);
    EXPECT_NEAR(window->project.video_overlays[0].source_duration, 4.0, 0.05);
    // The file dialog opens at the first clip's source.
    EXPECT_EQ(requests.back().start,
              QString::fromStdString(window->project.clips[0].source.string()));
    EXPECT_EQ(window->page, kOverlaysPage);
}

// Boundary b joins clips b and b + 1. Removing clip 2 of five takes away boundaries 1 and 2 and
// creates one between old clips 1 and 3. That one starts empty, boundary 0 stays, and old boundary
// 3 becomes 2.
TEST(RemoveClip, TheJoiningBoundaryStartsEmptyAndTheOthersKeepTheirData) {
    MontageProject p;
    for (int i = 0; i < 5; ++i) {
        Clip c;
        c.source = "/m/c" + std::to_string(i) + ".mp4";
        c.out = 10;
        c.source_duration = 10;
        p.clips.push_back(c);
    }
    normalise_project(p);
    for (std::size_t b = 0; b < 4; ++b) {
        Transition t;
        t.type = TransitionType::fade;
        // The durations are 0.5, 0.6, 0.7 and 0.8 s, so a transition that lands on the wrong
        // boundary can be told from the right one.
        t.duration = 0.5 + 0.1 * static_cast<double>(b);
        p.transitions[b] = {t};
    }
    p.timeline_gap = {0, 0, 0, 0};
    // Only the last boundary is suppressed. After the removal the flag must be found at index 2,
    // moved along with its transition.
    p.timeline_transition_suppressed = {false, false, false, true};
    normalise_project(p);
    // The copy is taken after normalising, so the comparison uses the transitions as the project
    // really holds them.
    const auto old = p.transitions;
    remove_clip(p, 2);
    ASSERT_EQ(p.clips.size(), 4u);
    EXPECT_EQ(p.clips[2].source, "/m/c3.mp4");
    ASSERT_EQ(p.transitions.size(), 3u);
    EXPECT_EQ(p.transitions[0], old[0]);
    EXPECT_TRUE(p.transitions[1].empty());
    EXPECT_EQ(p.transitions[2], old[3]);
    EXPECT_FALSE(p.timeline_transition_suppressed[1]);
    EXPECT_TRUE(p.timeline_transition_suppressed[2]);

    remove_clip(p, 9); // outside: nothing
    EXPECT_EQ(p.clips.size(), 4u);
    // Four clips less three leave one, which has no boundary, so no transition list may remain.
    remove_clip(p, 0);
    remove_clip(p, 0);
    remove_clip(p, 0);
    EXPECT_TRUE(p.transitions.empty());
}

} // namespace
} // namespace vemo::gui
