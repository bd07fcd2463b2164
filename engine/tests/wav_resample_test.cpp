/*
 * Checks the conversion of interleaved 16-bit audio to mono at another rate. Synthetic tones go
 * in, and the result is judged by its length and by the level of single frequencies, because exact
 * samples depend on the filter. The refusal tests pin the error texts and require the output
 * vector to be emptied. The rate test sends its samples through the WAV writer and reader first,
 * as a real file would arrive.
 */
#include "engine/ops/wav_resample.h"

#include "engine/ops/wav_pcm16.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Both channels carry the same value, so averaging them to mono keeps the level. The vector holds
// two values for each frame.
std::vector<std::int16_t> stereo_tone(int rate, double seconds, double hz) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<std::int16_t> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = 12000.0 * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
        s[2 * i] = static_cast<std::int16_t>(v);
        s[2 * i + 1] = static_cast<std::int16_t>(v);
    }
    return s;
}

// Level of one frequency (Goertzel), relative to full scale.
double level_at(const std::vector<std::int16_t>& s, int rate, double hz) {
    // Phase advance per sample. The samples are taken as one channel, so interleaved stereo would
    // give a wrong frequency.
    const double w = 2 * std::numbers::pi * hz / rate;
    double a = 0, b = 0;
    for (std::int16_t x : s) {
        const double c = x / 32768.0 + 2 * std::cos(w) * a - b;
        b = a;
        a = c;
    }
    const double power = a * a + b * b - 2 * std::cos(w) * a * b;
    // Scaling by 2/N turns the magnitude into the sine's amplitude: a tone of 12000 gives about
    // 0.366. The input must not be empty, or this divides zero by zero.
    return std::sqrt(power) * 2 / double(s.size());
}

TEST(WavResample, StereoAt48kBecomesMonoAt16kWithTheToneKept) {
    const std::vector<std::int16_t> in = stereo_tone(48000, 2.0, 1000);
    std::vector<std::int16_t> out = {7};
    std::string error = "stale";
    ASSERT_TRUE(resample_pcm16(in.data(), in.size() / 2, 48000, 2, 16000, out, error)) << error;
    EXPECT_TRUE(error.empty());
    // 96000 frames at 48 kHz should give about 32000 samples; the margin of 4 leaves room for the
    // filter's ends.
    EXPECT_NEAR(double(out.size()), double(in.size() / 2) / 3.0, 4.0);
    // The 1 kHz tone stays at 1 kHz with its level (~0.37 of full scale); nothing at 3 kHz.
    const std::vector<std::int16_t> middle(out.begin() + 1600, out.end() - 1600);
    // 1600 samples, 0.1 s, were cut from each end so that the filter's start and stop do not blur
    // the measurement.
    EXPECT_NEAR(level_at(middle, 16000, 1000), 12000.0 / 32768.0, 0.03);
    EXPECT_LT(level_at(middle, 16000, 3000), 0.01);
}

TEST(WavResample, OddLengthsAndUpsampling) {
    const std::vector<std::int16_t> in = stereo_tone(44100, 0.37, 440);
    std::vector<std::int16_t> out;
    std::string error;
    ASSERT_TRUE(resample_pcm16(in.data(), in.size() / 2, 44100, 2, 16000, out, error)) << error;
    // About 16317 frames become about 5920, a ratio that is not a whole number.
    EXPECT_NEAR(double(out.size()), double(in.size() / 2) * 16000 / 44100, 4.0);
    const std::vector<std::int16_t> mono(800, 1000);
    ASSERT_TRUE(resample_pcm16(mono.data(), mono.size(), 8000, 1, 16000, out, error)) << error;
    EXPECT_NEAR(double(out.size()), 1600.0, 4.0);
}

TEST(WavResample, NothingToConvert) {
    const std::int16_t s[4] = {};
    struct Case {
        const std::int16_t* input;
        std::uint64_t frames;
        int in_rate, channels, out_rate;
    };
    // Each case spoils one argument and leaves the others valid: null input, no frames, then a
    // zero input rate, channel count and output rate.
    for (const Case& c :
         {Case{nullptr, 4, 8000, 1, 16000}, Case{s, 0, 8000, 1, 16000}, Case{s, 4, 0, 1, 16000},
          Case{s, 4, 8000, 0, 16000}, Case{s, 4, 8000, 1, 0}}) {
        std::vector<std::int16_t> out = {1};
        std::string error;
        EXPECT_FALSE(
            resample_pcm16(c.input, c.frames, c.in_rate, c.channels, c.out_rate, out, error));
        EXPECT_EQ(error, "no audio to convert");
        EXPECT_TRUE(out.empty());
    }
}

TEST(WavResample, RatesNoRecordingHasAreRefusedBeforeAnyBuffer) {
    // A 2 KB file that declares 1 or 4 Hz once asked for gigabytes.
    const fs::path folder = testing::scratch_folder("rates");
    const std::vector<std::int16_t> samples(1000, 100);
    // 999 and 768001 lie just outside the accepted range.
    for (const int rate : {1, 4, 999, 768001}) {
        const fs::path file = folder / ("r" + std::to_string(rate) + ".wav");
        std::string error;
        // Writer and reader both accept these rates, so the refusal has to come from the
        // resampler.
        ASSERT_TRUE(write_wav_pcm16(file, rate, 1, samples.data(), samples.size(), error));
        std::vector<std::int16_t> read;
        int read_rate = 0, channels = 0;
        ASSERT_TRUE(read_wav_pcm16(file, read, read_rate, channels, error)) << error;
        std::vector<std::int16_t> out = {1};
        EXPECT_FALSE(
            resample_pcm16(read.data(), read.size(), read_rate, channels, 16000, out, error));
        EXPECT_EQ(error, "the audio's sample rate of " + std::to_string(rate) +
                             " Hz is outside 1000 to 768000 Hz");
        EXPECT_TRUE(out.empty());
    }
    std::vector<std::int16_t> out;
    std::string error;
    // The edges themselves are recordings: 0.1 s at each.
    for (const int rate : {1000, 768000}) {
        // 100 samples at 1000 Hz and 76800 at 768000 Hz both last 0.1 s, so both should give about
        // 1600.
        const std::vector<std::int16_t> tenth(static_cast<std::size_t>(rate / 10), 100);
        EXPECT_TRUE(resample_pcm16(tenth.data(), tenth.size(), rate, 1, 16000, out, error))
            << rate << ": " << error;
        // The margin is wider than elsewhere because at 1000 Hz a single input sample spans 16
        // output samples.
        EXPECT_NEAR(double(out.size()), 1600.0, 40.0) << rate;
    }
}

} // namespace
} // namespace vemo
