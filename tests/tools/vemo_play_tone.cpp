// vemo_play_tone <seconds> [--null]: plays a 1000 Hz sine at half scale through the default
// sound output (or the null output) and reports how long the output took to play it all.
// Prints "output: <device>" ("null" without one) and "played: <frames> frames in <ms> ms".
// Exit status: 0 played, 1 the output did not finish in time, 2 usage.
#include "platform/audio_out.h"
#include "shell/number_format.h"

#include <QCoreApplication>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string_view>
#include <thread>

namespace {

// The arguments are checked first, then one loop in main both makes the tone and watches it play.
// The loop fills a buffer whenever the output reports a free one, and otherwise sleeps briefly. It
// ends once all frames have been handed over and the output's position has reached the same total,
// or with an error when a deadline passes first.
int usage() {
    std::fputs("usage: vemo_play_tone <seconds> [--null]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using vemo::platform::AudioOut;
    using namespace std::chrono_literals;
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--null") != 0))
        return usage();
    double seconds = 0;
    const std::string_view text = argv[1];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Comparing the end pointer refuses trailing text such as "2s". Writing !(seconds > 0) instead
    // of seconds <= 0 also refuses NaN, which from_chars can parse; infinity fails the upper
    // limit.
    if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0) ||
        seconds > 3600)
        return usage();

    QCoreApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    vemo::platform::AudioOutSettings settings;
    settings.null_output = argc == 3;
    const auto out = vemo::platform::open_audio_out(settings);
    std::printf("output: %s\n", out->is_null() ? "null" : out->device_name().c_str());
    std::fflush(stdout);

    const auto total = static_cast<std::int64_t>(std::llround(seconds * AudioOut::sample_rate));
    std::array<std::int16_t, AudioOut::buffer_samples> buffer{};
    std::int64_t made = 0;
    const auto start = std::chrono::steady_clock::now();
    // The limit is the tone's length plus 5 s of slack, so a 2 second tone may take 7 s.
    const auto deadline = start + std::chrono::duration<double>(seconds) + 5s;
    while (made < total || out->position() < total) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "error: The output played %lld of %lld frames in time.\n",
                         static_cast<long long>(out->position()), static_cast<long long>(total));
            return 1;
        }
        if (made < total && out->free_buffers() > 0) {
            // A frame is two samples, left and right, so the buffer holds half as many frames as
            // samples. The last write may be shorter.
            const auto frames = std::min<std::int64_t>(total - made, buffer.size() / 2);
            for (std::int64_t i = 0; i < frames; ++i) {
                // The phase comes from the frame's index in the whole tone, not in this buffer, so
                // the sine runs on without a jump between writes.
                const double phase = 2 * std::numbers::pi * 1000.0 * static_cast<double>(made + i) /
                                     AudioOut::sample_rate;
                const auto value = static_cast<std::int16_t>(std::lround(16384 * std::sin(phase)));
                buffer[2 * i] = value;
                buffer[2 * i + 1] = value;
            }
            out->write({buffer.data(), static_cast<std::size_t>(frames * 2)});
            made += frames;
            // Going straight round again fills every free buffer before the loop sleeps.
            continue;
        }
        std::this_thread::sleep_for(2ms);
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("played: %lld frames in %lld ms\n", static_cast<long long>(out->position()),
                static_cast<long long>(ms));
    return 0;
}
