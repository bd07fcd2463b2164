/*
 * Turns a clip's effect choice into painter calls for one moment. draw_live_effects filters the
 * chosen ids, builds one context from the rectangle, time, speed, strength and colour, then walks
 * the painter table, so layering follows the table and not the order of choice. The shorter
 * overloads fill in the default painters and walk and end in the longest one. The helpers at the
 * end derive their values from their arguments alone, so a frame can be drawn in isolation or
 * repeated with the same result.
 */
#include "montage/graphics/live_effects.h"

#include "montage/graphics/live_effect_painters.h"

#include "montage/model/vocabulary.h"

#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace vemo::montage {
namespace {

// Back to front: washes and patterns first, particles in the middle, lights and the vignette
// on top.
constexpr std::array<int, 26> kOrder = {1, 11, 20, 18, 21, 19, 17, 16, 10, 3,  26, 22, 30,
                                        8, 2,  5,  6,  7,  9,  14, 15, 12, 13, 4,  23, 24};
// Ids above this bound are rejected before the camera-motion test is asked about them.
constexpr int kLastLiveEffect = 30;

// One entry per step 0..2 in both tables; the getters clamp to 0..2, so a fourth entry would stay
// unreachable until the clamps change too.
constexpr std::array<float, 3> kIntensity = {0.6f, 1.0f, 1.5f};
constexpr std::array<float, 3> kTimeFactor = {0.55f, 1.0f, 1.8f};

bool holds(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::span<const int> live_effect_drawing_order() {
    return kOrder;
}

const LiveEffectPainters& live_effect_painters() {
    // A function-local static is initialised once even when several threads arrive together;
    // afterwards it is only read.
    static const LiveEffectPainters painters = [] {
        LiveEffectPainters p;
        for (int id : kOrder)
            p.table.push_back({id, live_effect_paint_for(id)});
        // The compositor hands Old film the unscaled time already.
        p.old_film = [](const LiveEffectContext& ctx) { draw_effect_old_film(ctx, ctx.time); };
        return p;
    }();
    return painters;
}

float live_effect_intensity(int strength) {
    return kIntensity[std::clamp(strength, 0, 2)];
}

float live_effect_time_factor(int speed) {
    return kTimeFactor[std::clamp(speed, 0, 2)];
}

bool is_overlay_live_effect(int id) {
    return id >= 0 && id <= kLastLiveEffect && !vemo::live_effect_moves_camera(id);
}

bool has_camera_motion(const vemo::LiveEffectsChoice& choice) {
    return std::any_of(choice.ids.begin(), choice.ids.end(),
                       [](int id) { return vemo::live_effect_moves_camera(id); });
}

LiveEffectContext live_effect_context(QPainter* g, const QRectF& rect,
                                      const vemo::LiveEffectsChoice& choice, double t,
                                      double duration, std::uint32_t base_colour) {
    const double since = std::isnan(t) ? 0.0 : std::max(t, 0.0);
    const double length = std::isnan(duration) ? 0.01 : std::max(duration, 0.01);
    // For t = 2 s, a duration of 8 s and speed 2, time becomes 2 x 1.8 = 3.6 while progress stays
    // 2 / 8 = 0.25: speed changes the motion, not the position within the clip. The 0.01 s floor
    // on the duration keeps the division defined.
    LiveEffectContext ctx;
    ctx.graphics = g;
    ctx.x = static_cast<float>(rect.x());
    ctx.y = static_cast<float>(rect.y());
    ctx.width = static_cast<float>(rect.width());
    ctx.height = static_cast<float>(rect.height());
    ctx.scale = ctx.height / 1080.0f;
    ctx.time = static_cast<float>(since * live_effect_time_factor(choice.speed));
    ctx.progress = static_cast<float>(std::clamp(since / length, 0.0, 1.0));
    ctx.intensity = live_effect_intensity(choice.strength);
    ctx.custom = choice.custom_color;
    // Both branches mask off the top byte, because painters expect plain 0xRRGGBB.
    ctx.colour = choice.custom_color ? (static_cast<std::uint32_t>(choice.color) & 0xFFFFFFu)
                                     : (base_colour & 0xFFFFFFu);
    return ctx;
}

void draw_live_effects(QPainter& g, const QRectF& rect, const vemo::LiveEffectsChoice& choice,
                       double t, double duration) {
    draw_live_effects(g, rect, choice, t, duration, live_effect_painters());
}

void draw_live_effects(QPainter& g, const QRectF& rect, const vemo::LiveEffectsChoice& choice,
                       double t, double duration, const LiveEffectPainters& painters) {
    draw_live_effects(g, rect, choice, t, duration, painters, LiveEffectWalk{});
}

void draw_live_effects(QPainter& g, const QRectF& rect, const vemo::LiveEffectsChoice& choice,
                       double t, double duration, const LiveEffectPainters& painters,
                       const LiveEffectWalk& walk) {
    std::vector<int> working;
    working.reserve(choice.ids.size());
    // Parallax gets in only through the walk's flag, as it counts as a camera motion and fails the
    // overlay test.
    for (int id : choice.ids)
        if (is_overlay_live_effect(id) || (walk.parallax && id == kLiveEffectParallax))
            working.push_back(id);
    if (working.empty())
        return;
    // The negated comparisons also reject NaN sizes.
    if (!(rect.width() >= 2) || !(rect.height() >= 2))
        return;

    // The replaced clip, the render hint and whatever the painters change in the state last until
    // the matching restore.
    g.save();
    g.setClipRect(rect, Qt::ReplaceClip);
    g.setRenderHint(QPainter::Antialiasing, true);
    const LiveEffectContext ctx =
        live_effect_context(&g, rect, choice, t, duration, walk.base_colour);
    // Walking the table instead of the ids paints an effect once even if its id is listed twice.
    for (const LiveEffectPainter& painter : painters.table)
        if (painter.paint && holds(working, painter.id))
            painter.paint(ctx);
    if (painters.old_film && holds(working, kLiveEffectOldFilm)) {
        LiveEffectContext film = ctx;
        // Old film flickers at 24 frames a second whatever the chosen speed.
        film.time = static_cast<float>(std::isnan(t) ? 0.0 : std::max(t, 0.0));
        painters.old_film(film);
    }
    g.restore();
}

// Multiplies and xor-shifts mix the item number and salt. The low 24 bits fit a float exactly, so
// the largest result is 16777215 / 16777216 and never rounds up to 1.
float effect_random(std::uint32_t n, std::uint32_t salt) {
    std::uint32_t x = (n * 0x9E3779B1u) ^ (0x27D4EB2Fu - salt * 0x7A143589u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return static_cast<float>(x & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

std::uint32_t lerp_rgb(std::uint32_t a, std::uint32_t b, float f) {
    auto channel = [&](int shift) -> std::uint32_t {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        // The clamp keeps an f outside 0..1 from spilling into the neighbouring channel. From 0 to
        // 255 at f = 0.45, 114.75 rounds to 115.
        const long v = std::lroundf(ca + (cb - ca) * f);
        return static_cast<std::uint32_t>(std::clamp(v, 0L, 255L)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

std::uint32_t pick_effect_colour(const LiveEffectContext& ctx, std::uint32_t n,
                                 std::uint32_t salt) {
    static constexpr std::array<std::uint32_t, 6> kPalette = {0xFF5A5F, 0xFFC145, 0x3DDC97,
                                                              0x4CC9F0, 0x9B5DE5, 0xF15BB5};
    if (!ctx.custom) {
        const float u = effect_random(n, salt);
        // The factor just under 6 spreads u over indexes 0..5: u = 0.5 gives 2.9995, hence entry
        // 2.
        return kPalette[std::min<size_t>(static_cast<size_t>(u * 5.999f), kPalette.size() - 1)];
    }
    // Around a custom colour, about 40 % of the items keep it, 30 % are lightened and 30 %
    // darkened.
    const float u = effect_random(n, salt + 7);
    if (u < 0.4f)
        return ctx.colour;
    if (u < 0.7f)
        return lerp_rgb(ctx.colour, 0xFFFFFF, 0.45f);
    return lerp_rgb(ctx.colour, 0x000000, 0.25f);
}

void fill_radial_glow(QPainter& g, float cx, float cy, float radius, std::uint32_t rgb,
                      float alpha) {
    // Written as negations so that a NaN radius or alpha draws nothing.
    if (!(radius >= 0.5f) || !(alpha >= 1.0f))
        return;
    const int a = static_cast<int>(std::clamp(alpha, 0.0f, 255.0f));
    const int r = (rgb >> 16) & 0xFF, gr = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Stops from the centre out: full, a quarter at 45 % of the radius (55 % in from the rim),
    // clear at the rim.
    QRadialGradient gradient(QPointF(cx, cy), radius);
    gradient.setColorAt(0.0, QColor(r, gr, b, a));
    // The truncated quarter of the centre's alpha: 200 gives 50.
    gradient.setColorAt(0.45, QColor(r, gr, b, static_cast<int>(a * 0.25f)));
    gradient.setColorAt(1.0, QColor(r, gr, b, 0));
    QPainterPath disc;
    disc.addEllipse(QPointF(cx, cy), radius, radius);
    g.fillPath(disc, gradient);
}

} // namespace vemo::montage
