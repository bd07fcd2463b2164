// The artist drawing video: a picture turned into an MP4 in which it is drawn stroke by stroke in
// graphite or colour pencils, with the finished drawing held at the end. One call runs on the
// calling thread (colour mode adds joined unmixing workers) and shares nothing with others.
#pragma once

#include "artist/drawing_state.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace vemo::montage {

// Optional knobs of a run. The defaults are what the program uses.
struct ArtistRunOptions {
    unsigned workers = 0; // pigment-unmixing workers; 0 follows the hardware (always 1..16)
    // Replaces the planning after the analysis (the construction lines, the mode's passes and
    // the ordering); tests use it to plan nothing or a few strokes.
    std::function<void(DrawingState&)> plan;
    // Sees every canvas (canvas_width x canvas_height BGRA) just before it is encoded.
    std::function<void(int64_t frame, const uint8_t* canvas)> frame_observer;
};

// The sizes and frame counts of one run, all derived before any work.
struct ArtistVideoLayout {
    int width = 16; // video size, even, at least 16
    int height = 16;
    double fps = 30;       // 1..120
    double duration = 40;  // seconds, 1..600
    int canvas_width = 16; // the frames are drawn at this size and scaled when encoded
    int canvas_height = 16;
    int picture_width = 0; // the fitted picture W x H, centred at (offset_x, offset_y)
    int picture_height = 0;
    int offset_x = 0;
    int offset_y = 0;
    int64_t total_frames = 2;
    int64_t hold_frames = 0;
    int64_t drawing_frames = 1;
};

// The layout for a picture of picture_width x picture_height pixels (both above 0). Throws
// std::runtime_error "the picture is too narrow to draw" when the fitted picture is under 48
// pixels on a side.
ArtistVideoLayout artist_video_layout(int width, int height, double fps, double duration,
                                      int picture_width, int picture_height);

// Plans the strokes of an analysed drawing as a run does: the construction lines, the passes of
// the mode, the ordering. Throws what the progress hook throws and std::bad_alloc.
void plan_artist_drawing(DrawingState& state);

// The number of points that frame n shows when `drawing_frames` frames draw strokes whose points
// per kind are `kind_points`, each kind taking a share of the time in proportion to `weights`.
int64_t artist_frame_points(int64_t n, int64_t drawing_frames,
                            const std::array<double, kind_count>& kind_points,
                            const std::array<double, kind_count>& weights, int64_t total_points);

// Paints the drawn pencil with its tip at canvas (tip_x, tip_y) in the colours of `stroke`,
// saving every pixel it covers in `saved` (appended; put back in reverse order). `canvas` holds
// canvas_width x canvas_height pixels of blue, green, red, alpha.
void draw_artist_pencil(uint8_t* canvas, int canvas_width, int canvas_height, float tip_x,
                        float tip_y, const DrawingStroke& stroke,
                        const std::array<std::array<float, 3>, pigment_count>& pigments,
                        std::vector<SavedPixel>& saved);

// Writes the drawing of `picture` as a width x height video at fps to `output` and returns the
// number of strokes. `progress` may be empty; it gets (0, total) before the analysis and between
// its steps, then (n, total) after frame n; returning false cancels. The video is written under a
// temporary name and published only when complete, so a failed run leaves `output` as it was.
// Throws std::runtime_error ("could not open the picture", "the picture is too narrow to draw",
// "the picture has nothing to draw", "cancelled", ...), vemo::ff::MediaError or std::bad_alloc.
uint64_t write_artist_video(const std::filesystem::path& picture, int width, int height, double fps,
                            const ArtistDrawingSettings& settings,
                            const std::filesystem::path& output,
                            const std::function<bool(int64_t done, int64_t total)>& progress,
                            const ArtistRunOptions& options = {});

} // namespace vemo::montage
