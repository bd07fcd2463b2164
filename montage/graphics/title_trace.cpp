/*
 * Converts a title's text into point lists that can be drawn stroke by stroke. trace_title_text
 * picks the font file and calls outline_title_text, which lays the text out as a path, chooses how
 * finely to sample curves, and walks the path's elements while collecting one figure at a time.
 * Each finished figure is appended to a flat point list, with its first index in stroke_starts.
 * Failure is passed on as an empty outline.
 */
#include "montage/graphics/title_trace.h"

#include "montage/graphics/title_font.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vemo::montage {
namespace {

struct Vec {
    float x, y;
};

// Cubic Bezier by its four weights, which sum to 1; t = 0 gives p0 and t = 1 gives p1.
Vec bezier(Vec p0, Vec c1, Vec c2, Vec p1, float t) {
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y};
}

} // namespace

TitleOutline outline_title_text(const vemo::Title& title, const std::filesystem::path& font_file) {
    TitleOutline outline;
    TitleFont font;
    if (!font.load(font_file))
        return outline;
    const QString text =
        QString::fromUtf8(title.text.data(), static_cast<qsizetype>(title.text.size()));
    if (text.isEmpty())
        return outline;
    // Small titles are still laid out at 72 px: size 10 would give 40 and is raised, while size 24
    // gives 96. Sizes below 1 count as 1.
    const float em = std::max(4.0f * static_cast<float>(std::max(title.size, 1)), 72.0f);
    const QPainterPath path = font.layout(text, em, false, nullptr);
    const QRectF bounds = path.boundingRect();
    // Blank text, such as spaces only, has no outline and stops here.
    if (path.isEmpty() || !(bounds.width() > 1) || !(bounds.height() > 1))
        return outline;
    const float cx = static_cast<float>(bounds.center().x());
    const float cy = static_cast<float>(bounds.center().y());

    const int count = path.elementCount();
    int curve_points = 0;
    for (int i = 0; i < count; ++i) {
        const auto type = path.elementAt(i).type;
        // Qt stores a cubic segment as three elements, one CurveToElement and two
        // CurveToDataElement, hence the division by 3 below.
        curve_points +=
            (type == QPainterPath::CurveToElement || type == QPainterPath::CurveToDataElement) ? 1
                                                                                               : 0;
    }
    // Takes the finest sampling that fits the limit. With 4000 other elements and 2000 curves, 8
    // gives 20000 and 7 gives 18000, so 6 is used with 16000. If even 2 is too many, 1 remains and
    // each curve becomes a straight line.
    int samples = 1;
    for (int k = 8; k >= 2; --k)
        if ((count - curve_points) + k * (curve_points / 3) <= 16384) {
            samples = k;
            break;
        }

    std::vector<Vec> figure;
    auto finish_figure = [&] {
        if (figure.size() >= 2) {
            float x0 = figure[0].x, x1 = x0, y0 = figure[0].y, y1 = y0;
            for (const Vec& p : figure) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
            // Being large enough in one direction suffices, so a thin dash is kept; at 72 px the
            // limit is 1.08 px.
            if ((x1 - x0) / em >= 0.015f || (y1 - y0) / em >= 0.015f) {
                // Recorded before the points are added, so it is the index of this figure's first
                // point.
                outline.stroke_starts.push_back(outline.points.size());
                for (const Vec& p : figure)
                    outline.points.push_back({(p.x - cx) / em, (p.y - cy) / em});
            }
        }
        figure.clear();
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const Vec p{static_cast<float>(e.x), static_cast<float>(e.y)};
        switch (e.type) {
        case QPainterPath::MoveToElement:
            finish_figure();
            figure.push_back(p);
            break;
        case QPainterPath::LineToElement: {
            // Closing a figure adds a line back to its start; the outline is not joined back.
            const bool closing =
                !figure.empty() && p.x == figure.front().x && p.y == figure.front().y &&
                (i + 1 == count || path.elementAt(i + 1).type == QPainterPath::MoveToElement);
            // The closing line is left out only when it ends the figure; a line that passes
            // through the start point midway is kept.
            if (!closing && !figure.empty())
                figure.push_back(p);
            break;
        }
        case QPainterPath::CurveToElement: {
            if (figure.empty() || i + 2 >= count ||
                path.elementAt(i + 1).type != QPainterPath::CurveToDataElement ||
                path.elementAt(i + 2).type != QPainterPath::CurveToDataElement) {
                finish_figure();
                // Ends the loop, since break leaves only the switch. The figure collected so far
                // has already been kept.
                i = count;
                break;
            }
            const Vec from = figure.back();
            const QPainterPath::Element c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
            const Vec v2{static_cast<float>(c2.x), static_cast<float>(c2.y)};
            const Vec v3{static_cast<float>(to.x), static_cast<float>(to.y)};
            // Starts at 1 because the curve's start is already the figure's last point; the last
            // step lands on its end.
            for (int s = 1; s <= samples; ++s)
                figure.push_back(bezier(from, p, v2, v3, static_cast<float>(s) / samples));
            // Skips the two data elements just used; the loop's own increment passes the first.
            i += 2;
            break;
        }
        default:
            break;
        }
    }
    // No move follows the last figure, so it has to be finished here.
    finish_figure();
    if (outline.points.size() < 2)
        return TitleOutline{};
    return outline;
}

bool trace_title_text(const vemo::Title& title, std::vector<vemo::Point>& points,
                      std::vector<std::size_t>& stroke_starts) {
    std::filesystem::path file(title.font_file);
    // Unlike find_title_font_file this never tries Arial and does not throw when nothing is found:
    // the Windows path is then passed on as it is, and a failed load comes back as an empty
    // outline.
    if (!font_path_exists(file)) {
        if (auto stand_in = windows_font_stand_in(title.font_file))
            file = *stand_in;
        else if (auto segoe = windows_font_stand_in("C:\\Windows\\Fonts\\segoeui.ttf"))
            file = *segoe;
        else
            file = "C:\\Windows\\Fonts\\segoeui.ttf";
    }
    TitleOutline outline = outline_title_text(title, file);
    if (outline.points.empty())
        return false;
    points = std::move(outline.points);
    stroke_starts = std::move(outline.stroke_starts);
    return true;
}

} // namespace vemo::montage
