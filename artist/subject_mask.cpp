// The subject mask: a geodesic colour distance from the picture's upper border on a coarse grid,
// a portrait's shoulders traced down to the bottom, and flat light background areas removed.
#include "artist/drawing_state.h"

#include <algorithm>
#include <cmath>

namespace vemo::montage {

namespace {

constexpr int bucket_count = 1200;
constexpr float unreached_cost = 9.0f;

// Buckets are 0.001 of cost wide: 0.0345 goes to bucket 34. Costs from about 1.2 up share the last
// bucket, where order no longer matters much because the mask is already full at 0.16.
int bucket_of(float cost) {
    return std::min(static_cast<int>(cost * 1000), bucket_count - 1);
}

// Running maximum or minimum over windows of 2r + 1 cells, along rows (step 1) or columns.
void window_filter(std::vector<float>& grid, int columns, int rows, int r, bool along_rows,
                   bool maximum) {
    // Reads come from a copy, so a cell already filtered never feeds its neighbour's window.
    // Clamped indices repeat the border cell.
    const std::vector<float> source = grid;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            float best = source[i + j * columns];
            for (int d = -r; d <= r; ++d) {
                const int ii = along_rows ? std::clamp(i + d, 0, columns - 1) : i;
                const int jj = along_rows ? j : std::clamp(j + d, 0, rows - 1);
                const float v = source[ii + jj * columns];
                best = maximum ? std::max(best, v) : std::min(best, v);
            }
            grid[i + j * columns] = best;
        }
    }
}

} // namespace

int subject_cell_size(int width, int height) {
    // A longer side of 1000 gives cells of 4 pixels; anything below 440 gives 1, so the grid is
    // then the picture itself.
    return std::max(1, std::max(width, height) / 220);
}

Plane DrawingState::find_subject() const {
    const int s = subject_cell_size(width, height);
    const int columns = width / s;
    const int rows = height / s;
    const size_t cells = static_cast<size_t>(columns) * rows;

    std::array<std::vector<float>, 3> colour;
    for (int c = 0; c < 3; ++c) {
        // Blurring by half a cell first makes the single centre sample stand for the cell's
        // surroundings rather than for one noisy pixel.
        const Plane blurred = blur(picture_rgb[c], s / 2);
        colour[c].resize(cells);
        for (int j = 0; j < rows; ++j) {
            const int py = std::clamp(static_cast<int>(j * s + s * 0.5), 0, height - 1);
            for (int i = 0; i < columns; ++i) {
                const int px = std::clamp(static_cast<int>(i * s + s * 0.5), 0, width - 1);
                colour[c][i + j * columns] = blurred[px + static_cast<size_t>(py) * width] / 255.0f;
            }
        }
    }
    double luminance_sum = 0;
    for (const float l : luminance)
        luminance_sum += l;
    // For a mean luminance below 75 of 255 the square root spreads dark colours apart: 0.04 and
    // 0.09 become 0.2 and 0.3, so dark outlines still cost something to cross.
    if (luminance_sum < 75.0 * width * height) {
        for (auto& plane : colour)
            for (float& v : plane)
                v = std::sqrt(v);
    }

    // A shortest-path search from many seeds at once. Each cell keeps its lowest cost so far and,
    // in label, the seed whose path reached it, whose colour is compared later.
    std::vector<float> cost(cells, unreached_cost);
    std::vector<int32_t> label(cells, -1);
    std::vector<std::vector<int32_t>> buckets(bucket_count);
    auto seed = [&](int i, int j) {
        const int32_t index = i + j * columns;
        // The corners are offered by both the top row and the side columns; the label check queues
        // them once.
        if (label[index] >= 0)
            return;
        cost[index] = 0;
        label[index] = index;
        buckets[0].push_back(index);
    };
    for (int i = 0; i < columns; ++i)
        seed(i, 0);
    // The sides are seeded only down to 45% of the rows, so something touching the lower sides is
    // not taken for background from the start.
    for (int j = 0; j < rows && j < rows * 0.45; ++j) {
        seed(0, j);
        seed(columns - 1, j);
    }

    const std::vector<float>& red = colour[0];
    const std::vector<float>& green = colour[1];
    const std::vector<float>& blue = colour[2];
    for (int b = 0; b < bucket_count; ++b) {
        std::vector<int32_t>& bucket = buckets[b];
        // Cells appended while the bucket is processed are processed too.
        for (size_t q = 0; q < bucket.size(); ++q) {
            const int32_t r = bucket[q];
            // A cell is queued again whenever its cost falls. If it has since moved to a lower
            // bucket, it was handled there and this older entry is skipped.
            if (bucket_of(cost[r]) < b)
                continue;
            const int ri = r % columns, rj = r / columns;
            const int32_t a = label[r];
            const int neighbours[4][2] = {{ri + 1, rj}, {ri - 1, rj}, {ri, rj + 1}, {ri, rj - 1}};
            for (const auto& nb : neighbours) {
                if (nb[0] < 0 || nb[0] >= columns || nb[1] < 0 || nb[1] >= rows)
                    continue;
                const int32_t t = nb[0] + nb[1] * columns;
                // u is the largest channel step between neighbours, and the first 0.012 is free,
                // so a smooth gradient adds nothing here. v compares channel differences with the
                // seed's, which a slow drift in hue cannot escape but an equal brightness shift in
                // all channels does.
                const float u = std::max({std::abs(red[r] - red[t]), std::abs(green[r] - green[t]),
                                          std::abs(blue[r] - blue[t])});
                const float v = std::max(std::abs((green[a] - blue[a]) - (green[t] - blue[t])),
                                         std::abs((red[a] - green[a]) - (red[t] - green[t]))) -
                                0.05f;
                // With u = 0.05 and a hue difference of 0.08 (v = 0.03) the step adds 0.038 + 0.06
                // = 0.098. No step is negative, so new entries land in this bucket or a later one.
                const float c = cost[r] + std::max(u - 0.012f, 0.0f) + 2 * std::max(v, 0.0f);
                if (c < cost[t]) {
                    cost[t] = c;
                    label[t] = a;
                    buckets[bucket_of(c)].push_back(t);
                }
            }
        }
        bucket = {};
    }
    // The references red, green and blue now name empty vectors and must not be indexed below.
    colour = {};

    std::vector<float> grid(cells);
    for (size_t k = 0; k < cells; ++k) {
        // Cost becomes a soft mask: up to 0.06 gives 0, 0.11 gives 0.5, and 0.16 or more gives 1.
        const float t = std::clamp((cost[k] - 0.06f) / 0.1f, 0.0f, 1.0f);
        grid[k] = t * t * (3 - 2 * t);
    }
    // Maximum and then minimum with the same radius closes holes and narrow gaps in the subject
    // while its outer outline returns to about where it was. The order matters: the reverse would
    // remove thin parts instead. A 220 by 110 grid has r = 3.
    const int r = std::max(1, std::min(rows, columns) / 28);
    window_filter(grid, columns, rows, r, true, true);
    window_filter(grid, columns, rows, r, false, true);
    window_filter(grid, columns, rows, r, true, false);
    window_filter(grid, columns, rows, r, false, false);

    int bottom_count = 0;
    for (int i = 0; i < columns; ++i)
        bottom_count += grid[i + (rows - 1) * columns] > 0.5f;
    // If the subject fills over 40% of the bottom row, every lower row is filled between its
    // outermost subject cells, which closes background-coloured areas inside a body. A row without
    // subject cells keeps left at -1 and is skipped.
    if (bottom_count > columns * 0.4) {
        for (int j = static_cast<int>(rows * 0.45); j < rows; ++j) {
            int left = -1, right = -1;
            for (int i = 0; i < columns; ++i) {
                if (grid[i + j * columns] > 0.5f) {
                    if (left < 0)
                        left = i;
                    right = i;
                }
            }
            for (int i = left; left >= 0 && i <= right; ++i)
                grid[i + j * columns] = 1;
        }
    }

    double total = 0;
    for (const float m : grid)
        total += m;
    // A subject below 6% or above 93% of the grid separates nothing useful, so the whole picture
    // counts as subject. A flat picture ends here: all its costs are 0.
    if (total < 0.06 * columns * rows || total > 0.93 * columns * rows)
        return Plane(static_cast<size_t>(pixel_count), 1.0f);

    Plane mask(static_cast<size_t>(pixel_count));
    for (int y = 0; y < height; ++y) {
        // Division drops leftover pixels at the right and bottom from the grid; they take the last
        // cell's value.
        const int j = std::min(y / s, rows - 1);
        for (int x = 0; x < width; ++x)
            mask[x + static_cast<size_t>(y) * width] =
                grid[std::min(x / s, columns - 1) + j * columns];
    }
    return blur(mask, s);
}

// Handles a subject that ends well above the bottom: it finds a light-to-dark line on each side,
// fills the body below both lines and merges it by maximum, so the mask can only grow. Each early
// return leaves the mask untouched.
void extend_portrait_body(DrawingState& state) {
    const int W = state.width, H = state.height;
    const size_t w = static_cast<size_t>(W);
    Plane& mask = state.subject_mask;

    int64_t n = 0, sum_x = 0;
    int top = -1;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (mask[x + y * w] > 0.5f) {
                ++n;
                sum_x += x;
                if (top < 0)
                    top = y;
            }
        }
    }
    // The fallback only avoids dividing by zero; an empty mask fails the area test below.
    const int cx = n > 0 ? static_cast<int>(sum_x / n) : W / 2;
    int k = 0;
    const int k_row = static_cast<int>(H * 0.85);
    for (int x = 0; x < W; ++x)
        k += mask[x + k_row * w] > 0.5f;
    const double area = double(W) * H;
    // Goes on only if the subject covers between 5% and 40% of the picture and less than 35% of
    // the row at 85% of the height.
    if (!(n < 0.4 * area && k < 0.35 * W && n > 0.05 * area))
        return;

    int xl = cx, xr = cx, widest = 0;
    for (int y = top; y >= 0 && y < H * 0.5; ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < W; ++x) {
            if (mask[x + y * w] > 0.5f) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        // The widest span in the upper half sets the starting columns; the strict comparison keeps
        // the topmost of equal spans.
        if (left >= 0 && right - left > widest) {
            widest = right - left;
            xl = left;
            xr = right;
        }
    }

    const Plane lum = state.blur(state.luminance, 4);
    auto L = [&](int x, int y) {
        // Only y is clamped, because gain looks 9 rows up and down; callers must keep x inside the
        // picture.
        return lum[x + static_cast<size_t>(std::clamp(y, 0, H - 1)) * w];
    };
    const int b0 = static_cast<int>(H * 0.4);
    const int nb = static_cast<int>(H * 0.72) - b0;
    Plane body(static_cast<size_t>(state.pixel_count), 0.0f);

    auto gain = [&](int x, int j) {
        const int y = b0 + j;
        const float a = L(x, y - 9), b = L(x, y + 9);
        // Rewards light above dark, provided the lower sample is below 70: a = 175 and b = 55 give
        // 120 / 200 = 0.6. The 25 stops tiny differences in near-black areas from scoring high.
        return b < 70 ? std::max(0.0f, a - b) / (a + 25) : 0.0f;
    };

    // Traces one shoulder line from x0 in direction `step`; returns the side's score.
    auto trace_side = [&](int x0, int step) -> double {
        std::vector<int> xs;
        for (int x = x0; x >= 2 && x < W - 2; x += step)
            xs.push_back(x);
        if (xs.empty() || nb <= 0)
            return 0;
        const size_t count = xs.size();
        std::vector<float> previous(nb, 0.0f), current(nb);
        std::vector<int> from(count * nb, 0);
        // Dynamic programming, column by column outwards: previous[p] is the best score of a line
        // ending in band row p. Per column the line may rise one row or fall up to three, and the
        // penalty favours nearly level steps: 0.006 for staying, 0.014 for falling one. Staying is
        // always a candidate, so best is always set.
        for (size_t c = 0; c < count; ++c) {
            for (int j = 0; j < nb; ++j) {
                float best = -1000000000.0f;
                int origin = j;
                for (int d = -1; d <= 3; ++d) {
                    const int p = j - d;
                    // Rows outside the band are never candidates.
                    if (p < 0 || p >= nb)
                        continue;
                    const float score = previous[p] - 0.02f * std::abs(d - 0.3f);
                    if (score > best) {
                        best = score;
                        origin = p;
                    }
                }
                current[j] = best + gain(xs[c], j);
                from[c * nb + j] = origin;
            }
            std::swap(previous, current);
        }
        // After the last swap, previous holds the outermost column, where the best line ends.
        int row =
            static_cast<int>(std::max_element(previous.begin(), previous.end()) - previous.begin());
        double gains = 0;
        // Follows the stored origins back to x0, filling each column from the line to the bottom.
        // The gain must be read before row moves on to the next column's value.
        for (size_t c = count; c-- > 0;) {
            const int x = xs[c];
            for (int y = b0 + row; y < H; ++y)
                body[x + y * w] = 1;
            gains += gain(x, row);
            row = from[c * nb + row];
        }
        // The score is the mean gain without the slope penalties, so it does not depend on the
        // number of columns.
        return gains / static_cast<double>(count);
    };

    // Each line starts three quarters of the way from the centre to the span's edge: centre 100
    // and left edge 60 give 70.
    const int x0_left = static_cast<int>(std::lround((xl - cx) * 0.75 + cx));
    const int x0_right = static_cast<int>(std::lround((xr - cx) * 0.75 + cx));
    const double score = trace_side(x0_left, -1) + trace_side(x0_right, +1);
    if (score <= 0.3)
        return;

    for (int y = b0; y < H; ++y) {
        const size_t row = y * w;
        // Fills between the two lines, from each start inwards, in rows already filled at that
        // start. It stops at the first pixel of luminance 115 or more, or after 30% of the width.
        if (x0_left > 4 && x0_left < W && body[x0_left + row] != 0) {
            for (int x = x0_left; x < W - 4 && std::abs(x - x0_left) < 0.3 * W && L(x, y) < 115;
                 ++x)
                body[x + row] = 1;
        }
        if (x0_right >= 0 && x0_right < W - 4 && body[x0_right + row] != 0) {
            for (int x = x0_right; x > 4 && std::abs(x - x0_right) < 0.3 * W && L(x, y) < 115; --x)
                body[x + row] = 1;
        }
    }

    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            float& v = body[x + y * w];
            if (v <= 0)
                continue;
            const float u = float(x - cx) / W;
            const float vv = std::max(float(y) / H - 0.6f, 0.0f);
            // An elliptical distance from the centre column, rippled by two sines so the fade has
            // no perfect edge. Height counts only below 60% of the picture. The body is full up to
            // q = 0.58 and gone at q = 1.
            const float q = std::hypot(u / 0.47f, vv / 0.4f) + 0.05f * std::sin(23 * u) +
                            0.03f * std::sin(61 * u + 2);
            v = std::pow(std::clamp((1 - q) / 0.42f, 0.0f, 1.0f), 0.8f);
        }
    }
    body = state.blur(body, 2);
    for (size_t i = 0; i < body.size(); ++i)
        mask[i] = std::max(mask[i], body[i]);
}

void remove_flat_background(DrawingState& state) {
    const int W = state.width, H = state.height;
    const size_t n = static_cast<size_t>(state.pixel_count);
    Plane& mask = state.subject_mask;
    const Plane s = state.blur(state.tone, 2);
    const Plane g = state.blur(state.gradient_magnitude(s), 2);

    size_t subject = 0;
    for (const float m : mask)
        subject += m > 0.5f;
    // A wide picture with a large subject also accepts strongly coloured light areas, but with
    // stricter limits on tone and gradient.
    const bool wide = W > 1.3 * H && subject > 0.42 * W * H;
    const Plane& red = state.picture_rgb[0];
    const Plane& blue = state.picture_rgb[2];
    auto qualifies = [&](size_t k) {
        return s[k] > 0.5f && ((g[k] < 0.014f && red[k] - blue[k] < 28) ||
                               (wide && g[k] < 0.012f && s[k] > 0.55f));
    };

    Plane marks(n, 0.0f);
    std::vector<size_t> stack;
    const double seed_limit = double(W) * H * 0.6;
    // Seeds come from the upper 60% of the pixels, in row order, and only where the mask is weak.
    for (size_t k = 0; k < n && k < seed_limit; ++k) {
        if (mask[k] < 0.4f && qualifies(k)) {
            marks[k] = 1;
            stack.push_back(k);
        }
    }
    const size_t w = static_cast<size_t>(W);
    // The mask is not consulted here, so a region can spread into the subject as long as it stays
    // light and flat. Marking before pushing queues each pixel at most once.
    auto visit = [&](size_t k) {
        if (marks[k] == 0 && qualifies(k)) {
            marks[k] = 1;
            stack.push_back(k);
        }
    };
    while (!stack.empty()) {
        const size_t k = stack.back();
        stack.pop_back();
        // The column checks stop a step left or right from wrapping into the neighbouring row.
        const size_t x = k % w;
        if (x > 0)
            visit(k - 1);
        if (x + 1 < w)
            visit(k + 1);
        if (k >= w)
            visit(k - w);
        if (k + w < n)
            visit(k + w);
    }
    marks = state.blur(marks, 4);
    // Blurred marks up to 0.0625 change nothing, 0.375 halves the mask and 0.6875 or more clears
    // it.
    for (size_t k = 0; k < n; ++k)
        mask[k] *= 1 - std::clamp(marks[k] * 1.6f - 0.1f, 0.0f, 1.0f);
}

} // namespace vemo::montage
