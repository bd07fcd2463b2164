// Slide videos: one slide (theme, picture, camera motion, live effects) written as an H.264 MP4
// clip at the project's size and rate, MPEG-4 Part 2 where FFmpeg has no x264.
// Runs on the calling thread and shares nothing; a QGuiApplication must exist.
#pragma once

#include "montage/graphics/slide_drawing.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>

struct AVCodec;

namespace vemo::montage {

// Called after every frame with (frames done, frames in all); false cancels.
using SlideProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// What a slide video is made of: even sizes of at least 16, the rate as a fraction
// (numerator / denominator) and its value, and the frame count.
struct SlideVideoPlan {
    int width = 16, height = 16;
    int rate_num = 1, rate_den = 1;
    double rate = 1;
    double duration = 0.2;
    long long frames = 1;
    int gop = 1;         // a key frame every second
    bool still = true;   // no effect at all: one picture encoded N times
    bool motion = false; // a camera motion moves the layout
};
SlideVideoPlan plan_slide_video(int width, int height, double fps, double duration,
                                const vemo::LiveEffectsChoice& effects);

// Where the writer finds its encoders; tests replace x264 to reach the MPEG-4 fall-back.
struct SlideEncoderHooks {
    std::function<const AVCodec*()> find_x264;
};

// Writes the slide video to `output`, under a temporary name next to it that replaces the
// output only once the file is complete; the temporary is removed on every failure. A picture
// that cannot be loaded is left out. Throws vemo::ff::MediaError for FFmpeg failures ("slide
// encoder", "slide write", ...), std::runtime_error "cancelled" when progress returns false,
// "no video encoder is available for slides" and the canvas errors, std::bad_alloc.
void write_slide_video(const SlideTheme& theme, const std::filesystem::path& picture, int width,
                       int height, double fps, double duration, const std::filesystem::path& output,
                       const vemo::LiveEffectsChoice& effects, const SlideProgress& progress,
                       const SlideEncoderHooks* hooks = nullptr);

// The frame the video shows at t seconds (as a W x H premultiplied picture, sizes as planned).
QImage slide_video_frame(const SlideTheme& theme, const std::filesystem::path& picture, int width,
                         int height, double fps, double duration,
                         const vemo::LiveEffectsChoice& effects, double t);

} // namespace vemo::montage
