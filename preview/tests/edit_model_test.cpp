// The edit pane's cut-list model: lookups, commands, undo and redo, clipboard and source changes,
// on real probed media (no window, no workers).
#include "preview/edit_pane.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vemo::gui {
namespace {

using vemo::TimelinePart;
using vemo::testing::ffmpeg_fixture;

// The duration goes into the filter text through std::to_string, so 2 becomes "2.000000". The
// frame rate sets the grid that the snapping test works on.
std::filesystem::path video(double seconds, int fps, const std::string& name) {
    const std::string d = std::to_string(seconds);
    return ffmpeg_fixture(name,
                          {"-f", "lavfi", "-i",
                           "testsrc2=size=64x48:rate=" + std::to_string(fps) + ":duration=" + d,
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Uncompressed 16-bit sound has no codec padding: 10 s at 8000 Hz is 80,000 samples, which lets
// the tests compare cut lists to the exact microsecond.
std::filesystem::path tone(double seconds, const std::string& name) {
    return ffmpeg_fixture(
        name, {"-f", "lavfi", "-i",
               "sine=frequency=300:sample_rate=8000:duration=" + std::to_string(seconds), "-c:a",
               "pcm_s16le"});
}

// Counts the pane's callbacks. The hooks capture this object's address, so a Counters must stay in
// place and outlive its pane; the tests declare it first, which destroys it last.
struct Counters {
    int beeps = 0;
    int edited = 0;
    int closed = 0;
    EditPaneHooks hooks() {
        EditPaneHooks h;
        h.beep = [this] { ++beeps; };
        h.edited = [this] { ++edited; };
        h.close = [this] { ++closed; };
        return h;
    }
};

// Gives a braced list a concrete vector type. Each entry is source index, in point and out point,
// the last two in seconds within that source rather than on the timeline.
std::vector<EditSegment> segs(std::initializer_list<EditSegment> list) {
    return list;
}

// The size is asserted first because the loop indexes both lists. A failed ASSERT returns from
// this helper only, and the calling test carries on. The 1e-6 s tolerance equals one unit of the
// cut list, which counts microseconds.
void expect_near(const std::vector<EditSegment>& got, const std::vector<EditSegment>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].source, want[i].source) << i;
        EXPECT_NEAR(got[i].in_s, want[i].in_s, 1e-6) << i;
        EXPECT_NEAR(got[i].out_s, want[i].out_s, 1e-6) << i;
    }
}

// One row per edge: a starting list, an action, the list it should leave, beeps, whether it
// counts as an undoable edit. Each undoable edit is then undone and redone.
struct Row {
    const char* name;
    bool audio_only;
    // Empty means the list that set_sources builds: both files whole, {0, 0, 10} then {1, 0, 5}.
    std::vector<EditSegment> start;
    std::function<void(EditPane&)> act;
    std::vector<EditSegment> want;
    int beeps;
    // Checked by whether the undo depth grew, not by whether the list changed; one trim row leaves
    // the list equal and still counts.
    bool undoable;
};

// On the untouched timeline the first file covers 0 to 10 s and the second 10 to 15 s, so a
// playhead at 12.5 is 2.5 s into the second file.
TEST(EditModel, EdgeTableWithUndoAndRedo) {
    const auto a = tone(10, "em-a10.wav");
    const auto b = tone(5, "em-b5.wav");
    const std::vector<Row> rows = {
        {"delete 2-3 s ripples",
         true,
         {},
         [](EditPane& p) {
             // The range is given backwards on purpose: anchor 3 and end 2 must remove the same
             // second as 2 to 3.
             p.set_range(3, 2);
             p.run_command(EditCommand::remove);
         },
         segs({{0, 0, 2}, {0, 3, 10}, {1, 0, 5}}),
         0,
         true},
        {"delete across the file boundary",
         true,
         {},
         [](EditPane& p) {
             // Timeline 9 to 11 crosses the join at 10, so it takes 9 to 10 from the first file
             // and 0 to 1 from the second.
             p.set_range(9, 11);
             p.run_command(EditCommand::remove);
         },
         segs({{0, 0, 9}, {1, 1, 5}}),
         0,
         true},
        {"delete everything beeps",
         true,
         {},
         [](EditPane& p) {
             // The range covers all 15 s. A removal that would leave no segment is refused with a
             // beep, and the list stays as it was.
             p.set_range(0, 15);
             p.run_command(EditCommand::remove);
         },
         segs({{0, 0, 10}, {1, 0, 5}}),
         1,
         false},
        {"delete of an empty range beeps",
         true,
         {},
         [](EditPane& p) {
             // The range is only 0.00001 s wide, which counts as empty although its ends differ.
             p.set_range(4, 4.00001);
             p.run_command(EditCommand::remove);
         },
         segs({{0, 0, 10}, {1, 0, 5}}),
         1,
         false},
        {"delete a selected segment",
         true,
         {},
         [](EditPane& p) {
             // No range is set here, so the removal acts on the selected segment, the whole second
             // file.
             p.select(1);
             p.run_command(EditCommand::remove);
         },
         segs({{0, 0, 10}}),
         0,
         true},
        {"split 0.02 s after a start does nothing",
         true,
         {},
         [](EditPane& p) {
             // The split would leave a piece of 0.02 s at the head of the second file. It is
             // skipped silently, without the beep that a refused delete gives; the 0.03 s row
             // below shows a piece just long enough.
             p.set_playhead(10.02);
             p.run_command(EditCommand::split);
         },
         segs({{0, 0, 10}, {1, 0, 5}}),
         0,
         false},
        {"split 0.02 s before an end does nothing",
         true,
         {},
         [](EditPane& p) {
             p.set_playhead(9.98);
             p.run_command(EditCommand::split);
         },
         segs({{0, 0, 10}, {1, 0, 5}}),
         0,
         false},
        {"split 0.03 s after a start",
         true,
         {},
         [](EditPane& p) {
             p.set_playhead(10.03);
             p.run_command(EditCommand::split);
         },
         segs({{0, 0, 10}, {1, 0, 0.03}, {1, 0.03, 5}}),
         0,
         true},
        {"cut everything acts as a copy",
         true,
         {},
         [](EditPane& p) {
             // Unlike remove over the same range, this does not beep, because the copy half of the
             // cut still succeeds.
             p.set_range(0, 15);
             p.run_command(EditCommand::cut);
         },
         segs({{0, 0, 10}, {1, 0, 5}}),
         0,
         false},
        {"cut then paste at the end",
         true,
         {},
         [](EditPane& p) {
             p.set_range(1, 2);
             p.run_command(EditCommand::cut);
             // The total must be read after the cut: it has dropped from 15 to 14 s, and the paste
             // belongs at the new end.
             p.set_playhead(p.total_duration());
             p.run_command(EditCommand::paste);
         },
         segs({{0, 0, 1}, {0, 2, 10}, {1, 0, 5}, {0, 1, 2}}),
         0,
         true},
        {"paste inside a segment splits it",
         true,
         {},
         [](EditPane& p) {
             p.set_range(0, 1);
             p.run_command(EditCommand::copy);
             // 12.5 falls 2.5 s into the second file, so that segment becomes 0 to 2.5 and 2.5 to
             // 5 with the pasted second between them.
             p.set_playhead(12.5);
             p.run_command(EditCommand::paste);
         },
         segs({{0, 0, 10}, {1, 0, 2.5}, {0, 0, 1}, {1, 2.5, 5}}),
         0,
         true},
        {"paste just past a start goes before it",
         true,
         {},
         [](EditPane& p) {
             p.set_range(0, 1);
             p.run_command(EditCommand::copy);
             // Splitting here would leave a 0.01 s sliver, so the paste lands on the segment's
             // start at 10.0 instead.
             p.set_playhead(10.01);
             p.run_command(EditCommand::paste);
             // The paste leaves its own material as the range, 10 to 11. Taking min and max keeps
             // the check independent of which end is the anchor.
             EXPECT_NEAR(std::min(p.range_anchor(), p.range_end()), 10.0, 1e-6);
             EXPECT_NEAR(std::max(p.range_anchor(), p.range_end()), 11.0, 1e-6);
         },
         segs({{0, 0, 10}, {0, 0, 1}, {1, 0, 5}}),
         0,
         true},
        {"paste of a foreign file beeps",
         true,
         {},
         [](EditPane& p) {
             p.run_command(EditCommand::paste); // clipboard holds /nowhere.wav
         },
         segs({{0, 0, 10}, {1, 0, 5}}),
         1,
         false},
        {"reorder",
         true,
         {},
         [](EditPane& p) { p.move_segment(1, 0); },
         segs({{1, 0, 5}, {0, 0, 10}}),
         0,
         true},
        {"reset edits", true, segs({{0, 2, 3}}),
         [](EditPane& p) { p.run_command(EditCommand::reset); }, segs({{0, 0, 10}, {1, 0, 5}}), 0,
         true},
        {"trim drag keeps 0.05 s", true, segs({{0, 2, 3}}),
         [](EditPane& p) {
             // The request carries the in edge past the out point at 3, so it stops at 3 - 0.05 =
             // 2.95.
             p.trim_edge(0, true, 5, true);
             p.end_drag();
         },
         segs({{0, 2.95, 3}}), 0, true},
        {"trim bounds that cross leave the edge", true, segs({{0, 9.98, 10}}),
         [](EditPane& p) {
             // The segment is 0.02 s long and ends with its source. The minimum length asks for an
             // out point of at least 10.03 while the source allows at most 10, so no position fits
             // and the edge stays put.
             p.trim_edge(0, false, -1, true);
             p.end_drag();
         },
         segs({{0, 9.98, 10}}), 0, true},
        {"trim out stops at the source end", true, segs({{0, 2, 3}}),
         [](EditPane& p) {
             p.trim_edge(0, false, 1, true);
             // The last argument is true on the first move of a drag and false on later ones. This
             // move overshoots, and the out edge stops at the 10 s length of the source.
             p.trim_edge(0, false, 20, false);
             p.end_drag();
         },
         segs({{0, 2, 10}}), 0, true},
        {"trim range replaces the list",
         true,
         {},
         [](EditPane& p) { p.set_trim_range(2, 4); },
         segs({{0, 2, 4}}),
         0,
         true},
        {"trim range 2..1 does nothing",
         true,
         {},
         [](EditPane& p) { p.set_trim_range(2, 1); },
         segs({{0, 0, 10}, {1, 0, 5}}),
         0,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditClipboard clipboard;
        // Every row starts with a part whose path is not among the pane's sources. Rows that copy
        // or cut overwrite it; the foreign paste row relies on it.
        clipboard.parts = {{"/nowhere.wav", 0, 1'000'000}};
        Counters counters;
        EditPane pane(clipboard, row.audio_only, counters.hooks());
        pane.set_sources({a, b}, nullptr);
        if (!row.start.empty())
            pane.set_segments_for_test(row.start);
        // Taken after any starting list is installed, so undo is checked against the row's own
        // start and the depth is compared relatively.
        const auto before = pane.segments();
        const std::size_t undo_before = pane.undo_depth();
        row.act(pane);
        expect_near(pane.segments(), row.want);
        EXPECT_EQ(counters.beeps, row.beeps);
        EXPECT_EQ(pane.undo_depth() > undo_before, row.undoable);
        if (!row.undoable)
            continue;
        // Undo until the starting list is back, then redo as often.
        int steps = 0;
        // One action may hold several edits, such as a cut followed by a paste, so the steps are
        // counted here and the same number is redone below.
        while (pane.undo_depth() > undo_before) {
            pane.run_command(EditCommand::undo);
            ++steps;
        }
        expect_near(pane.segments(), before);
        for (int i = 0; i < steps; ++i)
            pane.run_command(EditCommand::redo);
        expect_near(pane.segments(), row.want);
    }
}

TEST(EditModel, CutListAndEditedFlag) {
    const auto a = tone(10, "em-a10.wav");
    const auto b = tone(5, "em-b5.wav");
    EditClipboard clipboard;
    EditPane pane(clipboard, true);
    pane.set_sources({a, b}, nullptr);
    // Seconds become whole microseconds here, and the source index becomes the file's path.
    EXPECT_EQ(pane.cut_list(), (std::vector<TimelinePart>{{a, 0, 10'000'000}, {b, 0, 5'000'000}}));
    EXPECT_FALSE(pane.is_edited());
    pane.set_range(2, 3);
    pane.delete_selection();
    EXPECT_EQ(pane.cut_list(),
              (std::vector<TimelinePart>{
                  {a, 0, 2'000'000}, {a, 3'000'000, 10'000'000}, {b, 0, 5'000'000}}));
    EXPECT_TRUE(pane.is_edited());
    // After the delete the playhead stands where the removed range began.
    EXPECT_NEAR(pane.playhead(), 2.0, 1e-9);
}

TEST(EditModel, LookupsSnapAndFrameStep) {
    const auto v = video(2, 30, "em-v30.mp4");
    EditClipboard clipboard;
    EditPane pane(clipboard, false);
    pane.set_sources({v}, nullptr);
    EXPECT_NEAR(pane.frame_step(), 1.0 / 30, 1e-9);
    // 0.049 s is 1.47 frames at 30 fps and goes to frame 1; the next line shows that a time past
    // the end is held to the total duration.
    EXPECT_NEAR(pane.snap_to_frame(0.049), 1.0 / 30, 1e-9);
    EXPECT_NEAR(pane.snap_to_frame(9), pane.total_duration(), 1e-9);
    pane.set_segments_for_test(segs({{0, 0, 1}, {0, 1, 2}}));
    double o = -1;
    EXPECT_EQ(pane.segment_at(1.0, &o), 1); // a boundary belongs to the later segment
    EXPECT_NEAR(o, 0.0, 1e-12);
    // A time past the end resolves to the last segment, with the offset held to that segment's 1 s
    // length.
    EXPECT_EQ(pane.segment_at(5.0, &o), 1);
    EXPECT_NEAR(o, 1.0, 1e-12);
    // The playhead is snapped to frames before the split.
    pane.set_playhead(0.51);
    // 0.51 s is 15.3 frames, so the cut falls on frame 15, at 0.5 s.
    pane.split_at_playhead();
    ASSERT_EQ(pane.segments().size(), 3u);
    EXPECT_NEAR(pane.segments()[0].out_s, 0.5, 1e-9);

    EditClipboard c2;
    EditPane audio(c2, true);
    // With no sources loaded, an audio-only pane steps by 10 ms, and a lookup finds no segment and
    // returns -1.
    EXPECT_NEAR(audio.frame_step(), 0.01, 1e-12);
    EXPECT_EQ(audio.segment_at(0), -1);
}

TEST(EditModel, UndoDepthIsCappedAtOneHundred) {
    const auto a = tone(10, "em-a10.wav");
    EditClipboard clipboard;
    EditPane pane(clipboard, true);
    pane.set_sources({a}, nullptr);
    std::vector<std::vector<EditSegment>> history;
    // Each pass sets a different in point, from 0.01 to 1.01, so each is a real edit; history[i]
    // holds the list before edit i.
    for (int i = 0; i < 101; ++i) {
        history.push_back(pane.segments());
        pane.set_trim_range(0.01 * (i + 1), 10);
    }
    EXPECT_EQ(pane.undo_depth(), 100u);
    for (int i = 0; i < 100; ++i)
        pane.run_command(EditCommand::undo);
    expect_near(pane.segments(), history[1]); // the first snapshot was dropped
    EXPECT_EQ(pane.undo_depth(), 0u);
    for (int i = 0; i < 100; ++i)
        pane.run_command(EditCommand::redo);
    // Redoing all 100 steps returns to the last edit, whose in point was 0.01 * 101 = 1.01.
    EXPECT_NEAR(pane.segments()[0].in_s, 1.01, 1e-9);
}

TEST(EditModel, CutOfEverythingLeavesRedoEmptyAndPostsNothing) {
    const auto a = tone(10, "em-a10.wav");
    EditClipboard clipboard;
    Counters counters;
    EditPane pane(clipboard, true, counters.hooks());
    pane.set_sources({a}, nullptr);
    // An edit that is then undone puts one entry on the redo stack, so the cut below has something
    // to clear.
    pane.set_trim_range(1, 9);
    pane.run_command(EditCommand::undo);
    ASSERT_EQ(pane.redo_depth(), 1u);
    // Zeroed so that the final check sees only what the cut posts.
    counters.edited = 0;
    pane.set_range(0, 10);
    pane.run_command(EditCommand::cut);
    // The clipboard is filled although nothing leaves the list. Redo is emptied as well, yet the
    // edited hook stays quiet.
    EXPECT_EQ(clipboard.parts, (std::vector<TimelinePart>{{a, 0, 10'000'000}}));
    EXPECT_EQ(pane.redo_depth(), 0u);
    EXPECT_FALSE(pane.command_enabled(EditCommand::redo));
    EXPECT_EQ(counters.edited, 0);
}

TEST(EditModel, ClipboardOutlivesPaneAndFindsMaterialByPath) {
    const auto a = tone(10, "em-a10.wav");
    EditClipboard clipboard;
    {
        // The inner scope destroys the first pane before the second exists, so the copied part can
        // survive only in the clipboard.
        EditPane first(clipboard, true);
        first.set_sources({a}, nullptr);
        first.set_range(4, 6);
        first.run_command(EditCommand::copy);
    }
    Counters counters;
    EditPane second(clipboard, true, counters.hooks());
    second.set_sources({a}, nullptr);
    second.set_playhead(0);
    second.run_command(EditCommand::paste);
    expect_near(second.segments(), segs({{0, 4, 6}, {0, 0, 10}}));
    EXPECT_EQ(counters.beeps, 0);
    // Exactly one notification: loading the sources and moving the playhead post none, the paste
    // posts one.
    EXPECT_EQ(counters.edited, 1);
}

TEST(EditModel, SetSourcesKeepsMapsAndDrops) {
    const auto a = tone(10, "em-a10.wav");
    const auto b = tone(5, "em-b5.wav");
    const auto c = tone(3, "em-c3.wav");
    const auto bad = vemo::testing::write_file(vemo::testing::scratch_folder("em") / "bad.mp4",
                                               "not a media file at all");
    EditClipboard clipboard;
    EditPane pane(clipboard, true);
    pane.set_sources({a, b}, nullptr);
    pane.set_range(2, 3);
    pane.delete_selection();
    // A zoom other than 1 makes it visible whether the next calls keep the view or reset it.
    pane.set_view(4, 3);
    pane.set_sources({a, b}, nullptr); // same paths: nothing changes
    EXPECT_EQ(pane.undo_depth(), 1u);
    EXPECT_EQ(pane.zoom(), 4);

    pane.set_sources({a, b, c, bad}, nullptr); // a new file is appended whole
    expect_near(pane.segments(), segs({{0, 0, 2}, {0, 3, 10}, {1, 0, 5}, {2, 0, 3}}));
    // A changed source list clears the undo history and resets the zoom, while the earlier delete
    // survives in the segments.
    EXPECT_EQ(pane.undo_depth(), 0u);
    EXPECT_EQ(pane.zoom(), 1);
    // The unreadable file keeps its place at index 3 but contributes no segment.
    EXPECT_FALSE(pane.sources()[3].usable);

    // The third file moves from index 2 to 1, and its segment is renumbered to follow it.
    pane.set_sources({a, c}, nullptr); // removing a file drops its segments
    expect_near(pane.segments(), segs({{0, 0, 2}, {0, 3, 10}, {1, 0, 3}}));

    // A restore list maps by path, clamps and drops short or foreign parts.
    const std::vector<TimelinePart> saved = {
        {c, 1'000'000, 99'000'000}, {a, 0, 40'000}, {"/gone.wav", 0, 1'000'000}};
    // The first part maps to index 0 and its 99 s end is held to the file's 3 s; the 0.04 s part
    // is too short and the last path is not a source. The usable second file is not appended
    // whole, because the saved list decides.
    pane.set_sources({c, a, bad}, &saved);
    expect_near(pane.segments(), segs({{0, 1, 3}}));

    // An unprobeable source does not count against an untouched list.
    pane.set_sources({bad, b}, nullptr);
    pane.run_command(EditCommand::reset);
    EXPECT_FALSE(pane.is_edited());
    EXPECT_EQ(pane.cut_list(), (std::vector<TimelinePart>{{b, 0, 5'000'000}}));
}

TEST(EditModel, TrimRangeEdges) {
    const auto a = tone(10, "em-a10.wav");
    EditClipboard clipboard;
    EditPane pane(clipboard, true);
    pane.set_sources({a}, nullptr);
    // A negative start means 0 and a negative end means the source's end, so this asks for the
    // list already there and records no undo step.
    pane.set_trim_range(-1, -1); // already 0..duration
    EXPECT_EQ(pane.undo_depth(), 0u);
    pane.set_trim_range(-5, 4);
    expect_near(pane.segments(), segs({{0, 0, 4}}));
    // The end is measured against the 10 s source, not the list just trimmed to 4 s, so a trim can
    // bring back material an earlier one removed.
    pane.set_trim_range(3, -1);
    expect_near(pane.segments(), segs({{0, 3, 10}}));
}

} // namespace
} // namespace vemo::gui
