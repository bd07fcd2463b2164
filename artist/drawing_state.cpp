/*
 * Holds the analysis that turns a picture into the planes from which strokes are planned. The
 * constructor stores the colours and luminance and prepares blank drawing layers; analyse then
 * derives the tone, subject mask, shading, hatch directions, edges, focus point and paper grain.
 * The filters in between return new planes, but edge_map and structure_tensor read the current
 * tone, so their results depend on when they are called. The steps of analyse therefore have a
 * fixed order: the mask precedes the tone adjustment, and both precede the shading, directions and
 * edges. Large temporary planes are released or reused on the way to limit memory.
 */
#include "artist/drawing_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vemo::montage {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Smoothstep of a value clamped to 0..1.
float smooth(float d) {
    d = clamp01(d);
    return d * d * (3 - 2 * d);
}

// One horizontal box filter of width 2r + 1 over every row, edge pixels repeated.
void box_rows(const float* in, float* out, int width, int height, int r) {
    // A running sum makes the cost independent of r, and double keeps rounding from building up
    // along the row. With r = 1 and a row a, b, c the sum starts as a + a + b and then becomes a +
    // b + c.
    const double scale = 1.0 / (2 * r + 1);
    for (int y = 0; y < height; ++y) {
        const float* row = in + static_cast<size_t>(y) * width;
        float* target = out + static_cast<size_t>(y) * width;
        double sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += row[std::clamp(i, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            target[x] = static_cast<float>(sum * scale);
            sum += row[std::min(x + r + 1, width - 1)];
            sum -= row[std::max(x - r, 0)];
        }
    }
}

// One vertical box filter, one running sum per column so that rows are read in order.
void box_columns(const float* in, float* out, int width, int height, int r,
                 std::vector<double>& sums) {
    const double scale = 1.0 / (2 * r + 1);
    const size_t w = static_cast<size_t>(width);
    // blur reuses the same sums for each pass, so the old totals must go first. The vector needs
    // one entry per column.
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int i = -r; i <= r; ++i) {
        const float* row = in + static_cast<size_t>(std::clamp(i, 0, height - 1)) * w;
        for (size_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        float* target = out + static_cast<size_t>(y) * w;
        const float* enter = in + static_cast<size_t>(std::min(y + r + 1, height - 1)) * w;
        const float* leave = in + static_cast<size_t>(std::max(y - r, 0)) * w;
        for (size_t x = 0; x < w; ++x) {
            target[x] = static_cast<float>(sums[x] * scale);
            sums[x] += enter[x];
            sums[x] -= leave[x];
        }
    }
}

// Samples every `step`-th value of `plane` (optionally only where `where` exceeds 0.5), sorted.
std::vector<float> sorted_samples(const Plane& plane, size_t step, const Plane* where = nullptr) {
    // Callers read percentiles by index from the sorted result. It can be empty when `where`
    // rejects every sampled pixel, so a caller that passes a mask must check before indexing.
    std::vector<float> samples;
    samples.reserve(plane.size() / step + 1);
    for (size_t i = 0; i < plane.size(); i += step) {
        if (!where || (*where)[i] > 0.5f)
            samples.push_back(plane[i]);
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

// Maps 0..0.5 to 0..0.376 and 0.5..1 to 0.4..0.96: 0.25 gives about 0.158 and 0.75 about 0.70. The
// input must already lie in 0..1, since pow of a negative base with these exponents is NaN.
float tone_curve(float v) {
    if (v < 0.5f)
        return 0.376f * std::pow(2 * v, 1.25f);
    return 0.4f + 0.56f * std::pow(2 * (v - 0.5f), 0.9f);
}

} // namespace

DrawingState::DrawingState(int width_, int height_, const std::vector<PixelRgb>& pixels,
                           bool coloured_, bool fade_background_,
                           std::function<void()> progress_hook_)
    : width(width_), height(height_), pixel_count(0), coloured(coloured_),
      fade_background(fade_background_), progress_hook(std::move(progress_hook_)) {
    // The product is taken in 64 bits so that it cannot overflow before the comparison; afterwards
    // every pixel index fits an int.
    if (width < 1 || height < 1 || int64_t{width} * height > INT32_MAX)
        throw std::invalid_argument("the drawing size is out of range");
    pixel_count = width * height;
    if (pixels.size() != static_cast<size_t>(pixel_count))
        throw std::invalid_argument("the picture pixels do not match the drawing size");

    const size_t n = static_cast<size_t>(pixel_count);
    for (auto& plane : picture_rgb)
        plane.resize(n);
    luminance.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const float r = pixels[k].red * 255.0f;
        const float g = pixels[k].green * 255.0f;
        const float b = pixels[k].blue * 255.0f;
        picture_rgb[0][k] = r;
        picture_rgb[1][k] = g;
        picture_rgb[2][k] = b;
        luminance[k] = 0.299f * r + 0.587f * g + 0.114f * b;
    }
    // A transmittance of 1 absorbs nothing, so all pigments start as if none had been laid down.
    for (auto& plane : pigment_transmittance)
        plane.assign(n, 1.0f);
    for (int i = 0; i < pigment_count; ++i) {
        const uint32_t rgb = pencil_colours[i];
        const float channel[3] = {float((rgb >> 16) & 0xFF), float((rgb >> 8) & 0xFF),
                                  float(rgb & 0xFF)};
        // Converts a pencil colour into absorption relative to the paper: a channel at half the
        // paper's value gives about 0.69. The 0.0001 keeps a zero channel finite, at about 9.2,
        // and the floor of 0.004 keeps a channel as bright as the paper from giving zero or
        // negative absorption.
        for (int c = 0; c < 3; ++c)
            pigments[i][c] = std::max(0.004f, -std::log(channel[c] / paper_rgb[c] + 0.0001f));
    }
    graphite.assign(n, 0.0f);
    edge_reference = 1;
}

// Three box passes in a row come close to a Gaussian, at a cost that does not grow with the
// radius. A value spreads up to 3 x radius pixels each way; a radius of 0 or less returns a plain
// copy.
Plane DrawingState::blur(const Plane& plane, int radius) const {
    if (radius <= 0)
        return plane;
    Plane result = plane;
    Plane rows(plane.size());
    std::vector<double> sums(static_cast<size_t>(width));
    for (int iteration = 0; iteration < 3; ++iteration) {
        box_rows(result.data(), rows.data(), width, height, radius);
        box_columns(rows.data(), result.data(), width, height, radius, sums);
    }
    return result;
}

// Takes differences across two pixels without halving them, so a ramp of 0.01 per pixel yields
// 0.02; thresholds on the result count on that scale. The outermost pixels stay 0.
Plane DrawingState::gradient_magnitude(const Plane& p) const {
    Plane result(p.size(), 0.0f);
    const size_t w = static_cast<size_t>(width);
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            const size_t k = x + y * w;
            result[k] = std::hypot(p[k + 1] - p[k - 1], p[k + w] - p[k - w]);
        }
    }
    return result;
}

Plane DrawingState::edge_map(int radius) const {
    Plane result = gradient_magnitude(blur(tone, radius));
    for (size_t k = 0; k < result.size(); ++k)
        result[k] *= std::min(1.0f, 1.5f * subject_mask[k]);
    return result;
}

// Blurs the products of the gradients rather than the gradients themselves, so the opposite slopes
// on the two sides of a thin line add up instead of cancelling. pre_radius sets the detail seen,
// tensor_radius the neighbourhood that is averaged.
StructureTensor DrawingState::structure_tensor(int pre_radius, int tensor_radius) const {
    const size_t n = static_cast<size_t>(pixel_count);
    const size_t w = static_cast<size_t>(width);
    Plane xx(n, 0.0f), yy(n, 0.0f), xy(n, 0.0f);
    {
        const Plane p = blur(tone, pre_radius);
        for (int y = 1; y + 1 < height; ++y) {
            for (int x = 1; x + 1 < width; ++x) {
                const size_t k = x + y * w;
                const float dx = p[k + 1] - p[k - 1];
                const float dy = p[k + w] - p[k - w];
                xx[k] = dx * dx;
                yy[k] = dy * dy;
                xy[k] = dx * dy;
            }
        }
    }
    xx = blur(xx, tensor_radius);
    yy = blur(yy, tensor_radius);
    xy = blur(xy, tensor_radius);
    StructureTensor result;
    // The tensor planes become the result so that no further plane is allocated.
    result.orientation = std::move(xy);
    result.coherence = std::move(xx);
    for (size_t k = 0; k < n; ++k) {
        // These planes still hold the tensor's inputs, so all three values are read before either
        // result is stored.
        const float jxx = result.coherence[k];
        const float jyy = yy[k];
        const float jxy = result.orientation[k];
        // Half the atan2 is the main gradient direction, and the quarter turn makes it run along
        // the edge: a purely horizontal gradient gives pi/2, a vertical line. Coherence goes from
        // 0 for no preferred direction to almost 1 for a single one; the small constant keeps
        // blank areas at 0 instead of 0 / 0.
        result.orientation[k] = 0.5f * std::atan2(2 * jxy, jxx - jyy) + pi / 2;
        result.coherence[k] = std::hypot(jxx - jyy, 2 * jxy) / (jxx + jyy + 0.00004f);
    }
    return result;
}

// Smooths without blurring across edges: of the four windows that have the pixel as a corner, the
// one with the least variance supplies the mean. Summed-area tables make each window cost four
// lookups whatever the radius.
Plane DrawingState::kuwahara(const Plane& plane, int radius) const {
    const size_t stride = static_cast<size_t>(width) + 1;
    std::vector<double> sums(stride * (height + 1), 0.0);
    std::vector<double> squares(stride * (height + 1), 0.0);
    for (int y = 0; y < height; ++y) {
        double row_sum = 0, row_square = 0;
        for (int x = 0; x < width; ++x) {
            const double v = plane[x + static_cast<size_t>(y) * width];
            row_sum += v;
            row_square += v * v;
            // The tables have an extra first row and column of zeros, so windows touching the top
            // or left border need no special case.
            const size_t at = (x + 1) + (y + 1) * stride;
            sums[at] = sums[at - stride] + row_sum;
            squares[at] = squares[at - stride] + row_square;
        }
    }
    // Window [x0, x1] x [y0, y1], inclusive and already cut to the picture.
    auto window = [&](int x0, int x1, int y0, int y1, double& mean) {
        const size_t a = x0 + y0 * stride, b = (x1 + 1) + y0 * stride;
        const size_t c = x0 + (y1 + 1) * stride, d = (x1 + 1) + (y1 + 1) * stride;
        const double count = double(x1 - x0 + 1) * (y1 - y0 + 1);
        mean = (sums[d] - sums[b] - sums[c] + sums[a]) / count;
        return (squares[d] - squares[b] - squares[c] + squares[a]) / count - mean * mean;
    };
    Plane result(plane.size());
    for (int y = 0; y < height; ++y) {
        const int top = std::max(y - radius, 0), bottom = std::min(y + radius, height - 1);
        for (int x = 0; x < width; ++x) {
            const int left = std::max(x - radius, 0), right = std::min(x + radius, width - 1);
            double best_mean = 0, mean = 0;
            double best = window(left, x, top, y, best_mean);
            const int windows[3][4] = {
                {x, right, top, y}, {left, x, y, bottom}, {x, right, y, bottom}};
            for (const auto& wnd : windows) {
                const double variance = window(wnd[0], wnd[1], wnd[2], wnd[3], mean);
                if (variance < best) {
                    best = variance;
                    best_mean = mean;
                }
            }
            result[x + static_cast<size_t>(y) * width] = static_cast<float>(best_mean);
        }
    }
    return result;
}

void DrawingState::adjust_tones(const Plane& first_mask) {
    const size_t n = tone.size();
    double weighted = 0, weights = 0;
    for (size_t k = 0; k < n; ++k) {
        const double w = 0.55 * first_mask[k] + 0.45 * subject_mask[k];
        weighted += tone[k] * w;
        weights += w;
    }
    const double mean = weighted / (0.000001 + weights);
    // Picks the power that moves the weighted mean towards 0.46: a mean of 0.25 gives about 0.56,
    // and 0.25 to that power is 0.46. The inner clamp keeps the logarithm finite and away from 0;
    // the outer one limits the change, so a mean of 0.1 gets 0.5 instead of 0.34.
    const double gamma =
        std::clamp(std::log(0.46) / std::log(std::clamp(mean, 0.02, 0.9)), 0.5, 1.5);
    if (gamma != 1.0) {
        for (float& t : tone)
            t = static_cast<float>(std::pow(static_cast<double>(t), gamma));
    }

    double count = 0.000001, sum = 0, square = 0;
    for (size_t k = 0; k < n; ++k) {
        if (first_mask[k] > 0.5f) {
            count += 1;
            sum += tone[k];
            square += double(tone[k]) * tone[k];
        }
    }
    const double tone_mean = sum / count;
    const double sd = std::sqrt(std::max(0.0, square / count - tone_mean * tone_mean));
    // Measures how much contrast is lacking: 0 from a deviation of 0.265 upwards, 1 from 0.205
    // downwards, and 0.5 at 0.235.
    const float o = static_cast<float>(std::clamp((0.265 - sd) / 0.06, 0.0, 1.0));

    const Plane big = blur(tone, static_cast<int>(std::lround(height * 0.045)));
    const Plane small = blur(tone, 2);
    for (size_t k = 0; k < n; ++k) {
        const float t = tone[k];
        // Adds half of the finest detail again, plus 0.15 to 0.55 of the difference between the
        // near and the wide surroundings, more when the picture is flat.
        const float u =
            clamp01((small[k] - big[k]) * (0.4f * o + 0.15f) + t + (t - small[k]) * 0.5f);
        // Blends in up to 55% of an S-curve that leaves 0, 0.5 and 1 in place. With o = 1, a value
        // of 0.25 falls to about 0.20.
        tone[k] = u + 0.55f * o * (u * u * (3 - 2 * u) - u);
    }
}

void DrawingState::analyse() {
    const size_t n = static_cast<size_t>(pixel_count);
    const size_t w = static_cast<size_t>(width);

    tone.resize(n);
    for (size_t k = 0; k < n; ++k)
        tone[k] = luminance[k] / 255.0f;

    {
        // Stretches the tones between the 1st and 99th percentiles, so a few extreme pixels do not
        // set the range. The added 0.01 avoids a division by zero: a picture of one single tone
        // becomes 0 throughout.
        const std::vector<float> samples = sorted_samples(tone, 17);
        const size_t count = samples.size();
        const float lo = samples[static_cast<size_t>(std::floor(count * 0.01))];
        const float hi = samples[static_cast<size_t>(std::floor(count * 0.99))];
        for (float& t : tone)
            t = clamp01((t - lo) / (hi - lo + 0.01f));
    }

    if (fade_background)
        subject_mask = find_subject();
    else
        subject_mask.assign(n, 1.0f);

    // Fades the mask towards the border. With a height of 500 the band is 30 pixels when the
    // background fades, otherwise 10; the mask is multiplied by 0 at the outermost pixel, by 0.5
    // halfway and by 1 from the band's end.
    const float band = height * (fade_background ? 0.06f : 0.02f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int d = std::min({x, y, width - 1 - x, height - 1 - y});
            subject_mask[x + y * w] *= smooth(d / band);
        }
    }
    // Copied before the portrait steps get the state, because adjust_tones weighs this mask
    // together with the final one.
    const Plane first_mask = subject_mask;
    if (fade_background) {
        extend_portrait_body(*this);
        remove_flat_background(*this);
    }
    report_progress();

    adjust_tones(first_mask);

    Plane smooth_picture = blur(kuwahara(tone, 2), 1);
    {
        const Plane detail = blur(tone, 1);
        shade_smooth.resize(n);
        shade_detail.resize(n);
        // Shade is darkness, the inverse of tone, and the mask brings it to 0 outside the subject.
        for (size_t k = 0; k < n; ++k) {
            shade_smooth[k] = (1 - smooth_picture[k]) * subject_mask[k];
            shade_detail[k] = (1 - detail[k]) * subject_mask[k];
        }
    }

    StructureTensor t1 = structure_tensor(3, 11);
    {
        StructureTensor fine = structure_tensor(1, 2);
        fine_orientation = std::move(fine.orientation);
        fine_coherence = std::move(fine.coherence);
    }

    flatness = blur(gradient_magnitude(blur(tone, 2)), 4);
    // Turns gradient into flatness: 1 up to 0.014, 0.5 at 0.027 and 0 from 0.04.
    for (float& f : flatness)
        f = 1 - smooth((f - 0.014f) / 0.026f);
    flatness = blur(flatness, 3);
    report_progress();

    {
        StructureTensor t2 = structure_tensor(6, 26);
        // Directions are averaged as vectors of the doubled angle, because a line at 0 and one at
        // pi are the same line and would otherwise cancel out. The default vector (about 0, -1)
        // stands for a hatch angle of -pi/4, and it takes over where the picture has no clear
        // direction.
        const float default_x = static_cast<float>(std::cos(-std::numbers::pi / 2));
        const float default_y = -1.0f;
        Plane coarse_x(n), coarse_y(n);
        for (size_t k = 0; k < n; ++k) {
            const float o = std::clamp(t2.coherence[k] * 1.2f, 0.0f, 0.8f);
            const float a = 2 * t2.orientation[k];
            coarse_x[k] = o * std::cos(a) + (1 - o) * default_x;
            coarse_y[k] = o * std::sin(a) + (1 - o) * default_y;
        }
        t2 = {};
        coarse_x = blur(coarse_x, 26);
        coarse_y = blur(coarse_y, 26);
        // The fine vector reuses T1's planes.
        Plane& fine_x = t1.orientation;
        Plane& fine_y = t1.coherence;
        for (size_t k = 0; k < n; ++k) {
            // m and a must both be taken before the stores below, since fine_x and fine_y are the
            // very planes they are read from. The local direction starts to count at a coherence
            // of 0.08 and reaches its limit of 0.97 near 0.52.
            const float m = std::clamp((t1.coherence[k] - 0.08f) * 2.2f, 0.0f, 0.97f);
            const float a = 2 * t1.orientation[k];
            float fx = m * std::cos(a) + (1 - m) * default_x;
            float fy = m * std::sin(a) + (1 - m) * default_y;
            // Flat areas take the coarse direction, so their hatching runs evenly instead of
            // following noise.
            fx += (coarse_x[k] - fx) * flatness[k];
            fy += (coarse_y[k] - fy) * flatness[k];
            fine_x[k] = fx;
            fine_y[k] = fy;
        }
        coarse_x = {};
        coarse_y = {};
        fine_x = blur(fine_x, 9);
        fine_y = blur(fine_y, 9);
        hatch_angle.resize(n);
        // Halving undoes the doubled angle. t1 may be released only after this loop, because it
        // owns both vector planes.
        for (size_t k = 0; k < n; ++k)
            hatch_angle[k] = 0.5f * std::atan2(fine_y[k], fine_x[k]);
        t1 = {};
    }

    edge_strength = edge_map(1);
    for (size_t k = 0; k < n; ++k)
        edge_strength[k] *= 1 - 0.8f * flatness[k];
    edge_density = blur(edge_strength, 14);

    {
        double sum_w = 0, sum_x = 0, sum_y = 0;
        for (int y = 0; y < height; y += 3) {
            for (int x = 0; x < width; x += 3) {
                // The focus is the centre of gravity of the squared edge density, with a
                // bell-shaped preference for mid-width and 40% of the height. Squaring lets a busy
                // spot outweigh broad, weak texture.
                const double u = 2 * (double(x) / width - 0.5);
                const double v = 2 * (double(y) / height - 0.4);
                const double density = edge_density[x + y * w];
                const double weight = std::exp(-2 * (u * u + v * v)) * density * density;
                sum_w += weight;
                sum_x += weight * x;
                sum_y += weight * y;
            }
        }
        focus_x = static_cast<float>(sum_x / (0.000000001 + sum_w));
        focus_y = static_cast<float>(sum_y / (0.000000001 + sum_w));
    }

    {
        const std::vector<float> samples = sorted_samples(edge_density, 19, &subject_mask);
        // The 90th percentile of edge density inside the subject. It stays 1 when there are no
        // samples or the percentile is 0, so the reference is above 0 in each case.
        edge_reference = 1;
        if (!samples.empty()) {
            const float value = samples[static_cast<size_t>(std::floor(samples.size() * 0.9))];
            if (value > 0)
                edge_reference = value;
        }
    }

    {
        const Plane broad = blur(kuwahara(smooth_picture, 9), 2);
        smooth_picture = {};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t k = x + y * w;
                // Closeness to the focus: for a height of 1000 it is 1 within 217 pixels and falls
                // to 0 at 837.
                const float f =
                    clamp01(1.35f - std::hypot(x - focus_x, y - focus_y) / (0.62f * height));
                const float mask = subject_mask[k];
                // At the focus the shading stays as it is; far away it becomes 0.8 x (0.65 broad +
                // 0.35 smooth), so remote parts turn lighter and simpler.
                shade_smooth[k] = (0.8f + 0.2f * f) * ((1 - broad[k]) * mask * (0.65f - 0.65f * f) +
                                                       (0.35f + 0.65f * f) * shade_smooth[k]);
                // Uses the shade_smooth value just updated above, so the order matters. Far away
                // 60% of the detail is replaced by it, at the focus none.
                shade_detail[k] =
                    (0.6f - 0.6f * f) * shade_smooth[k] + (0.4f + 0.6f * f) * shade_detail[k];
                edge_strength[k] *= 0.45f + 0.55f * f;
            }
        }
    }

    {
        const Plane smooth6 = blur(shade_smooth, 6);
        const Plane detail4 = blur(shade_detail, 4);
        for (size_t k = 0; k < n; ++k) {
            const float f = 0.85f * flatness[k];
            const float mask = subject_mask[k];
            // Flat areas move up to 85% of the way to the blurred shading, which evens them out.
            // The clamp also provides the range that tone_curve needs.
            float v = clamp01(shade_smooth[k] + (smooth6[k] - shade_smooth[k]) * f);
            // Adds a faint base tone inside the mask that grows with v and is complete from v =
            // 1/6, so blank paper stays blank.
            shade_smooth[k] = tone_curve(v) + std::min(6 * v, 1.0f) * 0.045f * mask;
            v = clamp01(shade_detail[k] + (detail4[k] - shade_detail[k]) * f);
            shade_detail[k] = tone_curve(v) + std::min(6 * v, 1.0f) * 0.045f * mask;
        }
    }

    grain.resize(n);
    for (float& g : grain)
        g = next_random();
    grain = blur(grain, 1);
    // The blur draws the noise together around its middle, so this spreads it out again about 0.5:
    // 0.6 becomes 0.72.
    for (float& g : grain)
        g = clamp01((g - 0.5f) * 2.2f + 0.5f);
    report_progress();
}

} // namespace vemo::montage
