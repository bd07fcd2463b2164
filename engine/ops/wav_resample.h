// Conversion of interleaved 16-bit samples to mono at another rate with libswresample (the step
// that turns a mix-down into what speech recognition reads). Pure function over its arguments;
// safe from any thread. Reports failure by returning false with one English sentence in `error`
// (emptied first); never throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemo {

// `frames` interleaved frames of `input_channels` samples at `input_rate` become mono samples at
// `output_rate` in `output` (emptied first; empty on failure). Rates outside 1000 to 768000 Hz
// are refused ("the audio's sample rate of 1 Hz is outside 1000 to 768000 Hz").
bool resample_pcm16(const std::int16_t* input, std::uint64_t frames, int input_rate,
                    int input_channels, int output_rate, std::vector<std::int16_t>& output,
                    std::string& error);

} // namespace vemo
