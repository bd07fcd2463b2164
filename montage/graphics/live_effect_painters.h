// The painters of the live effects: one pure function of the context per effect (snow, rain,
// fireworks, old film, ...), drawing one moment into the context's rectangle.
// Safe from any thread on the caller's own QPainter; no state survives a call.
#pragma once

#include "montage/graphics/live_effects.h"

#include <vector>

namespace vemo::montage {

void draw_effect_gradient(const LiveEffectContext& ctx);    // 1
void draw_effect_particles(const LiveEffectContext& ctx);   // 2
void draw_effect_waves(const LiveEffectContext& ctx);       // 3
void draw_effect_light_sweep(const LiveEffectContext& ctx); // 4
void draw_effect_snow(const LiveEffectContext& ctx);        // 5
void draw_effect_rain(const LiveEffectContext& ctx);        // 6
void draw_effect_leaves(const LiveEffectContext& ctx);      // 7
void draw_effect_stars(const LiveEffectContext& ctx);       // 8
void draw_effect_bubbles(const LiveEffectContext& ctx);     // 9
void draw_effect_fog(const LiveEffectContext& ctx);         // 10
void draw_effect_aurora(const LiveEffectContext& ctx);      // 11
void draw_effect_confetti(const LiveEffectContext& ctx);    // 12
void draw_effect_fireworks(const LiveEffectContext& ctx);   // 13
void draw_effect_balloons(const LiveEffectContext& ctx);    // 14
void draw_effect_hearts(const LiveEffectContext& ctx);      // 15
void draw_effect_shapes(const LiveEffectContext& ctx);      // 16
void draw_effect_network(const LiveEffectContext& ctx);     // 17
void draw_effect_lines(const LiveEffectContext& ctx);       // 18
void draw_effect_rings(const LiveEffectContext& ctx);       // 19
void draw_effect_mosaic(const LiveEffectContext& ctx);      // 20
void draw_effect_dot_wave(const LiveEffectContext& ctx);    // 21
void draw_effect_bokeh(const LiveEffectContext& ctx);       // 22
void draw_effect_lens_flare(const LiveEffectContext& ctx);  // 23
void draw_effect_vignette(const LiveEffectContext& ctx);    // 24
// Old film takes the unscaled time t: its grain changes 24 times a second at every speed.
void draw_effect_old_film(const LiveEffectContext& ctx, double t); // 25
void draw_effect_light_rays(const LiveEffectContext& ctx);         // 26
void draw_effect_parallax(const LiveEffectContext& ctx);           // 30 (slides)

// The painter of an effect id (old film included, with the context's time as its t); empty for
// ids without one.
LiveEffectPaint live_effect_paint_for(int id);

// Items of the effects whose count follows the intensity: a + trunc(b x intensity).
int live_effect_item_count(int id, float intensity);

// One fireworks rocket at the context's time: its burst point, its colour seed and where it is
// on its 2.8 s cycle (rising while phase < 0.6 s).
struct FireworkRocket {
    float x = 0, y = 0;
    float phase = 0;
    int seed = 0;
    bool rising() const { return phase < 0.6f; }
};
std::vector<FireworkRocket> firework_rockets(const LiveEffectContext& ctx);

} // namespace vemo::montage
