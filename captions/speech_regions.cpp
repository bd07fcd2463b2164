/*
 * Finds the stretches of speech in PCM audio by loudness, and uses them to repair cues whose times
 * are unusable. detect_speech_regions yields regions in time order, which the other two functions
 * rely on. cues_need_retiming judges whether the cue times look broken, and retime_cues_to_regions
 * then spreads the cues over the regions in order of their start. All three work only on their
 * arguments and keep no state between calls.
 */
#include "captions/speech_regions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vemo {

// Measures the level of one short frame after another, over all channels together. A frame
// reaching speech_start_db opens a region, and frames reaching speech_continue_db extend it. Null
// samples, no frames or a rate or channel count below 1 give an empty list.
std::vector<SpeechRegion> detect_speech_regions(const std::int16_t* samples, std::uint64_t frames,
                                                int rate, int channels, const CaptionStyle& style) {
    std::vector<SpeechRegion> regions;
    if (!samples || frames == 0 || rate <= 0 || channels <= 0)
        return regions;
    const double frame_seconds = style.frame_seconds > 0 ? style.frame_seconds : 0.02;
    // 16000 Hz and 0.02 s make 320 samples per channel. The minimum of 1 keeps the loop moving at
    // very low rates.
    const auto frame_len =
        static_cast<std::uint64_t>(std::max<long long>(std::llround(rate * frame_seconds), 1));
    const double pause = std::max(style.max_pause_seconds, 0.0);
    const double shortest = std::max(style.min_speech_seconds, 0.0);

    bool inside = false;
    double region_start = 0.0;
    double voiced_end = 0.0;
    for (std::uint64_t m = 0; m < frames; m += frame_len) {
        // The last frame may be shorter; its level is averaged over the samples it really has.
        const std::uint64_t count = std::min(frame_len, frames - m);
        const std::int16_t* p = samples + m * static_cast<std::uint64_t>(channels);
        const std::uint64_t n = count * static_cast<std::uint64_t>(channels);
        double sum = 0.0;
        for (std::uint64_t i = 0; i < n; ++i) {
            const double v = p[i] / 32768.0;
            sum += v * v;
        }
        const double rms = std::sqrt(sum / static_cast<double>(n));
        // Full scale is 0 dB and an RMS of 0.1 is -20 dB. The floor turns digital silence into
        // -180 dB instead of the logarithm of zero.
        const double level = 20.0 * std::log10(std::max(rms, 1e-9));
        const double ts = static_cast<double>(m) / rate;
        const double te = static_cast<double>(m + count) / rate;
        if (!inside) {
            if (level >= style.speech_start_db) {
                inside = true;
                region_start = ts;
                voiced_end = te;
            }
            continue;
        }
        if (level >= style.speech_continue_db) {
            // The region closes once the quiet since voiced_end reaches the pause, yet it ends at
            // voiced_end. With speech up to 3.0 s and a pause of 0.5 s it closes near 3.5 s and is
            // stored as ending at 3.0, without the silence.
            voiced_end = te;
        } else if (te - voiced_end >= pause) {
            if (voiced_end - region_start >= shortest)
                regions.push_back({region_start, voiced_end});
            inside = false;
        }
    }
    // Audio that stops before a full pause has passed leaves its last region open, so it is stored
    // here.
    if (inside && voiced_end - region_start >= shortest)
        regions.push_back({region_start, voiced_end});
    return regions;
}

// True when all cues start near zero, or when neighbours start within 0.05 s of each other or run
// backwards: 4.00 followed by 4.03 or by 3.00 counts, 4.00 followed by 4.50 does not.
bool cues_need_retiming(const std::vector<SpeechCue>& cues,
                        const std::vector<SpeechRegion>& regions) {
    if (cues.empty() || regions.empty())
        return false;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double lo = inf;
    double hi = -inf;
    bool all_start_at_zero = true;
    for (const SpeechCue& c : cues) {
        if (std::isfinite(c.start))
            lo = std::min(lo, c.start);
        if (std::isfinite(c.end))
            hi = std::max(hi, c.end);
        if (!(std::isfinite(c.start) && c.start < 0.05))
            all_start_at_zero = false;
    }
    // Comes first, so cues reaching more than 2 s past the last region are left alone whatever
    // their starts look like.
    if (std::isfinite(hi) && hi > regions.back().end + 2.0)
        return false;
    if (std::isfinite(lo) && lo < 0.05 && all_start_at_zero)
        return true;
    for (std::size_t i = 1; i < cues.size(); ++i) {
        const double s = cues[i].start;
        const double p = cues[i - 1].start;
        if (std::fabs(s - p) <= 0.05 || p > s + 0.05)
            return true;
    }
    return false;
}

namespace {

// Keeps a plausible length of 0.2 to 60 s and otherwise estimates 0.06 s per non-blank byte, so
// "Hello there" with 10 bytes gets 0.6 s. Bytes are counted, not characters, so a letter of two
// UTF-8 bytes counts twice.
double wanted_length(const SpeechCue& cue) {
    const double own = cue.end - cue.start;
    if (std::isfinite(own) && own >= 0.2 && own <= 60.0)
        return own;
    std::size_t bytes = 0;
    for (char ch : cue.text)
        if (ch != ' ' && ch != '\t' && ch != '\n')
            ++bytes;
    return std::clamp(0.06 * static_cast<double>(bytes), 0.4, 30.0);
}

} // namespace

// Works in two passes: the first assigns each cue a region and a duration, the second lays out the
// cues of each region. The result keeps the input order and the texts; only times change.
std::vector<SpeechCue> retime_cues_to_regions(const std::vector<SpeechCue>& cues,
                                              const std::vector<SpeechRegion>& regions) {
    if (cues.empty() || regions.empty())
        return cues;
    std::vector<std::size_t> order(cues.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort, so cues with equal starts, the typical broken case, stay in their spoken
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cues[a].start < cues[b].start; });

    const std::size_t none = regions.size();
    std::vector<std::size_t> region_of(cues.size(), none);
    std::vector<double> duration(cues.size(), 0.0);
    std::size_t r = 0;
    double used = 0.0;
    for (std::size_t idx : order) {
        const double w = wanted_length(cues[idx]);
        duration[idx] = w;
        while (r < regions.size()) {
            const double len = regions[r].end - regions[r].start;
            // Moves on when the cue no longer fits with its 0.1 s gap. In a 5 s region, cues of 3
            // and 1.5 s bring `used` to 4.7, so a third of 1 s goes to the next region. The first
            // cue of a region is taken even if too long, and cut to fit.
            if (len <= 0 || (used > 0 && len < used + 0.1 + w)) {
                ++r;
                used = 0.0;
                continue;
            }
            region_of[idx] = r;
            duration[idx] = std::min(len - used, w);
            used += duration[idx] + 0.1;
            break;
        }
    }

    std::vector<SpeechCue> out = cues;
    // Moves a cue and scales its words along with it: a word at 1 to 2 s in a cue of 0 to 4 s,
    // placed at 10 s with length 2, lands at 10.5 to 11. A cue without positive length has its
    // words collapse onto the new start.
    auto place = [&](std::size_t idx, double position, double d) {
        const SpeechCue& old = cues[idx];
        SpeechCue& cue = out[idx];
        const double old_len = old.end - old.start;
        const double factor = old_len > 0 ? d / old_len : 0.0;
        cue.start = position;
        cue.end = position + d;
        for (SpeechWord& w : cue.words) {
            w.start = (w.start - old.start) * factor + position;
            w.end = (w.end - old.start) * factor + position;
        }
    };
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        double total = 0.0;
        // Region numbers never fall along `order`, so the cues of one region form one unbroken
        // run.
        while (j < order.size() && region_of[order[j]] == region_of[order[i]]) {
            total += duration[order[j]];
            ++j;
        }
        const std::size_t n = j - i;
        const std::size_t reg = region_of[order[i]];
        double position = 0.0;
        double spacing = 0.0;
        double scale = 1.0;
        // Cues left over when the regions ran out follow the last region, 0.1 s apart.
        if (reg == none) {
            position = regions.back().end + 0.1;
            spacing = 0.1;
        } else {
            const double rs = regions[reg].start;
            const double len = regions[reg].end - rs;
            position = rs;
            if (total > len && total > 0) {
                scale = len / total;
            } else if (n > 1 && total < len) {
                // Shares the spare time equally before, between and after the cues. Cues of 3 and
                // 1.5 s in a region of 10 to 16 s get gaps of 0.5 s: 10.5 to 13.5 and 14 to 15.5.
                // A lone cue starts with its region instead.
                spacing = (len - total) / static_cast<double>(n + 1);
                position = rs + spacing;
            }
        }
        for (std::size_t k = i; k < j; ++k) {
            const double d = duration[order[k]] * scale;
            place(order[k], position, d);
            position += d + spacing;
        }
        i = j;
    }
    return out;
}

} // namespace vemo
