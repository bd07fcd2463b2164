/*
 * Copies a set of painters and puts a lookup in front of three of them: graphic sequences, single
 * graphic frames and clip effect sequences. Each wrapper scans its list for an entry with the same
 * inputs, returns the stored path on a match, and otherwise calls the original painter and appends
 * the result. Both graphic wrappers share one list. The remaining writers and settings are passed
 * through as they came.
 */
#include "montage/render/paint_cache.h"

namespace vemo::montage {

namespace fs = std::filesystem;

// The wrappers capture `this` to reach the lists, so the writers must not be called once the cache
// is gone.
PaintCache::PaintCache(const PrerenderWriters& painters) : writers_(painters) {
    // Linear searches: a project holds a handful of graphics and effect clips per window.
    writers_.graphic_sequence =
        [this, paint = painters.graphic_sequence](const fs::path& run, const Graphic& graphic,
                                                  int width, int height, double fps, int n,
                                                  double* rate, const SequenceLimits& limits) {
            // The run folder is not compared, so a match may return a path inside an earlier run's
            // folder. Sizes and times must match exactly.
            for (const GraphicEntry& e : graphics_)
                if (e.n == n && e.fps == fps && e.width == width && e.height == height &&
                    e.shown == limits.shown_seconds && e.graphic == graphic) {
                    if (rate)
                        *rate = e.painted.rate;
                    return e.painted.path;
                }
            // Kept in a local so that the rate is remembered even when this caller passes null and
            // a later one asks for it.
            double painted_rate = 1;
            fs::path path = paint(run, graphic, width, height, fps, n, &painted_rate, limits);
            if (rate)
                *rate = painted_rate;
            // Reached only when the painter returns: a throw stores nothing and the next call
            // paints again. An empty path is stored too, so a graphic that draws nothing is not
            // tried twice.
            graphics_.push_back(
                {graphic, n, width, height, fps, limits.shown_seconds, {path, painted_rate}});
            return path;
        };
    writers_.graphic_frame = [this, paint = painters.graphic_frame](const fs::path& run,
                                                                    const Graphic& graphic,
                                                                    int width, int height, int n) {
        // The test for fps 0 keeps a sequence of the same graphic, held in the same list, from
        // being returned as a single picture.
        for (const GraphicEntry& e : graphics_)
            if (e.n == n && e.fps == 0 && e.width == width && e.height == height &&
                e.graphic == graphic)
                return e.painted.path;
        fs::path path = paint(run, graphic, width, height, n);
        graphics_.push_back({graphic, n, width, height, 0, 0, {path, 0}});
        return path;
    };
    writers_.clipfx_sequence = [this, paint = painters.clipfx_sequence](
                                   const fs::path& run, const LiveEffectsChoice& effects,
                                   double duration, int width, int height, double fps, int n,
                                   double* rate, const SequenceLimits& limits) {
        // The clip's duration is part of the match here, so the same effects on a longer clip are
        // painted anew.
        for (const EffectsEntry& e : effects_)
            if (e.n == n && e.duration == duration && e.fps == fps && e.width == width &&
                e.height == height && e.shown == limits.shown_seconds && e.effects == effects) {
                if (rate)
                    *rate = e.painted.rate;
                return e.painted.path;
            }
        double painted_rate = 1;
        fs::path path = paint(run, effects, duration, width, height, fps, n, &painted_rate, limits);
        if (rate)
            *rate = painted_rate;
        effects_.push_back(
            {effects, n, duration, width, height, fps, limits.shown_seconds, {path, painted_rate}});
        return path;
    };
}

} // namespace vemo::montage
