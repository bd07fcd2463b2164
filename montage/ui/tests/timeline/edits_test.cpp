// The timeline's edit operations on fixture projects: statuses and their warning flags, the log
// lines the logger's sink receives, one undo step per operation, refusals that change nothing,
// and the context menu's table.
#include "engine/runtime/logger.h"
#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/timeline/menu.h"
#include "montage/ui/window/montage_window.h"
#include "testing/gui/scratch_data.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemo::gui {
namespace {

using timeline_test::clip_of;
using timeline_test::project_of;
using timeline_test::transition_of;

// The "montage" lines the logger's sink receives while it lives.
class MontageLog {
public:
    // The sink captures `this`, so the destructor takes it off again before the members it writes
    // to are gone.
    MontageLog() {
        Logger::instance().set_sink(
            [this](LogLevel, std::string_view category, std::string_view text) {
                if (category != "montage")
                    return;
                // The lock lets the sink run on another thread than the test that reads the lines.
                std::lock_guard lock(mutex_);
                // Stored as a string of its own, since a string_view does not keep its text alive.
                lines_.emplace_back(text);
            });
    }
    ~MontageLog() { Logger::instance().set_sink(nullptr); }
    // Matches a whole line, not a part of one. The flush comes before the lock because the sink
    // takes the same mutex: flushing with it held could deadlock.
    bool has(const std::string& line) {
        Logger::instance().flush();
        std::lock_guard lock(mutex_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A 0..4, B 4..7, C 7..10; an audio clip at 1..3; a title at 8..9.
MontageProject fixture() {
    // The clips fill 0 to 10 without gaps. The range 1 to 2, used by several tests, cuts into both
    // A and the audio clip, and the title lies later, inside C.
    MontageProject project = project_of({4, 3, 3});
    AudioClip audio;
    audio.source = "/media/voice.wav";
    audio.start = 1;
    audio.out = 2;
    audio.source_duration = 10;
    project.audio_clips.push_back(audio);
    Title title;
    title.start = 8;
    title.end = 9;
    project.titles.push_back(title);
    normalise_project(project);
    return project;
}

// The editor is created but not shown, and the tests call the timeline room directly. They count
// on starting with an empty undo stack and an unset modified flag.
class TimelineEdits : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        editor->suppress_recovery_offer = true;
        ASSERT_TRUE(editor->create());
        // The window is not shown, so the timeline gets its size by hand.
        timeline_test::size_timeline(*editor, 1000, 260);
        load(fixture());
    }
    void load(MontageProject project) { editor->install_project(std::move(project)); }
    // Writes the range fields directly, with no drag and no clamping, so a test can also select a
    // stretch past the end of the project.
    void select(double a, double b) {
        editor->timeline_room.range.active = true;
        editor->timeline_room.range.start = a;
        editor->timeline_room.range.end = b;
    }
    double duration() const { return project_duration(editor->project); }
    // Shows whether later material moved. It reads the last entry, so the project needs at least
    // one clip.
    double last_clip_start() const { return clip_start_times(editor->project).back().start; }
    // One undo step that gives back `before` exactly.
    void expect_one_undo_step(const MontageProject& before) {
        // This also performs the undo, so call it last: afterwards the project is back at
        // `before`, and checks on the edit's result would fail.
        EXPECT_EQ(editor->undo_stack.size(), 1u);
        editor->undo();
        EXPECT_TRUE(editor->project == before);
    }
    void expect_status(int id, bool warning) {
        EXPECT_EQ(text_id_number(editor->status_text_id), id);
        EXPECT_EQ(editor->status_is_warning, warning);
    }

    // Declared before the editor, so it is destroyed after it.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
};

TEST_F(TimelineEdits, StatusLineShowsTheTextInItsColourAndLogsIt) {
    MontageLog log;
    QLabel own;
    // If the editor has no status label at this point, a local one takes its place so that text
    // and colour can be read.
    if (!editor->status_label)
        editor->status_label = &own;
    editor->set_status(TextId::nothing_in_range, true);
    expect_status(494, true);
    EXPECT_EQ(editor->status_label->text(), ui_text(494));
    // The colour is kept for comparison instead of being checked against a fixed value: the test
    // only asks that a warning and a plain status differ.
    const QColor warning = editor->status_label->palette().color(QPalette::WindowText);
    editor->set_status(TextId::range_removed_gap_closed, false);
    EXPECT_NE(editor->status_label->palette().color(QPalette::WindowText), warning);
    // The log line is the status text behind a "ui: " prefix, so this check expects the English
    // interface.
    EXPECT_TRUE(log.has("ui: Nothing on the timeline inside the selected range."));
}

TEST_F(TimelineEdits, CopyAndCutWithoutARangeWarnAndChangeNothing) {
    const MontageProject before = editor->project;
    editor->timeline_room.copy_range();
    expect_status(503, true);
    editor->timeline_room.cut_range(true);
    expect_status(503, true);
    editor->timeline_room.remove_range(true); // no range: nothing at all
    // The cut must stop before its copy step too, so nothing has reached the clipboard.
    EXPECT_FALSE(editor->timeline_room.range.clip_valid);
    EXPECT_TRUE(editor->project == before);
    EXPECT_TRUE(editor->undo_stack.empty());
}

TEST_F(TimelineEdits, CopyKeepsTheProjectAndTheRange) {
    MontageLog log;
    const MontageProject before = editor->project;
    // Of the clips, only A (0 to 4) touches this range, so the clipboard gets a single clip piece
    // of 1 s.
    select(1, 2);
    editor->timeline_room.copy_range();
    expect_status(499, false);
    EXPECT_TRUE(editor->timeline_room.range.clip_valid);
    EXPECT_DOUBLE_EQ(editor->timeline_room.range.clip_length, 1);
    EXPECT_EQ(editor->timeline_room.range.clip.clips.size(), 1u);
    EXPECT_TRUE(editor->timeline_room.range.active);
    EXPECT_TRUE(editor->project == before);
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_TRUE(log.has("timeline: copied range 1.000-2.000 s"));
}

// Taking 1 s out of the 10 s project leaves the length at 10 and C at 7 when the space is kept;
// closing the gap gives 9 and 6. A cut reports 500 either way, while a delete reports 505 with the
// space kept and 493 with the gap closed.
TEST_F(TimelineEdits, RemovalsKeepOrCloseTheSpaceAsOneUndoStep) {
    struct Case {
        const char* name;
        std::function<void(MontageWindow&)> run;
        int status;
        double duration, last_start;
        const char* log;
    } cases[] = {
        {"cut", [](MontageWindow& w) { w.timeline_room.cut_range(false); }, 500, 10, 7,
         "timeline: removed range 1.000-2.000 s (space kept)"},
        {"cut closing", [](MontageWindow& w) { w.timeline_room.cut_range(true); }, 500, 9, 6,
         "timeline: removed range 1.000-2.000 s (gap closed)"},
        {"delete", [](MontageWindow& w) { w.timeline_room.remove_range(false); }, 505, 10, 7,
         "timeline: removed range 1.000-2.000 s (space kept)"},
        {"delete closing", [](MontageWindow& w) { w.timeline_room.remove_range(true); }, 493, 9, 6,
         "timeline: removed range 1.000-2.000 s (gap closed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, because a cut and a delete write the same line and an earlier
        // case's line would otherwise satisfy the check.
        MontageLog log;
        load(fixture());
        const MontageProject before = editor->project;
        // The playhead starts away from the range, so finding it at 1 afterwards shows that the
        // removal moved it to the range's start.
        editor->timeline_room.set_playhead(5);
        // A keyframe selection is set so that the check below can see the removal clear it.
        editor->selection.key_kind = 1;
        select(1, 2);
        c.run(*editor);
        expect_status(c.status, false);
        EXPECT_FALSE(editor->timeline_room.range.active);
        EXPECT_DOUBLE_EQ(editor->timeline_room.range.end, 0);
        EXPECT_EQ(editor->selection.key_kind, 0);
        EXPECT_DOUBLE_EQ(editor->playhead, 1);
        EXPECT_NEAR(duration(), c.duration, 1e-9);
        EXPECT_NEAR(last_clip_start(), c.last_start, 1e-9);
        EXPECT_TRUE(log.has(c.log));
        expect_one_undo_step(before);
    }
}

TEST_F(TimelineEdits, RemovingAnEmptyStretchWarnsAndKeepsTheRange) {
    // The project ends at 4, so the range 6 to 8 holds nothing to remove.
    load(project_of({4}));
    const MontageProject before = editor->project;
    select(6, 8);
    editor->timeline_room.remove_range(true);
    expect_status(494, true);
    editor->timeline_room.cut_range(false); // copies, then the removal's warning stays
    expect_status(494, true);
    // Unlike a removal that succeeds, a refused one leaves the range selected.
    EXPECT_TRUE(editor->timeline_room.range.active);
    EXPECT_DOUBLE_EQ(editor->timeline_room.range.start, 6);
    EXPECT_TRUE(editor->project == before);
    EXPECT_TRUE(editor->undo_stack.empty());
}

// Pasting 1 s at 4, the join of A and B, pushes B and C back: the length goes from 10 to 11 and
// C's start from 7 to 8.
TEST_F(TimelineEdits, PastePushesLaterMaterialAndSelectsThePastedSpan) {
    MontageLog log;
    // -1 asks for a paste at the playhead. Nothing has been copied yet, so this one only warns.
    editor->timeline_room.paste_range(-1);
    expect_status(502, true);
    EXPECT_TRUE(editor->undo_stack.empty());

    select(0, 1);
    editor->timeline_room.copy_range();
    // Taken after the copy, which does not change the project, so it is the state the paste's undo
    // must give back.
    const MontageProject before = editor->project;
    editor->timeline_room.set_playhead(4);
    editor->selection.key_kind = 2;
    editor->timeline_room.paste_range(-1);
    expect_status(501, false);
    EXPECT_NEAR(duration(), 11, 1e-9);
    EXPECT_NEAR(last_clip_start(), 8, 1e-9);
    // The pasted span replaces the copied range 0 to 1 as the selection, and the playhead stays at
    // the span's start.
    EXPECT_TRUE(editor->timeline_room.range.active);
    EXPECT_DOUBLE_EQ(editor->timeline_room.range.start, 4);
    EXPECT_DOUBLE_EQ(editor->timeline_room.range.end, 5);
    EXPECT_DOUBLE_EQ(editor->playhead, 4);
    EXPECT_EQ(editor->selection.key_kind, 0);
    EXPECT_TRUE(log.has("timeline: pasted 1.000 s at 4.000 s"));
    expect_one_undo_step(before);
}

TEST_F(TimelineEdits, PasteFillsSpaceADeleteLeftAndLandsAtTheEndPastIt) {
    select(4, 7);
    // This leaves a 3 s hole from 4 to 7. The 1 s paste at 4 fits inside it, so neither C nor the
    // end of the project has to move.
    editor->timeline_room.remove_range(false); // B's place stays empty
    select(0, 1);
    editor->timeline_room.copy_range();
    editor->timeline_room.paste_range(4);
    EXPECT_NEAR(duration(), 10, 1e-9);
    EXPECT_NEAR(last_clip_start(), 7, 1e-9); // C did not move

    editor->timeline_room.paste_range(50); // past the end: at the end
    // The project is 10 s long, so a paste at 50 is brought back to 10 and adds its 1 s there,
    // with no empty stretch before it.
    EXPECT_DOUBLE_EQ(editor->timeline_room.range.start, 10);
    EXPECT_NEAR(duration(), 11, 1e-9);
    editor->timeline_room.remove_range(
        true); // the pasted span is the range: Delete takes it out again
    EXPECT_NEAR(duration(), 10, 1e-9);
}

TEST_F(TimelineEdits, ContextMenuEnablesByRangeAndClipboardAndPastesAtTheClick) {
    // Builds the menu anew on each call, because the items carry the enabled state from the moment
    // they were made.
    const auto enabled = [&] {
        std::vector<bool> on;
        for (const TimelineMenuItem& item : timeline_context_menu(editor->timeline_room))
            on.push_back(item.enabled);
        return on;
    };
    const std::vector<TimelineMenuItem> items = timeline_context_menu(editor->timeline_room);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].caption(), QStringLiteral("Cut\tCtrl+X"));
    EXPECT_EQ(items[4].caption(), QStringLiteral("Delete and close gap\tShift+Delete"));
    EXPECT_TRUE(items[3].separator_before);
    // Cut, copy and the two deletes depend on the range; the third item, paste, depends on the
    // clipboard. At the start there is neither.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false}));
    EXPECT_FALSE(run_timeline_menu_item(editor->timeline_room, 1)); // a grayed item runs nothing
    EXPECT_TRUE(editor->undo_stack.empty());

    select(0, 1);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, true, true}));
    // Items are run by a number that starts at 1, not by their index: 2 is copy, 3 is paste and 5
    // is delete and close gap.
    EXPECT_TRUE(run_timeline_menu_item(editor->timeline_room, 2));
    editor->timeline_room.clear_range();
    // With the range gone but the clipboard filled, paste is the only item left on.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, false, false}));

    // The playhead and the right-click time differ, so the start of the pasted span tells which of
    // the two was used.
    editor->timeline_room.set_playhead(6);
    editor->timeline_room.context_paste_time = 2;
    EXPECT_TRUE(run_timeline_menu_item(editor->timeline_room, 3));
    EXPECT_DOUBLE_EQ(editor->timeline_room.range.start,
                     2); // at the right-clicked time, not the playhead
    // The paste left its own span selected, so closing that gap brings the length back from 11 to
    // 10.
    EXPECT_TRUE(run_timeline_menu_item(editor->timeline_room, 5));
    EXPECT_NEAR(duration(), 10, 1e-9);
    // The menu has five items, so number 9 matches none and must be refused.
    EXPECT_FALSE(run_timeline_menu_item(editor->timeline_room, 9));
}

// Clip A starts at 0 and plays source 0 to 4 at normal speed, so playhead time and source time are
// equal. An in point at 3.99 is held back to 4 - 0.05 = 3.95, and an out point at 0.01 is pushed
// up to 0 + 0.05.
TEST_F(TimelineEdits, SetInAndOutClampAtThePlayheadWithoutAStatus) {
    // Compared again after the loop: neither the edits nor their undos may set a status.
    const int statuses = editor->status_changes;
    struct Case {
        double playhead;
        bool set_in;
        double want_in, want_out;
    } cases[] = {
        {3.99, true, 3.95, 4},  // within 0.05 s of the out point
        {1.5, true, 1.5, 4},    //
        {0.01, false, 0, 0.05}, // never less than 0.05 s after the in point
        {2.5, false, 0, 2.5},   //
    };
    for (const Case& c : cases) {
        load(fixture());
        const MontageProject before = editor->project;
        editor->timeline_room.set_playhead(c.playhead);
        editor->timeline_room.set_in_out_at_playhead(c.set_in);
        const Clip& a = editor->project.clips[0];
        EXPECT_NEAR(a.in, c.want_in, 1e-9) << c.playhead;
        EXPECT_NEAR(a.out, c.want_out, 1e-9) << c.playhead;
        EXPECT_EQ(editor->selection.clip, 0);
        EXPECT_DOUBLE_EQ(editor->playhead, c.playhead);
        expect_one_undo_step(before);
    }
    EXPECT_EQ(editor->status_changes, statuses);

    load(fixture());
    editor->timeline_room.set_playhead(0);
    editor->timeline_room.set_in_out_at_playhead(
        true); // the in point is already there: no edit at all
    EXPECT_FALSE(editor->modified);
    load(MontageProject());
    editor->timeline_room.set_in_out_at_playhead(true); // no clips: nothing
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_FALSE(editor->modified);
}

TEST_F(TimelineEdits, SetInOnAClipPlayingToTheEndKeepsTheRestOfTheSource) {
    MontageProject project;
    // With the out point equal to the in point, the clip runs to the end of its source: 1 to 5, so
    // 4 s.
    Clip clip = clip_of("A", 0, 1); // in 1, out 1: to the end of a 5 s source
    clip.source_duration = 5;
    project.clips.push_back(clip);
    normalise_project(project);
    load(project);
    ASSERT_NEAR(duration(), 4, 1e-9);
    // 2 s into the clip is source second 1 + 2 = 3, the new in point.
    editor->timeline_room.set_playhead(2);
    editor->timeline_room.set_in_out_at_playhead(true);
    EXPECT_NEAR(editor->project.clips[0].in, 3, 1e-9);
    EXPECT_NEAR(duration(), 2, 1e-9); // source 3..5, not a 0.05 s sliver
}

// Status 202 is the refusal and 203 the split. A frame is about 0.033 s, so 4.02 and 2.98, each
// 0.02 s from an edge of the overlap, are still too close.
TEST_F(TimelineEdits, SplitNeedsAPlaceInsideAClipAwayFromTransitions) {
    MontageProject project = project_of({4, 3}); // A 0..4, B 3..6 with a 1 s overlap
    project.transitions[0] = {transition_of(1, 1.0)};
    normalise_project(project);
    // A plays 0 to 2 and B 4 to 6, so the playhead at 3 is over no clip.
    MontageProject gapped = project_of({2, 2});
    gapped.timeline_gap[0] = 2;
    normalise_project(gapped);
    struct Case {
        const MontageProject* project;
        double playhead;
        int status;
    } cases[] = {
        {&project, 3.5, 202},  // inside the overlap
        {&project, 4.02, 202}, // less than a frame after it
        {&project, 2.98, 202}, // less than a frame before it
        {&gapped, 3, 202},     // in the gap
        {&project, 2, 203},    {&project, 5, 203},
    };
    for (const Case& c : cases) {
        load(*c.project);
        const MontageProject before = editor->project;
        editor->timeline_room.set_playhead(c.playhead);
        editor->timeline_room.split_clip_at_playhead();
        expect_status(c.status, c.status == 202);
        if (c.status == 202) {
            EXPECT_TRUE(editor->project == before) << c.playhead;
            EXPECT_TRUE(editor->undo_stack.empty());
            continue;
        }
        EXPECT_EQ(editor->project.clips.size(), 3u);
        // Splitting A at 2 puts its second piece at index 1; splitting B at 5 puts it at index 2.
        EXPECT_EQ(editor->selection.clip, c.playhead < 3 ? 1 : 2); // the second piece
        EXPECT_DOUBLE_EQ(editor->playhead, c.playhead);
        expect_one_undo_step(before);
    }
}

TEST_F(TimelineEdits, SplitAudioNeedsAFiftiethOfASecondOnBothSides) {
    const MontageProject before = editor->project;
    editor->selection.audio = 0;
    // Only 0.03 s after the audio clip's start at 1, too close to the edge to split.
    editor->timeline_room.set_playhead(1.03);
    editor->timeline_room.split_audio_clip_at_playhead();
    expect_status(202, true);
    // With no audio clip selected the split is refused, even though the playhead at 2 is in the
    // middle of one.
    editor->selection.audio = -1;
    editor->timeline_room.set_playhead(2);
    editor->timeline_room.split_audio_clip_at_playhead();
    expect_status(202, true);
    EXPECT_TRUE(editor->project == before);

    editor->selection.audio = 0;
    editor->timeline_room.split_audio_clip_at_playhead();
    expect_status(203, false);
    EXPECT_EQ(editor->project.audio_clips.size(), 2u);
    // The clip from 1 to 3 is cut at 2, and the selection moves to the second piece.
    EXPECT_EQ(editor->selection.audio, 1);
    expect_one_undo_step(before);
}

TEST_F(TimelineEdits, MovingTheSelectedClipStopsAtBothEnds) {
    const MontageProject before = editor->project;
    editor->selection.clip = 0;
    // The first clip cannot go further left, the last cannot go further right, and a move by 0 is
    // no move. None of them may add an undo step or mark the project as modified.
    editor->timeline_room.move_selected_clip(-1);
    editor->selection.clip = 2;
    editor->timeline_room.move_selected_clip(1);
    editor->timeline_room.move_selected_clip(0);
    EXPECT_TRUE(editor->undo_stack.empty());
    EXPECT_FALSE(editor->modified);

    editor->selection.clip = 0;
    editor->timeline_room.move_selected_clip(1); // B A C
    EXPECT_EQ(editor->selection.clip, 1);
    EXPECT_EQ(editor->project.clips[0].source, before.clips[1].source);
    // The playhead goes to the moved clip's new start: B, now first, lasts 3 s, so A begins at 3.
    EXPECT_DOUBLE_EQ(editor->playhead, 3);
    expect_one_undo_step(before);
}

// Move up and Move down swap two neighbours; the joins stay where they were with their
// transitions, the one between the two clips included.
TEST_F(TimelineEdits, MovingAClipKeepsTheTransitionsAtItsJoins) {
    // Written straight into the open project, so setting up the transitions is not an edit that
    // can be undone.
    editor->project.transitions = {{transition_of(1, 0.5)}, {transition_of(3, 0.25)}};
    normalise_project(editor->project);
    const MontageProject before = editor->project;
    editor->selection.clip = 1;
    editor->timeline_room.move_selected_clip(-1); // B A C
    ASSERT_EQ(editor->selection.clip, 0);
    EXPECT_EQ(editor->project.clips[0].source, before.clips[1].source);
    EXPECT_EQ(editor->project.clips[1].source, before.clips[0].source);
    // Transitions stay with the position here, not with the pair of clips: the 0.5 s one at
    // boundary 0 joined A to B and now joins B to A. Reordering with move_clip_with_boundaries
    // differs, as it empties a boundary whose clips change.
    EXPECT_EQ(editor->project.transitions, before.transitions);
    EXPECT_DOUBLE_EQ(transition_overlap(editor->project, 0), 0.5);
    // Index 1 is now A, which moves past C to the end.
    editor->selection.clip = 1;
    editor->timeline_room.move_selected_clip(1); // B C A
    EXPECT_EQ(editor->project.clips[2].source, before.clips[0].source);
    EXPECT_EQ(editor->project.transitions, before.transitions);
}

} // namespace
} // namespace vemo::gui
