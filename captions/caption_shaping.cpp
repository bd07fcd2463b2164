/*
 * Turns recognised cues into captions that fit the screen and can be read in time.
 * build_caption_cues cleans and sorts the cues, moves their edges to detected speech, cuts long
 * ones into pieces, and in a last pass settles each end against the next start. wrap_caption_text
 * separately breaks one caption's text into lines. The functions share no state, and lengths are
 * counted in UTF-8 code points rather than bytes.
 */
#include "captions/caption_shaping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemo {

// Counts the bytes that are not continuation bytes (10xxxxxx): "é" is C3 A9 and counts once. The
// text is not checked for validity.
std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            // Remembered rather than written: a leading run is dropped because out is still empty,
            // and a trailing one because no character follows.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space)
            out += ' ';
        pending_space = false;
        out += ch;
    }
    return out;
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find(' ', i), text.size());
        if (end > i)
            words.emplace_back(text, i, end - i);
        i = end + 1;
    }
    return words;
}

namespace {

struct Cleaned {
    double start;
    double end;
    std::string text;
    const std::vector<SpeechWord>* words;
};

// The region edge nearest to x (the first one on equal distance).
template <class Get> double nearest(const std::vector<SpeechRegion>& regions, double x, Get get) {
    double best = get(regions.front());
    for (const SpeechRegion& r : regions)
        if (std::fabs(get(r) - x) < std::fabs(best - x))
            best = get(r);
    return best;
}

// Word times count only when they match the cue's text word for word, which a text changed after
// recognition can fail; the caller then divides the time by length. A start may lie up to 0.05 s
// before the previous one.
bool word_times_usable(const Cleaned& cue, const std::vector<std::string>& words) {
    const std::vector<SpeechWord>& timed = *cue.words;
    if (timed.size() != words.size())
        return false;
    for (std::size_t j = 0; j < timed.size(); ++j) {
        const SpeechWord& w = timed[j];
        if (collapse_whitespace(w.text) != words[j])
            return false;
        if (!std::isfinite(w.start) || !std::isfinite(w.end) || w.start > w.end)
            return false;
        if (j > 0 && timed[j - 1].start > w.start + 0.05)
            return false;
    }
    return true;
}

} // namespace

std::vector<CaptionCue> build_caption_cues(const std::vector<SpeechCue>& cues,
                                           const std::vector<SpeechRegion>& regions,
                                           const CaptionStyle& style) {
    std::vector<Cleaned> cleaned;
    cleaned.reserve(cues.size());
    for (const SpeechCue& c : cues) {
        std::string text = collapse_whitespace(c.text);
        if (text.empty() || !std::isfinite(c.start) || !std::isfinite(c.end) || c.end <= c.start)
            continue;
        cleaned.push_back({c.start, c.end, std::move(text), &c.words});
    }
    std::stable_sort(cleaned.begin(), cleaned.end(),
                     [](const Cleaned& a, const Cleaned& b) { return a.start < b.start; });

    const double per_caption =
        static_cast<double>(std::max<std::uint64_t>(style.max_lines, 1) *
                            std::max<std::uint64_t>(style.max_line_chars, 1));
    const double longest = std::max(style.max_cue_seconds, 0.1);

    std::vector<CaptionCue> out;
    for (const Cleaned& cue : cleaned) {
        double d = cue.start;
        double e = cue.end;
        if (style.snap_to_speech && !regions.empty()) {
            const double s2 = nearest(regions, d, [](const SpeechRegion& r) { return r.start; });
            const double e2 = nearest(regions, e, [](const SpeechRegion& r) { return r.end; });
            const double ns = std::fabs(s2 - d) <= style.snap_seconds ? s2 : d;
            const double ne = std::fabs(e2 - e) <= style.snap_seconds ? e2 : e;
            // The two edges snap independently and could cross. With regions 1.0-2.9 and 3.5-5.0
            // and a reach of 0.6, a cue at 3.0-3.4 would become 3.5-2.9, so it keeps its own
            // times.
            if (ns < ne) {
                d = ns;
                e = ne;
            }
        }
        const std::vector<std::string> words = split_words(cue.text);
        if (words.empty())
            continue;
        std::vector<std::size_t> lengths(words.size());
        std::size_t chars = words.size() - 1;
        for (std::size_t j = 0; j < words.size(); ++j) {
            lengths[j] = utf8_length(words[j]);
            chars += lengths[j];
        }
        const double span = std::max(e - d, 0.001);
        // Enough pieces for both text and time: 100 characters at 84 each need 2, 15 seconds at 7
        // each need 3, so the cue is cut into 3.
        const auto pieces = static_cast<std::size_t>(std::max(
            {std::ceil(static_cast<double>(chars) / per_caption), std::ceil(span / longest), 1.0}));
        // Rounded up, so the last pieces can run short or empty: 5 words in 4 pieces go 2, 2, 1,
        // 0. The loop skips the empty one.
        const std::size_t per = (words.size() + pieces - 1) / pieces;
        auto piece_range = [&](std::size_t p) {
            return std::pair{std::min(p * per, words.size()),
                             std::min(p * per + per, words.size())};
        };
        // Each word weighs one more than its length, for its space, so the shares of all pieces
        // add up to 1.
        double sum = 0.0;
        for (std::size_t j = 0; j < words.size(); ++j)
            sum += static_cast<double>(lengths[j] + 1);
        const bool timed = pieces > 1 && word_times_usable(cue, words);

        double cur = d;
        for (std::size_t p = 0; p < pieces; ++p) {
            const auto [first, last] = piece_range(p);
            if (first >= last)
                continue;
            std::string text = words[first];
            double weight = static_cast<double>(lengths[first] + 1);
            for (std::size_t j = first + 1; j < last; ++j) {
                text += ' ';
                text += words[j];
                weight += static_cast<double>(lengths[j] + 1);
            }
            const bool final_piece = p == pieces - 1;
            double end = e;
            if (timed) {
                const std::vector<SpeechWord>& w = *cue.words;
                // The first piece keeps the cue's start; later ones begin with their first word,
                // but not before the previous piece's end nor after the cue's end.
                if (p > 0)
                    cur = w[first].start > e ? e : std::max(cur, w[first].start);
                if (!final_piece)
                    end = w[last - 1].end > e ? e : std::max(cur, w[last - 1].end);
            } else if (!final_piece) {
                const double share = sum > 0 ? weight / sum : 1.0 / static_cast<double>(pieces);
                end = cur + share * span;
            }
            // Lead-in and lead-out can make neighbours overlap; the pass below trims that, while
            // cur moves on by the end without padding.
            out.push_back(
                {cur - style.lead_in_seconds, end + style.lead_out_seconds, std::move(text)});
            cur = end;
        }
    }

    const double gap = std::max(style.min_gap_seconds, 0.0);
    const double shortest = std::max(style.min_cue_seconds, 0.1);
    const double speed = style.reading_chars_per_second > 0 ? style.reading_chars_per_second : 20.0;
    std::vector<double> emitted_starts(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        emitted_starts[i] = out[i].start;
    for (std::size_t i = 0; i < out.size(); ++i) {
        CaptionCue& c = out[i];
        c.start = std::max(c.start, 0.0);
        const double limit = i + 1 < out.size() ? std::max(emitted_starts[i + 1] - gap, c.start)
                                                : std::numeric_limits<double>::infinity();
        const double floor = std::max(c.start + shortest, c.end);
        const double reading = c.start + static_cast<double>(utf8_length(c.text)) / speed;
        // The next caption's start outranks the rest. Take start 1.0, end 1.5, 40 characters at 20
        // per second and a next start of 2.5 with a gap of 0.08: reading asks for 3.0, the limit
        // allows 2.42.
        c.end = std::min({limit, c.start + longest, std::max(reading, floor)});
        if (c.end <= c.start) {
            // Reached when the next caption starts too close: a caption of 0.1 s is kept even if
            // it overlaps that one.
            c.end = std::min(limit, c.start + 0.1);
            if (c.end <= c.start)
                c.end = c.start + 0.1;
        }
    }
    return out;
}

std::vector<std::string> wrap_caption_text(const std::string& text,
                                           std::size_t max_chars_per_line) {
    const std::string t = collapse_whitespace(text);
    const std::size_t m = std::max<std::size_t>(max_chars_per_line, 1);
    const std::size_t c = utf8_length(t);
    if (c <= m)
        return {t};
    const std::vector<std::string> words = split_words(t);
    std::vector<std::string> lines;
    if (words.empty())
        return lines;
    const std::size_t wanted = std::max<std::size_t>((c + m - 1) / m, 1);
    // Aims at lines of even length: 50 characters at 42 a line want 2 lines of about 25. The last
    // wanted line may fill up to m, and a single word longer than m stays whole.
    const std::size_t balanced = std::max<std::size_t>(c / wanted, 1);
    std::string line;
    std::size_t line_chars = 0;
    for (const std::string& word : words) {
        const std::size_t word_chars = utf8_length(word);
        if (!line.empty()) {
            const std::size_t n = line_chars + word_chars + 1;
            if (n > m || (n > balanced && lines.size() + 1 < wanted)) {
                lines.push_back(std::move(line));
                // A moved-from string has no promised content, so it is emptied before reuse.
                line.clear();
                line_chars = 0;
            }
        }
        if (!line.empty()) {
            line += ' ';
            ++line_chars;
        }
        line += word;
        line_chars += word_chars;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace vemo
