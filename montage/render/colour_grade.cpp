/*
 * Changes an RGBA frame in place, in a fixed order. The steps that need only a pixel's own colour
 * share one pass in floating point, and each further look is then a pass of its own over the bytes
 * the one before it left, so the order of the calls is part of the result. Passes that read other
 * pixels take them from one scratch copy, refilled as each such pass starts. A single noise state
 * serves grain and then glitch, so the same seed, time, grade and frame give the same picture.
 */
#include "montage/render/colour_grade.h"

#include "montage/render/look_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemo::montage {

namespace {

using Pixels = std::vector<std::uint8_t>;

// The convolution filter's 0bias=0.5 of the export, so that an embossed picture keeps its
// levels as in the exported video (the filter rounds sum + bias).
constexpr double kEmbossBias = 0.5;

// xorshift32; one state runs through the whole frame, grain first, then glitch.
struct Noise {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// The weights add up to 1, so a grey pixel keeps its own value as luma.
double luma(double r, double g, double b) {
    return 0.3 * r + 0.4 * g + 0.3 * b;
}

std::uint8_t to_byte(long value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0L, 255L));
}

// Has to name every field that pixel_pass acts on: a look left out here would do nothing when it
// is the only one set.
bool has_pixel_steps(const Grade& g) {
    return g.brightness != 0 || g.contrast != 1 || g.saturation != 1 || g.grayscale ||
           g.grain > 0 || g.filmic || g.warm || g.cool || g.teal_orange || g.faded_film ||
           g.sepia || g.invert || g.duotone || g.solarize || g.threshold;
}

// Works on channels scaled to 0..1 and rounds to bytes once at the end. Several steps leave values
// outside 0..1 for the next one to use, and the last clamp brings them back.
void pixel_pass(RgbaFrame& frame, const Grade& g, Noise& noise) {
    const double cut = 128.0 / 255.0;
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    std::uint8_t* p = frame.pixels.data();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        double c[3] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
        // Contrast turns about mid grey, then brightness is added: 0.75 with contrast 2 and
        // brightness 0.1 gives 1.1, held at 1.
        for (double& v : c)
            v = std::clamp((v - 0.5) * g.contrast + 0.5 + g.brightness, 0.0, 1.0);
        const double l0 = luma(c[0], c[1], c[2]);
        for (double& v : c)
            v = l0 + (v - l0) * g.saturation;
        // Uses the luma from before the saturation step, so saturation has no effect on a
        // grayscale picture.
        if (g.grayscale)
            c[0] = c[1] = c[2] = l0;
        if (g.filmic) {
            const double offset[3] = {0.025, 0.008, -0.012};
            for (int k = 0; k < 3; ++k)
                c[k] = std::clamp((c[k] - 0.5) * 1.12 + 0.5 + offset[k], 0.0, 1.0);
            const double l1 = luma(c[0], c[1], c[2]);
            for (double& v : c)
                v = l1 + (v - l1) * 0.82;
        }
        if (g.warm) {
            c[0] += 0.1;
            c[1] += 0.03;
            c[2] -= 0.1;
        }
        if (g.cool) {
            c[0] -= 0.1;
            c[1] += 0.02;
            c[2] += 0.1;
        }
        if (g.teal_orange) {
            const double l = luma(c[0], c[1], c[2]);
            // Shadow falls from 1 at black to 0 at mid grey, and highlight rises from 0 there to 1
            // at white, so at most one of them is above 0. A luma of 0.25 gives shadow 0.5: red
            // loses 0.03 and blue gains 0.035.
            const double shadow = std::clamp(1 - 2 * l, 0.0, 1.0);
            const double highlight = std::clamp(2 * l - 1, 0.0, 1.0);
            c[0] += 0.04 * highlight - 0.06 * shadow;
            c[1] += 0.015 * highlight + 0.015 * shadow;
            c[2] += 0.07 * shadow - 0.045 * highlight;
        }
        if (g.faded_film) {
            // Lifts black and lowers contrast: a red of 0 becomes -0.44 + 0.5 + 0.06 + 0.025 =
            // 0.145 before the colours are drawn towards their luma.
            const double offset[3] = {0.025, 0.008, -0.018};
            for (int k = 0; k < 3; ++k)
                c[k] = (c[k] - 0.5) * 0.88 + 0.5 + 0.06 + offset[k];
            const double l1 = luma(c[0], c[1], c[2]);
            for (double& v : c)
                v = l1 + (v - l1) * 0.78;
        }
        if (g.sepia) {
            // Copies, because each output row needs all three inputs and c is overwritten row by
            // row.
            const double r = c[0], gr = c[1], b = c[2];
            c[0] = std::clamp(0.393 * r + 0.769 * gr + 0.189 * b, 0.0, 1.0);
            c[1] = std::clamp(0.349 * r + 0.686 * gr + 0.168 * b, 0.0, 1.0);
            c[2] = std::clamp(0.272 * r + 0.534 * gr + 0.131 * b, 0.0, 1.0);
        }
        if (g.invert)
            for (double& v : c)
                v = 1 - v;
        if (g.duotone) {
            const double l = luma(c[0], c[1], c[2]);
            // Runs in a straight line between two colours: luma 0 gives bytes 23, 50, 77 and luma
            // 1 gives 244, 194, 122.
            c[0] = l * 221 / 255 + 23.0 / 255;
            c[1] = l * 144 / 255 + 50.0 / 255;
            c[2] = l * 45 / 255 + 77.0 / 255;
        }
        // Values from the cut upwards fold back down: byte 100 becomes 200, and byte 200 becomes
        // 110.
        if (g.solarize)
            for (double& v : c)
                v = v < cut ? 2 * v : 2 * (1 - v);
        if (g.threshold)
            c[0] = c[1] = c[2] = luma(c[0], c[1], c[2]) >= cut ? 1.0 : 0.0;
        if (g.grain > 0) {
            // The low 16 bits map to -1..1, so grain is the largest change in byte levels. One
            // draw serves all three channels, which keeps the grain free of colour.
            const double n = ((noise.next() & 0xFFFF) / 32767.5 - 1) * g.grain / 255;
            for (double& v : c)
                v += n;
        }
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0, 1.0) * 255));
    }
}

// Neighbourhood reads go through a copy taken when the pass starts, coordinates held at the
// frame's edges.
class Neighbours {
public:
    // Points into the caller's copy, so the object is good only until another pass refills that
    // copy.
    Neighbours(const RgbaFrame& frame, Pixels& copy) : w_(frame.width), h_(frame.height) {
        copy.assign(frame.pixels.begin(), frame.pixels.end());
        data_ = copy.data();
    }
    const std::uint8_t* at(int y, int x) const {
        y = std::clamp(y, 0, h_ - 1);
        x = std::clamp(x, 0, w_ - 1);
        return data_ + (static_cast<std::size_t>(y) * w_ + x) * 4;
    }

private:
    int w_;
    int h_;
    const std::uint8_t* data_ = nullptr;
};

std::uint8_t* pixel(RgbaFrame& frame, int y, int x) {
    return frame.pixels.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
}

// Hands write the nine samples around a pixel, row by row as the kernels are laid out, and the
// channel's old value, once for each colour channel. Despite its name, sums holds plain samples;
// the adding is left to write.
template <typename Kernel> void convolve_3x3(RgbaFrame& frame, Pixels& copy, Kernel&& write) {
    const Neighbours in(frame, copy);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            int sums[3][9];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::uint8_t* q = in.at(y + dy, x + dx);
                    for (int k = 0; k < 3; ++k)
                        sums[k][(dy + 1) * 3 + dx + 1] = q[k];
                }
            std::uint8_t* out = pixel(frame, y, x);
            for (int k = 0; k < 3; ++k)
                out[k] = write(sums[k], out[k]);
        }
}

// Adds 0.8 of the difference from a weighted blur whose weights add up to 16: a centre of 100 over
// a blur of 90 becomes 108.
void sharpen(RgbaFrame& frame, Pixels& copy) {
    static constexpr int kernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    convolve_3x3(frame, copy, [](const int* n, std::uint8_t centre) {
        double sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += kernel[i] * n[i];
        const double blurred = sum / 16;
        return static_cast<std::uint8_t>(
            std::lround(std::clamp(centre + 0.8 * (centre - blurred), 0.0, 255.0)));
    });
}

void emboss(RgbaFrame& frame, Pixels& copy) {
    // The weights add up to 1, so flat areas keep their brightness but for the bias, and only
    // edges running across the diagonal stand out strongly.
    static constexpr int kernel[9] = {-2, -1, 0, -1, 1, 1, 0, 1, 2};
    convolve_3x3(frame, copy, [](const int* n, std::uint8_t) {
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += kernel[i] * n[i];
        return to_byte(static_cast<long>(sum + kEmbossBias + 0.5));
    });
}

void blur(RgbaFrame& frame, Pixels& copy) {
    convolve_3x3(frame, copy, [](const int* n, std::uint8_t) {
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += n[i];
        // Nine bytes add up to at most 2295, and 2295 / 9 is 255, so no clamp is needed.
        return static_cast<std::uint8_t>(sum / 9);
    });
}

// Needs no copy, since a block is summed in full before it is written and no other block reads it.
void pixelate(RgbaFrame& frame) {
    constexpr int block = 16;
    for (int by = 0; by < frame.height; by += block)
        for (int bx = 0; bx < frame.width; bx += block) {
            // Blocks at the right and bottom edges may be smaller, and count follows their real
            // size: a width of 40 gives columns of 16, 16 and 8.
            const int y_end = std::min(by + block, frame.height);
            const int x_end = std::min(bx + block, frame.width);
            std::uint64_t sum[3] = {0, 0, 0};
            for (int y = by; y < y_end; ++y)
                for (int x = bx; x < x_end; ++x)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += pixel(frame, y, x)[k];
            const auto count = static_cast<std::uint64_t>(y_end - by) * (x_end - bx);
            for (int y = by; y < y_end; ++y)
                for (int x = bx; x < x_end; ++x)
                    for (int k = 0; k < 3; ++k)
                        pixel(frame, y, x)[k] = static_cast<std::uint8_t>(sum[k] / count);
        }
}

void posterize(RgbaFrame& frame) {
    std::uint8_t table[256];
    // Rounds to the nearest of six levels, 0 to 255 in steps of 51: 100 becomes 102, 25 becomes 0
    // and 26 becomes 51.
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<std::uint8_t>(std::lround(std::round(v / 51.0) * 51));
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            frame.pixels[i + k] = table[frame.pixels[i + k]];
}

// Red from `shift` columns to the left, blue from `shift` columns to the right.
void split_channels(RgbaFrame& frame, Pixels& copy, int shift) {
    const Neighbours in(frame, copy);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            std::uint8_t* out = pixel(frame, y, x);
            out[0] = in.at(y, x - shift)[0];
            out[2] = in.at(y, x + shift)[2];
        }
}

void colour_shift(RgbaFrame& frame, double time) {
    // The angle swings between -0.55 and 0.55 radians every 1.5 seconds, starting from 0; negative
    // times count as 0.
    const double theta = 0.55 * std::sin(2 * std::numbers::pi * std::max(time, 0.0) / 1.5);
    const double cos_t = std::cos(theta);
    const double sin_t = std::sin(theta);
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
        std::uint8_t* p = &frame.pixels[i];
        const double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        // u and v are the distances of red and blue from luma. The pair is turned by the angle,
        // and green is then rebuilt from luma and the turned pair.
        const double u = p[0] - y;
        const double v = p[2] - y;
        const double u2 = u * cos_t + v * sin_t;
        const double v2 = v * cos_t - u * sin_t;
        p[0] = to_byte(std::lround(y + u2));
        p[1] = to_byte(std::lround(y - 0.39465 * v2 - 0.5806 * u2));
        p[2] = to_byte(std::lround(y + v2));
    }
}

void flash(RgbaFrame& frame) {
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            frame.pixels[i + k] =
                static_cast<std::uint8_t>(std::min(frame.pixels[i + k] + 150, 255));
}

void glitch(RgbaFrame& frame, Pixels& copy, Noise& noise) {
    // A 1920x1080 frame gets a shift of 24 columns and bands of 90 rows. The lower limits keep the
    // shift visible in narrow frames and the band from being 0, which the division below could not
    // take.
    const int shift = std::max(2, frame.width / 80);
    const int band = std::max(1, frame.height / 12);
    const Neighbours in(frame, copy);
    for (int y = 0; y < frame.height; ++y) {
        const int direction = (y / band) % 2 == 0 ? shift : -shift;
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* from = in.at(y, x + direction);
            std::uint8_t* out = pixel(frame, y, x);
            // One draw from -12 to 12 for the whole pixel, so the noise changes brightness and not
            // colour balance.
            const int e = static_cast<int>(noise.next() % 25) - 12;
            for (int k = 0; k < 3; ++k)
                out[k] = to_byte(from[k] + e);
        }
    }
}

void vignette(RgbaFrame& frame) {
    const double half_w = std::max(frame.width / 2.0, 1.0);
    const double half_h = std::max(frame.height / 2.0, 1.0);
    for (int y = 0; y < frame.height; ++y) {
        const double dy = (y - (frame.height - 1) / 2.0) / half_h;
        for (int x = 0; x < frame.width; ++x) {
            const double dx = (x - (frame.width - 1) / 2.0) / half_w;
            // Close to 1 in the corners, where 0.45 of the brightness is left, and about 0.5 in
            // the middle of an edge, where about 0.72 is left.
            const double r = std::clamp((dx * dx + dy * dy) / 2, 0.0, 1.0);
            std::uint8_t* p = pixel(frame, y, x);
            for (int k = 0; k < 3; ++k)
                p[k] = to_byte(std::lround(p[k] * (1 - 0.55 * r)));
        }
    }
}

void flip(RgbaFrame& frame, Pixels& copy, bool mirror, bool vertical) {
    // The copy is needed because a pixel's source may already have been overwritten. With both
    // flags set the picture is turned by 180 degrees.
    copy.assign(frame.pixels.begin(), frame.pixels.end());
    const std::size_t w = static_cast<std::size_t>(frame.width);
    for (int y = 0; y < frame.height; ++y) {
        const std::size_t sy = vertical ? frame.height - 1 - y : y;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t sx = mirror ? w - 1 - x : x;
            std::copy_n(&copy[(sy * w + sx) * 4], 4, pixel(frame, y, static_cast<int>(x)));
        }
    }
}

// True for the first window seconds of each period: with 0.6 and 0.08, a time of 0.65 is inside
// and 0.7 is not. Negative times count as 0, which is inside.
bool in_window(double time, double period, double window) {
    return std::fmod(std::max(time, 0.0), period) < window;
}

} // namespace

void apply_colour_grade(RgbaFrame& frame, const Grade& grade, std::uint32_t seed,
                        double time_seconds) {
    if (grade_is_neutral(grade) || !frame.usable())
        return;
    // Passes that run to the end of pixels and those that count rows and columns then cover the
    // same pixels.
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    // An infinite or NaN time would turn the sine and the remainder below into NaN.
    if (!std::isfinite(time_seconds))
        time_seconds = 0;
    // A xorshift state of 0 stays 0 for good, so a zero seed needs a substitute.
    Noise noise{seed == 0 ? 0x9E3779B9u : seed};
    if (has_pixel_steps(grade))
        pixel_pass(frame, grade, noise);

    Pixels copy;
    if (grade.sharpen)
        sharpen(frame, copy);
    if (grade.emboss)
        emboss(frame, copy);
    if (grade.pixelate)
        pixelate(frame);
    if (grade.posterize)
        posterize(frame);
    if (grade.vhs)
        split_channels(frame, copy, 4);
    // Works on what vhs left, so with both on red comes from 9 columns away, except near the left
    // edge.
    if (grade.chromatic_aberration)
        split_channels(frame, copy, 5);
    if (grade.color_shift)
        colour_shift(frame, time_seconds);
    if (grade.blur)
        blur(frame, copy);
    if (grade.flash && in_window(time_seconds, 0.6, 0.08))
        flash(frame);
    if (grade.glitch && in_window(time_seconds, 1.3, 0.08))
        glitch(frame, copy, noise);
    if (grade.vignette)
        vignette(frame);
    if (grade.mirror || grade.vertical_flip)
        flip(frame, copy, grade.mirror, grade.vertical_flip);
}

} // namespace vemo::montage
