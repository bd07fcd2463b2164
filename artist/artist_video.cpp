/*
 * Turns a picture into a video of a pencil drawing it stroke by stroke. The layout fixes canvas,
 * picture and frame counts, a planning pass fills a DrawingState with ordered strokes, and the
 * frame loop stamps their points onto one canvas that persists between frames. artist_frame_points
 * says how many points must be visible at each frame. The pencil is painted over the canvas only
 * while a frame is encoded and is then taken off again. The result goes to a temporary file that
 * is published after the encoder has finished.
 */
#include "artist/artist_video.h"

#include "artist/drawing_encoder.h"
#include "artist/picture_reader.h"
#include "engine/batch/publish.h"
#include "engine/runtime/logger.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace vemo::montage {

namespace {

constexpr const char* log_category = "artist";

// Debug lines with the time each step took; costs a clock read when debug logging is off.
class StepTimer {
public:
    void lap(const char* step) {
        const auto now = std::chrono::steady_clock::now();
        log_debug(log_category, "{}: {:.3f} s", step,
                  std::chrono::duration<double>(now - start_).count());
        // Restarting the clock makes each lap cover only the step since the previous one.
        start_ = now;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

void plan_artist_drawing(DrawingState& state) {
    StepTimer timer;
    state.plan_construction_lines();
    timer.lap("construction lines");
    state.report_progress();
    // The detail pass changes place with the mode: before the colour in a coloured drawing, after
    // shading and smudging in a pencil one.
    if (state.coloured) {
        state.detail_pass();
        timer.lap("detail pass");
        state.colour_pass();
        timer.lap("colour pass");
    } else {
        state.pencil_shading_pass();
        timer.lap("pencil shading pass");
        state.smudge_pass(6, 2);
        timer.lap("smudge pass");
        state.detail_pass();
        timer.lap("detail pass");
    }
    state.closing_pass();
    timer.lap("closing pass");
    state.order_strokes();
    timer.lap("stroke order");
}

ArtistVideoLayout artist_video_layout(int width, int height, double fps, double duration,
                                      int picture_width, int picture_height) {
    ArtistVideoLayout layout;
    // Clearing the lowest bit rounds down to an even size, so 1081 becomes 1080.
    layout.width = std::max(16, width & ~1);
    layout.height = std::max(16, height & ~1);
    // NaN would pass through std::clamp unchanged, so values that are not finite are replaced
    // first.
    layout.fps = std::clamp(std::isfinite(fps) ? fps : 30.0, 1.0, 120.0);
    layout.duration = std::clamp(std::isfinite(duration) ? duration : 40.0, 1.0, 600.0);

    // Scales the canvas until its long side reaches 2400 or its short side 1080, whichever comes
    // first. A 1280x720 video gives min(1.875, 1.5) = 1.5 and a canvas of 1920x1080; 3840x2160
    // gives 0.5 and the same canvas.
    const double s = std::min(2400.0 / std::max(layout.width, layout.height),
                              1080.0 / std::min(layout.width, layout.height));
    layout.canvas_width = std::max(16L, std::lround(layout.width * s));
    layout.canvas_height = std::max(16L, std::lround(layout.height * s));

    // The picture keeps its proportions and fills at most 96% of either side. On a 1920x1080
    // canvas a 3000x2000 picture gets f = 0.5184 and becomes 1555x1037. Both picture sides must be
    // above zero, as they are divisors.
    const double f = std::min(layout.canvas_height * 0.96 / picture_height,
                              layout.canvas_width * 0.96 / picture_width);
    layout.picture_width =
        static_cast<int>(std::clamp(std::lround(picture_width * f), 1L, long{layout.canvas_width}));
    layout.picture_height = static_cast<int>(
        std::clamp(std::lround(picture_height * f), 1L, long{layout.canvas_height}));
    // Very long shapes end here: 100x3000 on that canvas would be only 35 pixels wide.
    if (layout.picture_width < 48 || layout.picture_height < 48)
        throw std::runtime_error("the picture is too narrow to draw");
    layout.offset_x = (layout.canvas_width - layout.picture_width) / 2;
    layout.offset_y = (layout.canvas_height - layout.picture_height) / 2;

    layout.total_frames = std::max(2LL, std::llround(layout.fps * layout.duration));
    // The finished drawing is held for a tenth of the duration, at most 3 seconds. At 30 fps and
    // 40 seconds that is 90 of 1200 frames, which leaves 1110 for drawing.
    layout.hold_frames = std::llround(std::min(layout.duration * 0.1, 3.0) * layout.fps);
    // At least one drawing frame must remain, since artist_frame_points divides by this number.
    layout.drawing_frames = std::max<int64_t>(1, layout.total_frames - layout.hold_frames);
    return layout;
}

// Returns the cumulative number of points due by the end of frame n, counted from 0. Each kind of
// stroke receives time in proportion to its weight, however many points it has, and a kind without
// points receives none. With kinds of 100 and 300 points, both of weight 1, and p = 0.75, the
// budget is 1.5: the first kind uses 1, and the second gets half its points, so 250 are due.
int64_t artist_frame_points(int64_t n, int64_t drawing_frames,
                            const std::array<double, kind_count>& kind_points,
                            const std::array<double, kind_count>& weights, int64_t total_points) {
    const double p = static_cast<double>(n + 1) / static_cast<double>(drawing_frames);
    // The last drawing frame and the hold frames take the exact total, so rounding cannot leave a
    // point undrawn.
    if (p >= 1)
        return total_points;
    double total_weight = 0;
    for (int kind = 0; kind < kind_count; ++kind) {
        if (kind_points[kind] > 0)
            total_weight += weights[kind];
    }
    double budget = p * total_weight;
    double done = 0;
    for (int kind = 0; kind < kind_count; ++kind) {
        if (kind_points[kind] == 0)
            continue;
        const double w = weights[kind];
        // The budget never falls below zero here, so a weight above it is positive and the
        // division is defined.
        if (w > budget)
            return static_cast<int64_t>(done + kind_points[kind] * budget / w);
        budget -= w;
        done += kind_points[kind];
    }
    return total_points;
}

// Paints the tool with its tip at the given point and its shaft rising to the right, and appends
// every overwritten pixel to `saved` so the caller can undo it. k runs along the shaft and a
// across it: k = 100 on the axis lies 61 pixels right of the tip and 79 above.
void draw_artist_pencil(uint8_t* canvas, int canvas_width, int canvas_height, float tip_x,
                        float tip_y, const DrawingStroke& stroke,
                        const std::array<std::array<float, 3>, pigment_count>& pigments,
                        std::vector<SavedPixel>& saved) {
    const bool eraser = stroke.medium == 3 || stroke.medium == 4;
    float tip[3] = {45, 45, 50};
    // The index is checked before it is used on the pigment table; a stroke outside the range
    // keeps the dark default tip.
    const bool coloured_tip =
        stroke.medium == 1 && stroke.pigment >= 0 && stroke.pigment < pigment_count;
    if (coloured_tip) {
        for (int c = 0; c < 3; ++c)
            tip[c] = std::exp(-pigments[stroke.pigment][c]) * paper_rgb[c];
    }
    static constexpr float eraser_colour[3] = {225, 170, 165};
    static constexpr float stump_colour[3] = {205, 198, 186};
    static constexpr float wood_colour[3] = {222, 190, 145};
    static constexpr float paint_colour[3] = {196, 142, 48};

    for (int k = 0; k < 130; ++k) {
        // The sharpened end widens from 0.5 at the tip to 6.5 at k = 15, the half-width of the
        // shaft; an eraser is 9 throughout.
        const float v = eraser ? 9.0f : (k < 16 ? k * 0.4f + 0.5f : 6.5f);
        const float* c = eraser               ? eraser_colour
                         : stroke.medium == 2 ? stump_colour
                         : k < 5              ? tip
                         : k < 16             ? wood_colour
                         : coloured_tip       ? tip
                                              : paint_colour;
        // Half-pixel steps keep rounding from leaving holes in the slanted shaft. The price is
        // that one pixel can be painted, and therefore saved, several times.
        for (float a = -v; a <= v; a += 0.5f) {
            const long x = std::lroundf(tip_x + k * 0.61f + a * 0.79f);
            const long y = std::lroundf(tip_y - k * 0.79f + a * 0.61f);
            if (x < 0 || y < 0 || x >= canvas_width || y >= canvas_height)
                continue;
            const int64_t offset = (static_cast<int64_t>(y) * canvas_width + x) * 4;
            uint8_t* pixel = canvas + offset;
            saved.push_back({offset, pixel[0], pixel[1], pixel[2]});
            // Shades the shaft from full brightness at one edge (a = -v) to 0.7 at the other,
            // which makes it look round.
            const float shade = 1 - (a / v * 0.5f + 0.5f) * 0.3f;
            // The colour tables are in red, green, blue order and the canvas in blue, green, red,
            // so the indices are reversed.
            pixel[0] = static_cast<uint8_t>(c[2] * shade);
            pixel[1] = static_cast<uint8_t>(c[1] * shade);
            pixel[2] = static_cast<uint8_t>(c[0] * shade);
        }
    }
}

uint64_t write_artist_video(const std::filesystem::path& picture_path, int width, int height,
                            double fps, const ArtistDrawingSettings& settings,
                            const std::filesystem::path& output,
                            const std::function<bool(int64_t done, int64_t total)>& progress,
                            const ArtistRunOptions& options) {
    StepTimer timer;
    QImage picture = open_picture(picture_path);
    const ArtistVideoLayout layout = artist_video_layout(width, height, fps, settings.duration,
                                                         picture.width(), picture.height());
    const int64_t total = layout.total_frames;
    // A progress callback that returns false cancels by exception. The drawing state gets the same
    // check with 0 frames done, so planning can be cancelled too.
    auto report = [&](int64_t done) {
        if (progress && !progress(done, total))
            throw std::runtime_error("cancelled");
    };
    report(0);

    const int W = layout.picture_width, H = layout.picture_height;
    DrawingState state(W, H, load_picture_pixels(picture, W, H, 0xFFFFFFFFu), settings.coloured,
                       settings.fade_background, [&] { report(0); });
    state.unmix_worker_count = options.workers;
    picture = QImage(); // a large photograph need not stay decoded while the drawing is planned
    timer.lap("picture");

    state.analyse();
    timer.lap("analysis");
    if (options.plan)
        options.plan(state);
    else
        plan_artist_drawing(state);
    timer.lap("planning");

    // Rendering must start from blank layers, with full transmittance and no graphite, whatever
    // planning left in them.
    for (auto& plane : state.pigment_transmittance)
        std::fill(plane.begin(), plane.end(), 1.0f);
    std::fill(state.graphite.begin(), state.graphite.end(), 0.0f);
    // The frame loop subtracts 1 from the stroke count, which would wrap around for an empty list.
    if (state.strokes.empty())
        throw std::runtime_error("the picture has nothing to draw");
    log_debug(log_category, "{} strokes, {} points, {} frames", state.strokes.size(),
              state.points.size(), total);

    std::array<double, kind_count> kind_points{};
    int64_t total_points = 0;
    for (const DrawingStroke& stroke : state.strokes) {
        // An out-of-range kind is counted with the nearest valid one, so its points still get a
        // share of the time.
        kind_points[std::clamp(stroke.kind, 0, kind_count - 1)] +=
            static_cast<double>(stroke.point_count);
        total_points += stroke.point_count;
    }
    const auto& weights = settings.coloured ? colour_kind_weights : pencil_kind_weights;

    const int CW = layout.canvas_width, CH = layout.canvas_height;
    std::vector<uint8_t> canvas(static_cast<size_t>(CW) * CH * 4);
    for (size_t i = 0; i < canvas.size(); i += 4) {
        canvas[i] = 236;
        canvas[i + 1] = 243;
        canvas[i + 2] = 246;
        canvas[i + 3] = 255;
    }
    // Holds a raw pointer into the canvas, so the vector must not be resized from here on.
    const StampCanvas stamp_canvas{W, layout.offset_x, layout.offset_y, canvas.data(), CW};

    // Declared before the encoder, so on an exception the encoder is destroyed first. Leaving
    // early also skips publish_output at the end.
    TemporaryOutput temporary(output);
    DrawingEncoder encoder;
    encoder.open(temporary.path(), CW, CH, layout.width, layout.height, layout.fps);

    std::vector<SavedPixel> saved;
    // An eraser needs the most samples across, 37 for a half-width of 9, so 40 for each of the 130
    // steps avoids reallocation.
    saved.reserve(130 * 40);
    float pencil_x = W * 0.5f, pencil_y = H * 0.5f;
    size_t stroke_index = 0;
    int64_t point_index = 0;
    int64_t drawn = 0;
    const int64_t drawing_frames = layout.drawing_frames;
    for (int64_t n = 0; n < total; ++n) {
        const int64_t target =
            artist_frame_points(n, drawing_frames, kind_points, weights, total_points);
        // Continues where the previous frame stopped, possibly in the middle of a stroke. A stroke
        // without points is passed over and does not count as drawn.
        while (drawn < target && stroke_index < state.strokes.size()) {
            const DrawingStroke& stroke = state.strokes[stroke_index];
            if (point_index < stroke.point_count) {
                state.render_stamp(stroke, point_index, stamp_canvas);
                const StrokePoint& p = state.points[stroke.first_point + point_index];
                pencil_x = p.x;
                pencil_y = p.y;
                ++drawn;
            }
            if (++point_index >= stroke.point_count) {
                ++stroke_index;
                point_index = 0;
            }
        }
        saved.clear();
        if (n < drawing_frames) {
            // Once the last stroke is complete the index equals the stroke count, so the last
            // stroke's tool stays in hand.
            const size_t shown = std::min(stroke_index, state.strokes.size() - 1);
            draw_artist_pencil(canvas.data(), CW, CH, layout.offset_x + pencil_x,
                               layout.offset_y + pencil_y, state.strokes[shown], state.pigments,
                               saved);
        }
        // The observer sees exactly what is encoded, pencil included.
        if (options.frame_observer)
            options.frame_observer(n, canvas.data());
        encoder.encode_canvas(canvas.data());
        // Restoring backwards matters for pixels saved more than once: their later entries hold
        // pencil colour, and only the first holds the drawing beneath, so it must be written last.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            uint8_t* pixel = canvas.data() + it->offset;
            pixel[0] = it->blue;
            pixel[1] = it->green;
            pixel[2] = it->red;
        }
        report(n + 1);
    }
    timer.lap("frames");
    // The encoder must finish the file before it is published under the final name.
    encoder.finish();
    publish_output(temporary);
    return state.strokes.size();
}

} // namespace vemo::montage
