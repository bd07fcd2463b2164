// 16-bit PCM WAV files: a writer of the plain 44-byte-header form and a tolerant reader that skips
// unknown chunks. Plain functions over their arguments; safe from any thread as long as no two
// calls touch the same file. Both report failure by returning false with one English sentence
// in `error` (emptied first) and never throw for bad input (only std::bad_alloc).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vemo {

// Creates or truncates `file` and writes `frames` interleaved frames of `channels` samples.
// Refuses data of more than 4294967259 bytes (the RIFF size field would overflow), leaving the
// created file empty. A failed file is not removed.
bool write_wav_pcm16(const std::filesystem::path& file, int rate, int channels,
                     const std::int16_t* samples, std::uint64_t frames, std::string& error);

// Reads every sample of the first "data" chunk; `rate` and `channels` come from the "fmt "
// chunk before it and are not validated (callers reject 0). `samples` is empty on failure.
bool read_wav_pcm16(const std::filesystem::path& file, std::vector<std::int16_t>& samples,
                    int& rate, int& channels, std::string& error);

} // namespace vemo
