/*
 * Checks that normalise_project turns any project into one whose numbers lie in known ranges,
 * whose lists are sorted and sized to fit, and whose empty names are filled. The first tests fix
 * single rules by example: finite values are mostly clamped, while values that are not numbers
 * fall back to a default or to the owning item. The last ones fill whole projects with extreme
 * values and run expect_valid on the result. They also normalise again and compare, since a second
 * run must change nothing.
 */
#include "montage/model/normalise.h"

#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace vemo {
namespace {

// Used only as input: a NaN is not equal even to itself, so it could not serve as an expected
// value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes its argument by value, so the caller's project stays as it was and can be compared with
// the result to show that a second run changes nothing.
MontageProject normalised(MontageProject project) {
    normalise_project(project);
    return project;
}

Clip clip_of(double length) {
    Clip clip;
    clip.source = "/media/clip.mp4";
    clip.out = length;
    return clip;
}

TEST(Normalise, FrameSizeAndRate) {
    struct Case {
        std::int32_t width, height;
        double fps;
        std::int32_t want_width, want_height;
        double want_fps;
    };
    // Sizes are clamped to 64 to 7680 and rounded down to an even number, so 1921 gives 1920 and
    // 65 gives 64. A finite rate is clamped to 1 to 120, but NaN and infinity become 30, not the
    // nearest limit.
    const Case cases[] = {
        {1921, 40, 30, 1920, 64, 30},     {9000, 7681, 0.5, 7680, 7680, 1},
        {65, -5, 500, 64, 64, 120},       {INT_MIN, INT_MAX, kNaN, 64, 7680, 30},
        {1280, 721, kInf, 1280, 720, 30},
    };
    for (const Case& c : cases) {
        MontageProject project;
        project.width = c.width;
        project.height = c.height;
        project.fps = c.fps;
        normalise_project(project);
        EXPECT_EQ(project.width, c.want_width) << c.width;
        EXPECT_EQ(project.height, c.want_height) << c.height;
        EXPECT_EQ(project.fps, c.want_fps) << c.fps;
    }
}

// A keyframe value that is not a number takes the clip's value, so the clip's own fields have to
// be normalised before its keyframes. In the other order the second keyframe would inherit zoom 9
// and volume 3 instead of 4 and 2.
TEST(Normalise, ClipFieldsAndKeyframesFallBackToTheNormalisedClip) {
    MontageProject project;
    Clip clip = clip_of(10);
    clip.speed = 0;
    clip.rotation = 45;
    clip.zoom = 9;
    clip.pan_x = kNaN;
    clip.audio_volume = 3;
    clip.audio_eq_mid_db = -40;
    clip.keyframes = {{2, kNaN, kNaN, 5, kNaN, false}, {-1, 2, 0, 0, 1, true}};
    // The time that is not a number becomes 0 and moves to the front, so the keyframe given
    // saturation 9 below is found at index 1 afterwards.
    clip.grade_keyframes = {{3, {}}, {kNaN, {}}};
    clip.grade_keyframes[0].grade.saturation = 9;
    project.clips = {clip};
    normalise_project(project);

    const Clip& c = project.clips[0];
    // A speed of 0 has no nearest valid meaning and becomes normal speed; a rotation of 45 becomes
    // 0, as only quarter turns are kept and there is no rounding to one.
    EXPECT_EQ(c.speed, 1);
    EXPECT_EQ(c.rotation, 0);
    EXPECT_EQ(c.zoom, 4);
    EXPECT_EQ(c.pan_x, 0);
    EXPECT_EQ(c.audio_volume, 2);
    EXPECT_EQ(c.audio_eq_mid_db, -12);
    ASSERT_EQ(c.keyframes.size(), 2u);
    EXPECT_EQ(c.keyframes[0].time, 0); // -1 became 0 and sorts first
    EXPECT_EQ(c.keyframes[0].zoom, 2);
    EXPECT_EQ(c.keyframes[1].time, 2);
    EXPECT_EQ(c.keyframes[1].zoom, 4);         // the clip's clamped zoom
    EXPECT_EQ(c.keyframes[1].pan_y, 1);        // clamped
    EXPECT_EQ(c.keyframes[1].audio_volume, 2); // the clip's clamped volume
    ASSERT_EQ(c.grade_keyframes.size(), 2u);
    EXPECT_EQ(c.grade_keyframes[0].time, 0);
    EXPECT_EQ(c.grade_keyframes[1].grade.saturation, 3);

    struct Speed {
        double in, out;
    };
    // Zero, negative and NaN speeds become 1, while positive ones are clamped to 0.25 to 4.
    // Clamping -3 to 0.25 would turn a meaningless value into slow motion.
    for (const Speed s : {Speed{10, 4}, Speed{-3, 1}, Speed{kNaN, 1}, Speed{0.1, 0.25}}) {
        MontageProject p;
        p.clips = {clip_of(4)};
        p.clips[0].speed = s.in;
        EXPECT_EQ(normalised(p).clips[0].speed, s.out) << s.in;
    }
    for (std::int32_t rotation : {90, 180, 270}) {
        MontageProject p;
        p.clips = {clip_of(4)};
        p.clips[0].rotation = rotation;
        EXPECT_EQ(normalised(p).clips[0].rotation, rotation);
    }
}

// An out point that does not lie after the in point means "play to the end of the source", and a
// source duration of 0 means "not known yet". Both meanings have to survive normalising.
TEST(Normalise, OutPointsAndSourceDurations) {
    struct Case {
        const char* what;
        double in, out, source_duration;
        double want_out, want_duration;
    };
    // An out of exactly 0 is kept, and other outs at or before the in point are raised to it: 5
    // and 3 give 5. The duration is raised only by a real span, as in 1 to 6, which shows that the
    // source lasts at least 6 s. With 5 and 0 nothing is learnt, so the duration stays 0.
    const Case cases[] = {
        {"span raises the duration", 1, 6, 0, 6, 6},
        {"reversed points play to the end", 5, 3, 12, 5, 12},
        {"known duration is kept", 0, 4, 9, 4, 9},
        {"to the end, known", 2, 0, 10, 0, 10},
        {"to the end, unknown duration stays unknown", 5, 0, 0, 0, 0},
        {"reversed with unknown duration stays unknown", 5, 3, 0, 5, 0},
        {"out not a number plays to the end", 1, kNaN, 8, 1, 8},
        {"negative out plays to the end", 0, -4, 3, 0, 3},
        {"duration not a number is unknown", 0, 0, kNaN, 0, 0},
    };
    // The same points go into a clip, an audio clip and an overlay, since the three must follow
    // one rule.
    for (const Case& c : cases) {
        MontageProject project;
        Clip clip;
        clip.in = c.in;
        clip.out = c.out;
        clip.source_duration = c.source_duration;
        project.clips = {clip};
        AudioClip audio;
        audio.in = c.in;
        audio.out = c.out;
        audio.source_duration = c.source_duration;
        project.audio_clips = {audio};
        VideoOverlay overlay;
        overlay.in = c.in;
        overlay.out = c.out;
        overlay.source_duration = c.source_duration;
        project.video_overlays = {overlay};
        normalise_project(project);
        EXPECT_EQ(project.clips[0].out, c.want_out) << c.what;
        EXPECT_EQ(project.clips[0].source_duration, c.want_duration) << c.what;
        EXPECT_EQ(project.audio_clips[0].out, c.want_out) << c.what;
        EXPECT_EQ(project.audio_clips[0].source_duration, c.want_duration) << c.what;
        EXPECT_EQ(project.video_overlays[0].out, c.want_out) << c.what;
        EXPECT_EQ(project.video_overlays[0].source_duration, c.want_duration) << c.what;
    }
}

TEST(Normalise, AudioClipsAndTheirKeyframes) {
    MontageProject project;
    project.clips = {clip_of(20)};
    AudioClip audio;
    audio.source = "/a.wav";
    audio.out = 3;
    audio.volume = kNaN;
    audio.pan = -4;
    audio.fade_in = 99;
    audio.eq_high_db = kNaN;
    // Two keyframes share the time 1.0, and the one listed first is kept: the result has that
    // one's gain of 20, clamped to 12, and not the other's volume of 0.5. The missing values then
    // come from the audio clip, after its own were corrected.
    audio.volume_keyframes = {{1.0, kNaN, 20, kNaN, kNaN, kNaN, kNaN, kNaN, false},
                              {1.0, 0.5, 0, 0, 0, 0, 0, 0, true},
                              {0.5, 1.5, 0, 0, 0, 0, 0, 0, false}};
    project.audio_clips = {audio};
    normalise_project(project);

    const AudioClip& a = project.audio_clips[0];
    EXPECT_EQ(a.volume, 1);
    EXPECT_EQ(a.pan, -1);
    EXPECT_EQ(a.fade_in, 30);
    EXPECT_EQ(a.eq_high_db, 0);
    ASSERT_EQ(a.volume_keyframes.size(), 2u); // two at exactly 1.0 keep one
    EXPECT_EQ(a.volume_keyframes[0].time, 0.5);
    EXPECT_EQ(a.volume_keyframes[1].time, 1.0);
    const VolumeKeyframe& k = a.volume_keyframes[1];
    EXPECT_EQ(k.volume, 1);   // the clip's volume
    EXPECT_EQ(k.pan, -1);     // the clip's pan
    EXPECT_EQ(k.fade_in, 30); // the clip's fade
    EXPECT_EQ(k.eq_low_db, 12);
}

// Infinity counts as missing rather than as very large: x becomes the default 0.5, while the
// finite y of 3 is clamped to 1.
TEST(Normalise, VideoOverlays) {
    MontageProject project;
    VideoOverlay overlay;
    overlay.source = "/v.mp4";
    overlay.width = kNaN;
    overlay.x = kInf;
    overlay.y = 3;
    overlay.opacity = -1;
    overlay.volume = kNaN;
    // The values are time, width, x, y and opacity. The list is out of order, so the second entry
    // comes out first with its width raised from 0.01 to 0.05, and the other one takes its gaps
    // from the overlay.
    overlay.keyframes = {{1, kNaN, kNaN, 0.2, kNaN}, {0, 0.01, 0.1, 0.1, 1}};
    project.video_overlays = {overlay};
    normalise_project(project);
    const VideoOverlay& o = project.video_overlays[0];
    EXPECT_EQ(o.width, 0.35);
    EXPECT_EQ(o.x, 0.5);
    EXPECT_EQ(o.y, 1);
    EXPECT_EQ(o.opacity, 0);
    EXPECT_EQ(o.volume, 1);
    ASSERT_EQ(o.keyframes.size(), 2u);
    EXPECT_EQ(o.keyframes[0].width, 0.05);
    EXPECT_EQ(o.keyframes[1].width, 0.35);
    EXPECT_EQ(o.keyframes[1].x, 0.5);
    EXPECT_EQ(o.keyframes[1].opacity, 0);
}

// Three clips have two boundaries, and the three lists are cut or filled to that number. Code that
// walks the boundaries can then index them without checking sizes.
TEST(Normalise, BoundaryListsFollowTheClips) {
    MontageProject project;
    project.clips = {clip_of(2), clip_of(2), clip_of(2)};
    // Entries whose type lies outside 1 to 58 are removed, not mapped to a valid type. Durations
    // are clamped to 0.05 to 5, and one that is not a number becomes 0.75.
    project.transitions = {{{TransitionType::fade, 0.3}, {0, 1}, {70, 1}, {3, 9}},
                           {{2, kNaN}, {-4, 1}, {58, 0.01}},
                           {{1, 1}},
                           {{1, 1}}};
    project.timeline_gap = {kNaN, 5000, 7, -2};
    project.timeline_transition_suppressed = {true};
    normalise_project(project);

    ASSERT_EQ(project.transitions.size(), 2u);
    EXPECT_EQ(project.transitions[0], (std::vector<Transition>{{1, 0.3}, {3, 5}}));
    EXPECT_EQ(project.transitions[1], (std::vector<Transition>{{2, 0.75}, {58, 0.05}}));
    EXPECT_EQ(project.timeline_gap, (std::vector<double>{0, 3600}));
    EXPECT_EQ(project.timeline_transition_suppressed, (std::vector<bool>{true, false}));

    // Lists that were left empty grow with neutral entries: no transition, no gap and nothing
    // suppressed.
    MontageProject grow;
    grow.clips = {clip_of(1), clip_of(1), clip_of(1)};
    normalise_project(grow);
    EXPECT_EQ(grow.transitions.size(), 2u);
    EXPECT_TRUE(grow.transitions[1].empty());
    EXPECT_EQ(grow.timeline_gap, (std::vector<double>{0, 0}));
    EXPECT_EQ(grow.timeline_transition_suppressed, (std::vector<bool>{false, false}));

    // Without clips there are no boundaries; a plain size minus one would wrap to a huge count
    // here.
    MontageProject none;
    none.transitions = {{{1, 1}}};
    none.timeline_gap = {1};
    none.timeline_transition_suppressed = {true};
    normalise_project(none);
    EXPECT_TRUE(none.transitions.empty() && none.timeline_gap.empty() &&
                none.timeline_transition_suppressed.empty());
}

// An audio clip may not start after the track ends, so the track has to be normalised before its
// duration is taken. That gives 10 + 3600 + 10 = 3620. With the raw gap of 1e9 the start of 1e6
// would have passed unchanged.
TEST(Normalise, AudioStartsUseTheDurationOfTheNormalisedTrack) {
    MontageProject project;
    project.clips = {clip_of(10), clip_of(10)};
    project.timeline_gap = {1e9}; // becomes 3600 before the duration is taken
    AudioClip late;
    late.start = 1e6;
    AudioClip early;
    early.start = kNaN;
    project.audio_clips = {late, early};
    normalise_project(project);
    EXPECT_EQ(project.audio_clips[0].start, 3620);
    EXPECT_EQ(project.audio_clips[1].start, 0);

    // With no clips the track lasts 0 s, so the audio goes to the start, while the graphic's
    // entrance is held to 30 s instead of to the track.
    MontageProject empty;
    empty.audio_clips = {late};
    Graphic graphic;
    graphic.entrance_duration = 100;
    graphic.exit_duration = 0.001;
    graphic.emphasis_duration = kNaN;
    empty.graphics = {graphic};
    normalise_project(empty);
    EXPECT_EQ(empty.audio_clips[0].start, 0);
    EXPECT_EQ(empty.graphics[0].entrance_duration, 30);
    EXPECT_EQ(empty.graphics[0].exit_duration, 0.05);
    EXPECT_EQ(empty.graphics[0].emphasis_duration, 0.5);

    // The track of 0.01 s is shorter than the shortest entrance, and the lower limit wins over the
    // track's duration.
    MontageProject tiny;
    tiny.clips = {clip_of(0.01)};
    tiny.graphics = {graphic};
    normalise_project(tiny);
    EXPECT_EQ(tiny.graphics[0].entrance_duration, 0.05);
}

// Loading normalises before the media are probed: a clip that plays to the end of its source
// has no length yet, and clamping against the short duration would move or cut items.
TEST(Normalise, DurationClampsWaitForUnknownSourceLengths) {
    // The second clip has neither an out point nor a source duration, so the project's duration is
    // unknown and the limits that depend on it must not be applied. Otherwise the music at 40 s
    // would be pulled to the end of a track that only seems short.
    MontageProject project;
    project.clips = {clip_of(2), Clip{}};
    project.clips[1].source = "/media/long.mp4";
    project.clips[1].in = 5; // to the end of a source whose length is not known yet
    AudioClip music;
    music.start = 40;
    project.audio_clips = {music};
    Graphic graphic;
    graphic.start = 30;
    graphic.end = 60;
    graphic.entrance_duration = 40;
    project.graphics = {graphic};

    normalise_project(project);
    EXPECT_EQ(project.clips[1].source_duration, 0) << "an unknown length must stay unknown";
    EXPECT_EQ(project.audio_clips[0].start, 40);
    EXPECT_EQ(project.graphics[0].entrance_duration, 40);
    EXPECT_EQ(project.graphics[0].start, 30);
    EXPECT_EQ(project.graphics[0].end, 60);
    // The unknown state has to be stable too: a second run must not take the missing length for a
    // real one.
    EXPECT_TRUE(normalised(project) == project);

    // With in at 5 the clip lasts 35 - 5 = 30 s, so the track lasts 2 + 30 = 32 s. Now that the
    // length is known, the clamps that waited bring the music's start and the entrance from 40
    // down to 32.
    project.clips[1].source_duration = 35; // the probe's answer: the clip lasts 30 s
    normalise_project(project);
    EXPECT_DOUBLE_EQ(project_duration(project), 32);
    EXPECT_EQ(project.audio_clips[0].start, 32);
    EXPECT_EQ(project.graphics[0].entrance_duration, 32);
}

// Each kind of title field has its own repair: measures are clamped, ids out of range become 0,
// colours lose their top byte, and the lists are filtered, sorted and freed of repeats.
TEST(Normalise, Titles) {
    MontageProject project;
    Title title;
    title.size = 2;
    title.font_face.clear();
    title.font_file.clear();
    title.start = -3;
    title.end = kNaN;
    // The top byte is masked off and not clamped, so 0xFF123456 keeps its colour as 0x123456.
    // Clamping the negative number would have turned it black.
    title.color = static_cast<std::int32_t>(0xFF123456u);
    title.pos_x = kNaN;
    title.pos_y = 7;
    title.path_speed = 0;
    title.entrance = 17;
    title.exit = -1;
    title.entrance_duration = kNaN;
    title.animation_speed = 10;
    title.ease = 5;
    title.emphasis = 8;
    title.rotation = 1e9;
    // Of these, 0 and 20 lie outside 1 to 16 and the second 3 is a repeat, which leaves {3, 16}.
    // The single animation field then follows the list's first entry, whatever it held before, and
    // the effect field does the same.
    title.animations = {16, 0, 3, 3, 20};
    title.effects = {9, 10, 4, 4};
    title.animation = 99;
    // The keyframe's missing position and unknown kind are taken from the title, so the title's
    // own values have to be settled first.
    TitleKeyframe key;
    key.time = kNaN;
    key.size = 1000;
    key.color = -1;
    key.pos_x = kNaN;
    key.kind = static_cast<TitleKind>(9);
    key.animations = {5, 5, 1};
    key.path_speed = kNaN;
    title.kind = TitleKind::subtitle;
    title.keyframes = {key};
    project.titles = {title};
    normalise_project(project);

    const Title& t = project.titles[0];
    EXPECT_EQ(t.size, 8);
    EXPECT_EQ(t.font_face, "Segoe UI");
    EXPECT_EQ(t.font_file, "C:\\Windows\\Fonts\\segoeui.ttf");
    EXPECT_EQ(t.start, 0);
    EXPECT_DOUBLE_EQ(t.end, 0.1);
    EXPECT_EQ(t.color, 0x123456);
    EXPECT_EQ(t.pos_x, 0.5);
    EXPECT_EQ(t.pos_y, 1);
    EXPECT_EQ(t.path_speed, 0.1);
    EXPECT_EQ(t.entrance, 0);
    EXPECT_EQ(t.exit, 0);
    EXPECT_EQ(t.entrance_duration, 0.5);
    EXPECT_EQ(t.animation_speed, 4);
    EXPECT_EQ(t.ease, 0);
    EXPECT_EQ(t.emphasis, 0);
    // A rotation may run to 100 full turns either way, 100 * 360 = 36000, so animated spins are
    // not reduced to one turn.
    EXPECT_EQ(t.rotation, 36000);
    EXPECT_EQ(t.animations, (std::vector<std::int32_t>{3, 16}));
    EXPECT_EQ(t.animation, 3);
    EXPECT_EQ(t.effects, (std::vector<std::int32_t>{4, 9}));
    EXPECT_EQ(t.effect, 4);
    ASSERT_EQ(t.keyframes.size(), 1u);
    const TitleKeyframe& k = t.keyframes[0];
    EXPECT_EQ(k.time, 0);
    EXPECT_EQ(k.size, 400);
    EXPECT_EQ(k.color, 0xFFFFFF);
    EXPECT_EQ(k.pos_x, 0.5); // the title's normalised position
    EXPECT_EQ(k.kind, TitleKind::subtitle);
    EXPECT_EQ(k.font_face, "Segoe UI");
    EXPECT_EQ(k.font_file, t.font_file);
    EXPECT_EQ(k.animations, (std::vector<std::int32_t>{1, 5}));
    // This does not come from the title, whose speed is 0.1 by now, but is the fixed default.
    EXPECT_EQ(k.path_speed, 1);

    // An end too close to the start is moved, not the start: a title lasts at least 0.1 s, so
    // 10.05 becomes 10.1.
    MontageProject end_case;
    Title short_title;
    short_title.start = 10;
    short_title.end = 10.05;
    end_case.titles = {short_title};
    EXPECT_DOUBLE_EQ(normalised(end_case).titles[0].end, 10.1);
}

// A path is either on the frame, with coordinates from 0 to 1, or centred, where points may lie
// outside. The decision is made on the raw points, before any are repaired, because clamping first
// would hide that a path leaves the frame.
TEST(Normalise, TitleMotionPaths) {
    struct Case {
        const char* what;
        std::vector<Point> path;
        bool centered;
        std::vector<std::uint64_t> stroke;
        std::vector<Point> want_path;
        bool want_centered;
        std::vector<std::uint64_t> want_stroke;
    };
    // NaN does not make a path centred, but infinity does, and the coordinate then becomes 0.
    // Values 5e-7 outside the frame are taken for rounding and clamped. In the stroke case 0 is
    // dropped because the first stroke starts there anyway, and 4 because the path has only the
    // points 0 to 3.
    const Case cases[] = {
        {"a point off the frame makes the path centred",
         {{1.2, 0.5}, {0.1, 0.1}},
         false,
         {},
         {{1.2, 0.5}, {0.1, 0.1}},
         true,
         {}},
        {"not a number on the frame becomes the middle",
         {{0.5, kNaN}},
         false,
         {},
         {{0.5, 0.5}},
         false,
         {}},
        {"not a number in a centred path becomes 0", {{kNaN, -3}}, true, {}, {{0, -3}}, true, {}},
        {"infinity is off the frame and then 0", {{kInf, 0.5}}, false, {}, {{0, 0.5}}, true, {}},
        {"within the tolerance stays on the frame",
         {{1.0000005, -5e-7}},
         false,
         {},
         {{1, 0}},
         false,
         {}},
        {"stroke starts inside the path, sorted, once",
         {{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}},
         false,
         {3, 0, 1, 3, 4, UINT64_MAX},
         {{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}},
         false,
         {1, 3}},
    };
    // The title and its keyframe get the same path, as both have to be repaired in the same way.
    for (const Case& c : cases) {
        MontageProject project;
        Title title;
        title.path = c.path;
        title.path_centered = c.centered;
        title.path_stroke = c.stroke;
        TitleKeyframe key;
        key.path = c.path;
        key.path_centered = c.centered;
        key.path_stroke = c.stroke;
        title.keyframes = {key};
        project.titles = {title};
        normalise_project(project);
        const Title& t = project.titles[0];
        EXPECT_EQ(t.path, c.want_path) << c.what;
        EXPECT_EQ(t.path_centered, c.want_centered) << c.what;
        EXPECT_EQ(t.path_stroke, c.want_stroke) << c.what;
        EXPECT_EQ(t.keyframes[0].path, c.want_path) << c.what;
        EXPECT_EQ(t.keyframes[0].path_centered, c.want_centered) << c.what;
        EXPECT_EQ(t.keyframes[0].path_stroke, c.want_stroke) << c.what;
    }

    // The path is cut before the stroke starts are checked, so they are measured against the
    // shortened path. Of the three only kMaxPathPoints - 1 still names a point.
    MontageProject long_path;
    Title title;
    title.path.assign(kMaxPathPoints + 10, Point{0.5, 0.5});
    title.path_stroke = {kMaxPathPoints - 1, kMaxPathPoints, kMaxPathPoints + 5};
    long_path.titles = {title};
    normalise_project(long_path);
    EXPECT_EQ(long_path.titles[0].path.size(), kMaxPathPoints);
    EXPECT_EQ(long_path.titles[0].path_stroke, std::vector<std::uint64_t>{kMaxPathPoints - 1});
}

TEST(Normalise, Graphics) {
    MontageProject project;
    project.clips = {clip_of(60)};
    Graphic graphic;
    graphic.kind = static_cast<GraphicKind>(2);
    graphic.shape = 43;
    graphic.start = 10;
    graphic.end = 5;
    // The size is settled before the position, as a graphic must fit the frame: with width 0.5, x
    // may reach 1 - 0.5. The missing height becomes 0.3, and only then is y limited to 0.7.
    graphic.width = 0.5;
    graphic.x = 0.9;
    graphic.height = kNaN;
    graphic.y = 0.8;
    graphic.fill = -1;
    graphic.mask_shape = -3;
    graphic.outline_width = 100;
    graphic.size = 1;
    graphic.font_face.clear();
    graphic.entrance = 10; // an emphasis id
    graphic.emphasis = 10;
    graphic.exit = 1; // an entrance id
    graphic.animation_speed = 0;
    graphic.text_effects = {99, 99};
    // Keyframe times count from the graphic's start. The end of 5 lies before the start of 10 and
    // becomes 10.1, so the graphic lasts 0.1 s and the keyframe at 5 is pulled to that length.
    GraphicKeyframe late;
    late.time = 5;
    late.width = 0.9;
    late.x = 0.5;
    late.font_face.clear();
    GraphicKeyframe near_one;
    near_one.time = 0.0500005;
    GraphicKeyframe at_one;
    at_one.time = 0.05;
    graphic.keyframes = {late, near_one, at_one};
    project.graphics = {graphic};
    normalise_project(project);

    const Graphic& g = project.graphics[0];
    EXPECT_EQ(g.kind, GraphicKind::shape);
    EXPECT_EQ(g.shape, 0);
    EXPECT_DOUBLE_EQ(g.end, 10.1);
    EXPECT_EQ(g.x, 0.5);
    EXPECT_EQ(g.height, 0.3);
    EXPECT_DOUBLE_EQ(g.y, 0.7);
    EXPECT_EQ(g.fill, 0xFFFFFF);
    // An invalid mask shape becomes 2, whereas an invalid shape becomes 0, so the two fields need
    // separate defaults.
    EXPECT_EQ(g.mask_shape, 2);
    EXPECT_EQ(g.outline_width, 60);
    EXPECT_EQ(g.size, 8);
    EXPECT_EQ(g.font_face, "Segoe UI");
    EXPECT_EQ(g.entrance, 0);
    EXPECT_EQ(g.emphasis, 10);
    EXPECT_EQ(g.exit, 0);
    EXPECT_EQ(g.animation_speed, 0.05);
    EXPECT_EQ(g.text_effects, (std::vector<std::int32_t>{99, 99})) << "left to its readers";
    ASSERT_EQ(g.keyframes.size(), 2u);
    EXPECT_EQ(g.keyframes[0].time, 0.05);         // 0.05 and 0.0500005 are one keyframe
    EXPECT_NEAR(g.keyframes[1].time, 0.1, 1e-12); // clamped to the normalised length
    EXPECT_NEAR(g.keyframes[1].x, 0.1, 1e-12);    // 1 - the keyframe's width
    EXPECT_EQ(g.keyframes[1].font_face, "Segoe UI");

    // A missing end differs from one that is too early: it gives the graphic 4 s, from 2 to 6, and
    // not the shortest length of 0.1 s.
    MontageProject end_missing;
    Graphic open_end;
    open_end.start = 2;
    open_end.end = kNaN;
    end_missing.graphics = {open_end};
    EXPECT_EQ(normalised(end_missing).graphics[0].end, 6);
}

TEST(Normalise, ProjectLevelFields) {
    MontageProject project;
    project.name.clear();
    project.timeline_leading_gap = -5;
    project.grade.brightness = kNaN;
    project.grade.contrast = 9;
    project.grade.saturation = -1;
    project.grade.grain = kInf;
    project.grade.sepia = true;
    // The two keyframes at 2 merge and the one without a usable time goes to 0, which leaves 0, 1
    // and 2.
    project.grade_keyframes = {{2, {}}, {1, {}}, {2, {}}, {kNaN, {}}};
    project.grade_keyframes[0].grade.brightness = 4;
    project.audio.fade_in = 40;
    project.audio.fade_out = kNaN;
    project.audio.music_volume = 2;
    project.audio.duck_ratio = kNaN;
    project.audio.duck_speed = 3;
    // The values stand for container, codec, quality, crf, bitrate, hardware, preset and profile,
    // in that order. Only the crf and bitrate are clamped; a preset or profile out of range
    // becomes 0, so a profile of 6 does not turn into 5.
    project.export_settings = {9, 9, 9, 99, 50, 9, -1, 6};
    project.export_output = "/out/a.mp4";
    normalise_project(project);

    EXPECT_EQ(project.name, "Untitled Montage");
    EXPECT_EQ(project.timeline_leading_gap, 0);
    EXPECT_EQ(project.grade.brightness, 0);
    EXPECT_EQ(project.grade.contrast, 2);
    EXPECT_EQ(project.grade.saturation, 0);
    // Infinite grain falls back to none; clamping it would have given the strongest grain.
    EXPECT_EQ(project.grade.grain, 0);
    EXPECT_TRUE(project.grade.sepia);
    ASSERT_EQ(project.grade_keyframes.size(), 3u);
    EXPECT_EQ(project.grade_keyframes[0].time, 0);
    EXPECT_EQ(project.grade_keyframes[1].time, 1);
    EXPECT_EQ(project.grade_keyframes[2].time, 2);
    EXPECT_EQ(project.audio.fade_in, 30);
    EXPECT_EQ(project.audio.fade_out, 0.5);
    EXPECT_EQ(project.audio.music_volume, 1);
    EXPECT_EQ(project.audio.duck_ratio, 8);
    // A speed of 3 is out of range and becomes the default 1, not the upper limit of 2.
    EXPECT_EQ(project.audio.duck_speed, 1);
    const ExportSettings& e = project.export_settings;
    EXPECT_EQ(e.container, 9) << "readers treat unknown numbers";
    EXPECT_EQ(e.codec, 9);
    EXPECT_EQ(e.quality, 9);
    EXPECT_EQ(e.hardware, 9);
    EXPECT_EQ(e.crf, 51);
    EXPECT_EQ(e.bitrate, 100);
    EXPECT_EQ(e.preset, 0);
    EXPECT_EQ(e.profile, 0);
    EXPECT_EQ(project.export_output, "/out/a.mp4");
}

// Keyframes are sorted, but clips, titles and graphics must stay in the order given, since that
// order is part of the project. Records with no rule of their own, such as clip effects and slide
// data, must also come through unchanged, odd values included.
TEST(Normalise, KeepsOrderLinksAndUntouchedRecords) {
    MontageProject project;
    project.clips = {clip_of(3), clip_of(1), clip_of(2)};
    project.clips[0].effects.ids = {70, 3};
    project.clips[0].slide.present = true;
    project.clips[0].slide.motions.strength = 7;
    for (double start : {5.0, 1.0, 3.0}) {
        Title title;
        title.start = start;
        title.end = start + 1;
        // No clip has the id 77. Normalising leaves such a link alone; clearing or replacing it is
        // the work of sync_linked_items.
        title.link = {LinkMode::linked, 77, 1.5, true};
        project.titles.push_back(title);
        Graphic graphic;
        graphic.start = start;
        graphic.end = start + 1;
        project.graphics.push_back(graphic);
    }
    const MontageProject before = project;
    normalise_project(project);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(project.clips[i].out, before.clips[i].out);
        EXPECT_EQ(project.titles[i].start, before.titles[i].start);
        EXPECT_EQ(project.graphics[i].start, before.graphics[i].start);
        EXPECT_EQ(project.titles[i].link.link_clip, 77u);
        EXPECT_EQ(project.titles[i].link.link_offset, 1.5);
        EXPECT_TRUE(project.titles[i].link.link_offset_known);
    }
    EXPECT_EQ(project.clips[0].effects, before.clips[0].effects);
    EXPECT_EQ(project.clips[0].slide, before.clips[0].slide);
    EXPECT_EQ(project.clips[0].id, 1u);
    EXPECT_EQ(project.clips[2].id, 3u);
}

// Sets every number of a project full of items to one value.
MontageProject project_full_of(double v, std::int32_t n) {
    MontageProject p;
    p.name.clear();
    p.width = p.height = n;
    p.fps = p.timeline_leading_gap = v;
    Grade grade;
    grade.brightness = grade.contrast = grade.saturation = grade.grain = v;
    p.grade = grade;
    p.grade_keyframes = {{v, grade}, {v, grade}};
    p.audio = {true, v, v, "/m.mp3", v, true, v, n};

    Clip clip;
    clip.source = "/media/a.mp4";
    clip.in = clip.out = clip.speed = clip.zoom = clip.pan_x = clip.pan_y = clip.tilt = v;
    clip.rotation = n;
    clip.keyframes = {{v, v, v, v, v, true}, {v, v, v, v, v, false}};
    clip.grade_keyframes = {{v, grade}};
    clip.audio_volume = clip.audio_fade_in = clip.audio_fade_out = v;
    clip.audio_eq_low_db = clip.audio_eq_mid_db = clip.audio_eq_high_db = v;
    clip.grade = grade;
    clip.source_duration = clip.origin = v;
    // Three clips share the largest id, so new ones cannot be found by counting upwards.
    clip.id = std::numeric_limits<std::uint64_t>::max();
    p.clips = {clip, clip, clip};
    // Three clips need two entries in each boundary list. Here there are three transition lists,
    // four gaps and one flag, so both cutting and filling take place.
    p.transitions = {{{n, v}, {1, v}}, {{58, v}}, {{2, v}}};
    p.timeline_gap = {v, v, v, v};
    p.timeline_transition_suppressed = {true};

    AudioClip audio;
    audio.source = "/a.wav";
    audio.start = audio.in = audio.out = audio.volume = audio.fade_in = audio.fade_out = v;
    audio.eq_low_db = audio.eq_mid_db = audio.eq_high_db = audio.pan = v;
    audio.source_duration = v;
    audio.volume_keyframes = {{v, v, v, v, v, v, v, v, true}, {v, v, v, v, v, v, v, v, false}};
    p.audio_clips = {audio};

    VideoOverlay overlay;
    overlay.source = "/v.mp4";
    overlay.start = overlay.in = overlay.out = overlay.width = overlay.x = overlay.y = v;
    overlay.opacity = overlay.volume = overlay.rotation = overlay.source_duration = v;
    overlay.keyframes = {{v, v, v, v, v}, {v, v, v, v, v}};
    overlay.link = {static_cast<LinkMode>(n), 5, v, true};
    p.video_overlays = {overlay};

    Title title;
    title.kind = static_cast<TitleKind>(n);
    title.font_face.clear();
    title.font_file.clear();
    title.size = title.color = title.animation = title.effect = n;
    title.entrance = title.exit = title.ease = title.emphasis = n;
    title.pos_x = title.pos_y = title.start = title.end = title.path_speed = v;
    title.entrance_duration = title.exit_duration = title.animation_speed = v;
    title.emphasis_duration = title.rotation = v;
    title.animations = {n, n, 3};
    title.effects = {n, 2};
    // Three points more than the limit, together with stroke starts at the front and far beyond
    // the end, test the cut and the stroke filter at once.
    title.path.assign(kMaxPathPoints + 3, Point{v, v});
    title.path_stroke = {0, 1, std::numeric_limits<std::uint64_t>::max()};
    TitleKeyframe tkey;
    tkey.time = tkey.pos_x = tkey.pos_y = tkey.path_speed = v;
    tkey.kind = static_cast<TitleKind>(n);
    tkey.size = tkey.color = n;
    tkey.animations = {n};
    tkey.effects = {n};
    tkey.path = {{v, v}};
    tkey.path_stroke = {5};
    title.keyframes = {tkey, tkey};
    title.link = {static_cast<LinkMode>(n), 9, v, true};
    p.titles = {title};

    Graphic graphic;
    graphic.kind = static_cast<GraphicKind>(n);
    graphic.shape = graphic.fill = graphic.outline = graphic.ease = n;
    graphic.mask_shape = graphic.size = graphic.text_color = n;
    graphic.entrance = graphic.emphasis = graphic.exit = n;
    graphic.font_face.clear();
    graphic.start = graphic.end = graphic.x = graphic.y = graphic.width = graphic.height = v;
    graphic.opacity = graphic.rotation = graphic.draw_progress = graphic.outline_width = v;
    graphic.state_time = graphic.animation_speed = v;
    graphic.entrance_duration = graphic.emphasis_duration = graphic.exit_duration = v;
    GraphicKeyframe gkey;
    gkey.time = gkey.x = gkey.y = gkey.width = gkey.height = gkey.opacity = v;
    gkey.rotation = gkey.outline_width = v;
    gkey.fill = gkey.outline = gkey.size = gkey.text_color = n;
    gkey.font_face.clear();
    graphic.keyframes = {gkey, gkey};
    p.graphics = {graphic};

    p.export_settings = {n, n, n, n, n, n, n, n};
    return p;
}

// NaN and infinity fail here, so a range check with this function also shows that the value is
// finite.
bool in(double value, double lo, double hi) {
    return std::isfinite(value) && value >= lo && value <= hi;
}
// The slack leaves room for an item that starts at the limit, because its end has to lie at least
// 0.1 s later.
bool time_ok(double value) {
    return in(value, 0, kMaxTime + 0.2);
}
bool colour_ok(std::int32_t value) {
    return value >= 0 && value <= 0xFFFFFF;
}

// The comparison is strict and negated, so equal times fail as well as falling ones, and a NaN
// fails too. Lists with one entry or none pass.
template <typename List> bool sorted_by_time(const List& list) {
    for (std::size_t i = 1; i < list.size(); ++i)
        if (!(list[i - 1].time < list[i].time))
            return false;
    return true;
}

// The bounds every reader of a normalised project may rely on.
void expect_valid(const MontageProject& p, const std::string& label) {
    // The checks run inside loops over many inputs, so the label is needed to tell which input a
    // failure belongs to.
    SCOPED_TRACE(label);
    EXPECT_FALSE(p.name.empty());
    EXPECT_TRUE(p.width >= 64 && p.width <= 7680 && p.width % 2 == 0);
    EXPECT_TRUE(p.height >= 64 && p.height <= 7680 && p.height % 2 == 0);
    EXPECT_TRUE(in(p.fps, 1, 120));
    EXPECT_TRUE(in(p.timeline_leading_gap, 0, 3600));
    auto grade_ok = [](const Grade& g) {
        return in(g.brightness, -1, 1) && in(g.contrast, 0, 2) && in(g.saturation, 0, 3) &&
               in(g.grain, 0, 100);
    };
    EXPECT_TRUE(grade_ok(p.grade));
    EXPECT_TRUE(sorted_by_time(p.grade_keyframes));
    for (const GradeKeyframe& k : p.grade_keyframes)
        EXPECT_TRUE(time_ok(k.time) && grade_ok(k.grade));
    EXPECT_TRUE(in(p.audio.fade_in, 0, 30) && in(p.audio.fade_out, 0, 30));
    EXPECT_TRUE(in(p.audio.music_volume, 0, 1) && in(p.audio.duck_ratio, 1, 20));
    EXPECT_TRUE(p.audio.duck_speed >= 0 && p.audio.duck_speed <= 2);

    // The sizes are unsigned, so the empty case is handled apart to keep 0 - 1 from wrapping.
    const std::size_t boundaries = p.clips.empty() ? 0 : p.clips.size() - 1;
    EXPECT_EQ(p.transitions.size(), boundaries);
    EXPECT_EQ(p.timeline_gap.size(), boundaries);
    EXPECT_EQ(p.timeline_transition_suppressed.size(), boundaries);
    for (const auto& list : p.transitions)
        for (const Transition& t : list)
            EXPECT_TRUE(t.type >= 1 && t.type <= 58 && in(t.duration, 0.05, 5));
    for (double gap : p.timeline_gap)
        EXPECT_TRUE(in(gap, 0, 3600));

    std::vector<std::uint64_t> ids;
    for (const Clip& c : p.clips) {
        EXPECT_NE(c.id, 0u);
        ids.push_back(c.id);
        EXPECT_TRUE(time_ok(c.in) && time_ok(c.out) && time_ok(c.source_duration));
        EXPECT_TRUE(in(c.speed, 0.25, 4) && in(c.zoom, 1, 4));
        EXPECT_TRUE(in(c.pan_x, -1, 1) && in(c.pan_y, -1, 1) && in(c.tilt, -180, 180));
        EXPECT_TRUE(c.rotation == 0 || c.rotation == 90 || c.rotation == 180 || c.rotation == 270);
        EXPECT_TRUE(in(c.audio_volume, 0, 2) && in(c.audio_fade_in, 0, 30) &&
                    in(c.audio_fade_out, 0, 30));
        EXPECT_TRUE(in(c.audio_eq_low_db, -12, 12) && in(c.audio_eq_mid_db, -12, 12) &&
                    in(c.audio_eq_high_db, -12, 12));
        EXPECT_TRUE(grade_ok(c.grade));
        EXPECT_TRUE(sorted_by_time(c.keyframes) && sorted_by_time(c.grade_keyframes));
        for (const ClipKeyframe& k : c.keyframes)
            EXPECT_TRUE(time_ok(k.time) && in(k.zoom, 1, 4) && in(k.pan_x, -1, 1) &&
                        in(k.pan_y, -1, 1) && in(k.audio_volume, 0, 2));
        // Fields that are valid one by one could still combine badly, so the length computed from
        // the points and the speed is checked too.
        EXPECT_TRUE(std::isfinite(clip_length(c)));
    }
    // Sorting places equal ids side by side, so one pass over neighbours finds any repeat.
    std::sort(ids.begin(), ids.end());
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
    EXPECT_TRUE(std::isfinite(project_duration(p)));

    for (const AudioClip& a : p.audio_clips) {
        EXPECT_TRUE(time_ok(a.start) && time_ok(a.in) && time_ok(a.out) &&
                    time_ok(a.source_duration));
        EXPECT_TRUE(in(a.volume, 0, 2) && in(a.fade_in, 0, 30) && in(a.fade_out, 0, 30) &&
                    in(a.pan, -1, 1) && in(a.eq_low_db, -12, 12) && in(a.eq_mid_db, -12, 12) &&
                    in(a.eq_high_db, -12, 12));
        EXPECT_TRUE(sorted_by_time(a.volume_keyframes));
        for (const VolumeKeyframe& k : a.volume_keyframes)
            EXPECT_TRUE(time_ok(k.time) && in(k.volume, 0, 2) && in(k.pan, -1, 1) &&
                        in(k.fade_in, 0, 30) && in(k.fade_out, 0, 30) && in(k.eq_low_db, -12, 12) &&
                        in(k.eq_mid_db, -12, 12) && in(k.eq_high_db, -12, 12));
    }
    for (const VideoOverlay& o : p.video_overlays) {
        EXPECT_TRUE(time_ok(o.start) && time_ok(o.in) && time_ok(o.out) &&
                    time_ok(o.source_duration));
        EXPECT_TRUE(in(o.width, 0.05, 1) && in(o.x, 0, 1) && in(o.y, 0, 1) && in(o.opacity, 0, 1) &&
                    in(o.volume, 0, 2) && in(o.rotation, -36000, 36000));
        EXPECT_TRUE(sorted_by_time(o.keyframes));
        for (const OverlayKeyframe& k : o.keyframes)
            EXPECT_TRUE(time_ok(k.time) && in(k.width, 0.05, 1) && in(k.x, 0, 1) && in(k.y, 0, 1) &&
                        in(k.opacity, 0, 1));
    }
    // A centred path may leave the frame, so its points only have to be finite, while the others
    // must lie between 0 and 1. Stroke starts have to rise strictly and stay between 1 and the
    // last point, which rules out repeats and a start at point 0.
    auto path_ok = [](const std::vector<Point>& path, bool centered,
                      const std::vector<std::uint64_t>& stroke) {
        if (path.size() > kMaxPathPoints)
            return false;
        for (const Point& pt : path)
            if (centered ? !(std::isfinite(pt.x) && std::isfinite(pt.y))
                         : !(in(pt.x, 0, 1) && in(pt.y, 0, 1)))
                return false;
        for (std::size_t i = 0; i < stroke.size(); ++i)
            if (stroke[i] == 0 || stroke[i] >= path.size() || (i > 0 && stroke[i - 1] >= stroke[i]))
                return false;
        return true;
    };
    // Strictly rising ids show in one pass that the list is sorted and has no repeats.
    auto set_ok = [](const std::vector<std::int32_t>& list, std::int32_t hi) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] < 1 || list[i] > hi || (i > 0 && list[i - 1] >= list[i]))
                return false;
        return true;
    };
    for (const Title& t : p.titles) {
        EXPECT_TRUE(t.size >= 8 && t.size <= 400 && colour_ok(t.color));
        EXPECT_FALSE(t.font_face.empty() || t.font_file.empty());
        // The small tolerance covers rounding: for a large start, end - start cannot hold 0.1
        // exactly.
        EXPECT_TRUE(time_ok(t.start) && time_ok(t.end) && t.end >= t.start + 0.1 - 1e-9);
        EXPECT_TRUE(in(t.pos_x, 0, 1) && in(t.pos_y, 0, 1) && in(t.path_speed, 0.1, 10));
        EXPECT_TRUE(t.entrance >= 0 && t.entrance <= 16 && t.exit >= 0 && t.exit <= 16);
        EXPECT_TRUE(t.animation >= 0 && t.animation <= 16 && t.effect >= 0 && t.effect <= 9);
        EXPECT_TRUE(t.ease >= 0 && t.ease <= 4 && t.emphasis >= 0 && t.emphasis <= 7);
        EXPECT_TRUE(in(t.entrance_duration, 0.05, 30) && in(t.exit_duration, 0.05, 30) &&
                    in(t.emphasis_duration, 0.05, 30) && in(t.animation_speed, 0.25, 4) &&
                    in(t.rotation, -36000, 36000));
        EXPECT_TRUE(set_ok(t.animations, 16) && set_ok(t.effects, 9));
        EXPECT_TRUE(path_ok(t.path, t.path_centered, t.path_stroke));
        EXPECT_TRUE(sorted_by_time(t.keyframes));
        for (const TitleKeyframe& k : t.keyframes) {
            EXPECT_TRUE(time_ok(k.time) && k.size >= 8 && k.size <= 400 && colour_ok(k.color));
            EXPECT_TRUE(in(k.pos_x, 0, 1) && in(k.pos_y, 0, 1) && in(k.path_speed, 0.1, 10));
            EXPECT_FALSE(k.font_face.empty() || k.font_file.empty());
            EXPECT_TRUE(set_ok(k.animations, 16) && set_ok(k.effects, 9));
            EXPECT_TRUE(path_ok(k.path, k.path_centered, k.path_stroke));
        }
    }
    for (const Graphic& g : p.graphics) {
        EXPECT_TRUE(g.kind == GraphicKind::shape || g.kind == GraphicKind::picture);
        EXPECT_TRUE(g.shape >= 0 && g.shape <= 42 && g.mask_shape >= 0 && g.mask_shape <= 42);
        EXPECT_TRUE(time_ok(g.start) && time_ok(g.end) && g.end >= g.start + 0.1 - 1e-9);
        EXPECT_TRUE(in(g.width, 0.02, 1) && in(g.height, 0.02, 1));
        // The upper limit depends on the graphic's own size, so that its right and lower edges
        // stay within the frame.
        EXPECT_TRUE(in(g.x, 0, 1 - g.width) && in(g.y, 0, 1 - g.height));
        EXPECT_TRUE(in(g.opacity, 0, 1) && in(g.rotation, -36000, 36000) &&
                    in(g.outline_width, 0, 60) && in(g.draw_progress, 0, 1) &&
                    std::isfinite(g.state_time));
        EXPECT_TRUE(colour_ok(g.fill) && colour_ok(g.outline) && colour_ok(g.text_color));
        EXPECT_TRUE(g.ease >= 0 && g.ease <= 4 && g.size >= 8 && g.size <= 400);
        EXPECT_FALSE(g.font_face.empty());
        EXPECT_TRUE(in(g.animation_speed, 0.05, 100));
        // Only the general time limit is checked here, because the tighter one depends on the
        // track's duration and is not applied while a source length is unknown.
        EXPECT_TRUE(time_ok(g.entrance_duration) && g.entrance_duration >= 0.05);
        EXPECT_TRUE(time_ok(g.emphasis_duration) && g.emphasis_duration >= 0.05);
        EXPECT_TRUE(time_ok(g.exit_duration) && g.exit_duration >= 0.05);
        for (std::size_t i = 0; i < g.keyframes.size(); ++i) {
            const GraphicKeyframe& k = g.keyframes[i];
            EXPECT_TRUE(in(k.time, 0, g.end - g.start));
            if (i > 0) {
                // Graphic keyframes need a real distance and not just rising times, since closer
                // ones are merged into one. That is why sorted_by_time would not be enough here.
                EXPECT_GE(k.time - g.keyframes[i - 1].time, 1e-6);
            }
            EXPECT_TRUE(in(k.width, 0.02, 1) && in(k.height, 0.02, 1) && in(k.x, 0, 1 - k.width) &&
                        in(k.y, 0, 1 - k.height));
            EXPECT_TRUE(in(k.opacity, 0, 1) && in(k.rotation, -36000, 36000) &&
                        in(k.outline_width, 0, 60));
            EXPECT_TRUE(colour_ok(k.fill) && colour_ok(k.outline) && colour_ok(k.text_color));
            EXPECT_TRUE(k.size >= 8 && k.size <= 400 && !k.font_face.empty());
        }
    }
    // Container, codec, quality and hardware are not checked, since unknown numbers in them are
    // kept for their readers to handle.
    const ExportSettings& e = p.export_settings;
    EXPECT_TRUE(e.crf >= 0 && e.crf <= 51 && e.bitrate >= 100 && e.bitrate <= 200000);
    EXPECT_TRUE(e.preset >= 0 && e.preset <= 8 && e.profile >= 0 && e.profile <= 5);
}

// Twelve doubles combined with five integers give 60 projects. Besides NaN and the infinities
// there are values that overflow when added, the smallest positive double, and ordinary numbers
// that are valid in some fields but not in others.
TEST(Normalise, HostileValuesInEveryFieldGiveAValidProject) {
    const double values[] = {kNaN,     kInf,         -kInf, 1e300, -1e300, DBL_MAX,
                             -DBL_MAX, DBL_TRUE_MIN, -1,    0,     0.5,    1e7};
    const std::int32_t numbers[] = {INT_MIN, INT_MAX, -1, 0, 7};
    for (double v : values) {
        for (std::int32_t n : numbers) {
            const std::string label = std::to_string(v) + " / " + std::to_string(n);
            MontageProject project = project_full_of(v, n);
            normalise_project(project);
            expect_valid(project, label);
            EXPECT_TRUE(normalised(project) == project) << label;
            // Filling in the durations repeats what happens once the media are probed. It can make
            // the track's length known and so switch on clamps that the first run left out, and
            // their result must be valid and stable too.
            MontageProject filled = project;
            for (Clip& clip : filled.clips)
                clip.source_duration = 100;
            normalise_project(filled);
            expect_valid(filled, label + " after durations are filled");
            EXPECT_TRUE(normalised(filled) == filled) << label;
        }
    }
}

// Most values here are plausible, so repairs act on some fields only, and an order of steps that
// needs two runs to settle would show up.
TEST(Normalise, TwiceEqualsOnce) {
    MontageProject project = project_full_of(3.7, 5);
    // An out of 0 with a known source plays to the end: (20 - 3.7) / 3.7, about 4.4 s.
    project.clips[1].out = 0;
    project.clips[1].source_duration = 20;
    // The second point lies off the frame, so the first run marks the path as centred. The next
    // run must accept that mark and leave the points alone.
    project.titles[0].path = {{0.1, 0.2}, {1.4, -0.3}};
    project.titles[0].path_stroke = {1};
    // The two times differ by less than the merging distance. Start and end are both 3.7, so the
    // graphic is given 0.1 s and both times are also pulled to its end, where one keyframe may
    // remain.
    project.graphics[0].keyframes[1].time = 3.7 + 5e-7;
    normalise_project(project);
    expect_valid(project, "mixed");
    EXPECT_TRUE(normalised(project) == project);
}

} // namespace
} // namespace vemo
