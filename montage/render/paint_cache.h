// Painters that remember what they painted: an export in windows builds the layers of the whole
// timeline for every window, and a graphic or a clip's live effects met again are taken from the
// earlier window's run folder instead of being painted once more.
// Used by one thread at a time (the export's, or the worker building its next window); the run
// folders it points into must stay until the export ends.
#pragma once

#include "montage/render/prerender_seam.h"

#include <filesystem>
#include <vector>

namespace vemo::montage {

class PaintCache {
public:
    explicit PaintCache(const PrerenderWriters& painters);
    PaintCache(const PaintCache&) = delete;
    PaintCache& operator=(const PaintCache&) = delete;

    // The painters with graphics and live effects remembered; valid while the cache lives.
    const PrerenderWriters& writers() const { return writers_; }

private:
    struct Painted {
        std::filesystem::path path;
        double rate = 0;
    };
    struct GraphicEntry {
        Graphic graphic;
        int n = 0; // the painters number their pictures (and may seed from it)
        int width = 0;
        int height = 0;
        double fps = 0; // 0 for a single picture
        double shown = 0;
        Painted painted;
    };
    struct EffectsEntry {
        LiveEffectsChoice effects;
        int n = 0;
        double duration = 0;
        int width = 0;
        int height = 0;
        double fps = 0;
        double shown = 0;
        Painted painted;
    };

    PrerenderWriters writers_;
    std::vector<GraphicEntry> graphics_;
    std::vector<EffectsEntry> effects_;
};

} // namespace vemo::montage
