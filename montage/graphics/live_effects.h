// The live-effect compositor: a clip's overlay effects (snow, confetti, light rays, ...) painted
// at one moment in a fixed order over one shared context, and the stateless random source,
// colour picks and radial glow that every painter uses. Frames are pure functions of time.
// Safe from any thread on the caller's own QPainter; painter tables are immutable once made.
#pragma once

#include "montage/model/track_records.h"

#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vemo::montage {

// LiveEffect ids with a meaning of their own here.
inline constexpr int kLiveEffectOldFilm = 25;
inline constexpr int kLiveEffectParallax = 30;

// What every painter of one call receives. Sizes in the painters are designed for a frame 1080
// pixels high and multiplied by `scale`.
struct LiveEffectContext {
    QPainter* graphics = nullptr;
    float x = 0, y = 0, width = 0, height = 0; // the effect rectangle, pixels
    float scale = 1;                           // height / 1080
    float time = 0;                            // seconds: max(t, 0) x the speed's time factor
    float progress = 0;                        // 0..1 of the clip
    float intensity = 1;                       // the strength's factor
    std::uint32_t colour = 0xFFFFFF;           // 0xRRGGBB: the custom colour, else white
    bool custom = false;
};

using LiveEffectPaint = std::function<void(const LiveEffectContext&)>;

struct LiveEffectPainter {
    int id = 0;
    LiveEffectPaint paint; // empty: the effect has no painter yet and is skipped
};

// The painters one call walks: `table` in drawing order, then Old film over everything, with
// the unscaled time.
struct LiveEffectPainters {
    std::vector<LiveEffectPainter> table;
    LiveEffectPaint old_film;
};

// The drawing order of the overlay effects (Old film, 25, is drawn after all of them).
std::span<const int> live_effect_drawing_order();

// The program's painters, in drawing order; built once, immutable.
const LiveEffectPainters& live_effect_painters();

// Intensity of strength 0..2 (clamped): 0.6, 1.0, 1.5; time factor of speed 0..2: 0.55, 1, 1.8.
float live_effect_intensity(int strength);
float live_effect_time_factor(int speed);

// The context of one call: rect, the choice's strength, speed and colour, t seconds since the
// clip's start and its duration. base_colour stands in for white when the choice has no
// custom colour (slides pass their theme colour).
LiveEffectContext live_effect_context(QPainter* g, const QRectF& rect,
                                      const vemo::LiveEffectsChoice& choice, double t,
                                      double duration, std::uint32_t base_colour = 0xFFFFFF);

// Paints the choice's overlay effects (ids 1..26; camera motions and unknown ids are skipped)
// into rect: each present effect once, in table order, Old film last. The clip is set to rect
// (replacing the caller's), anti-aliased; the painter's state is restored. Nothing for a rect
// narrower or lower than 2 pixels. Never throws.
void draw_live_effects(QPainter& g, const QRectF& rect, const vemo::LiveEffectsChoice& choice,
                       double t, double duration);
void draw_live_effects(QPainter& g, const QRectF& rect, const vemo::LiveEffectsChoice& choice,
                       double t, double duration, const LiveEffectPainters& painters);

// How one walk differs between clips and slides: slides also paint Parallax depth (30) over the
// moving picture, and their effects default to the theme's colour instead of white.
struct LiveEffectWalk {
    bool parallax = false;
    std::uint32_t base_colour = 0xFFFFFF;
};
void draw_live_effects(QPainter& g, const QRectF& rect, const vemo::LiveEffectsChoice& choice,
                       double t, double duration, const LiveEffectPainters& painters,
                       const LiveEffectWalk& walk);

// True for the overlay effects 1..26.
bool is_overlay_live_effect(int id);
// True when the choice holds a camera motion (0, 27..30).
bool has_camera_motion(const vemo::LiveEffectsChoice& choice);

// A stateless value in [0, 1) for item n and salt: the same arguments give the same value on
// every call and thread.
float effect_random(std::uint32_t n, std::uint32_t salt);

// A colour 0xRRGGBB for item n: one of six palette colours, or around the custom colour.
std::uint32_t pick_effect_colour(const LiveEffectContext& ctx, std::uint32_t n, std::uint32_t salt);

// Per channel lroundf(a + (b - a) x f); f is not clamped; no alpha byte.
std::uint32_t lerp_rgb(std::uint32_t a, std::uint32_t b, float f);

// A soft disc of radius r around (cx, cy): rgb at `alpha` (0..255) in the centre fading to
// clear at the rim, faint over the outer half. Nothing for r < 0.5 or alpha < 1.
void fill_radial_glow(QPainter& g, float cx, float cy, float radius, std::uint32_t rgb,
                      float alpha);

} // namespace vemo::montage
