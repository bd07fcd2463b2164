/*
 * Turns the titles of a project into filter graph text. Each title is cut into pieces of constant
 * state, and a piece becomes drawtext filters, a pre-rendered picture sequence laid over the
 * video, or both. Drawtext pieces wait in a pending list that is written out before the next
 * overlay, so titles stack in list order. The pending ones go into one chain, into chains per time
 * segment, or into separate stage graphs. The `current` label ties it together: a chain reads it
 * as input and leaves its own output label there for the next.
 */
#include "montage/render/title_drawtext.h"

#include "montage/model/keyframes.h"
#include "montage/model/title_animation.h"
#include "montage/render/filter_quote.h"
#include "montage/render/graph_number.h"
#include "montage/render/title_motion.h"
#include "montage/render/video_stages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <random>
#include <sstream>

namespace vemo::montage {

namespace fs = std::filesystem;

namespace {

std::string F(double value) {
    return format_graph_number(value);
}

bool has(const std::vector<std::int32_t>& list, std::int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// std::clamp passes a NaN through, so speeds and durations are checked here before they are
// clamped.
double finite_or(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The mask drops the top byte, so 0xFF336699 is written as 0x336699.
std::string hex_colour(std::uint32_t colour) {
    return fmt::format("0x{:06X}", colour & 0xFFFFFFu);
}

// One slide term; `entry` and `leave` are the signed spans of the two moves.
std::string slide(const std::string& coordinate, const std::string& entry, const std::string& leave,
                  double S, double E, double D) {
    // With S=2, E=10 and D=0.5 the offset shrinks from the full entry span at t=2 to nothing at
    // 2.5, stays there until 9.5, and grows to the full leave span at 10. The spans carry their
    // own sign, which serves as the operator after the bracketed coordinate.
    const std::string c = "(" + coordinate + ")";
    return "if(lt(t," + F(S + D) + ")," + c + entry + "*(1-(t-" + F(S) + ")/" + F(D) +
           "),if(gt(t," + F(E - D) + ")," + c + leave + "*(t-" + F(E - D) + ")/" + F(D) + "," + c +
           "))";
}

// A stretch of a title over which its state does not change. Drawtext calls point at the title in
// here, so a piece must neither move nor die before the writer has finished.
struct Piece {
    Title title;
    TitlePathTiming timing;
};

// Splits a title at the segments of its path timing and gives each piece the state found at the
// middle of its segment, away from the boundaries where one state gives way to the next.
std::vector<Piece> title_pieces(const Title& title) {
    std::vector<Piece> pieces;
    const double length = std::max(title.end - title.start, 0.001);
    for (const PathTimingSegment& segment : title_path_timing(title)) {
        const TitleKeyframe state = title_state_at(title, (segment.start + segment.end) / 2);
        // The timing keeps the start and length of the whole title, so motion along a path runs on
        // across pieces and does not restart with each one.
        Piece p{title,
                {title.start, length, segment.progress_at_start, segment.progress_per_second}};
        Title& t = p.title;
        t.kind = state.kind;
        t.text = state.text;
        t.font_face = state.font_face;
        t.font_file = state.font_file;
        t.size = state.size;
        t.color = state.color;
        t.pos_x = state.pos_x;
        t.pos_y = state.pos_y;
        t.animations = state.animations;
        t.effects = state.effects;
        t.path = state.path;
        t.path_stroke = state.path_stroke;
        t.path_speed = state.path_speed;
        t.path_trace = state.path_trace;
        t.path_centered = state.path_centered;
        // The single-value fields follow the first entry of their lists, with 0 for an empty list.
        t.animation = t.animations.empty() ? 0 : t.animations.front();
        t.effect = t.effects.empty() ? 0 : t.effects.front();
        // Segment times count from the title's start: a segment 1..3 of a title starting at 5
        // becomes a piece from 6 to 8.
        t.start = title.start + segment.start;
        t.end = title.start + segment.end;
        pieces.push_back(std::move(p));
    }
    return pieces;
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \n\r\t") == std::string::npos;
}

// Chooses how each piece is drawn and writes the result. It keeps references to the graph, the
// project and the caller's label, so these must outlive it. Call piece() in stacking order, then
// finish() once, because queued pieces are not in the graph before that.
class TitleWriter {
public:
    TitleWriter(std::ostream& graph, const MontageProject& project, double duration, bool prerender,
                PrerenderRun& run, MontageGraph& result, std::string& current)
        : graph_(graph), project_(project), duration_(duration), prerender_(prerender), run_(run),
          result_(result), current_(current) {}

    // Tries the routes in a fixed order: the painted free path, the painted spin, the painted
    // centred path, then text by drawtext. The free path comes first and does not end the piece,
    // so the text lands on top of it.
    void piece(const Piece& entry) {
        const Title& P = entry.title;
        const bool two_points = P.path.size() >= 2;
        const bool drawing_only = P.text.empty() && P.path_trace && !P.path_centered && two_points;
        // A piece without text is kept only if it has a free path to draw. The negated comparison
        // also drops a piece whose times are NaN.
        if ((P.text.empty() && !drawing_only) || !(P.start < P.end))
            return;
        TitleDrawtext call;
        call.piece = &P;
        call.animations = title_animation_list(P);
        call.effects = title_effect_list(P);
        call.font_file = run_.writers().title_font_file(P);
        call.length = P.end - P.start;
        // A fade takes a third of the piece but at most half a second: 0.9 s gives 0.3, 3 s gives
        // 0.5. Entry and exit therefore never overlap.
        call.fade = std::min(call.length / 3, 0.5);
        call.timing = entry.timing;
        call.width = project_.width;
        call.height = project_.height;
        const bool centred = P.path_trace && P.path_centered && two_points;
        const bool free = P.path_trace && !P.path_centered && two_points;
        const double fps = std::clamp(project_.fps, 1.0, 60.0);
        // A painted piece is painted only as far as the timeline shows it.
        const SequenceLimits limits{std::max(std::min(P.end, duration_) - P.start, 0.0),
                                    run_.writers().cancel};

        // Without pre-rendering the path drawing is left out, but the text of the piece is still
        // written further down.
        if (free && prerender_) {
            const int n = ++n_;
            double rate = 1;
            const fs::path folder = run_.writers().title_trace_sequence(
                run_.folder(), P, project_.width, project_.height, std::min(fps, 30.0), n,
                entry.timing.progress_at_start, entry.timing.progress_per_second, true, &rate,
                limits);
            if (!folder.empty())
                sequence(folder, rate, P, "tf", "vf", n);
        }
        if (drawing_only)
            return;
        // These pieces are painted as pictures, and left out when pre-rendering is off. If no
        // folder comes back, the piece goes on to the drawtext route. Pieces with a centred path
        // are left to the next block even when they are rotated.
        if (P.emphasis == 4 || std::fabs(P.rotation) > 0.01) {
            if (!centred) {
                if (!prerender_)
                    return;
                const int n = ++n_;
                double rate = 1;
                const fs::path folder = run_.writers().title_spin_sequence(
                    run_.folder(), P, project_.width, project_.height, std::min(fps, 30.0), n,
                    &rate, limits);
                if (!folder.empty()) {
                    sequence(folder, rate, P, "ts", "vs", n);
                    return;
                }
            }
        }
        // Here the painted sequence takes the place of the text, so the piece ends after it. An
        // empty folder again leads on to drawtext.
        if (centred) {
            if (!prerender_)
                return;
            const int n = ++n_;
            double rate = 1;
            const fs::path folder = run_.writers().title_trace_sequence(
                run_.folder(), P, project_.width, project_.height, std::min(fps, 20.0), n,
                entry.timing.progress_at_start, entry.timing.progress_per_second, false, &rate,
                limits);
            if (!folder.empty()) {
                sequence(folder, rate, P, "tr", "vt", n);
                return;
            }
        }
        const auto& a = call.animations;
        // Animations 10 to 15 change the characters, size or colour in steps. Without them one
        // drawtext covers the whole piece, since the rest can be written as expressions of t.
        if (!has(a, 10) && !has(a, 11) && !has(a, 12) && !has(a, 13) && !has(a, 14) &&
            !has(a, 15)) {
            call.number = ++n_;
            call.text_file = text_file(P.text, call.number);
            call.size = P.size;
            call.color = static_cast<std::uint32_t>(P.color);
            // The end is excluded, so a piece that starts exactly where this one ends does not
            // share a frame with it.
            call.enable = "gte(t," + F(P.start) + ")*lt(t," + F(P.end) + ")";
            draw(std::move(call), P.start, P.end);
            return;
        }
        stepwise(call);
    }

private:
    // Lays a folder of pictures over the video for the time of the piece.
    void sequence(const fs::path& folder, double rate, const Title& P, const char* source,
                  const char* out, int n) {
        const std::string src = "[" + std::string(source) + std::to_string(n) + "]";
        const std::string dst = "[" + std::string(out) + std::to_string(n) + "]";
        flush(); // the stacking order stays the list order
        // The flush may have switched to stages, so the stream and the label are looked up only
        // after it. eof_action=pass lets the video through once the pictures run out, and
        // shortest=0 keeps them from ending it.
        target() << sequence_source_chain(folder, rate, P.start) << src << ";\n"
              << current_ << src << "overlay=x=0:y=0:enable='between(t," << F(P.start) << ","
              << F(P.end) << ")':eof_action=pass:shortest=0" << dst << ";\n";
        current_ = dst;
        counted();
    }

    fs::path text_file(const std::string& text, int n) {
        fs::path file = run_.writers().title_text_file(run_.folder(), text, n);
        result_.temp_files.push_back(file);
        return file;
    }

    // Cuts the piece into short steps and queues one drawtext for each, with text, size and colour
    // worked out at the middle of the step. The text is not empty here and the length is above 0,
    // so C, R and D are all positive where they are used as divisors or counts.
    void stepwise(TitleDrawtext& call) {
        const Title& P = *call.piece;
        const auto& a = call.animations;
        const bool tw = has(a, 12), rt = has(a, 14), zi = has(a, 10), zo = has(a, 11),
                   ex = has(a, 13), fc = has(a, 15);
        const double L = call.length;
        const double D = call.fade;
        std::vector<std::size_t> offsets;
        std::size_t C = 0;
        double R = 0;
        if (tw || rt) {
            offsets = utf8_character_offsets(P.text);
            // The offsets include the end of the text, so there is one more of them than there are
            // characters.
            C = offsets.size() - 1;
            const double speed = std::clamp(finite_or(P.path_speed, 1.0), 0.1, 10.0);
            // Eight characters a second at speed 1, for at least 0.6 s but never longer than the
            // piece: 40 characters at speed 2 take 2.5 s.
            R = std::min(std::max(static_cast<double>(C) / (8 * speed), 0.6), L);
        }
        std::vector<double> cuts{P.start, P.end};
        if (tw || rt) {
            const double r = std::clamp(project_.fps, 1.0, 120.0);
            const double steps = std::max(1.0, std::floor(R * r));
            // More steps than frames or characters would show nothing new: 2.5 s at 30 fps allows
            // 75 steps, but 40 characters bring that down to 40.
            append_even_times(cuts, P.start, R, std::min(static_cast<std::size_t>(steps), C));
        }
        const double r = std::clamp(project_.fps, 1.0, 120.0);
        // About one size step per frame, at most 60: a 0.5 s fade at 30 fps gets 15.
        const auto k = static_cast<std::size_t>(std::min(std::max(1.0, std::ceil(D * r)), 60.0));
        if (zi)
            append_even_times(cuts, P.start, D, k);
        if (zo)
            append_even_times(cuts, P.end - D, D, k);
        if (ex || fc)
            append_even_times(cuts, P.start, D, 12);
        std::sort(cuts.begin(), cuts.end());
        std::vector<double> kept;
        // Several effects can ask for the same times; cuts within a microsecond of the last kept
        // one are dropped, so no empty steps arise.
        for (const double c : cuts)
            if (kept.empty() || c - kept.back() > 0.000001)
                kept.push_back(c);

        std::vector<std::size_t> order;
        // Drawn once for all steps, so a character that has appeared stays visible in the later
        // ones.
        if (rt)
            order = random_tile_order(P.text, C);
        // Steps that show the same text share one file; a pure zoom thus needs a single file
        // however many steps it has.
        std::vector<std::pair<std::string, fs::path>> cache;
        const double size = P.size;
        const auto progress = [](double value) { return std::clamp(value, 0.0, 1.0); };
        for (std::size_t j = 0; j + 1 < kept.size(); ++j) {
            const double lo = kept[j];
            const double hi = kept[j + 1];
            const double m = (lo + hi) / 2;
            std::string text = P.text;
            if (tw || rt) {
                const double p = progress((m - P.start) / R);
                // Rounding up shows a character from the first step on: 10 characters at a quarter
                // of the time give 3.
                const std::size_t shown = std::min(static_cast<std::size_t>(std::ceil(C * p)), C);
                const std::size_t V = tw ? shown : C;
                // With both reveals active, a character must lie within the typed part and have
                // had its random turn. Without the random one, all start as revealed.
                std::vector<bool> revealed(C, !rt);
                if (rt)
                    for (std::size_t i = 0; i < shown; ++i)
                        revealed[order[i]] = true;
                // Hidden characters become spaces and line breaks stay, so the lines keep their
                // number and the visible text keeps roughly its place.
                text.clear();
                for (std::size_t i = 0; i < C; ++i) {
                    const std::string ch = P.text.substr(offsets[i], offsets[i + 1] - offsets[i]);
                    if (i < V && revealed[i])
                        text += ch;
                    else
                        text += ch == "\n" ? "\n" : " ";
                }
            }
            if (blank(text))
                continue;
            double f = 1;
            // Grows from 8 pixels to full size: for size 48, halfway gives a factor of 0.583, or
            // 28 pixels.
            if (zi)
                f = (1 - 8 / size) * progress((m - P.start) / D) + 8 / size;
            // Multiplied in, so growing, shrinking and the overshoot below can act on the same
            // step.
            if (zo)
                f *= 1 - (1 - 8 / size) * progress((m - (P.end - D)) / D);
            if (ex) {
                const double pe = progress((m - P.start) / D);
                // Starts at 0.65, overshoots to 1.3 at 70% of the fade and settles at 1. Later
                // steps stay at 1 because the progress is clamped.
                f *= pe < 0.7 ? pe / 0.7 * 0.65 + 0.65 : 1.3 - (pe - 0.7) / 0.3 * 0.3;
            }
            std::uint32_t colour = static_cast<std::uint32_t>(P.color) & 0xFFFFFFu;
            if (fc) {
                const double pf = progress((m - P.start) / D);
                // Starts from the inverted colour and moves each channel on its own: black begins
                // as white and is 0x808080 halfway.
                const std::uint32_t from = colour ^ 0xFFFFFFu;
                std::uint32_t mixed = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const double a0 = (from >> shift) & 0xFF;
                    const double b0 = (colour >> shift) & 0xFF;
                    mixed |= static_cast<std::uint32_t>(std::lround((b0 - a0) * pf + a0)) << shift;
                }
                colour = mixed;
            }
            // Only the last step includes its end time. The others stop just short of it, so
            // neighbouring steps are not drawn over each other in one frame.
            const bool last = j + 2 == kept.size();
            call.enable = "gte(t," + F(lo) + ")*" + (last ? "lte" : "lt") + "(t," + F(hi) + ")";
            call.number = ++n_;
            // The factors can go below the readable range when combined, so the size is held at 8
            // or more.
            call.size = static_cast<std::int32_t>(std::max(8L, std::lround(size * f)));
            call.color = colour;
            auto cached = std::find_if(cache.begin(), cache.end(),
                                       [&text](const auto& e) { return e.first == text; });
            if (cached != cache.end()) {
                call.text_file = cached->second;
            } else {
                call.text_file = text_file(text, ++n_);
                cache.emplace_back(text, call.text_file);
            }
            draw(call, lo, hi);
        }
    }

    // A drawtext piece seen over timeline seconds from..to, written by flush().
    struct Pending {
        TitleDrawtext call;
        double from = 0;
        double to = 0;
    };

    // Only queues the piece; the text reaches the graph in flush().
    void draw(TitleDrawtext call, double from, double to) {
        pending_.push_back({std::move(call), from, to});
    }

    // The segment of the picture each pending piece falls in: the picture is cut at the start
    // of every kSegmentPieces-th piece (by start time), no closer than kMinSegmentSeconds, and a
    // piece goes into every segment its time meets, a frame's margin either side so a frame the
    // segment filter rounds across a cut still meets its pieces. Empty when one chain is best:
    // few pieces, or pieces so long that they would be written many times over.
    std::vector<std::vector<std::size_t>> segment_pieces(std::vector<double>& cuts) const {
        if (pending_.size() <= kSegmentPieces)
            return {};
        std::vector<double> starts;
        starts.reserve(pending_.size());
        for (const Pending& p : pending_)
            starts.push_back(p.from);
        std::sort(starts.begin(), starts.end());
        const double frame = 1 / std::clamp(project_.fps, 1.0, 120.0);
        // At least a second and at least three frames: at 30 fps the second decides, at 1 fps the
        // spacing is 3 s.
        const double spacing = std::max(kMinSegmentSeconds, 3 * frame);
        // With 60 pieces the candidates are the 25th and 49th start times. One that lies too close
        // to the previous cut, or to time 0, is passed over.
        for (std::size_t i = kSegmentPieces; i < starts.size(); i += kSegmentPieces)
            if (starts[i] > (cuts.empty() ? 0.0 : cuts.back()) + spacing)
                cuts.push_back(starts[i]);
        if (cuts.empty())
            return {};
        std::vector<std::vector<std::size_t>> segments(cuts.size() + 1);
        std::size_t written = 0;
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            const double from = pending_[i].from - frame;
            const double to = pending_[i].to + frame;
            // Segment j spans cuts[j-1]..cuts[j].
            const auto first = std::upper_bound(cuts.begin(), cuts.end(), from) - cuts.begin();
            // The number of cuts at or before a time is the index of its segment. With cuts at 10
            // and 20, a piece from 9 to 12 goes into segments 0 and 1.
            const auto last = std::upper_bound(cuts.begin(), cuts.end(), to) - cuts.begin();
            for (auto j = first; j <= last; ++j)
                segments[static_cast<std::size_t>(j)].push_back(i);
            written += static_cast<std::size_t>(last - first + 1);
            // Gives up once the copies exceed three per piece on average, 90 for 30 pieces. The
            // cuts are already filled by then, so the caller must go by the empty result.
            if (written > kMaxCopiesPerPiece * pending_.size())
                return {};
        }
        return segments;
    }

    // Writes the pending pieces in list order: one chain, or one chain per time segment.
    void flush() {
        // Stages begin at the first flush with more than 32 waiting pieces and stay on afterwards.
        // What was written earlier remains in the main graph, beneath the stages.
        if (!staged_ && run_.writers().stage_titles && pending_.size() > kStagePieces)
            start_stages();
        if (staged_) {
            for (const Pending& p : pending_) {
                // Advances current_, which counted() may then reset by closing the stage, so the
                // two calls have to alternate.
                build_title_drawtext(stage_, current_, p.call);
                counted();
            }
            pending_.clear();
            return;
        }
        std::vector<double> cuts;
        const std::vector<std::vector<std::size_t>> segments = segment_pieces(cuts);
        if (segments.empty()) {
            for (const Pending& p : pending_)
                build_title_drawtext(graph_, current_, p.call);
            pending_.clear();
            return;
        }
        // Numbers the labels of this flush, as an overlay between two flushes can lead to several
        // segmented runs in one graph.
        const std::string run = std::to_string(++runs_);
        const auto segment_label = [&run](const char* name, std::size_t j) {
            return "[" + std::string(name) + run + "_" + std::to_string(j) + "]";
        };
        // Each cut adds a segment, so n timestamps need n + 1 output labels.
        graph_ << current_ << "segment=timestamps=";
        for (std::size_t j = 0; j < cuts.size(); ++j)
            graph_ << (j ? "|" : "") << F(cuts[j]);
        for (std::size_t j = 0; j < segments.size(); ++j)
            graph_ << segment_label("tseg", j);
        graph_ << ";\n";
        for (std::size_t j = 0; j < segments.size(); ++j) {
            std::string current = segment_label("tseg", j);
            std::size_t copy = 0;
            for (const std::size_t i : segments[j]) {
                // A piece can sit in several segments. Each copy gets a label of its own, because
                // the one made from its number would then occur twice.
                TitleDrawtext call = pending_[i].call;
                call.label =
                    "[tsegd" + run + "_" + std::to_string(j) + "_" + std::to_string(copy++) + "]";
                // Drawn before the timestamps are reset, since the enable and motion expressions
                // compare t with timeline seconds.
                build_title_drawtext(graph_, current, call);
            }
            // The first segment keeps its timestamps; concat lays each later one from 0 after
            // the ones before, which puts its frames back at their own times.
            graph_ << current << (j == 0 ? "null" : "setpts=PTS-STARTPTS")
                   << segment_label("tsegp", j) << ";\n";
        }
        // concat joins its inputs in the order given, so they are listed in time order.
        for (std::size_t j = 0; j < segments.size(); ++j)
            graph_ << segment_label("tsegp", j);
        current_ = "[tsegc" + run + "]";
        graph_ << "concat=n=" << segments.size() << ":v=1:a=0" << current_ << ";\n";
        pending_.clear();
    }

    // From here on the titles go into stages of their own (MontageGraph::video_stages), after
    // the graph's [vout]: the graph keeps its label before the titles.
    void start_stages() {
        staged_ = true;
        // current_ is the caller's variable and now serves the stages, so the main graph's label
        // is put aside for finish().
        main_current_ = current_;
        // Keeps the global locale out of the numbers; a grouped size such as 1,000 would break the
        // filter text.
        stage_.imbue(std::locale::classic());
        current_ = kStageInputLabel;
        stage_filters_ = 0;
    }

    std::ostream& target() { return staged_ ? static_cast<std::ostream&>(stage_) : graph_; }

    // One more chain written; a full stage is closed.
    void counted() {
        // Outside the stages nothing is counted, so callers can report each chain without
        // checking.
        if (staged_ && ++stage_filters_ >= kStagePieces)
            close_stage();
    }

    void close_stage() {
        // finish() may come right after a full stage was closed; this keeps an empty stage out of
        // the list.
        if (stage_filters_ == 0)
            return;
        // Each stage runs from the stage input label to [vout], so the stages can be applied one
        // after another.
        stage_ << current_ << "null[vout]";
        result_.video_stages.push_back(stage_.str());
        // Empties the text only; the locale set in start_stages() stays in force.
        stage_.str("");
        current_ = kStageInputLabel;
        stage_filters_ = 0;
    }

public:
    // Writes what is still pending; the last call of a build.
    void finish() {
        flush();
        if (!staged_)
            return;
        close_stage();
        // Gives the caller back the label where the main graph really ends; the stage labels mean
        // nothing there.
        current_ = main_current_;
    }

private:
    // Pieces per time segment, and the bounds on cutting the picture.
    static constexpr std::size_t kSegmentPieces = 24;
    static constexpr double kMinSegmentSeconds = 1.0;
    static constexpr std::size_t kMaxCopiesPerPiece = 3;
    // Chains per stage graph, when stages are asked for.
    static constexpr std::size_t kStagePieces = 32;
    std::ostringstream stage_;
    bool staged_ = false;
    std::string main_current_;
    // Chains written to the open stage, drawtexts and overlays alike.
    std::size_t stage_filters_ = 0;

    std::ostream& graph_;
    const MontageProject& project_;
    const double duration_;
    bool prerender_;
    PrerenderRun& run_;
    MontageGraph& result_;
    std::string& current_;
    // Shared by drawtext labels, text files and picture sequences, so a number is not used for two
    // of them; gaps are normal.
    int n_ = 0;
    int runs_ = 0;
    std::vector<Pending> pending_;
};

} // namespace

// Byte offsets of the characters plus the end of the text, found by skipping UTF-8 continuation
// bytes. "aé" takes three bytes and gives 0, 1, 3; an empty text gives just 0. Neighbouring
// offsets therefore bound one character.
std::vector<std::size_t> utf8_character_offsets(const std::string& text) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == 0 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            offsets.push_back(i);
    offsets.push_back(text.size());
    return offsets;
}

// A shuffled order of 0..count-1 seeded from the text itself, so the same text is revealed in the
// same order at every render.
std::vector<std::size_t> random_tile_order(const std::string& text, std::size_t count) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::uint32_t hash = 0x811C9DC5u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // The standard fixes the numbers this engine yields but not how std::shuffle uses them, so the
    // shuffle is written out below.
    std::mt19937 engine(hash);
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint32_t range = static_cast<std::uint32_t>(i + 1);
        std::uint32_t x = 0;
        for (;;) {
            x = static_cast<std::uint32_t>(engine());
            // Refuses draws from the incomplete last group, which would favour small remainders.
            // For a range of 3 only 0xFFFFFFFF is drawn again; for a power of two every draw is
            // accepted.
            if (x / range < 0xFFFFFFFFu / range || 0xFFFFFFFFu % range == range - 1)
                break;
        }
        std::swap(order[i], order[x % range]);
    }
    return order;
}

// Writes one drawtext chain from `current` to a new label and stores that label in `current`. The
// position expressions are built up by wrapping, so the order of the blocks matters: resting
// place, animations, path, offset, then entrance and exit. The call's piece, length and fade must
// be set, with both times above 0.
void build_title_drawtext(std::ostream& graph, std::string& current, const TitleDrawtext& call) {
    const Title& T = *call.piece;
    const auto& anims = call.animations;
    const auto& effects = call.effects;
    const double S = T.start;
    const double E = T.end;
    const double L = call.length;
    const double D = call.fade;
    // The speed divides the durations: a 1 s entrance at speed 2 takes 0.5 s. Each is then held
    // between 0.05 s and the length of the piece, and a shorter piece sets the limit itself.
    const double k = std::clamp(finite_or(T.animation_speed, 1.0), 0.25, 4.0);
    const double A = std::min(L, std::max(0.05, finite_or(T.entrance_duration, 0.5) / k));
    const double B = std::min(L, std::max(0.05, finite_or(T.exit_duration, 0.5) / k));
    const double X = std::max(E - B, S);
    const double M = std::min(L, std::max(0.05, finite_or(T.emphasis_duration, 0.5) / k));
    // PIN, POUT and PEM run from 0 to 1 over entrance, exit and emphasis, and WEM is 1 only during
    // the emphasis. With S=2, A=0.5 and M=1 the emphasis lasts from 2.5 to 3.5.
    const std::string PIN = "clip((t-" + F(S) + ")/" + F(A) + ",0,1)";
    const std::string POUT = "clip((t-" + F(X) + ")/" + F(B) + ",0,1)";
    const std::string PEM = "clip((t-" + F(S + A) + ")/" + F(M) + ",0,1)";
    const std::string WEM = "between(t," + F(S + A) + "," + F(S + A + M) + ")";

    // The text comes from a file and expansion is off, so percent signs and quotes in a title are
    // drawn as they are and not read as filter syntax.
    graph << current << "drawtext=fontfile=" << escape_filter_path(call.font_file)
          << ":textfile=" << escape_filter_path(call.text_file) << ":expansion=none"
          << ":fontcolor=" << hex_colour(call.color);

    std::string zoom;
    // Emphasis 1 swings twice by 10%, 2 swells once towards 1.3 and returns, 5 swings once by 6%.
    // Outside the window the factor is 1.
    if (T.emphasis == 1)
        zoom = "if(" + WEM + ",1+0.10*sin(" + PEM + "*4*PI),1)";
    else if (T.emphasis == 2)
        zoom = "if(" + WEM + ",1+0.30*sin(" + easing_expression(T.ease, PEM) + "*PI),1)";
    else if (T.emphasis == 5)
        zoom = "if(" + WEM + ",1+0.06*sin(" + PEM + "*2*PI),1)";
    if (zoom.empty())
        graph << ":fontsize=" << call.size;
    else
        graph << ":fontsize='" << call.size << "*" << zoom << "'";

    // Each fade or blink adds a factor and the product becomes the opacity, so several can run
    // together.
    std::vector<std::string> alpha;
    if (has(anims, 1))
        alpha.push_back("if(lt(t," + F(S + D) + "),max(0,(t-" + F(S) + ")/" + F(D) + "),if(gt(t," +
                        F(E - D) + "),max(0,(" + F(E) + "-t)/" + F(D) + "),1))");
    // Pulses twice a second between 0.1 and 1.
    if (has(anims, 6))
        alpha.push_back("0.55+0.45*sin(2*PI*(t-" + F(S) + ")*2)");
    if (has(anims, 7))
        alpha.push_back("if(lt(mod(t-" + F(S) + ",0.8),0.4),1,0)");
    // Three blinks down to 0.15 within the emphasis; emphasis 7 below makes four, down to 0.
    if (T.emphasis == 3)
        alpha.push_back("if(" + WEM + ",if(lt(mod(" + PEM + "*3,1),0.5),1,0.15),1)");
    if (T.emphasis == 7)
        alpha.push_back("if(" + WEM + ",if(lt(mod(" + PEM + "*4,1),0.5),1,0),1)");
    if (T.entrance == 1)
        alpha.push_back("min(1," + easing_expression(T.ease, PIN) + ")");
    if (T.exit == 1)
        alpha.push_back("max(0,1-" + easing_expression(T.ease, POUT) + ")");
    if (!alpha.empty()) {
        graph << ":alpha='";
        for (std::size_t i = 0; i < alpha.size(); ++i)
            graph << (i ? "*" : "") << alpha[i];
        graph << "'";
    }

    std::string XT = "(w-text_w)/2";
    std::string YT = "(h-text_h)/2";
    if (T.kind == TitleKind::lower_third) {
        XT = "w*0.05";
        YT = "h-text_h-h*0.12";
    } else if (T.kind == TitleKind::credits) {
        // Credits start just below the frame at S and have left it at the top when the piece ends:
        // the travel is the frame height plus the text height.
        YT = "h-(t-" + F(S) + ")*((h+text_h)/" + F(std::max(L, 0.1)) + ")";
        graph << ":line_spacing=10";
    } else if (T.kind == TitleKind::subtitle) {
        YT = "h-text_h-h*0.08";
    }
    // A lower third or a subtitle sits near an edge, so its offset can carry it wholly out of
    // the frame (a lower third at pos_y 0.85 lies below it): its resting place is held inside,
    // and the animations move it from there.
    const bool on_path = has(anims, 16) && !T.path.empty();
    bool offset_done = false;
    if ((T.kind == TitleKind::lower_third || T.kind == TitleKind::subtitle) && !on_path) {
        // For text wider than the frame the upper bound is negative and the outer max wins, so the
        // beginning of the text stays visible.
        if (std::fabs(T.pos_x - 0.5) > 1e-9)
            XT = "max(0,min((" + XT + ")+W*" + F(T.pos_x - 0.5) + ",w-text_w))";
        if (std::fabs(T.pos_y - 0.5) > 1e-9)
            YT = "max(0,min((" + YT + ")+H*" + F(T.pos_y - 0.5) + ",h-text_h))";
        offset_done = true;
    }
    // The first span is where the text comes from and the second where it goes: 2 rises from below
    // and leaves at the top, 5 does the reverse, 3 crosses from left to right and 4 from right to
    // left.
    if (has(anims, 2))
        YT = slide(YT, "+H", "-(H+text_h)", S, E, D);
    if (has(anims, 3))
        XT = slide(XT, "-(W+text_w)", "+(W+text_w)", S, E, D);
    if (has(anims, 4))
        XT = slide(XT, "+(W+text_w)", "-(W+text_w)", S, E, D);
    if (has(anims, 5))
        YT = slide(YT, "-H", "+(H+text_h)", S, E, D);
    // Dips below the resting place by up to 3.5% of the height, about 38 pixels at 1080, four
    // times a second.
    if (has(anims, 8))
        YT = "(" + YT + ")+abs(sin(2*PI*(t-" + F(S) + ")*2))*H*0.035";
    if (has(anims, 9)) {
        XT = "(" + XT + ")+sin(2*PI*(t-" + F(S) + ")*12)*6";
        YT = "(" + YT + ")+cos(2*PI*(t-" + F(S) + ")*12)*4";
    }
    if (T.emphasis == 6)
        XT = "if(" + WEM + ",(" + XT + ")+sin(2*PI*" + PEM + "*6)*6,(" + XT + "))";
    // A path sets both coordinates anew, so the place by kind and the animations above are
    // replaced for such a title.
    if (on_path) {
        const std::string time = "(t-" + F(call.timing.title_start) + ")";
        const double TL = call.timing.title_length;
        if (!T.path_centered) {
            const double aspect = static_cast<double>(call.width) / std::max(1, call.height);
            const std::string PX =
                path_motion_expression(T.path, TL, T.path_speed, T.path_stroke, true, time, aspect);
            const std::string PY = path_motion_expression(T.path, TL, T.path_speed, T.path_stroke,
                                                          false, time, aspect);
            // The path gives fractions of the frame, and half the text size is taken off to put
            // the centre of the text on it.
            XT = "W*(" + PX + ")-text_w/2";
            YT = "H*(" + PY + ")-text_h/2";
        } else {
            const std::string PX =
                path_motion_expression(T.path, TL, T.path_speed, T.path_stroke, true, time, 1);
            const std::string PY =
                path_motion_expression(T.path, TL, T.path_speed, T.path_stroke, false, time, 1);
            // A centred path is scaled by the title's size as a share of the height: size 54 at
            // height 1080 gives 0.05, so one path unit is 54 pixels from the middle of the frame.
            const double q =
                std::clamp(static_cast<double>(T.size) / std::max(1, call.height), 0.001, 4.0);
            XT = "(w-text_w)/2+text_w/2+(" + PX + ")*H*" + F(q) + "-text_w/2";
            YT = "(h-text_h)/2+text_h/2+(" + PY + ")*H*" + F(q) + "-text_h/2";
        }
    }
    // Lower thirds and subtitles off a path already have the offset inside their bounds; adding it
    // again would move them twice.
    if (std::fabs(T.pos_x - 0.5) > 1e-9 && !offset_done)
        XT = "(" + XT + ")+W*" + F(T.pos_x - 0.5);
    if (std::fabs(T.pos_y - 0.5) > 1e-9 && !offset_done)
        YT = "(" + YT + ")+H*" + F(T.pos_y - 0.5);
    // Entrance and exit wrap the finished coordinates last, so they start from or end at the place
    // where the title really rests.
    title_animation_expression(PIN, POUT, T.ease, T.entrance, true, XT, 'x', "(W+text_w)");
    title_animation_expression(PIN, POUT, T.ease, T.entrance, true, YT, 'y', "H");
    title_animation_expression(PIN, POUT, T.ease, T.exit, false, XT, 'x', "(W+text_w)");
    title_animation_expression(PIN, POUT, T.ease, T.exit, false, YT, 'y', "H");
    graph << ":x='" << XT << "':y='" << YT << "':enable='" << call.enable << "'";

    const bool neon = has(effects, 6), thick = has(effects, 7), glow = has(effects, 4),
               outline = has(effects, 2), outline_shadow = has(effects, 5),
               shadow = has(effects, 1), soft = has(effects, 8), highlight = has(effects, 9),
               box = has(effects, 3);
    // Taken from the title and not from the call, so neon and highlight keep their colour while a
    // stepwise change recolours the text.
    const std::string C = hex_colour(static_cast<std::uint32_t>(T.color));
    // drawtext has a single border, so the strongest effect decides its width: neon or thick 4,
    // glow 3, outline 2. Glow together with an outline keeps width 3 but turns black.
    const int border = neon || thick ? 4 : glow ? 3 : outline || outline_shadow ? 2 : 0;
    if (border > 0) {
        graph << ":borderw=" << border << ":bordercolor="
              << (neon                                  ? C + "@0.95"
                  : thick                               ? std::string("black@0.95")
                  : glow && !outline && !outline_shadow ? std::string("white@0.75")
                                                        : std::string("black@0.95"));
    }
    // The single shadow goes to neon first, then glow, then soft. An opening title without effects
    // gets the plain black one.
    if (neon || glow || shadow || outline_shadow || soft ||
        (T.kind == TitleKind::opening && effects.empty())) {
        graph << ":shadowcolor="
              << (neon   ? C + "@0.85:shadowx=0:shadowy=0"
                  : glow ? std::string("white@0.6:shadowx=1:shadowy=1")
                  : soft ? std::string("black@0.35:shadowx=2:shadowy=2")
                         : std::string("black@0.65:shadowx=3:shadowy=3"));
    }
    // There is only one box too: a highlight takes it in the title's colour, denser when a box is
    // also asked for. A lower third without effects gets the black box.
    if (highlight)
        graph << ":box=1:boxcolor=" << C << (box ? "@0.55" : "@0.35") << ":boxborderw=18";
    else if (box || (T.kind == TitleKind::lower_third && effects.empty()))
        graph << ":box=1:boxcolor=black@0.55:boxborderw=18";
    // Copies made for time segments bring their own label; the others are named by their number.
    current = call.label.empty() ? "[vt" + std::to_string(call.number) + "]" : call.label;
    graph << current << ";\n";
}

void write_montage_titles(std::ostream& graph, const MontageProject& project, double duration,
                          bool prerender, PrerenderRun& run, MontageGraph& result,
                          std::string& current) {
    // All pieces are gathered before the first is written, because the queued calls point into
    // this vector and its growth would leave them dangling.
    std::vector<Piece> pieces;
    for (const Title& title : project.titles)
        for (Piece& p : title_pieces(title))
            pieces.push_back(std::move(p));
    TitleWriter writer(graph, project, duration, prerender, run, result, current);
    for (const Piece& p : pieces)
        writer.piece(p);
    writer.finish();
}

} // namespace vemo::montage
