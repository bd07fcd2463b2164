// Pictures the export graph cannot draw itself, painted before the graph is built: PNG
// sequences of clip live effects, graphics, spinning and traced titles, and the text files that
// drawtext reads. Every graph build owns one private run folder; the writers put their folders
// and files inside it.
// The writers share nothing and may run on any thread, several at once (each run folder belongs
// to one build). A QGuiApplication must exist.
#pragma once

#include "montage/graphics/run_folder.h"
#include "montage/graphics/sequence_limits.h"
#include "montage/model/title_records.h"
#include "montage/model/track_records.h"

#include <QPainter>
#include <QRgb>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vemo::montage {

// min(15, clamp(fps, 1, 60)): the lowest rate a long sequence is thinned to.
double sequence_rate_floor(double fps);

struct SequencePlan {
    double rate = 1;
    long long frames = 0;
};

// The frames of a sequence of d seconds requested at fps: ceil(rate x d) + 1 + extra frames at
// the clamped rate; past `cap` the rate drops to (cap - 1 - extra) / d, never under the floor.
// A rate the cap sets gives at most `cap` frames; one the floor sets keeps the larger count.
SequencePlan plan_sequence(double fps, double d, long long cap, int extra);

// "000000.png", "000001.png", ...: six digits, more beyond 999999.
std::string sequence_frame_name(long long j);

// The writers below return the folder (or file) they wrote inside `run_folder`, or an empty
// path when they produced nothing; files of a sequence that failed midway stay. `fps_used`
// (may be null) receives the rate of frame j = j / rate seconds after the item's start; it
// holds 1 until a plan is made. A sequence is painted only as far as `limits` lets the timeline
// show it; a cancel between its frames throws vemo::CancelledError, and a picture that cannot be
// written throws std::runtime_error naming the cause (a full disk among them).

// "vemo_clipfx_seq_<n>": the clip's overlay live effects over `duration` seconds. Empty for an
// empty effect list, a size below 1 or a duration up to 0.001 s.
std::filesystem::path write_clipfx_sequence(const std::filesystem::path& run_folder,
                                            const vemo::LiveEffectsChoice& effects, double duration,
                                            int width, int height, double fps, int n,
                                            double* fps_used, const SequenceLimits& limits = {});

// "vemo_graphic_<n>/frame.png": a graphic that does not change.
std::filesystem::path write_graphic_frame(const std::filesystem::path& run_folder,
                                          const vemo::Graphic& graphic, int width, int height,
                                          int n);

// "vemo_graphic_seq_<n>": an animated graphic over max(end - start, 0.001) s.
std::filesystem::path write_graphic_sequence(const std::filesystem::path& run_folder,
                                             const vemo::Graphic& graphic, int width, int height,
                                             double fps, int n, double* fps_used,
                                             const SequenceLimits& limits = {});

// "vemo_title_spin_<n>": a rotating title over max(end - start, 0.05) s. Empty for empty text
// or a font file that does not load; throws find_title_font_file's std::runtime_error.
std::filesystem::path write_title_spin_sequence(const std::filesystem::path& run_folder,
                                                const vemo::Title& title, int width, int height,
                                                double fps, int n, double* fps_used,
                                                const SequenceLimits& limits = {});

// "vemo_title_trace_<n>": the piece's motion path drawn progressively: progress =
// progress_at_start + progress_per_second x (seconds since the piece's start). A free path lies
// on the frame; a centred one is in ems around the title's anchor. Empty for fewer than two
// points (nothing is made) or a path without a segment (the empty folder stays).
std::filesystem::path write_title_trace_sequence(const std::filesystem::path& run_folder,
                                                 const vemo::Title& piece, int width, int height,
                                                 double fps, int n, double progress_at_start,
                                                 double progress_per_second, bool free_path,
                                                 double* fps_used,
                                                 const SequenceLimits& limits = {});

// "vemo_montage_<n>.txt": the text's bytes unchanged. Throws std::runtime_error "cannot create a
// temporary text file for a title" or "cannot write a temporary text file for a title".
std::filesystem::path write_title_text_file(const std::filesystem::path& run_folder,
                                            const std::string& text, int n);

using Polyline = std::vector<QPointF>;

// Each polyline with one pen of `argb` and `width` in world units, round caps and joins,
// shifted by (dx, dy).
void draw_polylines(QPainter& g, std::span<const Polyline> polylines, QRgb argb, float width,
                    float dx = 0, float dy = 0);

// The drawn part of one stroke (points first..end-1) when `covered` of its segments are drawn
// (fractional; clamped to the stroke): appended to out when it has two points or more.
void append_partial_stroke(std::span<const vemo::Point> points, std::size_t first, std::size_t end,
                           double covered, std::vector<std::vector<vemo::Point>>& out);

// The strokes of a path as [first, end) point ranges: cut at the stroke starts that rise and lie
// inside the path.
std::vector<std::pair<std::size_t, std::size_t>>
path_strokes(std::size_t point_count, std::span<const std::uint64_t> stroke_starts);

// The polylines of a path drawn up to `segments_covered` segments (fractional), stroke by stroke.
std::vector<std::vector<vemo::Point>> partial_path(std::span<const vemo::Point> points,
                                                   std::span<const std::uint64_t> stroke_starts,
                                                   double segments_covered);

// Outline and shadow that the title writers draw from a list of text effects.
struct TitleStrokeStyle {
    bool outline = false;
    std::uint32_t outline_colour = 0; // 0xRRGGBB
    float outline_width = 0;          // pixels
    bool shadow = false;
    float shadow_offset = 0; // pixels, both ways
};
TitleStrokeStyle title_stroke_style(const std::vector<std::int32_t>& effects, float size,
                                    std::uint32_t title_colour);

// 0xF2F5FA for a dark colour (integer luma below 140), else 0x101216.
std::uint32_t contrast_color(std::uint32_t rgb);

} // namespace vemo::montage
