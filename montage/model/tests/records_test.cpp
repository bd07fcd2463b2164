/*
 * Pins two contracts of the montage records: the values a default-constructed record holds, and
 * which fields its == takes into account. The equality tests are table driven: each row changes
 * one field, and expect_changes applies it to a new copy of a base record and compares the two in
 * both directions. The sample_ builders supply bases whose lists already hold elements, so rows
 * may write through index 0, and sample_project is built from the clip and title samples. The last
 * tests cover NaN, path spelling, and the independence of copies.
 */
#include "montage/model/montage_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vemo {
namespace {

// NaN is unequal to itself, so a record that compares a field holding it is unequal even to
// itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One field changed on a copy, and whether equality must notice it.
template <typename T> struct Change {
    // Only a label for failure messages. Nothing ties it to the member that apply writes, so the
    // two must be kept in step by hand.
    std::string field;
    // Edits the copy in place. It must write a value other than the one in the base, or a row with
    // counts set fails because the copy is still equal.
    std::function<void(T&)> apply;
    // Rows may omit this and then expect inequality. False marks a field that == must ignore.
    bool counts = true;
};

// T must be copyable and comparable with ==. The table cannot discover members by itself: a field
// without a row is not checked, so a new field in a record needs a new row.
template <typename T> void expect_changes(const T& base, const std::vector<Change<T>>& changes) {
    // A base unequal to itself, for example one holding NaN, would let every counting row pass
    // without testing anything. The ASSERT leaves only this helper; the calling test carries on
    // after it.
    ASSERT_TRUE(base == base);
    for (const Change<T>& change : changes) {
        // Starting again from the base keeps rows independent, so a difference is due to this
        // row's change alone.
        T changed = base;
        change.apply(changed);
        // The expected result is the inverse of counts: a compared field must give false, an
        // ignored one true.
        EXPECT_EQ(changed == base, !change.counts) << change.field;
        // Swapping the operands catches a comparison that treats its two sides differently.
        EXPECT_EQ(base == changed, !change.counts) << change.field << " (reversed)";
    }
}

// These numbers are what a project has before anything is set, so changing a default in the model
// means changing it here as well. The checks use EXPECT, so one run reports every default that
// differs.
TEST(ProjectDefaults, MatchTheDocumentedValues) {
    const MontageProject project;
    EXPECT_EQ(project.name, "Untitled Montage");
    EXPECT_EQ(project.width, 1920);
    EXPECT_EQ(project.height, 1080);
    EXPECT_EQ(project.fps, 30);
    // One combined check: a failure says that some list is not empty, but not which one.
    EXPECT_TRUE(project.clips.empty() && project.audio_clips.empty() &&
                project.video_overlays.empty() && project.titles.empty() &&
                project.graphics.empty() && project.transitions.empty());
    EXPECT_EQ(project.timeline_leading_gap, 0);

    const ProjectAudio& audio = project.audio;
    EXPECT_FALSE(audio.mute);
    EXPECT_EQ(audio.fade_in, 0.5);
    EXPECT_EQ(audio.fade_out, 0.5);
    EXPECT_TRUE(audio.music.empty());
    EXPECT_EQ(audio.music_volume, 0.25);
    EXPECT_TRUE(audio.duck);
    EXPECT_EQ(audio.duck_ratio, 8);
    EXPECT_EQ(audio.duck_speed, 1);

    const ExportSettings& out = project.export_settings;
    EXPECT_EQ(out.container, 0);
    EXPECT_EQ(out.codec, 0);
    EXPECT_EQ(out.quality, 0);
    EXPECT_EQ(out.crf, 23);
    EXPECT_EQ(out.bitrate, 8000);
    EXPECT_EQ(out.hardware, 0);
    EXPECT_EQ(out.preset, 5);
    EXPECT_EQ(out.profile, 0);

    // The neutral grade is not all zeros: contrast and saturation start at 1, while brightness and
    // grain start at 0.
    const Grade grade;
    EXPECT_EQ(grade.brightness, 0);
    EXPECT_EQ(grade.contrast, 1);
    EXPECT_EQ(grade.saturation, 1);
    EXPECT_FALSE(grade.grayscale);
    EXPECT_EQ(grade.grain, 0);
    // ASSERT rather than EXPECT, because front() and back() on an empty table would be undefined
    // behaviour. Adding or removing a look means updating this count, and the two names below pin
    // the ends of the table's order.
    ASSERT_EQ(grade_looks().size(), 23u);
    EXPECT_EQ(grade_looks().front().name, "vhs");
    EXPECT_EQ(grade_looks().back().name, "faded_film");
    // Each look carries a pointer to a bool member of Grade. The member access binds before .*, so
    // the expression reads the flag of this grade that look.field selects.
    for (const GradeLook& look : grade_looks())
        EXPECT_FALSE(grade.*look.field) << look.name;
}

// Checks the records that fill the project's lists, together with their keyframe types. The
// equality tables rely on these values, since a row has to move a field away from its default to
// count as a change.
TEST(ProjectDefaults, ItemRecords) {
    const Clip clip;
    EXPECT_EQ(clip.speed, 1);
    EXPECT_EQ(clip.zoom, 1);
    EXPECT_EQ(clip.audio_volume, 1);
    EXPECT_EQ(clip.rotation, 0);
    EXPECT_EQ(clip.id, 0u);
    EXPECT_EQ(clip.effects.strength, 1);
    EXPECT_EQ(clip.effects.speed, 1);
    EXPECT_EQ(clip.effects.color, 0xFFFFFF);
    // The slide's own fields hold nonzero defaults even while no slide is present, so nonzero
    // fields do not show that a clip has one.
    EXPECT_FALSE(clip.slide.present);
    EXPECT_EQ(clip.slide.layout, 2);
    EXPECT_EQ(clip.slide.motions.color, 0xFFFFFF);

    // A keyframe added without values starts at zoom 1 and volume 1, the same as a default clip,
    // not at zero.
    const ClipKeyframe clip_key;
    EXPECT_EQ(clip_key.zoom, 1);
    EXPECT_EQ(clip_key.audio_volume, 1);
    EXPECT_FALSE(clip_key.mute);

    const AudioClip audio;
    EXPECT_EQ(audio.volume, 1);
    EXPECT_EQ(audio.pan, 0);
    const VolumeKeyframe volume_key;
    EXPECT_EQ(volume_key.volume, 1);
    EXPECT_FALSE(volume_key.noise_reduction);

    const VideoOverlay overlay;
    // Exact comparison of doubles works here because both sides are the same literal. A computed
    // value may miss by a rounding step, as 0.1 + 0.2 does against 0.3.
    EXPECT_EQ(overlay.width, 0.35);
    EXPECT_EQ(overlay.x, 0.65);
    EXPECT_EQ(overlay.y, 0.65);
    EXPECT_EQ(overlay.opacity, 1);
    EXPECT_EQ(overlay.volume, 1);
    EXPECT_EQ(overlay.link.link_mode, LinkMode::automatic);
    // Zero is also the id of a default Clip, as checked above.
    EXPECT_EQ(overlay.link.link_clip, 0u);
    // The keyframe repeats the overlay's own width, x and opacity, so adding a default keyframe to
    // a default overlay introduces no different value for these three.
    const OverlayKeyframe overlay_key;
    EXPECT_EQ(overlay_key.width, 0.35);
    EXPECT_EQ(overlay_key.x, 0.65);
    EXPECT_EQ(overlay_key.opacity, 1);

    const Title title;
    EXPECT_EQ(title.text, "YOUR TITLE");
    EXPECT_EQ(title.font_face, "Segoe UI");
    // The doubled backslashes are C++ escapes; the stored path has single ones.
    EXPECT_EQ(title.font_file, "C:\\Windows\\Fonts\\segoeui.ttf");
    EXPECT_EQ(title.size, 64);
    EXPECT_EQ(title.color, 0xFFFFFF);
    EXPECT_EQ(title.end, 4);
    EXPECT_EQ(title.path_speed, 1);
    EXPECT_EQ(title.entrance_duration, 0.5);
    EXPECT_EQ(title.emphasis_duration, 0.5);
    EXPECT_EQ(title.animation_speed, 1);

    const Graphic graphic;
    EXPECT_EQ(graphic.end, 4);
    EXPECT_EQ(graphic.x, 0.3);
    EXPECT_EQ(graphic.y, 0.3);
    EXPECT_EQ(graphic.width, 0.4);
    EXPECT_EQ(graphic.height, 0.3);
    EXPECT_EQ(graphic.fill, 0x4472C4);
    EXPECT_EQ(graphic.outline, 0x2F528F);
    EXPECT_EQ(graphic.outline_width, 2);
    EXPECT_TRUE(graphic.filled);
    EXPECT_EQ(graphic.mask_shape, 2);
    EXPECT_EQ(graphic.size, 32);
    // The default is -1 and not 0, and the two are distinct states: the Graphic equality table
    // sets 0 and expects a difference.
    EXPECT_EQ(graphic.state_time, -1);
    EXPECT_EQ(graphic.draw_progress, 1);
    // The style defaults are repeated in the keyframe type and must be changed in both places to
    // stay equal.
    const GraphicKeyframe graphic_key;
    EXPECT_EQ(graphic_key.font_face, "Segoe UI");
    EXPECT_EQ(graphic_key.fill, 0x4472C4);
    EXPECT_EQ(graphic_key.size, 32);
}

TEST(ProjectEquality, GradeComparesAllFields) {
    // The numeric fields and grayscale are listed by hand, each with a value away from its
    // default, such as contrast 1 to 1.5. The look flags are appended below, which is why the
    // vector is not const.
    std::vector<Change<Grade>> changes{
        {"brightness", [](Grade& g) { g.brightness = 0.5; }},
        {"contrast", [](Grade& g) { g.contrast = 1.5; }},
        {"saturation", [](Grade& g) { g.saturation = 2; }},
        {"grayscale", [](Grade& g) { g.grayscale = true; }},
        {"grain", [](Grade& g) { g.grain = 10; }},
    };
    // Taking the rows from grade_looks() means a look added to that table is covered here without
    // another edit. The member pointer is captured by value because the lambdas run later, inside
    // expect_changes, when the loop variable is gone.
    for (const GradeLook& look : grade_looks())
        changes.push_back(
            {std::string(look.name), [field = look.field](Grade& g) { g.*field = true; }});
    expect_changes(Grade{}, changes);
}

// Base for the clip rows and for the clips in sample_project. Its values are chosen so that each
// row's edit is a real change: id 3 becomes 4, for instance, and the source a.mp4 becomes b.mp4.
Clip sample_clip() {
    Clip clip;
    clip.source = "/media/a.mp4";
    // The keyframe rows write to element 0, which would be undefined behaviour on an empty list.
    // The same holds for the grade keyframe below.
    clip.keyframes.push_back(ClipKeyframe{});
    clip.grade_keyframes.push_back(GradeKeyframe{});
    // Two different ids are needed, because swapping equal ones would change nothing and the order
    // row would fail.
    clip.effects.ids = {1, 2};
    // Lets the slide.present row switch it off, and makes the other slide rows act on a slide that
    // is there.
    clip.slide.present = true;
    clip.id = 3;
    return clip;
}

// Two clips that differ only in origin or origin_known must be equal; every other row must break
// equality. Nested records are reached too, down to the grade inside a grade keyframe.
TEST(ProjectEquality, ClipLeavesOutOnlyItsOrigin) {
    expect_changes<Clip>(
        sample_clip(),
        {
            {"source", [](Clip& c) { c.source = "/media/b.mp4"; }},
            {"in", [](Clip& c) { c.in = 1; }},
            {"out", [](Clip& c) { c.out = 1; }},
            {"speed", [](Clip& c) { c.speed = 2; }},
            {"rotation", [](Clip& c) { c.rotation = 90; }},
            {"fill_frame", [](Clip& c) { c.fill_frame = true; }},
            {"zoom", [](Clip& c) { c.zoom = 2; }},
            {"pan_x", [](Clip& c) { c.pan_x = 0.1; }},
            {"pan_y", [](Clip& c) { c.pan_y = 0.1; }},
            {"tilt", [](Clip& c) { c.tilt = 5; }},
            {"keyframe count", [](Clip& c) { c.keyframes.emplace_back(); }},
            {"keyframe time", [](Clip& c) { c.keyframes[0].time = 1; }},
            {"keyframe zoom", [](Clip& c) { c.keyframes[0].zoom = 2; }},
            {"keyframe pan_x", [](Clip& c) { c.keyframes[0].pan_x = 0.5; }},
            {"keyframe pan_y", [](Clip& c) { c.keyframes[0].pan_y = 0.5; }},
            {"keyframe audio_volume", [](Clip& c) { c.keyframes[0].audio_volume = 0.5; }},
            {"keyframe mute", [](Clip& c) { c.keyframes[0].mute = true; }},
            {"grade keyframe time", [](Clip& c) { c.grade_keyframes[0].time = 2; }},
            {"grade keyframe grade", [](Clip& c) { c.grade_keyframes[0].grade.sepia = true; }},
            {"mute", [](Clip& c) { c.mute = true; }},
            {"audio_volume", [](Clip& c) { c.audio_volume = 0.5; }},
            {"audio_fade_in", [](Clip& c) { c.audio_fade_in = 1; }},
            {"audio_fade_out", [](Clip& c) { c.audio_fade_out = 1; }},
            {"audio_eq_low_db", [](Clip& c) { c.audio_eq_low_db = 1; }},
            {"audio_eq_mid_db", [](Clip& c) { c.audio_eq_mid_db = 1; }},
            {"audio_eq_high_db", [](Clip& c) { c.audio_eq_high_db = 1; }},
            {"audio_noise_reduction", [](Clip& c) { c.audio_noise_reduction = true; }},
            {"grade", [](Clip& c) { c.grade.contrast = 0.5; }},
            {"effects.ids order",
             [](Clip& c) {
                 // The same ids as in the base, in reverse order. Expecting a difference means the
                 // effects compare as an ordered list and not as a set.
                 c.effects.ids = {2, 1};
             }},
            {"effects.strength", [](Clip& c) { c.effects.strength = 2; }},
            {"effects.speed", [](Clip& c) { c.effects.speed = 0; }},
            {"effects.custom_color", [](Clip& c) { c.effects.custom_color = true; }},
            {"effects.color", [](Clip& c) { c.effects.color = 0x123456; }},
            {"slide.present", [](Clip& c) { c.slide.present = false; }},
            {"slide.theme", [](Clip& c) { c.slide.theme = 4; }},
            {"slide.layout", [](Clip& c) { c.slide.layout = 1; }},
            {"slide.title", [](Clip& c) { c.slide.title = "t"; }},
            {"slide.body", [](Clip& c) { c.slide.body = "b"; }},
            {"slide.picture", [](Clip& c) { c.slide.picture = "/p.png"; }},
            {"slide.motions", [](Clip& c) { c.slide.motions.ids = {27}; }},
            {"source_duration", [](Clip& c) { c.source_duration = 12; }},
            {"id", [](Clip& c) { c.id = 4; }},
            {"origin", [](Clip& c) { c.origin = 7; }, false},
            {"origin_known", [](Clip& c) { c.origin_known = true; }, false},
        });
}

TEST(ProjectEquality, AudioClipAndOverlayFields) {
    AudioClip audio;
    // One default keyframe gives the kf rows an element to edit. Its volume is 1, so the row that
    // sets 0 is a change.
    audio.volume_keyframes.emplace_back();
    expect_changes<AudioClip>(
        audio, {
                   {"source", [](AudioClip& a) { a.source = "/m.wav"; }},
                   {"start", [](AudioClip& a) { a.start = 1; }},
                   {"in", [](AudioClip& a) { a.in = 1; }},
                   {"out", [](AudioClip& a) { a.out = 1; }},
                   {"volume", [](AudioClip& a) { a.volume = 2; }},
                   {"fade_in", [](AudioClip& a) { a.fade_in = 1; }},
                   {"fade_out", [](AudioClip& a) { a.fade_out = 1; }},
                   {"eq_low_db", [](AudioClip& a) { a.eq_low_db = 1; }},
                   {"eq_mid_db", [](AudioClip& a) { a.eq_mid_db = 1; }},
                   {"eq_high_db", [](AudioClip& a) { a.eq_high_db = 1; }},
                   {"pan", [](AudioClip& a) { a.pan = 1; }},
                   {"noise_reduction", [](AudioClip& a) { a.noise_reduction = true; }},
                   {"source_duration", [](AudioClip& a) { a.source_duration = 3; }},
                   {"kf time", [](AudioClip& a) { a.volume_keyframes[0].time = 1; }},
                   {"kf volume", [](AudioClip& a) { a.volume_keyframes[0].volume = 0; }},
                   {"kf eq_low_db", [](AudioClip& a) { a.volume_keyframes[0].eq_low_db = 1; }},
                   {"kf eq_mid_db", [](AudioClip& a) { a.volume_keyframes[0].eq_mid_db = 1; }},
                   {"kf eq_high_db", [](AudioClip& a) { a.volume_keyframes[0].eq_high_db = 1; }},
                   {"kf pan", [](AudioClip& a) { a.volume_keyframes[0].pan = 1; }},
                   {"kf fade_in", [](AudioClip& a) { a.volume_keyframes[0].fade_in = 1; }},
                   {"kf fade_out", [](AudioClip& a) { a.volume_keyframes[0].fade_out = 1; }},
                   {"kf noise", [](AudioClip& a) { a.volume_keyframes[0].noise_reduction = true; }},
               });

    // The same scheme as for audio clips. In the link, the mode and the clip id count, but the
    // offset and its known flag do not: overlays tied to the same clip stay equal when only
    // link_offset moves from its default to 3.
    VideoOverlay overlay;
    overlay.keyframes.emplace_back();
    expect_changes<VideoOverlay>(
        overlay,
        {
            {"source", [](VideoOverlay& o) { o.source = "/v.mp4"; }},
            {"start", [](VideoOverlay& o) { o.start = 1; }},
            {"in", [](VideoOverlay& o) { o.in = 1; }},
            {"out", [](VideoOverlay& o) { o.out = 1; }},
            {"width", [](VideoOverlay& o) { o.width = 0.5; }},
            {"x", [](VideoOverlay& o) { o.x = 0.1; }},
            {"y", [](VideoOverlay& o) { o.y = 0.1; }},
            {"opacity", [](VideoOverlay& o) { o.opacity = 0.5; }},
            {"volume", [](VideoOverlay& o) { o.volume = 0.5; }},
            {"rotation", [](VideoOverlay& o) { o.rotation = 10; }},
            {"source_duration", [](VideoOverlay& o) { o.source_duration = 3; }},
            {"kf time", [](VideoOverlay& o) { o.keyframes[0].time = 1; }},
            {"kf width", [](VideoOverlay& o) { o.keyframes[0].width = 1; }},
            {"kf x", [](VideoOverlay& o) { o.keyframes[0].x = 1; }},
            {"kf y", [](VideoOverlay& o) { o.keyframes[0].y = 1; }},
            {"kf opacity", [](VideoOverlay& o) { o.keyframes[0].opacity = 0; }},
            {"link_mode", [](VideoOverlay& o) { o.link.link_mode = LinkMode::linked; }},
            {"link_clip", [](VideoOverlay& o) { o.link.link_clip = 9; }},
            {"link_offset", [](VideoOverlay& o) { o.link.link_offset = 3; }, false},
            {"link_offset_known", [](VideoOverlay& o) { o.link.link_offset_known = true; }, false},
        });
}

// The lists are filled on purpose: a filled list hides the single animation and effect fields,
// which lets the raw rows below expect equality. A default title, with empty lists, is used for
// the opposite case.
Title sample_title() {
    Title title;
    title.animations = {2, 5};
    title.effects = {1};
    title.keyframes.emplace_back();
    return title;
}

// Equality works on the lists that title_animation_list and title_effect_list return, not on the
// raw fields. Setting animation to 9 under {2, 5} still yields {2, 5}, so the titles stay equal,
// while cutting the list to {2} makes them differ.
TEST(ProjectEquality, TitleComparesEffectiveListsAndSkipsRuntimeLink) {
    expect_changes<Title>(
        sample_title(),
        {
            {"kind", [](Title& t) { t.kind = TitleKind::subtitle; }},
            {"text", [](Title& t) { t.text = "x"; }},
            {"font_face", [](Title& t) { t.font_face = "Arial"; }},
            {"font_file", [](Title& t) { t.font_file = "/f.ttf"; }},
            {"size", [](Title& t) { t.size = 10; }},
            {"color", [](Title& t) { t.color = 1; }},
            {"pos_x", [](Title& t) { t.pos_x = 0.1; }},
            {"pos_y", [](Title& t) { t.pos_y = 0.1; }},
            {"start", [](Title& t) { t.start = 1; }},
            {"end", [](Title& t) { t.end = 5; }},
            {"animations", [](Title& t) { t.animations = {2}; }},
            {"effects", [](Title& t) { t.effects = {2}; }},
            {"raw animation under a list", [](Title& t) { t.animation = 9; }, false},
            {"raw effect under a list", [](Title& t) { t.effect = 4; }, false},
            {"path",
             [](Title& t) {
                 t.path.push_back({0.5, 0.5});
             }},
            {"path_stroke", [](Title& t) { t.path_stroke.push_back(1); }},
            {"path_speed", [](Title& t) { t.path_speed = 2; }},
            {"path_trace", [](Title& t) { t.path_trace = true; }},
            {"path_centered", [](Title& t) { t.path_centered = true; }},
            {"entrance", [](Title& t) { t.entrance = 1; }},
            {"exit", [](Title& t) { t.exit = 1; }},
            {"entrance_duration", [](Title& t) { t.entrance_duration = 1; }},
            {"exit_duration", [](Title& t) { t.exit_duration = 1; }},
            {"animation_speed", [](Title& t) { t.animation_speed = 2; }},
            {"ease", [](Title& t) { t.ease = 1; }},
            {"emphasis", [](Title& t) { t.emphasis = 1; }},
            {"emphasis_duration", [](Title& t) { t.emphasis_duration = 1; }},
            {"rotation", [](Title& t) { t.rotation = 1; }},
            {"kf time", [](Title& t) { t.keyframes[0].time = 1; }},
            {"kf kind", [](Title& t) { t.keyframes[0].kind = TitleKind::lower_third; }},
            {"kf text", [](Title& t) { t.keyframes[0].text = "a"; }},
            {"kf font_face", [](Title& t) { t.keyframes[0].font_face = "a"; }},
            {"kf font_file", [](Title& t) { t.keyframes[0].font_file = "a"; }},
            {"kf size", [](Title& t) { t.keyframes[0].size = 9; }},
            {"kf color", [](Title& t) { t.keyframes[0].color = 9; }},
            {"kf pos_x", [](Title& t) { t.keyframes[0].pos_x = 0; }},
            {"kf pos_y", [](Title& t) { t.keyframes[0].pos_y = 0; }},
            {"kf animations", [](Title& t) { t.keyframes[0].animations = {1}; }},
            {"kf effects", [](Title& t) { t.keyframes[0].effects = {1}; }},
            {"kf path", [](Title& t) { t.keyframes[0].path.push_back({}); }},
            {"kf path_stroke", [](Title& t) { t.keyframes[0].path_stroke.push_back(1); }},
            {"kf path_speed", [](Title& t) { t.keyframes[0].path_speed = 2; }},
            {"kf path_trace", [](Title& t) { t.keyframes[0].path_trace = true; }},
            {"kf path_centered", [](Title& t) { t.keyframes[0].path_centered = true; }},
            {"link_mode", [](Title& t) { t.link.link_mode = LinkMode::never; }},
            {"link_clip", [](Title& t) { t.link.link_clip = 2; }},
            {"link_offset", [](Title& t) { t.link.link_offset = 2; }, false},
            {"link_offset_known", [](Title& t) { t.link.link_offset_known = true; }, false},
        });

    // Without lists the single fields are the effective lists.
    expect_changes<Title>(Title{}, {
                                       {"animation", [](Title& t) { t.animation = 3; }},
                                       {"effect", [](Title& t) { t.effect = 3; }},
                                   });
}

// Shows the rule behind title equality: a filled list is used as it stands, and without one the
// single field becomes a list of one entry.
TEST(ProjectEquality, TitleEffectiveLists) {
    // The raw fields of these two titles differ, yet both yield {3}, so they must compare equal.
    Title single;
    single.animation = 3;
    Title listed;
    listed.animations = {3};
    EXPECT_EQ(title_animation_list(single), std::vector<std::int32_t>{3});
    EXPECT_EQ(title_animation_list(listed), std::vector<std::int32_t>{3});
    EXPECT_TRUE(single == listed);

    // A default title yields no entry at all, not a list holding the default value of its
    // animation field.
    EXPECT_TRUE(title_animation_list(Title{}).empty());

    // The list wins outright. The 7 is dropped, neither appended nor put first.
    Title both;
    both.animations = {2, 5};
    both.animation = 7;
    // The extra parentheses stop the preprocessor from splitting the macro argument at the comma
    // inside the braces. The one-element lists above have no such comma.
    EXPECT_EQ(title_animation_list(both), (std::vector<std::int32_t>{2, 5}));

    // One title goes through both cases: first the single 4 is the result, then the filled list
    // hides it.
    Title effect;
    effect.effect = 4;
    EXPECT_EQ(title_effect_list(effect), std::vector<std::int32_t>{4});
    effect.effects = {1, 2};
    EXPECT_EQ(title_effect_list(effect), (std::vector<std::int32_t>{1, 2}));
}

// State such as draw_progress and state_time does count for graphics, so a graphic caught partway
// through drawing differs from a finished one. Only the link offset and its known flag are left
// out.
TEST(ProjectEquality, GraphicComparesRuntimeStateButNotLinkOffset) {
    Graphic graphic;
    // The base is otherwise a default graphic, so rows must avoid default values: end goes from 4
    // to 5, mask_shape from 2 to 0, and filled from true to false.
    graphic.keyframes.emplace_back();
    expect_changes<Graphic>(
        graphic,
        {
            {"kind", [](Graphic& g) { g.kind = GraphicKind::picture; }},
            {"shape", [](Graphic& g) { g.shape = 5; }},
            {"image", [](Graphic& g) { g.image = "/i.png"; }},
            {"start", [](Graphic& g) { g.start = 1; }},
            {"end", [](Graphic& g) { g.end = 5; }},
            {"x", [](Graphic& g) { g.x = 0; }},
            {"y", [](Graphic& g) { g.y = 0; }},
            {"width", [](Graphic& g) { g.width = 0.5; }},
            {"height", [](Graphic& g) { g.height = 0.5; }},
            {"opacity", [](Graphic& g) { g.opacity = 0.5; }},
            {"rotation", [](Graphic& g) { g.rotation = 5; }},
            {"draw_progress", [](Graphic& g) { g.draw_progress = 0.5; }},
            {"fill", [](Graphic& g) { g.fill = 0; }},
            {"outline", [](Graphic& g) { g.outline = 0; }},
            {"outline_width", [](Graphic& g) { g.outline_width = 0; }},
            {"shadow", [](Graphic& g) { g.shadow = true; }},
            {"filled", [](Graphic& g) { g.filled = false; }},
            {"ease", [](Graphic& g) { g.ease = 2; }},
            {"masked", [](Graphic& g) { g.masked = true; }},
            {"mask_shape", [](Graphic& g) { g.mask_shape = 0; }},
            {"text", [](Graphic& g) { g.text = "t"; }},
            {"font_face", [](Graphic& g) { g.font_face = "f"; }},
            {"size", [](Graphic& g) { g.size = 40; }},
            {"text_color", [](Graphic& g) { g.text_color = 0; }},
            {"text_effects", [](Graphic& g) { g.text_effects = {1}; }},
            {"text_animations", [](Graphic& g) { g.text_animations = {1}; }},
            {"state_time", [](Graphic& g) { g.state_time = 0; }},
            {"entrance", [](Graphic& g) { g.entrance = 1; }},
            {"emphasis", [](Graphic& g) { g.emphasis = 10; }},
            {"exit", [](Graphic& g) { g.exit = 14; }},
            {"animation_speed", [](Graphic& g) { g.animation_speed = 2; }},
            {"entrance_duration", [](Graphic& g) { g.entrance_duration = 1; }},
            {"emphasis_duration", [](Graphic& g) { g.emphasis_duration = 1; }},
            {"exit_duration", [](Graphic& g) { g.exit_duration = 1; }},
            {"kf time", [](Graphic& g) { g.keyframes[0].time = 1; }},
            {"kf x", [](Graphic& g) { g.keyframes[0].x = 0; }},
            {"kf y", [](Graphic& g) { g.keyframes[0].y = 0; }},
            {"kf width", [](Graphic& g) { g.keyframes[0].width = 1; }},
            {"kf height", [](Graphic& g) { g.keyframes[0].height = 1; }},
            {"kf opacity", [](Graphic& g) { g.keyframes[0].opacity = 0; }},
            {"kf rotation", [](Graphic& g) { g.keyframes[0].rotation = 1; }},
            {"kf fill", [](Graphic& g) { g.keyframes[0].fill = 0; }},
            {"kf outline", [](Graphic& g) { g.keyframes[0].outline = 0; }},
            {"kf outline_width", [](Graphic& g) { g.keyframes[0].outline_width = 0; }},
            {"kf shadow", [](Graphic& g) { g.keyframes[0].shadow = true; }},
            {"kf text", [](Graphic& g) { g.keyframes[0].text = "t"; }},
            {"kf font_face", [](Graphic& g) { g.keyframes[0].font_face = "f"; }},
            {"kf size", [](Graphic& g) { g.keyframes[0].size = 9; }},
            {"kf text_color", [](Graphic& g) { g.keyframes[0].text_color = 0; }},
            {"link_mode", [](Graphic& g) { g.link.link_mode = LinkMode::linked; }},
            {"link_clip", [](Graphic& g) { g.link.link_clip = 1; }},
            {"link_offset", [](Graphic& g) { g.link.link_offset = 1; }, false},
            {"link_offset_known", [](Graphic& g) { g.link.link_offset_known = true; }, false},
        });
}

// Puts at least one element in each list that the project rows index. Both clips have id 3, which
// does not matter for ==, but makes this project unsuitable for looking clips up by id.
MontageProject sample_project() {
    MontageProject project;
    project.clips = {sample_clip(), sample_clip()};
    // A list of lists: one inner list with one transition, reached as transitions[0][0].
    project.transitions = {{Transition{1, 0.5}}};
    // One entry each, so that the rows can flip index 0 of both lists.
    project.timeline_gap = {0};
    project.timeline_transition_suppressed = {false};
    project.grade_keyframes.emplace_back();
    project.audio_clips.emplace_back();
    project.video_overlays.emplace_back();
    project.titles.push_back(sample_title());
    project.graphics.emplace_back();
    return project;
}

// Items have tables of their own, so here one changed field per list is enough to show that
// project equality descends into the elements.
TEST(ProjectEquality, ProjectLeavesOutOnlyTheDocumentPath) {
    using P = MontageProject;
    // The document_path row keeps a project equal when only its save location changes, and the
    // clip origin row shows that a field ignored by Clip is ignored through the project too. The
    // transition lists row appends an empty inner list: no transition is added, yet the outer size
    // goes from 1 to 2 and must count.
    expect_changes<P>(sample_project(),
                      {
                          {"name", [](P& p) { p.name = "Other"; }},
                          {"width", [](P& p) { p.width = 1280; }},
                          {"height", [](P& p) { p.height = 720; }},
                          {"fps", [](P& p) { p.fps = 25; }},
                          {"grade", [](P& p) { p.grade.warm = true; }},
                          {"grade_keyframes", [](P& p) { p.grade_keyframes[0].time = 3; }},
                          {"audio.mute", [](P& p) { p.audio.mute = true; }},
                          {"audio.fade_in", [](P& p) { p.audio.fade_in = 1; }},
                          {"audio.fade_out", [](P& p) { p.audio.fade_out = 1; }},
                          {"audio.music", [](P& p) { p.audio.music = "/m.mp3"; }},
                          {"audio.music_volume", [](P& p) { p.audio.music_volume = 1; }},
                          {"audio.duck", [](P& p) { p.audio.duck = false; }},
                          {"audio.duck_ratio", [](P& p) { p.audio.duck_ratio = 2; }},
                          {"audio.duck_speed", [](P& p) { p.audio.duck_speed = 2; }},
                          {"clips", [](P& p) { p.clips.pop_back(); }},
                          {"clip field", [](P& p) { p.clips[1].source_duration = 12; }},
                          {"transition type", [](P& p) { p.transitions[0][0].type = 2; }},
                          {"transition duration", [](P& p) { p.transitions[0][0].duration = 1; }},
                          {"transition count", [](P& p) { p.transitions[0].push_back({}); }},
                          {"transition lists", [](P& p) { p.transitions.emplace_back(); }},
                          {"timeline_gap", [](P& p) { p.timeline_gap[0] = 1; }},
                          {"suppressed", [](P& p) { p.timeline_transition_suppressed[0] = true; }},
                          {"leading gap", [](P& p) { p.timeline_leading_gap = 1; }},
                          {"audio_clips", [](P& p) { p.audio_clips[0].volume = 0; }},
                          {"video_overlays", [](P& p) { p.video_overlays[0].opacity = 0; }},
                          {"titles", [](P& p) { p.titles[0].text = "x"; }},
                          {"graphics", [](P& p) { p.graphics[0].shape = 3; }},
                          {"export.container", [](P& p) { p.export_settings.container = 1; }},
                          {"export.codec", [](P& p) { p.export_settings.codec = 1; }},
                          {"export.quality", [](P& p) { p.export_settings.quality = 1; }},
                          {"export.crf", [](P& p) { p.export_settings.crf = 1; }},
                          {"export.bitrate", [](P& p) { p.export_settings.bitrate = 1; }},
                          {"export.hardware", [](P& p) { p.export_settings.hardware = 1; }},
                          {"export.preset", [](P& p) { p.export_settings.preset = 1; }},
                          {"export.profile", [](P& p) { p.export_settings.profile = 1; }},
                          {"export_output", [](P& p) { p.export_output = "/out.mp4"; }},
                          {"document_path", [](P& p) { p.document_path = "/saved.vemo"; }, false},
                          {"clip origin", [](P& p) { p.clips[0].origin = 4; }, false},
                      });
    // The table compares copies only; this compares two projects that were built separately.
    EXPECT_TRUE(MontageProject{} == MontageProject{});
}

// A record with NaN in a compared field is unequal to everything, itself included, so a change
// check built on == would report a difference every time.
TEST(ProjectEquality, NotANumberNeverCompares) {
    MontageProject project;
    project.fps = kNaN;
    // Both operands are the same object, so == must not take a shortcut when the addresses match.
    EXPECT_FALSE(project == project);

    Clip clip;
    clip.source_duration = kNaN;
    EXPECT_FALSE(clip == clip);

    // Here the NaN sits inside a path point, which shows that the coordinates are compared and not
    // just the number of points.
    Title title;
    title.path.push_back({kNaN, 0});
    EXPECT_FALSE(title == title);

    // Runtime fields that are not compared cannot make a value unequal to itself.
    Clip runtime;
    // The same value goes unnoticed here because origin takes no part in the comparison.
    runtime.origin = kNaN;
    EXPECT_TRUE(runtime == runtime);
}

// The expected results hold where only the slash separates path elements. There C:/music/a.mp3 has
// three elements, while the backslash spelling is a single one, so they differ. Letter case counts
// as well.
TEST(ProjectEquality, PathsCompareAsThisFileSystemDoes) {
    struct Case {
        // Plain text keeps each spelling exactly as written until it is assigned to music, and
        // lets a failure print both.
        const char* a;
        const char* b;
        bool equal;
    };
    // A backslash is an ordinary name character on this system, so it does not equal a slash;
    // repeated separators still compare element by element.
    const Case cases[] = {
        {"/music/a.mp3", "/music/a.mp3", true},
        {"/music//a.mp3", "/music/a.mp3", true},
        {"C:/music/a.mp3", "C:\\music\\a.mp3", false},
        {"/music/A.mp3", "/music/a.mp3", false},
        {"", "", true},
    };
    // New projects for each case differ in nothing but the music path, so the result of the whole
    // comparison is the result for the path.
    for (const Case& c : cases) {
        MontageProject a;
        MontageProject b;
        a.audio.music = c.a;
        b.audio.music = c.b;
        EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
    }
}

// Checks that a copy owns its storage and also carries the fields that == does not look at.
TEST(ProjectCopy, IsDeepAndEqual) {
    MontageProject source = sample_project();
    // Positional values follow the order in which ClipKeyframe declares its members. The entry
    // lands behind the default keyframe from sample_clip, so index 0 still has the zoom of 1 that
    // is checked below.
    source.clips[0].keyframes.push_back({1, 2, 0.1, 0.2, 0.5, true});
    // The offset of 0.5 and its known flag are given values here because equality ignores them, so
    // their copying needs checks of its own.
    source.titles[0].link = {LinkMode::linked, source.clips[0].id, 0.5, true};
    source.titles[0].path = {{0.1, 0.2}, {0.3, 0.4}};

    MontageProject copy = source;
    EXPECT_TRUE(copy == source);
    // Without these two checks a copy that lost the link offset would pass, since the comparison
    // above skips it.
    EXPECT_EQ(copy.titles[0].link.link_offset, 0.5);
    EXPECT_TRUE(copy.titles[0].link.link_offset_known);
    // Different buffer addresses mean the copy shares no elements with the source. The lists must
    // not be empty for this, as empty vectors may both return null.
    EXPECT_NE(copy.clips.data(), source.clips.data());
    EXPECT_NE(copy.clips[0].keyframes.data(), source.clips[0].keyframes.data());
    EXPECT_NE(copy.titles[0].path.data(), source.titles[0].path.data());

    // Writes through the copy must not reach the source, which keeps zoom 1 and x 0.3. The same
    // edits then make the two projects unequal.
    copy.clips[0].keyframes[0].zoom = 3;
    copy.titles[0].path[1].x = 0.9;
    EXPECT_EQ(source.clips[0].keyframes[0].zoom, 1);
    EXPECT_EQ(source.titles[0].path[1].x, 0.3);
    EXPECT_FALSE(copy == source);

    // The zoom of 3 exists only in the copy, so finding it in moved shows that the move carried
    // the edited state. The moved-from copy has unspecified contents and is not read again.
    MontageProject moved = std::move(copy);
    EXPECT_EQ(moved.clips[0].keyframes[0].zoom, 3);
}

} // namespace
} // namespace vemo
