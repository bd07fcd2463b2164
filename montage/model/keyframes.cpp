/*
 * Evaluates the keyframe lists of grades, audio clips, clips, overlays, graphics and titles at a
 * time t. An empty list falls back on the item's own values; otherwise find_span locates the
 * neighbouring keyframes and the function blends between them. Values that are not blended, such
 * as flags and texts, hold from the earlier keyframe until the next one is reached. Lists must be
 * sorted by time, because the lookup is a binary search.
 */
#include "montage/model/keyframes.h"

#include "montage/model/curves.h"

namespace vemo {

namespace {

// Where t falls in a list of at least one keyframe.
enum class Place { before, after, between };

// The pointers refer into the searched vector, so a Span must not outlive that vector or a change
// to it.
template <typename Keyframe> struct Span {
    Place place = Place::before;
    const Keyframe* a = nullptr; // the earlier keyframe, or the edge keyframe outside the span
    const Keyframe* b = nullptr; // between only
    double f = 0;                // between only
};

// `first_inclusive`: t equal to the first time counts as before it (the lists that hold the first
// keyframe's own values there); otherwise it counts as inside the span. Either way the first
// keyframe's values result. A t that is not a number lands on the last keyframe.
template <typename Keyframe>
Span<Keyframe> find_span(const std::vector<Keyframe>& list, double t, bool first_inclusive) {
    Span<Keyframe> span;
    const Keyframe& first = list.front();
    if (first_inclusive ? t <= first.time : t < first.time) {
        span.a = &first;
        return span;
    }
    // Finds the first keyframe later than t. Among keyframes of equal time the last one therefore
    // becomes a: times 0, 2, 2, 5 at t = 2 give the second 2 as a and 5 as b.
    const auto b = std::upper_bound(list.begin(), list.end(), t,
                                    [](double time, const Keyframe& k) { return time < k.time; });
    // The begin check guards std::prev below, which needs an element before b.
    if (b == list.end() || b == list.begin()) {
        span.place = Place::after;
        span.a = &list.back();
        return span;
    }
    span.place = Place::between;
    span.a = &*std::prev(b);
    span.b = &*b;
    // Here a.time <= t < b.time, so the divisor is above zero and f lies from 0 up to 1. Times 2
    // and 5 at t = 3 give one third.
    span.f = (t - span.a->time) / (span.b->time - span.a->time);
    return span;
}

double mix(double a, double b, double f) {
    return a + (b - a) * f;
}

// Takes long because std::lround returns it and std::clamp needs one type for all three arguments.
std::int32_t clamp_size(long size) {
    return static_cast<std::int32_t>(std::clamp(size, 8L, 400L));
}

} // namespace

Grade grade_at(const Grade& base, const std::vector<GradeKeyframe>& keyframes, double t) {
    // Before the first keyframe the base grade applies, whereas the other lists already show their
    // first keyframe there.
    if (keyframes.empty() || t < keyframes.front().time)
        return base;
    const Span span = find_span(keyframes, t, false);
    if (span.place != Place::between)
        return span.a->grade;
    const Grade& a = span.a->grade;
    const Grade& b = span.b->grade;
    // Starting from a copy of a holds grayscale and all looks until b's time; only the four
    // numbers blend.
    Grade grade = a;
    grade.brightness = mix(a.brightness, b.brightness, span.f);
    grade.contrast = mix(a.contrast, b.contrast, span.f);
    grade.saturation = mix(a.saturation, b.saturation, span.f);
    grade.grain = mix(a.grain, b.grain, span.f);
    return grade;
}

VolumeKeyframe volume_keyframe_at(const AudioClip& clip, double t) {
    // Filled by position, so the order must match the fields of VolumeKeyframe. The time is t
    // here, while the other fallbacks use 0.
    if (clip.volume_keyframes.empty())
        return {t,        clip.volume,  clip.eq_low_db, clip.eq_mid_db,      clip.eq_high_db,
                clip.pan, clip.fade_in, clip.fade_out,  clip.noise_reduction};
    const Span span = find_span(clip.volume_keyframes, t, true);
    // Outside the span the keyframe comes back with its own time, not t.
    if (span.place != Place::between)
        return *span.a;
    const VolumeKeyframe& a = *span.a;
    const VolumeKeyframe& b = *span.b;
    const double f = span.f;
    // noise_reduction is not blended below and stays as a has it.
    VolumeKeyframe result = a;
    result.time = t;
    result.volume = mix(a.volume, b.volume, f);
    result.eq_low_db = mix(a.eq_low_db, b.eq_low_db, f);
    result.eq_mid_db = mix(a.eq_mid_db, b.eq_mid_db, f);
    result.eq_high_db = mix(a.eq_high_db, b.eq_high_db, f);
    result.pan = mix(a.pan, b.pan, f);
    result.fade_in = mix(a.fade_in, b.fade_in, f);
    result.fade_out = mix(a.fade_out, b.fade_out, f);
    return result;
}

ClipKeyframe clip_keyframe_at(const Clip& clip, double t) {
    if (clip.keyframes.empty())
        return {0, clip.zoom, clip.pan_x, clip.pan_y, clip.audio_volume, clip.mute};
    const Span span = find_span(clip.keyframes, t, true);
    if (span.place != Place::between)
        return *span.a;
    const ClipKeyframe& a = *span.a;
    const ClipKeyframe& b = *span.b;
    const double f = span.f;
    // mute switches at b's time and does not change on the way.
    return {t,
            mix(a.zoom, b.zoom, f),
            mix(a.pan_x, b.pan_x, f),
            mix(a.pan_y, b.pan_y, f),
            mix(a.audio_volume, b.audio_volume, f),
            a.mute};
}

OverlayKeyframe overlay_keyframe_at(const VideoOverlay& overlay, double t) {
    if (overlay.keyframes.empty())
        return {0, overlay.width, overlay.x, overlay.y, overlay.opacity};
    const Span span = find_span(overlay.keyframes, t, true);
    // As with clips, an edge keyframe keeps its own time and only a blended result carries t.
    if (span.place != Place::between)
        return *span.a;
    const OverlayKeyframe& a = *span.a;
    const OverlayKeyframe& b = *span.b;
    const double f = span.f;
    return {t, mix(a.width, b.width, f), mix(a.x, b.x, f), mix(a.y, b.y, f),
            mix(a.opacity, b.opacity, f)};
}

GraphicKeyframe graphic_keyframe_at(const Graphic& graphic, double t) {
    if (graphic.keyframes.empty()) {
        // The size is copied unlimited here; graphic_state_at clamps it to 8..400.
        GraphicKeyframe own;
        own.time = 0;
        own.x = graphic.x;
        own.y = graphic.y;
        own.width = graphic.width;
        own.height = graphic.height;
        own.opacity = graphic.opacity;
        own.rotation = graphic.rotation;
        own.fill = graphic.fill;
        own.outline = graphic.outline;
        own.outline_width = graphic.outline_width;
        own.shadow = graphic.shadow;
        own.text = graphic.text;
        own.font_face = graphic.font_face;
        own.size = graphic.size;
        own.text_color = graphic.text_color;
        return own;
    }
    const Span span = find_span(graphic.keyframes, t, true);
    // Shadow, text, font face and size are not touched again below, so they hold from the earlier
    // keyframe.
    GraphicKeyframe result = *span.a;
    result.time = t;
    if (span.place != Place::between)
        return result;
    const GraphicKeyframe& a = *span.a;
    const GraphicKeyframe& b = *span.b;
    // Keyframes a microsecond or less apart are treated as a step: a's values hold until b is
    // reached.
    const double f = b.time - a.time <= 1e-6 ? 0 : span.f;
    result.x = mix(a.x, b.x, f);
    result.y = mix(a.y, b.y, f);
    result.width = mix(a.width, b.width, f);
    result.height = mix(a.height, b.height, f);
    result.opacity = mix(a.opacity, b.opacity, f);
    result.rotation = mix(a.rotation, b.rotation, f);
    result.outline_width = mix(a.outline_width, b.outline_width, f);
    // Colours are packed into one integer, so mix on the whole number would bleed between
    // channels: halfway from 0xFF0000 to 0x0000FF it would give 0x7F807F, with a green that
    // neither has.
    result.fill = lerp_color(a.fill, b.fill, f);
    result.outline = lerp_color(a.outline, b.outline, f);
    result.text_color = lerp_color(a.text_color, b.text_color, f);
    return result;
}

TitleKeyframe title_state_at(const Title& title, double t) {
    if (title.keyframes.empty()) {
        TitleKeyframe own;
        own.time = 0;
        own.kind = title.kind;
        own.text = title.text;
        own.font_face = title.font_face;
        own.font_file = title.font_file;
        // Each path through this function limits the size to 8..400, so callers get a usable one
        // even from out-of-range stored values.
        own.size = clamp_size(title.size);
        own.color = title.color;
        own.pos_x = title.pos_x;
        own.pos_y = title.pos_y;
        own.animations = title_animation_list(title);
        own.effects = title_effect_list(title);
        own.path = title.path;
        own.path_stroke = title.path_stroke;
        own.path_speed = title.path_speed;
        own.path_trace = title.path_trace;
        own.path_centered = title.path_centered;
        return own;
    }
    const Span span = find_span(title.keyframes, t, true);
    TitleKeyframe result = *span.a;
    result.size = clamp_size(result.size);
    // Before the first keyframe the result carries t; after the last it keeps that keyframe's
    // time.
    if (span.place == Place::before) {
        result.time = t;
        return result;
    }
    if (span.place == Place::after)
        return result;
    const TitleKeyframe& a = *span.a;
    const TitleKeyframe& b = *span.b;
    result.time = t;
    // Only size and colour blend. Position, text, animations and path jump at the next keyframe.
    // Sizes round to whole numbers: halfway from 20 to 31 is 25.5, which becomes 26.
    result.size = clamp_size(std::lround(mix(a.size, b.size, span.f)));
    result.color = lerp_color(a.color, b.color, span.f);
    return result;
}

} // namespace vemo
