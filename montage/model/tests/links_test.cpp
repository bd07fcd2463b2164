/*
 * Checks that clips get unique ids, that titles, graphics and overlays tied to a clip follow it
 * when the timeline changes, and that a rotated picture is scaled to cover the frame. Most link
 * tests take one path: linked_project builds, normalises and syncs a project, which records clip
 * origins and item offsets, then the test edits it, normalises again and syncs again. Normalising
 * has to come first because it hands out the clip ids that links store and sizes the transition
 * lists by the number of clips.
 */
#include "montage/model/links.h"

#include "montage/model/normalise.h"
#include "montage/model/rotation_cover.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemo {
namespace {

// One more than this wraps to 0, the value that stands for a missing id, so counting up from the
// largest id in use cannot work here.
constexpr std::uint64_t kMaxId = std::numeric_limits<std::uint64_t>::max();

// The first clip with an id keeps it; zeros and later repeats get numbers above the largest id
// present. For {3, 0, 3, 1} the largest is 3, so the 0 becomes 4 and the second 3 becomes 5. In
// the case with kMaxId, 1 is skipped although it stands last, so all ids present count as in use
// before new ones are given.
TEST(ClipIds, FreshIdsForMissingAndRepeatedOnes) {
    struct Case {
        std::vector<std::uint64_t> in, out;
    };
    const Case cases[] = {
        {{5, 5, 0}, {5, 6, 7}},
        {{0, 0}, {1, 2}},
        {{3, 0, 3, 1}, {3, 4, 5, 1}},
        {{9, 2, 7}, {9, 2, 7}},
        {{}, {}},
        // Above the largest id nothing is left: the lowest ids not in use are taken.
        {{kMaxId, 0, kMaxId, 1}, {kMaxId, 2, 3, 1}},
        {{kMaxId - 1, 0, 0}, {kMaxId - 1, kMaxId, 1}},
    };
    for (const Case& c : cases) {
        MontageProject project;
        for (std::uint64_t id : c.in) {
            Clip clip;
            clip.id = id;
            project.clips.push_back(clip);
        }
        ensure_clip_ids(project);
        std::vector<std::uint64_t> ids;
        for (const Clip& clip : project.clips)
            ids.push_back(clip.id);
        EXPECT_EQ(ids, c.out);
        // Links store clip ids, so a second run over ids that are already unique must not renumber
        // them.
        ensure_clip_ids(project);
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(project.clips[i].id, ids[i]) << "ids are stable";
    }
}

// The in point and speed keep their defaults, so the length is also the out point. The source path
// matters to the default link mode, which treats a generated slide differently from an ordinary
// clip.
Clip clip_of(double length, const char* source = "/media/clip.mp4") {
    Clip clip;
    clip.source = source;
    clip.out = length;
    return clip;
}

// Two clips of 4 s and 6 s, the second starting at 4; a title and an overlay on the second.
MontageProject linked_project() {
    MontageProject project;
    project.clips = {clip_of(4), clip_of(6)};
    Title title;
    title.start = 5;
    title.end = 7;
    // The mode is set explicitly because these clips are ordinary ones, which the default mode
    // does not link to.
    title.link.link_mode = LinkMode::linked;
    project.titles = {title};
    Graphic graphic;
    graphic.start = 4.5;
    graphic.end = 6;
    graphic.link.link_mode = LinkMode::linked;
    project.graphics = {graphic};
    VideoOverlay overlay;
    overlay.source = "/media/pip.mp4";
    overlay.start = 6;
    overlay.link.link_mode = LinkMode::linked;
    project.video_overlays = {overlay};
    // The order matters: the sync looks up the clip under each item's start and stores its id,
    // which exists only after normalising.
    normalise_project(project);
    sync_linked_items(project);
    return project;
}

// With no origin recorded yet, the sync cannot tell that a clip has moved, so it leaves the items
// in place and only stores data. The title at 5 less the clip's origin at 4 gives offset 1, and
// the overlay at 6 gives 2.
TEST(LinkedItems, FirstSyncOnlyRecordsOriginsAndOffsets) {
    const MontageProject project = linked_project();
    EXPECT_TRUE(project.clips[0].origin_known && project.clips[1].origin_known);
    EXPECT_EQ(project.clips[1].origin, 4);
    const Title& title = project.titles[0];
    EXPECT_EQ(title.start, 5);
    EXPECT_EQ(title.link.link_clip, project.clips[1].id);
    EXPECT_EQ(title.link.link_offset, 1);
    EXPECT_TRUE(title.link.link_offset_known);
    EXPECT_EQ(project.graphics[0].link.link_clip, project.clips[1].id);
    EXPECT_EQ(project.video_overlays[0].link.link_offset, 2);
}

TEST(LinkedItems, MoveWithTheirClip) {
    struct Case {
        const char* what;
        void (*edit)(MontageProject&);
        double shift; // how far the second clip's source moved on the timeline
    };
    // The shift is that of source time 0, not of the clip's start. Trimming the in point to 1
    // leaves the clip starting at 4 but puts source time 0 at 4 - 1 = 3. At double speed from
    // source time 2 it lies at 4 - 2 / 2 = 3 as well.
    const Case cases[] = {
        {"the clip before grows by 2 s", [](MontageProject& p) { p.clips[0].out = 6; }, 2},
        {"a leading gap of 1 s", [](MontageProject& p) { p.timeline_leading_gap = 1; }, 1},
        {"trimmed at its in point",
         [](MontageProject& p) {
             p.clips[1].in = 1;
             p.clips[1].out = 6;
         },
         -1},
        {"a fade pulls it 1 s earlier",
         [](MontageProject& p) {
             // Index 0 exists because normalising in linked_project made one list for the boundary
             // between the two clips.
             p.transitions[0] = {{TransitionType::fade, 1}};
         },
         -1},
        {"played at double speed from source time 2",
         [](MontageProject& p) {
             p.clips[1].in = 2;
             p.clips[1].out = 8;
             p.clips[1].speed = 2;
         },
         -1},
    };
    for (const Case& c : cases) {
        MontageProject project = linked_project();
        c.edit(project);
        normalise_project(project);
        sync_linked_items(project);
        const Title& title = project.titles[0];
        EXPECT_DOUBLE_EQ(title.start, 5 + c.shift) << c.what;
        EXPECT_DOUBLE_EQ(title.end, 7 + c.shift) << c.what;
        EXPECT_DOUBLE_EQ(project.graphics[0].start, 4.5 + c.shift) << c.what;
        EXPECT_DOUBLE_EQ(project.video_overlays[0].start, 6 + c.shift) << c.what;
        // The offset counts from the clip's origin, so it stays 1 even in the trim case, where the
        // title ends up exactly at the clip's start.
        EXPECT_EQ(title.link.link_offset, 1) << c.what;

        // A second sync without changes moves nothing.
        const MontageProject settled = project;
        sync_linked_items(project);
        EXPECT_TRUE(project == settled) << c.what;
    }
}

// When the item moved and its clip did not, the new position wins and the offset is taken again: 8
// - 4 = 4. Pulling the title back to offset 1 would undo the user's edit.
TEST(LinkedItems, MovedItemTakesANewOffset) {
    MontageProject project = linked_project();
    project.titles[0].start = 8;
    project.titles[0].end = 9;
    sync_linked_items(project);
    EXPECT_EQ(project.titles[0].start, 8);
    EXPECT_EQ(project.titles[0].link.link_offset, 4);
}

TEST(LinkedItems, StopAtZeroKeepingEndAfterStart) {
    MontageProject project = linked_project();
    project.titles[0].start = 4.5; // offset 0.5 into the second clip
    project.titles[0].end = 5;
    // Records the title's own move while the clip is still in place, so the next sync sees only
    // the clip's move.
    sync_linked_items(project);
    project.clips[1].in = 5.8; // its source moves 5.8 s earlier
    project.clips[1].out = 6;
    normalise_project(project);
    sync_linked_items(project);
    // The origin goes to 4 - 5.8 = -1.8, which would put the title at -1.3 and its end at -0.8.
    // The start stops at 0, and the end must not be left before it.
    EXPECT_EQ(project.titles[0].start, 0);
    EXPECT_GE(project.titles[0].end, project.titles[0].start);
}

TEST(LinkedItems, DeletedClipRelinksOrUnlinks) {
    MontageProject project = linked_project();
    const std::uint64_t first = project.clips[0].id;
    project.clips.erase(project.clips.begin() + 1);
    project.titles[0].start = 1; // now under the first clip
    project.titles[0].end = 2;
    normalise_project(project);
    sync_linked_items(project);
    EXPECT_EQ(project.titles[0].link.link_clip, first);
    EXPECT_TRUE(project.titles[0].link.link_offset_known);
    // The graphic at 4.5 s and the overlay at 6 s lie beyond the only clip.
    EXPECT_EQ(project.graphics[0].link.link_clip, 0u);
    // The offset is dropped together with the clip id, so no stale distance can be applied later,
    // while the graphic itself stays where it was.
    EXPECT_FALSE(project.graphics[0].link.link_offset_known);
    EXPECT_EQ(project.video_overlays[0].link.link_clip, 0u);
    EXPECT_EQ(project.graphics[0].start, 4.5);
}

// The middle clip covers 4 to 8 s and differs from its neighbours only in its source path, which
// is what makes the default mode link to it.
TEST(LinkedItems, ModesDefaultAndNever) {
    MontageProject project;
    project.clips = {clip_of(4), clip_of(4, "/data/slides/slide_intro.mp4"), clip_of(4)};
    normalise_project(project);
    struct Case {
        LinkMode mode;
        double start;
        bool linked;
    };
    const Case cases[] = {
        {LinkMode::automatic, 5, true},   // starts on the generated slide
        {LinkMode::automatic, 1, false},  // an ordinary clip
        {LinkMode::automatic, 20, false}, // no clip
        {LinkMode::never, 5, false},
        {static_cast<LinkMode>(7), 5, true}, // an unknown mode acts as the default
    };
    for (const Case& c : cases) {
        MontageProject p = project;
        Title title;
        title.start = c.start;
        title.end = c.start + 1;
        // A stale link to an id no clip has: the sync must replace it or clear it fully, whatever
        // the mode.
        title.link = {c.mode, 12345, 3, true};
        p.titles = {title};
        sync_linked_items(p);
        const ItemLink& link = p.titles[0].link;
        EXPECT_EQ(link.link_clip, c.linked ? p.clips[1].id : 0u)
            << static_cast<int>(c.mode) << " @ " << c.start;
        EXPECT_EQ(link.link_offset_known, c.linked);
        EXPECT_EQ(link.link_offset, c.linked ? c.start - 4 : 0);
        EXPECT_EQ(link.link_mode, c.mode) << "the mode itself is kept";
    }
}

// The first clip runs to 4 s and the second from 3 s, so both lie under 3.5 s.
TEST(LinkedItems, LaterClipWinsWhereTransitionsOverlap) {
    MontageProject project;
    project.clips = {clip_of(4), clip_of(4)};
    project.transitions = {{{TransitionType::fade, 1}}}; // second clip from 3 s
    Title title;
    title.start = 3.5;
    title.link.link_mode = LinkMode::linked;
    project.titles = {title};
    normalise_project(project);
    sync_linked_items(project);
    EXPECT_EQ(project.titles[0].link.link_clip, project.clips[1].id);
}

TEST(RotationCover, ScalesToCoverTheFrame) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double degrees, width, height, scale;
    };
    // A quarter turn of a 16:9 picture needs the ratio of the long side to the short one. A square
    // at 45 degrees needs the square root of 2 to reach the corners. An angle that is not finite
    // or a side that is not positive gives 1, so the picture is left unscaled.
    const Case cases[] = {
        {90, 1920, 1080, 1920.0 / 1080},
        {0, 1920, 1080, 1},
        {180, 1920, 1080, 1},
        {-90, 1080, 1920, 1920.0 / 1080},
        {45, 100, 100, std::sqrt(2.0)},
        {kNaN, 1920, 1080, 1},
        {std::numeric_limits<double>::infinity(), 1920, 1080, 1},
        {90, 0, 1080, 1},
        {90, 1920, -1, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rotation_cover_scale(c.degrees, c.width, c.height), c.scale, 1e-9)
            << c.degrees << " " << c.width << "x" << c.height;
}

} // namespace
} // namespace vemo
