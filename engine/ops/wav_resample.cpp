/*
 * Checks the request, sets up one libswresample context that both mixes to mono and changes the
 * rate, then feeds it the input in pieces. Each piece passes through one reused work buffer and is
 * appended to `output`, and a last loop collects what the converter still holds. The context
 * carries filter state between calls, so the pieces must go in order through the same context to
 * join without a break.
 */
#include "engine/ops/wav_resample.h"

#include "engine/ff/holders.h"

#include <algorithm>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace vemo {
namespace {

// Input is handed to the converter in pieces so the work buffer stays bounded.
constexpr std::int64_t piece_frames = 1048576;
constexpr int drain_samples = 4096;
// What real recordings use: telephone sound starts at 8 kHz, studio masters end at 768 kHz.
constexpr int lowest_rate = 1000;
constexpr int highest_rate = 768000;

struct LayoutHolder {
    AVChannelLayout layout{};
    ~LayoutHolder() { av_channel_layout_uninit(&layout); }
};

} // namespace

bool resample_pcm16(const std::int16_t* input, std::uint64_t frames, int input_rate,
                    int input_channels, int output_rate, std::vector<std::int16_t>& output,
                    std::string& error) {
    error.clear();
    output.clear();
    if (!input || frames == 0 || input_rate < 1 || input_channels < 1 || output_rate < 1) {
        error = "no audio to convert";
        return false;
    }
    // A declared rate no recording has would make the output, and every buffer sized from it,
    // thousands of times larger than the input.
    for (const int rate : {input_rate, output_rate})
        if (rate < lowest_rate || rate > highest_rate) {
            error = "the audio's sample rate of " + std::to_string(rate) + " Hz is outside " +
                    std::to_string(lowest_rate) + " to " + std::to_string(highest_rate) + " Hz";
            return false;
        }

    SwrContext* raw = nullptr;
    int made = 0;
    {
        // The context keeps its own copies of both layouts, so these can be released when the
        // block ends, before swr_init.
        LayoutHolder in_layout;
        LayoutHolder out_layout;
        av_channel_layout_default(&in_layout.layout, input_channels);
        av_channel_layout_default(&out_layout.layout, 1);
        made = swr_alloc_set_opts2(&raw, &out_layout.layout, AV_SAMPLE_FMT_S16, output_rate,
                                   &in_layout.layout, AV_SAMPLE_FMT_S16, input_rate, 0, nullptr);
    }
    ff::SwrContextPtr swr(raw);
    if (made < 0 || !swr) {
        error = "cannot create the audio converter";
        return false;
    }
    if (swr_init(swr.get()) < 0) {
        error = "cannot initialise the audio converter";
        return false;
    }

    const auto total = static_cast<std::int64_t>(frames);
    std::int64_t expected = av_rescale_rnd(total + swr_get_delay(swr.get(), input_rate),
                                           output_rate, input_rate, AV_ROUND_UP);
    // av_rescale_rnd answers INT64_MIN when the result does not fit, which would become a huge
    // size in the reserve call.
    if (expected <= 0)
        expected = total;
    output.reserve(static_cast<std::size_t>(expected));

    // Sized from the frames actually present: a short input needs no piece-sized buffer.
    const std::int64_t work_size =
        av_rescale_rnd(std::min(piece_frames, total), output_rate, input_rate, AV_ROUND_UP) +
        drain_samples;
    // From 48000 to 16000 Hz a full piece needs 349526 samples, rounded up, so 353622 with the
    // margin. The largest ratio the rate limits allow, 768, gives 805310464, which still fits the
    // int passed to swr_convert.
    std::vector<std::int16_t> work(static_cast<std::size_t>(work_size));
    // Earlier pieces may already be in `output` when a later one fails, so it is emptied here.
    auto fail = [&](int code) {
        char text[64] = {};
        av_strerror(code, text, sizeof text);
        error = std::string("cannot convert the audio: ") + text;
        output.clear();
        return false;
    };

    for (std::int64_t done = 0; done < total;) {
        const std::int64_t n = std::min(piece_frames, total - done);
        // `done` counts frames, not samples: in stereo, frame 1048576 starts at sample 2097152.
        const auto* src = reinterpret_cast<const std::uint8_t*>(input + done * input_channels);
        auto* dst = reinterpret_cast<std::uint8_t*>(work.data());
        const int got =
            swr_convert(swr.get(), &dst, static_cast<int>(work_size), &src, static_cast<int>(n));
        if (got < 0)
            return fail(got);
        output.insert(output.end(), work.begin(), work.begin() + got);
        done += n;
    }
    // Null input marks the end of the stream and releases the delayed tail, without which the last
    // samples would be missing. The buffer has room because work_size includes drain_samples.
    for (;;) {
        auto* dst = reinterpret_cast<std::uint8_t*>(work.data());
        const int got = swr_convert(swr.get(), &dst, drain_samples, nullptr, 0);
        if (got <= 0)
            break;
        output.insert(output.end(), work.begin(), work.begin() + got);
        if (got != drain_samples)
            break;
    }
    return true;
}

} // namespace vemo
