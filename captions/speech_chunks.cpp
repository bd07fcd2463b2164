/*
 * Divides a recording into chunks for decoding and turns the decoded segments into timed cues. The
 * planner covers the whole duration without gaps, preferring to cut in the silences between speech
 * regions. After a chunk has been decoded, and before the model decodes anything else, the
 * collector reads its segments, drops sound descriptions, collapses looping phrases and shifts
 * times to the recording's clock. The text helpers work on bytes and treat only ASCII as letters
 * or punctuation, so other UTF-8 passes through unchanged.
 */
#include "captions/speech_chunks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace vemo {
namespace {

// All in seconds. A cut is sought 10 to 28 s after the chunk's start, then up to 90 s after it;
// less than 2 s left over joins the last chunk. 28 stays under whisper's 30-second window.
constexpr double longest_chunk = 28.0;
constexpr double shortest_cut = 10.0;
constexpr double farthest_cut = 90.0;
constexpr double least_remainder = 2.0;

// Entries must be lower case and purely letters, because words_are_non_speech() looks up
// lowercased runs of letters. Joining words and language names are included so that "speaking in
// Spanish" matches as a whole.
constexpr std::array<std::string_view, 97> non_speech_words = {
    "applause",   "background", "bass",         "beeping",   "birds",     "breathing",
    "chatter",    "cheering",   "cheers",       "chirping",  "clapping",  "claps",
    "cough",      "coughing",   "coughs",       "crowd",     "crying",    "distant",
    "door",       "drums",      "exhale",       "faint",     "footsteps", "foreign",
    "gasp",       "gentle",     "guitar",       "gunshot",   "humming",   "inaudible",
    "indistinct", "inhale",     "instrumental", "laugh",     "laughing",  "laughs",
    "laughter",   "loud",       "melody",       "music",     "noise",     "phone",
    "piano",      "rain",       "ringing",      "screaming", "screams",   "sigh",
    "sighs",      "silence",    "singing",      "sneezing",  "sobbing",   "soft",
    "speaking",   "static",     "talking",      "thunder",   "typing",    "unintelligible",
    "upbeat",     "whistling",  "wind",         "a",         "an",        "and",
    "arabic",     "chinese",    "dutch",        "english",   "french",    "german",
    "greek",      "hebrew",     "hindi",        "in",        "italian",   "japanese",
    "korean",     "language",   "languages",    "latin",     "native",    "other",
    "persian",    "polish",     "portuguese",   "russian",   "sings",     "song",
    "speak",      "speaks",     "speech",       "spanish",   "swedish",   "the",
    "turkish"};

// Written out rather than taken from <cctype>, whose functions depend on the locale and are
// undefined for negative char values such as UTF-8 bytes can have.
bool is_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}
bool is_ascii_letter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}
bool is_ascii_punct(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x21 && c <= 0x7E && !is_ascii_letter(ch) && !(ch >= '0' && ch <= '9');
}
char ascii_lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
}

struct Silence {
    double start;
    double end;
};

// The first silence (or the longest, later on ties) overlapping [lo, hi], and its cut point.
std::optional<double> cut_in(const std::vector<Silence>& silences, double from, double to,
                             bool longest) {
    std::optional<double> cut;
    double best_length = -1.0;
    for (const Silence& g : silences) {
        // Only the part inside the window counts. For a silence from 20 to 40 and a window from 10
        // to 28, the middle at 30 is clamped to 28.
        const double lo = std::max(from, g.start);
        const double hi = std::min(to, g.end);
        if (!(lo < hi))
            continue;
        // Silences are ranked by their full length, not by their overlap with the window.
        const double length = g.end - g.start;
        if (longest && length < best_length)
            continue;
        best_length = length;
        cut = std::clamp((g.start + g.end) / 2.0, lo, hi);
        if (!longest)
            break;
    }
    return cut;
}

} // namespace

std::vector<SpeechRegion> plan_speech_chunks(const std::vector<SpeechRegion>& regions,
                                             double total_seconds) {
    std::vector<SpeechRegion> chunks;
    const double t = total_seconds;
    // Written as a negation so that NaN is refused along with zero and negative durations.
    if (!(t > 0))
        return chunks;
    std::vector<Silence> silences;
    double c = 0.0;
    // Regions are expected in order of their start. `c` is the latest end so far, so overlaps
    // create no false silence: regions 2-5 and 4-9 in 12 seconds give silences 0-2 and 9-12.
    for (const SpeechRegion& r : regions) {
        if (c < r.start)
            silences.push_back({c, std::min(t, r.start)});
        c = std::max(c, r.end);
    }
    if (t > c)
        silences.push_back({c, t});

    double s = 0.0;
    // Each cut lies at least 10 s after `s`, so the loop always ends.
    while (t - s > longest_chunk) {
        const double e = s + longest_chunk;
        // With 60 s of audio and one silence at 40-42, the first search finds nothing and the
        // second cuts at 41, giving chunks 0-41 and 41-60. With no silence within 90 s the cut
        // falls at 28, even in mid-speech.
        std::optional<double> cut = cut_in(silences, s + shortest_cut, e, true);
        if (!cut)
            cut = cut_in(silences, e, s + farthest_cut, false);
        const double at = cut.value_or(e);
        // For 29 s with a silence at 27-29, the cut at 28 would leave 1 s, so a single chunk 0-29
        // results.
        if (t - at < least_remainder)
            break;
        chunks.push_back({s, at});
        s = at;
    }
    chunks.push_back({s, t});
    return chunks;
}

std::string_view trim_speech_text(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::size_t collect_region_cues(SpeechModel& model, const SpeechRegion& chunk, SpeechResult& out) {
    std::size_t added = 0;
    const int segments = model.segment_count();
    const int eot = model.token_eot();
    for (int i = 0; i < segments; ++i) {
        // `text` is a view into this string, so `raw` must stay alive for the whole pass.
        const std::string raw = model.segment_text(i);
        const std::string_view text = trim_speech_text(raw);
        if (text.empty() || is_non_speech_text(text))
            continue;
        std::string cleaned = collapse_repeated_phrases(text);
        // Model times are hundredths counted from the chunk's start: 250 in a chunk starting at 41
        // s becomes 43.5 s. Times past the chunk's end are pulled back to it.
        const double start =
            std::min(static_cast<double>(model.segment_t0(i)) / 100.0 + chunk.start, chunk.end);
        const double end =
            std::min(static_cast<double>(model.segment_t1(i)) / 100.0 + chunk.start, chunk.end);
        // Drops segments of no length, including those that begin at or after the chunk's end.
        if (!(start < end))
            continue;
        SpeechCue cue{start, end, cleaned, {}};
        // Word times only make sense for the words whisper actually produced.
        if (cleaned == text) {
            const int tokens = model.token_count(i);
            for (int j = 0; j < tokens; ++j) {
                const TokenInfo token = model.token(i, j);
                // In whisper's vocabulary the ids from end-of-text upwards are special tokens such
                // as timestamps, not spoken text.
                if (token.id >= eot || !token.has_text || token.text.empty())
                    continue;
                std::string_view piece = token.text;
                // A leading space marks a new word, so " hel" and "lo" join to "hello". The first
                // piece opens a word even without a space, which keeps back() below from meeting
                // an empty list.
                const bool new_word = piece.front() == ' ' || cue.words.empty();
                while (!piece.empty() && piece.front() == ' ')
                    piece.remove_prefix(1);
                if (piece.empty())
                    continue;
                // The start is held within the cue and the end between that start and the cue's
                // end, so a word never runs backwards.
                const double ws =
                    std::clamp(static_cast<double>(token.t0) / 100.0 + chunk.start, start, end);
                const double we =
                    std::clamp(static_cast<double>(token.t1) / 100.0 + chunk.start, ws, end);
                if (new_word) {
                    cue.words.push_back({ws, we, std::string(piece)});
                } else {
                    SpeechWord& last = cue.words.back();
                    last.text += piece;
                    last.end = std::max(last.end, we);
                }
            }
        }
        out.cues.push_back(std::move(cue));
        ++added;
    }
    return added;
}

bool words_are_non_speech(std::string_view text) {
    std::string run;
    auto run_known = [&] {
        return run.empty() || std::find(non_speech_words.begin(), non_speech_words.end(), run) !=
                                  non_speech_words.end();
    };
    for (char ch : text) {
        if (is_ascii_letter(ch)) {
            run += ascii_lower(ch);
            continue;
        }
        if (!run_known())
            return false;
        run.clear();
    }
    // The last run has no separator after it, so it is checked here.
    return run_known();
}

bool is_non_speech_text(std::string_view text) {
    static constexpr std::string_view openers = "(*<[{";
    static constexpr std::string_view closers = ")*>]}";
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        // Openers and closers correspond by position, so `kind` selects the matching closer.
        if (const std::size_t kind = openers.find(ch); kind != std::string_view::npos) {
            const std::size_t k = text.find(closers[kind], i + 1);
            if (k != std::string_view::npos) {
                // Only round brackets have their words checked, as they may hold real speech:
                // "(soft music)" is skipped, "(he left)" is speech. The other pairs are skipped
                // whatever they contain.
                if (ch == '(' && !words_are_non_speech(text.substr(i + 1, k - i - 1)))
                    return false;
                i = k + 1;
                continue;
            }
            // An opener without its closer counts as plain punctuation.
            ++i;
            continue;
        }
        if (is_space(ch) || is_ascii_punct(ch)) {
            ++i;
            continue;
        }
        // Accepts the UTF-8 music notes U+266A to U+266C, which share their first two bytes.
        if (i + 3 <= text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
            static_cast<unsigned char>(text[i + 1]) == 0x99) {
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if (third >= 0xAA && third <= 0xAC) {
                i += 3;
                continue;
            }
        }
        return false;
    }
    return true;
}

std::string collapse_repeated_phrases(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && is_space(text[i]))
            ++i;
        const std::size_t begin = i;
        while (i < text.size() && !is_space(text[i]))
            ++i;
        if (i > begin)
            words.push_back(text.substr(begin, i - begin));
    }
    bool changed = false;
    // Tries phrases of one to eight words, shortest first. Each pass works on the previous pass's
    // result, so the keys are rebuilt every time.
    for (std::size_t n = 1; n <= 8 && words.size() >= 3 * n; ++n) {
        std::vector<std::string> keys(words.size());
        for (std::size_t w = 0; w < words.size(); ++w) {
            // Keys ignore case and outer punctuation, so "No," equals "no", while the output keeps
            // the words as first written.
            std::string_view v = words[w];
            while (!v.empty() && is_ascii_punct(v.front()))
                v.remove_prefix(1);
            while (!v.empty() && is_ascii_punct(v.back()))
                v.remove_suffix(1);
            keys[w].reserve(v.size());
            for (char ch : v)
                keys[w] += ascii_lower(ch);
        }
        std::vector<std::string_view> next;
        next.reserve(words.size());
        std::size_t a = 0;
        while (a < words.size()) {
            std::size_t copies = 0;
            if (a + n <= words.size()) {
                copies = 1;
                while (a + (copies + 1) * n <= words.size()) {
                    bool same = true;
                    for (std::size_t i = 0; i < n && same; ++i)
                        same = keys[a + copies * n + i] == keys[a + i];
                    if (!same)
                        break;
                    ++copies;
                }
            }
            // Needs three copies and six words in all: "no no no" stays as natural emphasis, six
            // times "no" becomes one, and "thank you" said three times becomes one.
            if (copies >= 3 && copies * n >= 6) {
                next.insert(next.end(), words.begin() + static_cast<std::ptrdiff_t>(a),
                            words.begin() + static_cast<std::ptrdiff_t>(a + n));
                const std::size_t first = a;
                a += copies * n;
                // Also drops a further copy that was begun but not finished: "thank you thank you
                // thank you thank" becomes "thank you".
                std::size_t partial = 0;
                while (partial < n && a + partial < words.size() &&
                       keys[a + partial] == keys[first + partial])
                    ++partial;
                if (partial < n)
                    a += partial;
                changed = true;
                continue;
            }
            next.push_back(words[a]);
            ++a;
        }
        words = std::move(next);
    }
    // Returns the text with its original spacing. collect_region_cues() compares the result with
    // its input and keeps word times only when they are equal.
    if (!changed)
        return std::string(text);
    std::string out;
    for (std::string_view w : words) {
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

} // namespace vemo
