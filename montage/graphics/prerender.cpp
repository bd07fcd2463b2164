/*
 * Paints clip effects, graphics and titles onto transparent canvases and saves them as PNG files
 * in a folder inside the run folder. The sequence writers share one path: check the input, empty
 * the folder, let plan_sequence choose rate and frame count, then hand write_frames a factory that
 * makes one painter per thread. Frame j shows the time j / rate, so a caller needs the rate
 * reported through fps_used to play the files at the right speed. An empty path means that nothing
 * usable was painted, while cancelling and failed file writes in a sequence leave as exceptions.
 */
#include "montage/graphics/prerender.h"

#include "engine/runtime/cancel.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"
#include "montage/graphics/graphic_drawing.h"
#include "montage/graphics/live_effects.h"
#include "montage/graphics/picture_file.h"
#include "montage/graphics/png_writer.h"
#include "montage/graphics/title_font.h"
#include "montage/model/graphic_animation.h"
#include "montage/model/motion_path.h"
#include "montage/model/title_animation.h"

#include <QImage>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vemo::montage {
namespace fs = std::filesystem;
namespace {

// The centre of a box of `extent` moved so the box lies inside [0, frame]; a box larger than the
// frame starts at its edge.
double hold_inside(double centre, double extent, double frame) {
    // With centre 950, extent 200 and frame 1000 the start is min(850, 800) = 800, so the centre
    // moves to 900.
    const double start = std::max(0.0, std::min(centre - extent / 2, frame - extent));
    return start + extent / 2;
}

// Frame budgets rather than hard limits: plan_sequence lowers the rate to meet them, but not below
// sequence_rate_floor. At 15 frames a second, 3600 frames last just under 240 seconds; anything
// longer goes over the budget.
constexpr long long kClipFxCap = 3600;
constexpr long long kGraphicCap = 1200;
constexpr long long kSpinCap = 1800;
constexpr long long kTraceCap = 900;

// Accepts null for callers that do not need the rate. The writers store 1 before their first
// check, so an early return still leaves a usable number.
void set_rate(double* fps_used, double rate) {
    if (fps_used)
        *fps_used = rate;
}

// The writer's own folder inside the run folder, emptied of an earlier call's files.
fs::path fresh_folder(const fs::path& run_folder, const char* prefix, int n) {
    // Without this check the folder would be created relative to the working directory.
    if (run_folder.empty())
        return {};
    const fs::path folder = run_folder / (std::string(prefix) + std::to_string(n));
    std::error_code ignored;
    // The folder is deleted with everything in it, so two sequences of one run must not share both
    // prefix and n. A failed removal is ignored; what counts is that the folder exists afterwards.
    fs::remove_all(folder, ignored);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, ignored))
        return {};
    return folder;
}

// For a single image: an encoder that cannot be opened throws from the constructor, and that
// becomes the same false as a failed write.
bool save_png(const QImage& image, const fs::path& file) {
    try {
        PngWriter writer(image.width(), image.height());
        return writer.write(image, file);
    } catch (const std::exception&) {
        return false;
    }
}

// Paints one frame j into a cleared canvas; made once per worker thread, so it may hold what
// is bound to its thread (a raw font).
using FramePainter = std::function<void(QPainter&, long long j)>;

// Paints and saves frames 0..frames-1 into folder, a few threads sharing the work: each frame is
// a function of its time alone. False when a save failed; the frames saved stay.
// Paints frames 0 .. frames - 1 on up to eight threads. False when a painter fails (the item is
// left out); throws vemo::CancelledError when the flag is set between frames, and
// std::runtime_error when a picture cannot be written, which no later picture would escape.
bool write_frames(const fs::path& folder, long long frames, int width, int height,
                  const std::function<FramePainter()>& make_painter, const CancelToken* cancel) {
    // hardware_concurrency() may return 0 when the count is unknown.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // One worker for each started group of eight frames, up to the core count and eight: 8 frames
    // use one thread, 9 use two, and 57 or more can use all eight.
    const long long wanted = std::min<long long>({8, hardware, (frames + 7) / 8});
    const int workers = static_cast<int>(std::max<long long>(1, wanted));
    std::atomic<long long> next{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> cancelled{false};
    std::atomic<int> file_error{0};
    // Runs on every worker, the calling thread included. Painter, writer and canvas are made
    // inside it, so the threads share only the atomics and whatever the painters capture.
    auto work = [&] {
        try {
            FramePainter paint = make_painter();
            PngWriter writer(width, height);
            QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
            if (canvas.isNull()) {
                failed = true;
                return;
            }
            // The shared counter gives each index to one worker only, so no two threads write the
            // same file. A failure anywhere stops the others before their next frame.
            for (long long j = next++; j < frames && !failed; j = next++) {
                if (is_cancelled(cancel)) {
                    cancelled = true;
                    failed = true;
                    return;
                }
                canvas.fill(Qt::transparent);
                {
                    // The painter's scope ends before the save, since painting must be finished
                    // before the canvas is read.
                    QPainter g(&canvas);
                    paint(g, j);
                }
                if (!writer.write(canvas, folder / sequence_frame_name(j))) {
                    file_error = writer.file_error();
                    failed = true;
                }
            }
        } catch (...) {
            failed = true;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(work);
    // The calling thread works too, which is why the loop above starts only workers - 1 threads.
    work();
    for (std::thread& t : threads)
        t.join();
    // Checked after the joins, because the workers refer to locals of this function. Cancelling
    // goes before a write error that happened at the same time.
    if (cancelled)
        throw vemo::CancelledError();
    // A full disk and a used-up quota get the same message, naming the run folder, which is the
    // parent of the sequence folder.
    if (const int error = file_error.load(); error == ENOSPC || error == EDQUOT)
        throw std::runtime_error("the disk of the temporary folder is full: the titles and "
                                 "effects cannot be painted into " +
                                 vemo::display_text(folder.parent_path().native()));
    else if (error != 0)
        throw std::runtime_error("cannot write a painted picture into the temporary folder: " +
                                 std::system_category().message(error));
    return !failed;
}

// Gives a null image for graphics of another kind, an empty path or an unreadable file; the
// callers turn that into a null pointer for draw_graphic. The conversion happens once here instead
// of in every frame.
QImage load_picture(const vemo::Graphic& graphic) {
    if (graphic.kind != GraphicKind::picture || graphic.image.empty())
        return {};
    QImage picture = vemo::montage::read_picture_file(graphic.image);
    if (picture.isNull()) {
        vemo::log_warning("montage", "The picture {} cannot be read; its graphic is left out",
                          vemo::display_text(graphic.image.native()));
        return {};
    }
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Turns frame fractions into pixels, x and y being the top left corner. The sides stay at least
// one pixel, so a size animated down to zero still gives a valid rectangle.
QRectF graphic_rect(const vemo::Graphic& g, int width, int height) {
    return QRectF(width * g.x, height * g.y, std::max(width * g.width, 1.0),
                  std::max(height * g.height, 1.0));
}

// Takes 0xRRGGBB. The alpha is clamped because QColor treats components outside 0 to 255 as an
// invalid colour.
QColor rgb_with_alpha(std::uint32_t rgb, int alpha) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, std::clamp(alpha, 0, 255));
}

bool holds(const std::vector<std::int32_t>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// The lowest rate a long sequence may be reduced to: 15, or the requested rate if that is lower.
// 30 gives 15, 10 stays 10, and 0 or not a number gives 1.
double sequence_rate_floor(double fps) {
    return std::min(15.0, std::clamp(std::isnan(fps) ? 1.0 : fps, 1.0, 60.0));
}

// Chooses rate and frame count for d seconds, where d must be above zero because it is divided by.
// The added 1 gives a frame at both ends: 2 seconds at 30 take 61 frames, plus `extra`.
SequencePlan plan_sequence(double fps, double d, long long cap, int extra) {
    SequencePlan plan;
    plan.rate = std::clamp(std::isnan(fps) ? 1.0 : fps, 1.0, 60.0);
    auto frames_at = [&](double rate) {
        return static_cast<long long>(std::ceil(rate * d)) + 1 + extra;
    };
    plan.frames = frames_at(plan.rate);
    if (plan.frames <= cap)
        return plan;
    // The rate at which the sequence just fits the cap. For 200 seconds at 30 with a cap of 3600,
    // 6001 frames are too many, and 3599 / 200 = 17.995 brings them to 3600. For 300 seconds it
    // would be about 12, so the floor of 15 wins and 4501 frames are painted, more than the cap.
    const double capped = static_cast<double>(cap - 1 - extra) / d;
    const double floor = sequence_rate_floor(fps);
    plan.rate = std::max(capped, floor);
    plan.frames = frames_at(plan.rate);
    // (cap - 1) / d x d can round up past the whole number: the cap set this rate, so it holds.
    if (capped >= floor)
        plan.frames = std::min(plan.frames, cap);
    return plan;
}

// Zero padding keeps the names in playing order when sorted as text, up to 999999: frame 42 is
// 000042.png.
std::string sequence_frame_name(long long j) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", j);
    return name;
}

fs::path write_clipfx_sequence(const fs::path& run_folder, const vemo::LiveEffectsChoice& effects,
                               double duration, int width, int height, double fps, int n,
                               double* fps_used, const SequenceLimits& limits) {
    set_rate(fps_used, 1);
    // Written as a negated comparison so that a duration that is not a number is refused as well.
    if (width < 1 || height < 1 || effects.ids.empty() || !(duration > 0.001))
        return {};
    const fs::path folder = fresh_folder(run_folder, "vemo_clipfx_seq_", n);
    if (folder.empty())
        return {};
    const SequencePlan plan =
        plan_sequence(fps, std::max(painted_seconds(duration, limits), 0.001), kClipFxCap, 0);
    set_rate(fps_used, plan.rate);
    const QRectF rect(0, 0, width, height);
    const bool ok = write_frames(
        folder, plan.frames, width, height,
        [&]() -> FramePainter {
            // Capturing by reference is fine here because write_frames joins its threads before it
            // returns. The effects get the full duration even when painted_seconds shortens the
            // sequence, so their timing does not depend on how much is painted.
            return [&](QPainter& g, long long j) {
                draw_live_effects(g, rect, effects, static_cast<double>(j) / plan.rate, duration);
            };
        },
        limits.cancel);
    return ok ? folder : fs::path();
}

// Writes a graphic that does not change as one frame.png, without a rate or a frame plan. The
// drawing setup matches write_graphic_sequence, so the two give the same look for the same state.
fs::path write_graphic_frame(const fs::path& run_folder, const vemo::Graphic& graphic, int width,
                             int height, int n) {
    if (width <= 0 || height <= 0)
        return {};
    const fs::path folder = fresh_folder(run_folder, "vemo_graphic_", n);
    if (folder.empty())
        return {};
    const QImage picture = load_picture(graphic);
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::transparent);
    {
        QPainter g(&canvas);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        draw_graphic(g, graphic, graphic_rect(graphic, width, height),
                     picture.isNull() ? nullptr : &picture, 1);
    }
    return save_png(canvas, folder / "frame.png") ? folder : fs::path();
}

fs::path write_graphic_sequence(const fs::path& run_folder, const vemo::Graphic& graphic, int width,
                                int height, double fps, int n, double* fps_used,
                                const SequenceLimits& limits) {
    set_rate(fps_used, 1);
    if (width <= 0 || height <= 0)
        return {};
    const fs::path folder = fresh_folder(run_folder, "vemo_graphic_seq_", n);
    if (folder.empty())
        return {};
    // A graphic may last far past the timeline's end: only what the timeline shows is painted.
    const double whole = std::max(graphic.end - graphic.start, 0.001);
    // std::max above passes a value that is not a number through, since comparing with it is
    // false; hence the separate test. The outer minimum keeps d above zero for plan_sequence.
    const double d = std::max(painted_seconds(std::isnan(whole) ? 0.001 : whole, limits), 0.001);
    const SequencePlan plan = plan_sequence(fps, d, kGraphicCap, 0);
    set_rate(fps_used, plan.rate);
    const QImage picture = load_picture(graphic);
    const bool ok = write_frames(
        folder, plan.frames, width, height,
        [&]() -> FramePainter {
            return [&](QPainter& g, long long j) {
                // Each frame computes the animated state from its time alone, so the workers can
                // take frames in any order. The rectangle comes from this state, not from the
                // original graphic.
                const vemo::Graphic state =
                    vemo::graphic_state_at(graphic, static_cast<double>(j) / plan.rate);
                g.setRenderHint(QPainter::Antialiasing);
                g.setRenderHint(QPainter::SmoothPixmapTransform);
                draw_graphic(g, state, graphic_rect(state, width, height),
                             picture.isNull() ? nullptr : &picture, 1);
            };
        },
        limits.cancel);
    return ok ? folder : fs::path();
}

// Derives outline and shadow from the effect numbers. Only one outline applies: 6 goes before 4,
// and 4 before 2, 5 and 7. The shadow is decided separately, so 5 gives both.
TitleStrokeStyle title_stroke_style(const std::vector<std::int32_t>& effects, float size,
                                    std::uint32_t title_colour) {
    TitleStrokeStyle style;
    float width = 0;
    if (holds(effects, 6)) {
        style.outline = true, style.outline_colour = title_colour & 0xFFFFFF, width = 0.08f * size;
    } else if (holds(effects, 4)) {
        style.outline = true, style.outline_colour = 0xE8F4FF, width = 0.08f * size;
    } else if (holds(effects, 2) || holds(effects, 5) || holds(effects, 7)) {
        style.outline = true, style.outline_colour = 0x000000, width = 0.07f * size;
    }
    if (style.outline)
        style.outline_width = std::max(std::roundf(width), 2.0f);
    style.shadow = holds(effects, 1) || holds(effects, 5) || holds(effects, 8);
    style.shadow_offset = holds(effects, 8) ? std::max(std::roundf(size * 0.03f), 1.0f)
                                            : std::max(std::roundf(size * 0.05f), 1.0f);
    return style;
}

// Weighs the channels by perceived brightness on a 0 to 255 scale and returns the light colour
// below 140, else the dark one. Pure red gives 76 and gets the light colour; white gives 255 and
// gets the dark one.
std::uint32_t contrast_color(std::uint32_t rgb) {
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (299 * r + 587 * g + 114 * b) / 1000 < 140 ? 0xF2F5FA : 0x101216;
}

fs::path write_title_spin_sequence(const fs::path& run_folder, const vemo::Title& title, int width,
                                   int height, double fps, int n, double* fps_used,
                                   const SequenceLimits& limits) {
    set_rate(fps_used, 1);
    if (width < 1 || height < 1 || title.text.empty())
        return {};
    const fs::path font_file = find_title_font_file(title);
    TitleFont font;
    // Loaded before the folder is made, so a title without a usable font leaves nothing behind.
    // The workers build their own fonts from this one's bytes.
    if (!font.load(font_file))
        return {};
    const QString text =
        QString::fromUtf8(title.text.data(), static_cast<qsizetype>(title.text.size()));
    if (text.isEmpty())
        return {};
    const fs::path folder = fresh_folder(run_folder, "vemo_title_spin_", n);
    if (folder.empty())
        return {};
    const float size = static_cast<float>(std::max(title.size, 1));
    const std::uint32_t colour = static_cast<std::uint32_t>(title.color) & 0xFFFFFF;
    const TitleStrokeStyle style = title_stroke_style(vemo::title_effect_list(title), size, colour);
    const double d = std::max(title.end - title.start, 0.05);
    const SequencePlan plan =
        plan_sequence(fps, std::max(painted_seconds(d, limits), 0.001), kSpinCap, 0);
    set_rate(fps_used, plan.rate);
    const QByteArray font_bytes = font.bytes();

    const bool ok = write_frames(
        folder, plan.frames, width, height,
        [&]() -> FramePainter {
            // One font per worker, since a raw font is bound to its thread. It sits behind a
            // shared pointer because std::function needs a copyable callable, and copies then
            // share the one font.
            auto own = std::make_shared<TitleFont>();
            own->load_bytes(font_bytes);
            return [&, own](QPainter& g, long long j) {
                const double t = static_cast<double>(j) / plan.rate;
                const vemo::TitleTransform tr = vemo::title_transform_at(title, t);
                // An invisible frame stays transparent but is still saved, so the file numbers
                // have no gaps.
                if (!(tr.opacity > 0.002))
                    return;
                g.setRenderHint(QPainter::Antialiasing);
                g.setRenderHint(QPainter::TextAntialiasing);
                const double s = std::max(tr.scale, 0.01);
                // The scale goes into the font size instead of the painter, so the box below is
                // already the scaled one. Outline and shadow come from the unscaled size and keep
                // their widths while the text grows or shrinks.
                const float em = static_cast<float>(std::max(size * s, 1.0));
                QRectF box;
                QPainterPath path = own->layout(text, em, true, &box);
                const double bw = std::max(box.width(), 1.0), bh = std::max(box.height(), 1.0);
                // Puts the middle of the box at the origin, so the rotation below turns the text
                // about its centre. This relies on layout() placing the box's corner at the
                // origin.
                path.translate(-bw / 2, -bh / 2);
                double bx = width / 2.0, by = height / 2.0;
                switch (title.kind) {
                case TitleKind::lower_third:
                    // The left edge sits 5 % into the frame and the bottom edge 12 % above its
                    // lower side: x = 96 and y = 950.4 in 1920 x 1080.
                    bx = 0.05 * width + bw / 2, by = height - 0.12 * height - bh / 2;
                    break;
                // Rolls from just below the frame to just above it over the title's whole length
                // d. With height 1080 and a box of 200, the centre goes from 1180 at t = 0 to -100
                // at t = d.
                case TitleKind::credits:
                    by = height - (height + bh) * t / d + bh / 2;
                    break;
                case TitleKind::subtitle:
                    by = height - 0.08 * height - bh / 2;
                    break;
                default:
                    break;
                }
                // A position of 0.5 leaves the default place alone; 0.6 moves the text 192 pixels
                // right in a 1920 pixel frame.
                double rx = bx + (title.pos_x - 0.5) * width;
                double ry = by + (title.pos_y - 0.5) * height;
                // A lower third or a subtitle rests inside the frame, as the drawn titles do.
                if (title.kind == TitleKind::lower_third || title.kind == TitleKind::subtitle) {
                    // Only an axis that was moved is held inside; an untouched one keeps its
                    // default margin.
                    if (std::fabs(title.pos_x - 0.5) > 1e-9)
                        rx = hold_inside(rx, bw, width);
                    if (std::fabs(title.pos_y - 0.5) > 1e-9)
                        ry = hold_inside(ry, bh, height);
                }
                // The animation's offset is added after the holding, so a title can still slide in
                // from outside the frame.
                const double cx = rx + tr.offset_x * width;
                const double cy = ry + tr.offset_y * height;
                const int alpha =
                    static_cast<int>(std::lround(std::clamp(tr.opacity, 0.0, 1.0) * 255));
                g.translate(cx, cy);
                if (std::fabs(tr.rotation) > 0.001)
                    g.rotate(tr.rotation);
                if (style.shadow)
                    g.fillPath(path.translated(style.shadow_offset, style.shadow_offset),
                               rgb_with_alpha(0x181B22, static_cast<int>(alpha * 0.6)));
                if (style.outline) {
                    // The pen straddles the letter edge, so twice the width leaves the wanted
                    // width outside. The fill drawn last covers the inner half.
                    QPen pen(rgb_with_alpha(style.outline_colour, alpha), 2 * style.outline_width);
                    pen.setJoinStyle(Qt::RoundJoin);
                    g.strokePath(path, pen);
                }
                g.fillPath(path, rgb_with_alpha(colour, alpha));
            };
        },
        limits.cancel);
    return ok ? folder : fs::path();
}

// Cuts the points 0 to count - 1 into half-open index ranges. Cuts that are zero, repeated,
// falling or past the end are skipped: count 10 with cuts 4, 4, 7, 12 gives [0, 4), [4, 7) and [7,
// 10).
std::vector<std::pair<std::size_t, std::size_t>>
path_strokes(std::size_t count, std::span<const std::uint64_t> stroke_starts) {
    std::vector<std::pair<std::size_t, std::size_t>> strokes;
    if (count == 0)
        return strokes;
    std::size_t first = 0;
    for (std::uint64_t cut : stroke_starts) {
        if (cut <= first || cut >= count)
            continue;
        strokes.emplace_back(first, static_cast<std::size_t>(cut));
        first = static_cast<std::size_t>(cut);
    }
    strokes.emplace_back(first, count);
    return strokes;
}

// Adds the first `covered` segments of one stroke, ending between two points if need be. For five
// points and 2.5 it copies points 0 to 2 and adds the middle between points 2 and 3. With 0
// covered only one point remains, and nothing is added.
void append_partial_stroke(std::span<const vemo::Point> points, std::size_t first, std::size_t end,
                           double covered, std::vector<std::vector<vemo::Point>>& out) {
    if (end > points.size() || end < first + 2)
        return;
    const double m = static_cast<double>(end - first - 1);
    const double local = std::clamp(covered, 0.0, m);
    const std::size_t whole = static_cast<std::size_t>(std::min(m, std::floor(local)));
    std::vector<vemo::Point> line(points.begin() + first, points.begin() + first + whole + 1);
    const double part = local - static_cast<double>(whole);
    if (first + whole + 1 < end && part > 0) {
        const vemo::Point& a = points[first + whole];
        const vemo::Point& b = points[first + whole + 1];
        line.push_back({a.x + (b.x - a.x) * part, a.y + (b.y - a.y) * part});
    }
    if (line.size() >= 2)
        out.push_back(std::move(line));
}

// Returns what is drawn once the pen has passed c segments, counted over all strokes; the jump
// between strokes counts as none. For strokes of 3 and 4 points, c = 3.5 gives the whole first
// stroke and 1.5 segments of the second.
std::vector<std::vector<vemo::Point>> partial_path(std::span<const vemo::Point> points,
                                                   std::span<const std::uint64_t> stroke_starts,
                                                   double c) {
    std::vector<std::vector<vemo::Point>> out;
    double k = 0;
    for (const auto& [first, end] : path_strokes(points.size(), stroke_starts)) {
        if (end < first + 2)
            continue;
        const double m = static_cast<double>(end - first - 1);
        if (c > k)
            append_partial_stroke(points, first, end, c - k, out);
        k += m;
    }
    return out;
}

void draw_polylines(QPainter& g, std::span<const Polyline> polylines, QRgb argb, float width,
                    float dx, float dy) {
    QPen pen(QColor::fromRgba(argb), width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    for (const Polyline& line : polylines) {
        if (line.size() < 2)
            continue;
        // Each line is stroked as one path, so a half-transparent colour does not darken where its
        // segments meet.
        QPainterPath path(line.front() + QPointF(dx, dy));
        for (size_t i = 1; i < line.size(); ++i)
            path.lineTo(line[i] + QPointF(dx, dy));
        g.drawPath(path);
    }
}

fs::path write_title_trace_sequence(const fs::path& run_folder, const vemo::Title& piece, int width,
                                    int height, double fps, int n, double progress_at_start,
                                    double progress_per_second, bool free_path, double* fps_used,
                                    const SequenceLimits& limits) {
    set_rate(fps_used, 1);
    if (piece.path.size() < 2 || width < 1 || height < 1)
        return {};
    const double d = std::max(piece.end - piece.start, 0.001);
    const double p0 = std::clamp(std::isnan(progress_at_start) ? 0.0 : progress_at_start, 0.0, 1.0);
    const double speed = std::isnan(progress_per_second) ? 0.0 : std::max(progress_per_second, 0.0);
    const fs::path folder = fresh_folder(run_folder, "vemo_title_trace_", n);
    if (folder.empty())
        return {};
    // Free path points are fractions of width and height, so x needs the aspect for lengths to
    // compare with y. Other paths use the title size on both axes and need no correction.
    const double aspect = free_path ? static_cast<double>(width) / std::max(height, 1) : 1.0;
    const std::vector<double> arcs =
        vemo::motion_path_arc_lengths(piece.path, piece.path_stroke, aspect);
    if (arcs.empty())
        return {};
    // The extra frame carries the sequence one step further past the end: 2 seconds at 30 give 62
    // frames instead of 61.
    const SequencePlan plan =
        plan_sequence(fps, std::max(painted_seconds(d, limits), 0.001), kTraceCap, 1);
    set_rate(fps_used, plan.rate);

    const float size = static_cast<float>(std::max(piece.size, 1));
    const std::uint32_t colour = static_cast<std::uint32_t>(piece.color) & 0xFFFFFF;
    TitleStrokeStyle style = title_stroke_style(piece.effects, size, colour);
    // A traced title that is not a free path gets an outline even without an outline effect, in a
    // colour that contrasts with the line.
    if (!style.outline) {
        style.outline = true;
        style.outline_colour = contrast_color(colour);
        style.outline_width = std::max(std::roundf(size * 0.035f), 1.0f);
    }
    const double ax = std::clamp(piece.pos_x, 0.0, 1.0) * width;
    const double ay = std::clamp(piece.pos_y, 0.0, 1.0) * height;
    // Free path points move with the title's position, 0.5 meaning no shift. Other points are
    // multiples of the title size measured from the anchor (ax, ay).
    auto to_pixels = [&](const vemo::Point& p) {
        if (free_path)
            return QPointF((piece.pos_x + p.x - 0.5) * width, (piece.pos_y + p.y - 0.5) * height);
        return QPointF(p.x * size + ax, p.y * size + ay);
    };

    const bool ok = write_frames(
        folder, plan.frames, width, height,
        [&]() -> FramePainter {
            return [&](QPainter& g, long long j) {
                const double t = static_cast<double>(j) / plan.rate;
                // The drawn share grows linearly from p0 and stops at the full path.
                // motion_path_index_at turns it into the segment position that partial_path
                // expects.
                const double progress = std::clamp(p0 + speed * t, 0.0, 1.0);
                const double c = vemo::motion_path_index_at(arcs, progress);
                std::vector<Polyline> lines;
                for (const auto& part : partial_path(piece.path, piece.path_stroke, c)) {
                    Polyline line;
                    line.reserve(part.size());
                    for (const vemo::Point& p : part)
                        line.push_back(to_pixels(p));
                    lines.push_back(std::move(line));
                }
                if (lines.empty())
                    return;
                g.setRenderHint(QPainter::Antialiasing);
                if (free_path) {
                    // For size 48 and height 1080 the width is max(1.68, 8.1) = 8.1, and the dark
                    // line beneath is 16.2 + 8.1, showing 8.1 on either side. The cap of 3 % of
                    // the height comes last, so in very small frames it overrides the minimum of
                    // 2.
                    float w = std::max(size * 0.035f, height * 0.0075f);
                    w = std::max(w, 2.0f);
                    if (w > height * 0.03f)
                        w = height * 0.03f;
                    draw_polylines(g, lines, 0xFF101216, std::max(height * 0.015f, 2.0f) + w);
                    draw_polylines(g, lines, 0xFF000000u | colour, w);
                    // A free path ends here: it is drawn opaque, without the title's animation or
                    // style.
                    return;
                }
                const vemo::TitleTransform tr = vemo::title_transform_at(piece, t);
                if (!(tr.opacity > 0.002))
                    return;
                const QRgb alpha =
                    static_cast<QRgb>(std::lround(std::clamp(tr.opacity, 0.0, 1.0) * 255)) << 24;
                g.translate(tr.offset_x * width, tr.offset_y * height);
                const double s = std::max(tr.scale, 0.01);
                // Moving to the anchor, turning, scaling and moving back makes the anchor the
                // fixed point. The frame offset is applied before this, so the rotation does not
                // change its direction.
                g.translate(ax, ay);
                if (std::fabs(tr.rotation) > 0.001)
                    g.rotate(tr.rotation);
                if (std::fabs(s - 1) > 0.0005)
                    g.scale(s, s);
                g.translate(-ax, -ay);
                const float lw = std::max(std::roundf(size * 0.07f), 1.5f);
                if (style.shadow)
                    draw_polylines(g, lines, alpha | 0x181B22, lw + 2, style.shadow_offset,
                                   style.shadow_offset);
                // Painted from back to front: shadow, then outline, then the line itself. The
                // outline pen is wider by twice the outline width, which therefore shows on both
                // sides.
                draw_polylines(g, lines, alpha | style.outline_colour,
                               2 * style.outline_width + lw);
                draw_polylines(g, lines, alpha | colour, lw);
            };
        },
        limits.cancel);
    return ok ? folder : fs::path();
}

// The run folder must already exist. Unlike the picture writers, this one throws when the file
// cannot be made or written.
fs::path write_title_text_file(const fs::path& run_folder, const std::string& text, int n) {
    const fs::path file = run_folder / ("vemo_montage_" + std::to_string(n) + ".txt");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot create a temporary text file for a title");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the test, so an error while flushing the last bytes is caught too.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write a temporary text file for a title");
    return file;
}

} // namespace vemo::montage
