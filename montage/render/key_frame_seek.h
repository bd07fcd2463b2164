// Where a movie source may seek for an in point inside its file: the key frame at or before it,
// checked by doing the seek the movie filter does and decoding the frame it lands on.
// Stateless; safe from any thread. Never throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

struct AVFormatContext;

namespace vemo::montage {

// A seek that gives the same frames from the in point on as decoding the file from its start.
struct KeyFrameSeek {
    double seek_point = 0;        // the movie filter's "sp", seconds after the file's start time
    std::int64_t first_ticks = 0; // the file's first video frame, in its stream's time base
};

// In points closer than this to the first frame are decoded from the start: the seek and its
// check cost more than the frames they would skip.
inline constexpr double kKeyFrameSeekMinSeconds = 0.5;

// The seek for video in point `in` (seconds after the first frame of the file's first video
// stream), or nullopt when the file cannot be read, the in point is too near the start, or the
// seek would land after the in point or no later than the first frame.
std::optional<KeyFrameSeek> find_key_frame_seek(const std::filesystem::path& path, double in);

// The timestamp (in the stream's time base) of the first frame stream `index` decodes to from
// where `input` stands, reading at most a few thousand packets; nullopt when none is found.
std::optional<std::int64_t> next_frame_ticks(AVFormatContext* input, int index);

} // namespace vemo::montage
