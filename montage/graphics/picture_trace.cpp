/*
 * Converts a picture into pen strokes in frame fractions. The image is shrunk to a small luminance
 * raster and blurred; gradients are thinned to ridges and cut by two thresholds into an edge mask.
 * Edge pixels are then chained into strokes, which are simplified, limited in number and ordered
 * to shorten the pen's travel between them. The raster's edge mask is fixed before chaining
 * starts, while its visited mask is shared by all chains so that no pixel is drawn twice.
 */
#include "montage/graphics/picture_trace.h"

#include "engine/ff/holders.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "montage/graphics/picture_file.h"
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vemo::montage {
namespace {

// Straight neighbours come before diagonal ones. follow_edge_chain takes the first match, so this
// order decides which way a stroke turns at a corner or junction.
constexpr int kSides[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
// Upper limit for the simplified points of all strokes together.
constexpr size_t kPointBudget = 8000;

// The picture resampled to w2 x h2 with the bicubic filter, as luminance where transparent
// parts count as white.
std::vector<float> luminance_raster(const QImage& picture, int w2, int h2) {
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage target(w2, h2, QImage::Format_ARGB32);
    std::vector<float> lum(static_cast<size_t>(w2) * h2, 1.0f);
    if (target.isNull())
        return {};
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Format_ARGB32 is a 32-bit word 0xAARRGGBB, so its bytes lie in memory as B, G, R, A on a
    // little-endian machine and as A, R, G, B on a big-endian one. A mismatch would swap channels
    // and alpha.
    constexpr AVPixelFormat kFormat = AV_PIX_FMT_BGRA;
#else
    constexpr AVPixelFormat kFormat = AV_PIX_FMT_ARGB;
#endif
    vemo::ff::SwsContextPtr sws(sws_getContext(source.width(), source.height(), kFormat, w2, h2,
                                               kFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return {};
    const uint8_t* src[1] = {source.constBits()};
    // The strides come from QImage, since they are what separates its rows in memory.
    const int src_stride[1] = {static_cast<int>(source.bytesPerLine())};
    uint8_t* dst[1] = {target.bits()};
    const int dst_stride[1] = {static_cast<int>(target.bytesPerLine())};
    sws_scale(sws.get(), src, src_stride, 0, source.height(), dst, dst_stride);
    for (int y = 0; y < h2; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(target.constScanLine(y));
        for (int x = 0; x < w2; ++x) {
            const QRgb p = row[x];
            const float a = qAlpha(p) / 255.0f;
            const float l = (0.587f * qGreen(p) + 0.299f * qRed(p) + 0.114f * qBlue(p)) / 255.0f;
            // Blends over white: opaque black gives 0, and a fully transparent pixel gives 1
            // whatever colour it holds.
            lum[static_cast<size_t>(y) * w2 + x] = l * a + (1 - a);
        }
    }
    return lum;
}

// Smooths with the 1-4-6-4-1 kernel, first along rows into tmp, then along columns back into p.
// The second buffer is needed because each sum reads neighbours that writing in place would
// already have changed. The weights add up to 1, so brightness is kept, and clamped coordinates
// repeat the border pixels.
void blur(std::vector<float>& p, int w, int h) {
    static constexpr float kKernel[5] = {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f};
    std::vector<float> tmp(p.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int k = -2; k <= 2; ++k)
                s += kKernel[k + 2] * p[static_cast<size_t>(y) * w + std::clamp(x + k, 0, w - 1)];
            tmp[static_cast<size_t>(y) * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int k = -2; k <= 2; ++k)
                s += kKernel[k + 2] * tmp[static_cast<size_t>(std::clamp(y + k, 0, h - 1)) * w + x];
            p[static_cast<size_t>(y) * w + x] = s;
        }
}

float hypotenuse(TracePoint a, TracePoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

// Limits the longer side to 480 without enlarging, so 1920 x 1080 becomes 480 x 270. Each side is
// at least 8, even at the cost of the aspect ratio, which leaves an interior for the passes that
// skip a two-pixel border: 4000 x 20 becomes 480 x 8.
QSize picture_analysis_size(int width, int height) {
    const double m = std::min(480.0 / std::max(width, height), 1.0);
    return QSize(std::max(static_cast<int>(std::lround(width * m)), 8),
                 std::max(static_cast<int>(std::lround(height * m)), 8));
}

float high_edge_threshold(std::vector<float>& kept, double detail) {
    if (kept.empty())
        return 0.08f;
    const double q = 1 - (0.06 + 0.3 * detail);
    const double n = static_cast<double>(kept.size());
    const size_t rank = static_cast<size_t>(std::clamp(q * n, 0.0, n - 1));
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(rank), kept.end());
    return std::max(0.08f, kept[rank]);
}

// Walks from (x, y) to unvisited edge pixels until none adjoins, marking each as it goes, which
// also guarantees an end. The start is not part of the result, and the caller must mark it visited
// first or the walk could step back onto it. A second call from the same start finds the other arm
// of the line.
std::vector<TracePoint> follow_edge_chain(EdgeRaster& r, int x, int y) {
    std::vector<TracePoint> chain;
    for (;;) {
        bool moved = false;
        for (const auto& d : kSides) {
            const int nx = x + d[0], ny = y + d[1];
            if (nx < 0 || ny < 0 || nx >= r.width || ny >= r.height)
                continue;
            const size_t i = static_cast<size_t>(ny) * r.width + nx;
            if (!r.edge[i] || r.visited[i])
                continue;
            r.visited[i] = 1;
            chain.push_back({static_cast<float>(nx), static_cast<float>(ny)});
            x = nx, y = ny;
            moved = true;
            break;
        }
        if (!moved)
            return chain;
    }
}

// Douglas-Peucker with an explicit stack instead of recursion: a span keeps its farthest point and
// is split there while that point lies more than tolerance from the chord. With tolerance 0.9,
// (0,0), (1,0), (2,1) loses its middle point, which is 0.45 away; in (0,0), (1,1), (2,0) the
// middle is 1 away and stays.
std::vector<TracePoint> simplify_polyline(std::span<const TracePoint> stroke, double tolerance) {
    const size_t n = stroke.size();
    if (n <= 2)
        return {stroke.begin(), stroke.end()};
    std::vector<std::uint8_t> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<size_t, size_t>> stack = {{0, n - 1}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        if (j <= i + 1)
            continue;
        const double xi = stroke[i].x, yi = stroke[i].y;
        const double dx = stroke[j].x - xi, dy = stroke[j].y - yi;
        const double length = std::hypot(dx, dy);
        double best = -1;
        size_t at = i;
        for (size_t k = i + 1; k < j; ++k) {
            const double xk = stroke[k].x, yk = stroke[k].y;
            // When both ends of the span coincide, as in a closed loop, there is no chord to
            // measure from, so the distance to that shared point is used.
            const double d = length > 1e-6 ? std::fabs((yi - yk) * dx - (xi - xk) * dy) / length
                                           : std::hypot(xk - xi, yk - yi);
            if (d > best)
                best = d, at = k;
        }
        if (best > tolerance) {
            keep[at] = 1;
            stack.emplace_back(i, at);
            stack.emplace_back(at, j);
        }
    }
    std::vector<TracePoint> out;
    for (size_t k = 0; k < n; ++k)
        if (keep[k])
            out.push_back(stroke[k]);
    return out;
}

bool trace_picture_edges(const std::filesystem::path& picture, double detail, int width, int height,
                         std::vector<vemo::Point>& points,
                         std::vector<std::size_t>& stroke_starts) {
    points.clear();
    stroke_starts.clear();
    // An unusable frame size is refused before the file is read.
    if (width < 1 || height < 1)
        return false;
    const QImage image = vemo::montage::read_picture_file(picture);
    return trace_picture_edges(image, detail, width, height, points, stroke_starts);
}

bool trace_picture_edges(const QImage& image, double detail, int width, int height,
                         std::vector<vemo::Point>& points,
                         std::vector<std::size_t>& stroke_starts) {
    // Cleared before any check, so a false result leaves no strokes from an earlier trace.
    points.clear();
    stroke_starts.clear();
    if (width < 1 || height < 1 || image.isNull() || image.width() < 1 || image.height() < 1)
        return false;
    // A NaN would pass through clamp unchanged and spoil the thresholds; infinities get the middle
    // value too.
    if (!std::isfinite(detail))
        detail = 0.5;
    detail = std::clamp(detail, 0.0, 1.0);
    const QSize size = picture_analysis_size(image.width(), image.height());
    const int w = size.width(), h = size.height();
    std::vector<float> p = luminance_raster(image, w, h);
    if (p.empty())
        return false;
    blur(p, w, h);
    auto at = [w](int x, int y) { return static_cast<size_t>(y) * w + x; };

    std::vector<float> magnitude(p.size(), 0.0f);
    std::vector<std::uint8_t> bin(p.size(), 0);
    // Sobel gradients. The outermost pixels have no full neighbourhood and keep magnitude 0.
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            const float gx = (p[at(x + 1, y - 1)] + 2 * p[at(x + 1, y)] + p[at(x + 1, y + 1)]) -
                             (p[at(x - 1, y - 1)] + 2 * p[at(x - 1, y)] + p[at(x - 1, y + 1)]);
            const float gy = (p[at(x - 1, y + 1)] + 2 * p[at(x, y + 1)] + p[at(x + 1, y + 1)]) -
                             (p[at(x - 1, y - 1)] + 2 * p[at(x, y - 1)] + p[at(x + 1, y - 1)]);
            magnitude[at(x, y)] = std::sqrt(gx * gx + gy * gy);
            // Opposite gradients describe the same edge line, so the angle is folded into half a
            // turn and sorted into four directions. With gx = 1 and gy = -1, -45 becomes 135
            // degrees and falls into bin 3, the diagonal towards the upper right.
            float angle = static_cast<float>(std::atan2(gy, gx) * 180 / 3.14159265358979);
            if (angle < 0)
                angle += 180;
            bin[at(x, y)] = (angle < 22.5f || angle >= 157.5f) ? 0
                            : angle < 67.5f                    ? 1
                            : angle < 112.5f                   ? 2
                                                               : 3;
        }

    std::vector<float> thin(p.size(), 0.0f);
    std::vector<float> kept;
    // Starts one pixel further in than the gradient pass, so both neighbours compared here have a
    // computed magnitude.
    for (int y = 2; y <= h - 3; ++y)
        for (int x = 2; x <= w - 3; ++x) {
            const float m = magnitude[at(x, y)];
            // Flat pixels would otherwise pass the comparison with their flat neighbours and pull
            // the percentile in high_edge_threshold down.
            if (!(m > 0))
                continue;
            float a = 0, b = 0;
            switch (bin[at(x, y)]) {
            case 0:
                a = magnitude[at(x - 1, y)], b = magnitude[at(x + 1, y)];
                break;
            case 1:
                a = magnitude[at(x - 1, y - 1)], b = magnitude[at(x + 1, y + 1)];
                break;
            case 2:
                a = magnitude[at(x, y - 1)], b = magnitude[at(x, y + 1)];
                break;
            default:
                a = magnitude[at(x + 1, y - 1)], b = magnitude[at(x - 1, y + 1)];
                break;
            }
            // Keeps only local maxima across the edge. Equality counts, so a ridge two equal
            // pixels wide survives instead of vanishing.
            if (m >= a && m >= b) {
                thin[at(x, y)] = m;
                kept.push_back(m);
            }
        }
    if (kept.empty())
        return false;
    const float high = high_edge_threshold(kept, detail);
    // Hysteresis: a pixel at high starts an edge, and connected pixels down to low continue it, so
    // a line does not break where it fades. As high is at least 0.08, low stays above 0 and
    // thinned-out pixels cannot join.
    const float low = 0.45f * high;

    EdgeRaster raster{w, h, std::vector<std::uint8_t>(p.size(), 0),
                      std::vector<std::uint8_t>(p.size(), 0)};
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!(thin[at(x, y)] >= high) || raster.edge[at(x, y)])
                continue;
            raster.edge[at(x, y)] = 1;
            stack.emplace_back(x, y);
            while (!stack.empty()) {
                const auto [sx, sy] = stack.back();
                stack.pop_back();
                for (int ny = sy - 1; ny <= sy + 1; ++ny)
                    for (int nx = sx - 1; nx <= sx + 1; ++nx) {
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || raster.edge[at(nx, ny)] ||
                            !(thin[at(nx, ny)] >= low))
                            continue;
                        // Marked when pushed, not when popped, so a pixel enters the stack only
                        // once.
                        raster.edge[at(nx, ny)] = 1;
                        stack.emplace_back(nx, ny);
                    }
            }
        }

    // The shortest stroke kept, in pixels before simplification: 26 at detail 0, 16 at 0.5 and 6
    // at 1.
    const double min_points = 26 - 20 * detail;
    std::vector<std::vector<TracePoint>> strokes;
    auto edge_neighbours = [&](int x, int y) {
        int n = 0;
        for (const auto& d : kSides) {
            const int nx = x + d[0], ny = y + d[1];
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && raster.edge[at(nx, ny)])
                ++n;
        }
        return n;
    };
    // The first pass starts only at line ends, pixels with a single edge neighbour, so that open
    // lines run from end to end. The second picks up what is left, such as closed loops, which
    // have no end.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!raster.edge[at(x, y)] || raster.visited[at(x, y)])
                    continue;
                if (pass == 0 && edge_neighbours(x, y) != 1)
                    continue;
                raster.visited[at(x, y)] = 1;
                // The two walks leave the start in different directions. With a = A1 A2 and b = B1
                // B2 the stroke becomes B2 B1 start A1 A2, one continuous line.
                const std::vector<TracePoint> a = follow_edge_chain(raster, x, y);
                const std::vector<TracePoint> b = follow_edge_chain(raster, x, y);
                std::vector<TracePoint> stroke(b.rbegin(), b.rend());
                stroke.push_back({static_cast<float>(x), static_cast<float>(y)});
                stroke.insert(stroke.end(), a.begin(), a.end());
                if (static_cast<double>(stroke.size()) >= min_points)
                    strokes.push_back(std::move(stroke));
            }
    // Longest first, so the point budget goes to the main outlines; the stable sort keeps strokes
    // of equal length in scan order.
    std::stable_sort(strokes.begin(), strokes.end(),
                     [](const auto& l, const auto& r) { return l.size() > r.size(); });

    std::vector<std::vector<TracePoint>> simple;
    size_t total = 0;
    for (const auto& stroke : strokes) {
        std::vector<TracePoint> s = simplify_polyline(stroke, 0.9);
        if (s.size() < 2)
            continue;
        // Strokes are taken whole, and the first one that does not fit ends the selection.
        if (total + s.size() > kPointBudget)
            break;
        total += s.size();
        simple.push_back(std::move(s));
    }
    if (simple.empty())
        return false;

    // Nearest next stroke from the pen's last point, either way round.
    std::vector<std::vector<TracePoint>> placed;
    // Drawing begins with the longest stroke.
    placed.push_back(std::move(simple.front()));
    simple.erase(simple.begin());
    while (!simple.empty()) {
        const TracePoint pen = placed.back().back();
        float best = std::numeric_limits<float>::infinity();
        size_t chosen = 0;
        bool reverse = false;
        for (size_t i = 0; i < simple.size(); ++i) {
            const float to_first = hypotenuse(pen, simple[i].front());
            // Strict comparisons settle ties in favour of the earlier stroke and its own
            // direction.
            if (to_first < best)
                best = to_first, chosen = i, reverse = false;
            const float to_last = hypotenuse(pen, simple[i].back());
            if (to_last < best)
                best = to_last, chosen = i, reverse = true;
        }
        std::vector<TracePoint> next = std::move(simple[chosen]);
        simple.erase(simple.begin() + static_cast<std::ptrdiff_t>(chosen));
        if (reverse)
            std::reverse(next.begin(), next.end());
        placed.push_back(std::move(next));
    }

    // One scale for both axes keeps the proportions and fits the raster into the central 80 % of
    // the frame. For 480 x 270 in 1920 x 1080 it is 3.2, and x = 0 maps to (-240 x 3.2 + 960) /
    // 1920 = 0.1.
    const double s = std::min(height * 0.8 / h, width * 0.8 / w);
    for (const auto& stroke : placed) {
        // The first stroke's start at 0 is implied and not stored: strokes of 5, 3 and 4 points
        // give 5 and 8.
        if (!points.empty())
            stroke_starts.push_back(points.size());
        for (const TracePoint& q : stroke)
            points.push_back({((q.x - w / 2.0) * s + width / 2.0) / width,
                              ((q.y - h / 2.0) * s + height / 2.0) / height});
    }
    if (points.size() < 2) {
        points.clear();
        stroke_starts.clear();
        return false;
    }
    return true;
}

} // namespace vemo::montage
