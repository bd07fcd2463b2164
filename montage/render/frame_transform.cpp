/*
 * Resamples one RGBA frame on the CPU in up to three passes: a quarter turn, a scaled placement on
 * the output canvas, and a free tilt. Each pass reads one buffer and fills another, so a pixel is
 * not overwritten while it is still needed as a source. The turn comes first because the fit, the
 * pan and the returned ratio are based on the turned size. The tilt comes last and samples the
 * placed canvas, not the source frame. Pixels are four-byte units copied whole, without blending.
 */
#include "montage/render/frame_transform.h"

#include "montage/model/rotation_cover.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vemo::montage {

namespace {

using Pixels = std::vector<std::uint8_t>;

std::size_t offset_of(std::size_t row, std::size_t column, std::size_t width) {
    return (row * width + column) * 4;
}

void copy_pixel(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to, from, 4);
}

// Pushes each source pixel to its new place. In a frame 3 wide and 2 high turned by 90, the pixel
// at row 0, column 0 goes to row 0, column 1 of a picture 2 wide: top left becomes top right.
void quarter_turn(RgbaFrame& frame, int rotation) {
    if (rotation != 90 && rotation != 180 && rotation != 270)
        return;
    const std::size_t w = static_cast<std::size_t>(frame.width);
    const std::size_t h = static_cast<std::size_t>(frame.height);
    const bool swaps = rotation != 180;
    // The row stride of the target: after 90 or 270 a row is as long as the old height, so
    // indexing with the old width would scramble the picture.
    const std::size_t new_width = swaps ? h : w;
    Pixels turned(w * h * 4);
    const std::uint8_t* source = frame.pixels.data();
    for (std::size_t i = 0; i < h; ++i) {
        for (std::size_t j = 0; j < w; ++j) {
            std::size_t row = 0;
            std::size_t column = 0;
            if (rotation == 90) {
                row = j;
                column = h - 1 - i;
            } else if (rotation == 180) {
                row = h - 1 - i;
                column = w - 1 - j;
            } else {
                row = w - 1 - j;
                column = i;
            }
            copy_pixel(&turned[offset_of(row, column, new_width)], source + offset_of(i, j, w));
        }
    }
    frame.pixels = std::move(turned);
    // The dimensions must change together with the pixels, since the caller reads both straight
    // after this call.
    if (swaps)
        std::swap(frame.width, frame.height);
}

// Whether floor(value) lies in [0, limit); NaN never does. `index` receives it.
bool floor_index(double value, std::size_t limit, std::size_t& index) {
    const double f = std::floor(value);
    // The range is tested on the double because converting a negative or too large double to an
    // integer is undefined.
    if (!(f >= 0 && f < static_cast<double>(limit)))
        return false;
    index = static_cast<std::size_t>(f);
    return true;
}

// The index range [from, to) that the box [origin, origin + size) covers in 0..limit.
void box_range(double origin, double size, int limit, int& from, int& to) {
    const double low = std::trunc(origin);
    // Half a pixel is added before truncating the far edge: origin 0.25 and size 99.5 give 100.25,
    // hence 100, while the near edge truncates to 0.
    const double high = std::trunc(origin + size + 0.5);
    from = low > 0 ? static_cast<int>(std::min(low, static_cast<double>(limit))) : 0;
    to = high < limit ? static_cast<int>(std::max(high, 0.0)) : limit;
}

} // namespace

double rotate_and_tilt_frame(RgbaFrame& frame, int rotation, bool fill_frame, double zoom,
                             double pan_x, double pan_y, double aspect, int out_width,
                             int out_height, double tilt_degrees) {
    if (!frame.usable())
        return 0;
    // Drops bytes beyond width * height * 4. The cast makes the product a size_t, so large frames
    // do not overflow int.
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    quarter_turn(frame, rotation);
    const double width = frame.width;
    const double height = frame.height;
    const double ratio = width / height;
    // The quarter turn is already done at this return. Writing the test as !(aspect > 0) also
    // turns away NaN.
    if (out_width < 1 || out_height < 1 || !(aspect > 0))
        return ratio;

    double box_w = out_width;
    double box_h = out_height;
    // A canvas wider than the aspect limits the box by height, otherwise by width. For 1920x1080
    // and aspect 1 the box is 1080x1080 with box_x 420; for 1080x1920 and aspect 16/9 it is
    // 1080x607.5.
    if (static_cast<double>(out_width) / out_height > aspect)
        box_w = out_height * aspect;
    else
        box_h = out_width / aspect;
    const double box_x = (out_width - box_w) / 2;
    const double box_y = (out_height - box_h) / 2;

    // The larger ratio covers the box, the smaller stays inside it. A 1920x1080 picture in a
    // 1080x1080 box has ratios 1 and 0.5625: filling uses 1, fitting 0.5625.
    const double fit = fill_frame ? std::max(box_h / height, box_w / width)
                                  : std::min(box_h / height, box_w / width);
    const double scale = fit * std::clamp(zoom, 1.0, 4.0);
    // The centred left edge plus the pan's share of half the overflow. With a 1920 wide picture in
    // a 1080 box at 420, the centred edge is 0 and half the overflow 420: pan 1 puts the picture's
    // left edge on the box's left edge, pan -1 aligns the right edges. Without overflow the pan
    // has no effect.
    const double x0 = box_x + (box_w - width * scale) / 2 +
                      std::max(0.0, (width * scale - box_w) / 2) * std::clamp(pan_x, -1.0, 1.0);
    const double y0 = box_y + (box_h - height * scale) / 2 +
                      std::max(0.0, (height * scale - box_h) / 2) * std::clamp(pan_y, -1.0, 1.0);

    const std::size_t out_w = static_cast<std::size_t>(out_width);
    const std::size_t out_h = static_cast<std::size_t>(out_height);
    const std::size_t in_w = static_cast<std::size_t>(frame.width);
    const std::size_t in_h = static_cast<std::size_t>(frame.height);
    // Source column per output column, or in_w where the picture does not reach.
    std::vector<std::size_t> columns(out_w, in_w);
    // The column mapping does not depend on the row, so it is worked out once. Sampling at pixel
    // centres (x + 0.5) with scale 2 and x0 0 maps outputs 0, 1, 2 to sources 0, 0, 1.
    for (std::size_t x = 0; x < out_w; ++x) {
        std::size_t sx = 0;
        if (floor_index((x + 0.5 - x0) / scale, in_w, sx))
            columns[x] = sx;
    }
    Pixels placed(out_w * out_h * 4, 0);
    for (std::size_t y = 0; y < out_h; ++y) {
        std::size_t sy = 0;
        if (!floor_index((y + 0.5 - y0) / scale, in_h, sy))
            continue;
        const std::uint8_t* row = frame.pixels.data() + offset_of(sy, 0, in_w);
        std::uint8_t* out = placed.data() + offset_of(y, 0, out_w);
        for (std::size_t x = 0; x < out_w; ++x)
            if (columns[x] < in_w)
                copy_pixel(out + x * 4, row + columns[x] * 4);
    }

    if (std::fabs(tilt_degrees) > 0.01) {
        const double cover = rotation_cover_scale(tilt_degrees, box_w, box_h);
        const double angle = tilt_degrees * std::numbers::pi / 180;
        const double cos_a = std::cos(angle);
        const double sin_a = std::sin(angle);
        const double cx = box_x + box_w / 2;
        const double cy = box_y + box_h / 2;
        int col_from = 0, col_to = 0, row_from = 0, row_to = 0;
        box_range(box_x, box_w, out_width, col_from, col_to);
        box_range(box_y, box_h, out_height, row_from, row_to);
        Pixels tilted(placed.size(), 0);
        // Walks the output pixels and looks up the source of each, which leaves no holes as
        // pushing rotated pixels forward would.
        for (int y = row_from; y < row_to; ++y) {
            const double dy = (y + 0.5 - cy) / cover;
            for (int x = col_from; x < col_to; ++x) {
                const double dx = (x + 0.5 - cx) / cover;
                // The inverse rotation, with y pointing down. At 90 degrees the output pixel 10
                // right of the centre reads from above the centre, so the content moves clockwise.
                const double u = std::floor(cx + dx * cos_a + dy * sin_a);
                const double v = std::floor(cy - dx * sin_a + dy * cos_a);
                // Keeps the lookup inside the box, so neither the surroundings of the box nor
                // memory outside the canvas is read.
                if (!(u >= col_from && u < col_to && v >= row_from && v < row_to))
                    continue;
                copy_pixel(&tilted[offset_of(y, x, out_w)],
                           &placed[offset_of(static_cast<std::size_t>(v),
                                             static_cast<std::size_t>(u), out_w)]);
            }
        }
        placed = std::move(tilted);
    }

    frame.pixels = std::move(placed);
    frame.width = out_width;
    frame.height = out_height;
    return ratio;
}

} // namespace vemo::montage
