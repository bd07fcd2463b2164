/*
 * Brings the fields of a project into the ranges the editor works with: a number that is not
 * finite gets a default, one out of range is clamped, and an unknown kind is replaced. The order
 * matters throughout. An item's own values are settled before its keyframes, which often fall back
 * on them, and in points before out points before source durations. Clips and boundaries come
 * before the project duration, which in turn limits audio starts and graphic animation times.
 */
#include "montage/model/normalise.h"

#include "montage/model/links.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"

#include <algorithm>
#include <cmath>

namespace vemo {

namespace {

// Infinities are replaced as well as NaN, so an infinite value becomes the default and not the
// nearer bound.
double or_value(double value, double replacement) {
    return std::isfinite(value) ? value : replacement;
}

// Replaces a non-number first, so the clamp always sees a number.
double bounded(double value, double replacement, double lo, double hi) {
    return std::clamp(or_value(value, replacement), lo, hi);
}

// Times and source positions: a non-number becomes 0, then 0..kMaxTime.
double time_value(double value) {
    return bounded(value, 0, 0, kMaxTime);
}

// Keeps the low 24 bits and drops the rest: -1 becomes 0xFFFFFF.
std::int32_t colour(std::int32_t value) {
    return value & 0xFFFFFF;
}

// For numbers that name a choice. Clamping would turn an unknown number into an unrelated
// neighbour, so it is replaced. The replacement itself is not checked.
std::int32_t in_range_or(std::int32_t value, std::int32_t lo, std::int32_t hi,
                         std::int32_t replacement) {
    return value >= lo && value <= hi ? value : replacement;
}

// The same for a kind numbered from 0 to `last`: a number cast in from outside the list is
// replaced.
template <typename Kind> Kind kind_in_range_or(Kind value, Kind last, Kind replacement) {
    return static_cast<Kind>(in_range_or(static_cast<std::int32_t>(value), 0,
                                         static_cast<std::int32_t>(last),
                                         static_cast<std::int32_t>(replacement)));
}

// An out point not after `in` means "to the end of the source"; reversed points keep that
// meaning with out = in, and an out that is not a number means the same.
double out_point(double out, double in) {
    // With in 5, an out of 8 stays, 3 becomes 5, and 0 or -2 becomes 0; the last two results are
    // not after in and so mean the end of the source. The in point must be bounded already.
    out = std::isfinite(out) ? std::clamp(out, 0.0, kMaxTime) : in;
    if (out > 0 && out < in)
        return in;
    return out;
}

// Raised to cover the item's own points, except while it is unknown (0) and the item plays to
// the end: raising it then would turn "unknown" into a wrong length that no probe refills.
double source_duration(double duration, double in, double out) {
    duration = time_value(duration);
    // With in 5 and no known duration, out 0 returns 0 and out 8 returns 8. With a duration of 3
    // and out 0 the result is 5, since the source must reach its own in point.
    if (!(in < out) && !(duration > 0))
        return 0;
    return std::max({duration, in, out});
}

// The fallback serves an end that is not a number; an end before the start gives start + 0.1. The
// upper bound is raised along with the shortest end because std::clamp needs its low bound not
// above its high one when start lies near kMaxTime.
double end_time(double end, double start, double fallback) {
    end = or_value(end, fallback);
    const double shortest = start + 0.1;
    return std::clamp(end, shortest, std::max(kMaxTime, shortest));
}

// Sorts by time and keeps the first of keyframes that share one; the stable sort makes that the
// first in list order. Times must be made finite beforehand, since a NaN breaks the ordering
// std::stable_sort relies on.
template <typename Keyframe> void sort_keyframes(std::vector<Keyframe>& list, double tolerance) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    auto kept = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it != list.begin()) {
            // Measured from the last keyframe kept, not from a dropped one: with tolerance 1e-6,
            // times 0, 6e-7 and 1.2e-6 lose only the middle one.
            const double step = it->time - std::prev(kept)->time;
            if (tolerance > 0 ? step < tolerance : step == 0)
                continue;
        }
        // Until something is dropped both iterators name the same element, and moving a keyframe
        // onto itself could empty its strings and lists.
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    list.erase(kept, list.end());
}

// Keeps entries in lo..hi, ascending, each once.
void normalise_number_set(std::vector<std::int32_t>& list, std::int32_t lo, std::int32_t hi) {
    std::erase_if(list, [&](std::int32_t value) { return value < lo || value > hi; });
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Settles the flag first, as it decides how points are treated: centered points only have to be
// finite, the others are held in 0..1. Strokes come last because they are checked against the
// final point count.
void normalise_path(std::vector<Point>& path, bool& centered, std::vector<std::uint64_t>& stroke) {
    auto off_frame = [](double c) { return c < -1e-6 || c > 1.000001; };
    // A point outside 0..1 shows that the path is centered even if the flag is not set; clamping
    // it would flatten the path against the frame edge. The small margin lets rounding errors
    // through, and a NaN does not trigger the switch.
    if (!centered && std::any_of(path.begin(), path.end(),
                                 [&](const Point& p) { return off_frame(p.x) || off_frame(p.y); }))
        centered = true;
    if (path.size() > kMaxPathPoints)
        path.resize(kMaxPathPoints);
    for (Point& point : path) {
        if (centered) {
            point.x = or_value(point.x, 0);
            point.y = or_value(point.y, 0);
        } else {
            point.x = bounded(point.x, 0.5, 0, 1);
            point.y = bounded(point.y, 0.5, 0, 1);
        }
    }
    const std::uint64_t count = path.size();
    // Index 0 is dropped because the first stroke begins there anyway; indices past the end can
    // come from the cut above.
    std::erase_if(stroke, [&](std::uint64_t index) { return index == 0 || index >= count; });
    std::sort(stroke.begin(), stroke.end());
    stroke.erase(std::unique(stroke.begin(), stroke.end()), stroke.end());
}

void normalise_grade_keyframes(std::vector<GradeKeyframe>& keyframes) {
    for (GradeKeyframe& keyframe : keyframes) {
        keyframe.time = time_value(keyframe.time);
        clamp_grade(keyframe.grade);
    }
    sort_keyframes(keyframes, 0);
}

void normalise_project_audio(ProjectAudio& audio) {
    audio.fade_in = bounded(audio.fade_in, 0.5, 0, 30);
    audio.fade_out = bounded(audio.fade_out, 0.5, 0, 30);
    audio.music_volume = bounded(audio.music_volume, 0.25, 0, 1);
    audio.duck_ratio = bounded(audio.duck_ratio, 8, 1, 20);
    audio.duck_speed =
        in_range_or(audio.duck_speed, DuckSpeed::slow, DuckSpeed::fast, DuckSpeed::normal);
}

// The clip's own sound values are bounded first because its keyframes fall back on them. The start
// is limited to the project duration later, in normalise_project, once that is known.
void normalise_audio_clip(AudioClip& clip) {
    clip.start = time_value(clip.start);
    clip.in = time_value(clip.in);
    clip.volume = bounded(clip.volume, 1, 0, 2);
    clip.fade_in = bounded(clip.fade_in, 0, 0, 30);
    clip.fade_out = bounded(clip.fade_out, 0, 0, 30);
    clip.eq_low_db = bounded(clip.eq_low_db, 0, -12, 12);
    clip.eq_mid_db = bounded(clip.eq_mid_db, 0, -12, 12);
    clip.eq_high_db = bounded(clip.eq_high_db, 0, -12, 12);
    clip.pan = bounded(clip.pan, 0, -1, 1);
    for (VolumeKeyframe& keyframe : clip.volume_keyframes) {
        keyframe.time = time_value(keyframe.time);
        keyframe.volume = bounded(keyframe.volume, clip.volume, 0, 2);
        keyframe.eq_low_db = bounded(keyframe.eq_low_db, clip.eq_low_db, -12, 12);
        keyframe.eq_mid_db = bounded(keyframe.eq_mid_db, clip.eq_mid_db, -12, 12);
        keyframe.eq_high_db = bounded(keyframe.eq_high_db, clip.eq_high_db, -12, 12);
        keyframe.pan = bounded(keyframe.pan, clip.pan, -1, 1);
        keyframe.fade_in = bounded(keyframe.fade_in, clip.fade_in, 0, 30);
        keyframe.fade_out = bounded(keyframe.fade_out, clip.fade_out, 0, 30);
    }
    sort_keyframes(clip.volume_keyframes, 0);
    // The in point has to be bounded by now, and source_duration needs the final out point.
    clip.out = out_point(clip.out, clip.in);
    clip.source_duration = source_duration(clip.source_duration, clip.in, clip.out);
}

void normalise_clip(Clip& clip) {
    clip.in = time_value(clip.in);
    // Zero, negative and NaN speeds fail the test and become 1, as does infinity through bounded;
    // a small positive speed such as 0.1 is raised to 0.25.
    clip.speed = clip.speed > 0 ? bounded(clip.speed, 1, 0.25, 4) : 1;
    // Quarter turns only; a value such as 45 or -90 becomes 0 and is not rounded to the nearest
    // turn.
    if (clip.rotation != 90 && clip.rotation != 180 && clip.rotation != 270)
        clip.rotation = 0;
    clip.zoom = bounded(clip.zoom, 1, 1, 4);
    clip.pan_x = bounded(clip.pan_x, 0, -1, 1);
    clip.pan_y = bounded(clip.pan_y, 0, -1, 1);
    clip.tilt = bounded(clip.tilt, 0, -180, 180);
    clip.audio_volume = bounded(clip.audio_volume, 1, 0, 2);
    clip.audio_fade_in = bounded(clip.audio_fade_in, 0, 0, 30);
    clip.audio_fade_out = bounded(clip.audio_fade_out, 0, 0, 30);
    clip.audio_eq_low_db = bounded(clip.audio_eq_low_db, 0, -12, 12);
    clip.audio_eq_mid_db = bounded(clip.audio_eq_mid_db, 0, -12, 12);
    clip.audio_eq_high_db = bounded(clip.audio_eq_high_db, 0, -12, 12);
    for (ClipKeyframe& keyframe : clip.keyframes) {
        keyframe.time = time_value(keyframe.time);
        // A keyframe number that is not finite takes the clip's own value, already bounded above,
        // so the keyframe does not introduce a jump to a fixed default.
        keyframe.zoom = bounded(keyframe.zoom, clip.zoom, 1, 4);
        keyframe.pan_x = bounded(keyframe.pan_x, clip.pan_x, -1, 1);
        keyframe.pan_y = bounded(keyframe.pan_y, clip.pan_y, -1, 1);
        keyframe.audio_volume = bounded(keyframe.audio_volume, clip.audio_volume, 0, 2);
    }
    sort_keyframes(clip.keyframes, 0);
    clamp_grade(clip.grade);
    normalise_grade_keyframes(clip.grade_keyframes);
    clip.out = out_point(clip.out, clip.in);
    clip.source_duration = source_duration(clip.source_duration, clip.in, clip.out);
}

// Follows the order of normalise_clip: own values, then the keyframes that fall back on them, then
// out point and source duration.
void normalise_overlay(VideoOverlay& overlay) {
    overlay.start = time_value(overlay.start);
    overlay.in = time_value(overlay.in);
    overlay.width = bounded(overlay.width, 0.35, 0.05, 1);
    overlay.x = bounded(overlay.x, 0.5, 0, 1);
    overlay.y = bounded(overlay.y, 0.5, 0, 1);
    overlay.opacity = bounded(overlay.opacity, 1, 0, 1);
    overlay.volume = bounded(overlay.volume, 1, 0, 2);
    overlay.rotation = bounded(overlay.rotation, 0, -36000, 36000);
    for (OverlayKeyframe& keyframe : overlay.keyframes) {
        keyframe.time = time_value(keyframe.time);
        keyframe.width = bounded(keyframe.width, overlay.width, 0.05, 1);
        keyframe.x = bounded(keyframe.x, overlay.x, 0, 1);
        keyframe.y = bounded(keyframe.y, overlay.y, 0, 1);
        keyframe.opacity = bounded(keyframe.opacity, overlay.opacity, 0, 1);
    }
    sort_keyframes(overlay.keyframes, 0);
    overlay.out = out_point(overlay.out, overlay.in);
    overlay.source_duration = source_duration(overlay.source_duration, overlay.in, overlay.out);
}

void normalise_boundaries(MontageProject& project) {
    // The test for an empty project avoids 0 - 1, which would wrap to a huge unsigned count.
    const std::size_t boundaries = project.clips.empty() ? 0 : project.clips.size() - 1;
    // The three lists must match the boundaries one to one: three clips leave two entries in each.
    // Surplus entries are cut off at the end, and new ones start with no transition, no gap and no
    // suppression.
    project.transitions.resize(boundaries);
    project.timeline_gap.resize(boundaries, 0.0);
    project.timeline_transition_suppressed.resize(boundaries, false);
    for (std::vector<Transition>& list : project.transitions) {
        // A plain cut is expressed by an empty list, so cut entries go, together with type numbers
        // outside the known ones.
        std::erase_if(list, [](const Transition& transition) {
            return transition.type <= TransitionType::cut || transition.type > TransitionType::last;
        });
        for (Transition& transition : list)
            transition.duration = bounded(transition.duration, 0.75, 0.05, 5);
    }
    for (double& gap : project.timeline_gap)
        gap = bounded(gap, 0, 0, 3600);
}

void fill_if_empty(std::string& text, std::string_view replacement) {
    if (text.empty())
        text = replacement;
}

// Settles the title's own position, fonts and lists before its keyframes, which take them over
// where their own are missing or not finite.
void normalise_title(Title& title) {
    title.size = std::clamp(title.size, 8, 400);
    fill_if_empty(title.font_file, kDefaultFontFile);
    fill_if_empty(title.font_face, kDefaultFontFace);
    title.start = time_value(title.start);
    title.end = end_time(title.end, title.start, title.start + 0.1);
    title.color = colour(title.color);
    title.pos_x = bounded(title.pos_x, 0.5, 0, 1);
    title.pos_y = bounded(title.pos_y, 0.5, 0, 1);
    title.path_speed = bounded(title.path_speed, 1, 0.1, 10);
    title.entrance = in_range_or(title.entrance, 0, TitleAnimation::last, 0);
    title.exit = in_range_or(title.exit, 0, TitleAnimation::last, 0);
    title.entrance_duration = bounded(title.entrance_duration, 0.5, 0.05, 30);
    title.exit_duration = bounded(title.exit_duration, 0.5, 0.05, 30);
    title.animation_speed = bounded(title.animation_speed, 1, 0.25, 4);
    title.ease = in_range_or(title.ease, 0, Ease::last, 0);
    title.emphasis = in_range_or(title.emphasis, 0, Emphasis::last, 0);
    title.emphasis_duration = bounded(title.emphasis_duration, 0.5, 0.05, 30);
    title.rotation = bounded(title.rotation, 0, -36000, 36000);
    title.animation = in_range_or(title.animation, 0, TitleAnimation::last, 0);
    title.effect = in_range_or(title.effect, 0, TextEffect::last, 0);
    // 0 is accepted in the single animation and effect fields but not as a list entry, hence the
    // lower bound of 1.
    normalise_number_set(title.animations, 1, TitleAnimation::last);
    normalise_number_set(title.effects, 1, TextEffect::last);
    normalise_path(title.path, title.path_centered, title.path_stroke);

    for (TitleKeyframe& keyframe : title.keyframes) {
        keyframe.time = time_value(keyframe.time);
        keyframe.size = std::clamp(keyframe.size, 8, 400);
        keyframe.color = colour(keyframe.color);
        keyframe.pos_x = bounded(keyframe.pos_x, title.pos_x, 0, 1);
        keyframe.pos_y = bounded(keyframe.pos_y, title.pos_y, 0, 1);
        keyframe.kind = kind_in_range_or(keyframe.kind, kLastTitleKind, title.kind);
        fill_if_empty(keyframe.font_face, title.font_face);
        fill_if_empty(keyframe.font_file, title.font_file);
        normalise_number_set(keyframe.animations, 1, TitleAnimation::last);
        normalise_number_set(keyframe.effects, 1, TextEffect::last);
        normalise_path(keyframe.path, keyframe.path_centered, keyframe.path_stroke);
        // Falls back to 1, not to the title's own path speed.
        keyframe.path_speed = bounded(keyframe.path_speed, 1, 0.1, 10);
    }
    sort_keyframes(title.keyframes, 0);

    // The single fields repeat the first list entry. The lists are ascending by now, so that is
    // the lowest number: a list of 3 and 2 sets 2. With an empty list the single value stands.
    if (!title.animations.empty())
        title.animation = title.animations.front();
    if (!title.effects.empty())
        title.effect = title.effects.front();
}

// An animation that exists but belongs to another category is refused too, so an exit animation
// stored as an entrance becomes 0.
std::int32_t graphic_animation_of(std::int32_t id, std::int32_t category) {
    return graphic_animation_in_category(id, category) ? id : 0;
}

// `longest` is the upper bound of the animation durations; 0 leaves them unbounded above (up to
// kMaxTime) while the project duration is not known.
void normalise_graphic(Graphic& graphic, double longest) {
    graphic.kind = kind_in_range_or(graphic.kind, GraphicKind::picture, GraphicKind::shape);
    graphic.shape = in_range_or(graphic.shape, 0, ShapeKind::last, 0);
    graphic.start = time_value(graphic.start);
    // The four seconds apply to an end that is not a number; a finite end too close to the start
    // gives 0.1 seconds.
    graphic.end = end_time(graphic.end, graphic.start, graphic.start + 4);
    graphic.width = bounded(graphic.width, 0.4, 0.02, 1);
    graphic.height = bounded(graphic.height, 0.3, 0.02, 1);
    // The size must be bounded first, because the position is held so that the box stays inside
    // the frame: with width 0.4, an x of 0.9 becomes 0.6. The default is held likewise, so with
    // width 0.9 it drops from 0.3 to 0.1.
    graphic.x = bounded(graphic.x, 0.3, 0, 1 - graphic.width);
    graphic.y = bounded(graphic.y, 0.3, 0, 1 - graphic.height);
    graphic.opacity = bounded(graphic.opacity, 1, 0, 1);
    graphic.rotation = bounded(graphic.rotation, 0, -36000, 36000);
    graphic.draw_progress = bounded(graphic.draw_progress, 1, 0, 1);
    // Any finite number is kept, negative ones included.
    graphic.state_time = or_value(graphic.state_time, -1);
    graphic.fill = colour(graphic.fill);
    graphic.outline = colour(graphic.outline);
    graphic.text_color = colour(graphic.text_color);
    graphic.ease = in_range_or(graphic.ease, 0, Ease::last, 0);
    graphic.mask_shape = in_range_or(graphic.mask_shape, 0, ShapeKind::last, ShapeKind::ellipse);
    graphic.outline_width = bounded(graphic.outline_width, 2, 0, 60);
    graphic.size = std::clamp(graphic.size, 8, 400);
    fill_if_empty(graphic.font_face, kDefaultFontFace);
    graphic.entrance = graphic_animation_of(graphic.entrance, GraphicAnimationCategory::entrance);
    graphic.emphasis = graphic_animation_of(graphic.emphasis, GraphicAnimationCategory::emphasis);
    graphic.exit = graphic_animation_of(graphic.exit, GraphicAnimationCategory::exit);
    graphic.animation_speed = bounded(graphic.animation_speed, 1, 0.05, 100);
    // A project shorter than the shortest duration still leaves that shortest duration.
    const double upper = longest > 0 ? std::max(longest, 0.05) : kMaxTime;
    // In a project of 12 seconds, a duration of 20 becomes 12. The upper bound is never below
    // 0.05, as std::clamp requires.
    graphic.entrance_duration = bounded(graphic.entrance_duration, 0.5, 0.05, upper);
    graphic.emphasis_duration = bounded(graphic.emphasis_duration, 0.5, 0.05, upper);
    graphic.exit_duration = bounded(graphic.exit_duration, 0.5, 0.05, upper);

    // Keyframe times count from the graphic's start, so start and end have to be final here. With
    // a length of 4, keyframes at 5 and 6 both land on 4, and sort_keyframes then keeps the one
    // first in the list.
    const double length = graphic.end - graphic.start;
    for (GraphicKeyframe& keyframe : graphic.keyframes) {
        keyframe.time = bounded(keyframe.time, 0, 0, length);
        // Unlike the keyframes of clips and overlays, these fall back on fixed defaults and not on
        // the graphic's own values. Size again comes before position.
        keyframe.width = bounded(keyframe.width, 0.4, 0.02, 1);
        keyframe.height = bounded(keyframe.height, 0.3, 0.02, 1);
        keyframe.x = bounded(keyframe.x, 0.3, 0, 1 - keyframe.width);
        keyframe.y = bounded(keyframe.y, 0.3, 0, 1 - keyframe.height);
        keyframe.opacity = bounded(keyframe.opacity, 1, 0, 1);
        keyframe.rotation = bounded(keyframe.rotation, 0, -36000, 36000);
        keyframe.outline_width = bounded(keyframe.outline_width, 2, 0, 60);
        keyframe.size = std::clamp(keyframe.size, 8, 400);
        fill_if_empty(keyframe.font_face, kDefaultFontFace);
        keyframe.fill = colour(keyframe.fill);
        keyframe.outline = colour(keyframe.outline);
        keyframe.text_color = colour(keyframe.text_color);
    }
    // Keyframes closer than this are merged as well, not just those with equal times.
    sort_keyframes(graphic.keyframes, 1e-6);
}

// Quantities go to the nearest bound, while the profile names a choice and is replaced by 0 when
// unknown.
void normalise_export(ExportSettings& settings) {
    settings.crf = std::clamp(settings.crf, 0, 51);
    settings.bitrate = std::clamp(settings.bitrate, 100, 200000);
    settings.preset = std::clamp(settings.preset, 0, 8);
    settings.profile = in_range_or(settings.profile, 0, ExportProfile::last, 0);
}

// A clip that plays to the end of a source of unknown length has no length yet, so the project
// duration computed now would be too short.
bool clip_lengths_pending(const MontageProject& project) {
    // The same test by which source_duration leaves a length at 0. Written with negations so that
    // a NaN counts as unknown.
    return std::any_of(project.clips.begin(), project.clips.end(), [](const Clip& clip) {
        return !(clip.in < clip.out) && !(clip.source_duration > 0);
    });
}

} // namespace

// Shared by the project grade, clip grades and grade keyframes. Contrast and saturation fall back
// to 1, brightness and grain to 0.
void clamp_grade(Grade& grade) {
    grade.brightness = bounded(grade.brightness, 0, -1, 1);
    grade.contrast = bounded(grade.contrast, 1, 0, 2);
    grade.saturation = bounded(grade.saturation, 1, 0, 3);
    grade.grain = bounded(grade.grain, 0, 0, 100);
}

void normalise_project(MontageProject& project) {
    ensure_clip_ids(project);
    fill_if_empty(project.name, kDefaultProjectName);
    project.width = std::clamp(project.width, 64, 7680);
    project.height = std::clamp(project.height, 64, 7680);
    // Makes the size even by rounding down, 1081 to 1080. Both limits of the clamp are even, so
    // the result cannot leave the range.
    project.width -= project.width % 2;
    project.height -= project.height % 2;
    project.fps = bounded(project.fps, 30, 1, 120);
    project.timeline_leading_gap = bounded(project.timeline_leading_gap, 0, 0, 3600);

    clamp_grade(project.grade);
    normalise_grade_keyframes(project.grade_keyframes);
    normalise_project_audio(project.audio);

    for (AudioClip& clip : project.audio_clips)
        normalise_audio_clip(clip);
    for (Clip& clip : project.clips)
        normalise_clip(clip);
    for (VideoOverlay& overlay : project.video_overlays)
        normalise_overlay(overlay);
    normalise_boundaries(project);

    // Read only after normalise_clip has settled the in and out points and source durations;
    // earlier, reversed or non-finite points could give a different answer.
    const bool pending = clip_lengths_pending(project);
    const double duration = project_duration(project);
    // An audio clip starting past the end is pulled back to it. While a clip length is unknown the
    // duration is too short, and clamping would move audio clips away from their proper place for
    // good.
    if (!pending)
        for (AudioClip& clip : project.audio_clips)
            clip.start = std::clamp(clip.start, 0.0, duration);

    for (Title& title : project.titles)
        normalise_title(title);
    // 0 tells normalise_graphic to set no project limit while lengths are pending. A project
    // without measurable duration allows 30 seconds, as a limit near zero would squeeze animation
    // durations down to 0.05.
    const double longest = pending ? 0 : (duration > 1e-6 ? duration : 30);
    for (Graphic& graphic : project.graphics)
        normalise_graphic(graphic, longest);

    normalise_export(project.export_settings);
}

} // namespace vemo
