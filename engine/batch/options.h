// The value records that carry a conversion batch from a front end into the engine: the task
// enumeration and its families, every conversion option, the planned job and cut-list segments.
// Plain values; no thread-safety concerns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vemo {

enum class VideoCodec : std::int32_t { h264 = 0, hevc = 1, av1 = 2, vp9 = 3, copy = 4 };
enum class AudioCodec : std::int32_t {
    aac = 0, mp3 = 1, opus = 2, flac = 3, pcm_s16le = 4, copy = 5, none = 6
};
enum class HwAccel : std::int32_t { none = 0, automatic = 1, nvidia = 2, amf = 3, qsv = 4 };
enum class Flip : std::int32_t { none = 0, horizontal = 1, vertical = 2 };
enum class SubtitleFormat : std::int32_t { srt = 0, ass = 1, vtt = 2 };

enum class TaskKind : std::int32_t {
    transcode = 0,
    compress = 1,
    trim = 2,
    resize = 3,
    merge = 4,
    rotate = 5,
    audio_extract = 6,
    audio_transcode = 7,
    audio_volume = 8,
    audio_trim = 9,
    audio_merge = 10,
    image_convert = 11,
    image_compress = 12,
    image_resize = 13,
    frames = 14,
    subtitle_extract = 15,
    subtitle_burn = 16,
    subtitle_sync = 17,
    metadata_strip = 18,
};
inline constexpr int task_count = 19;

enum class TaskFamily : std::int32_t { video = 0, audio = 1, image = 2, subtitle = 3, metadata = 4 };

// The word the console program and the converter window use for a task ("transcode", ...);
// empty for values outside 0..18.
const char* task_word(int task);
// The task for a word, or -1.
int task_from_word(std::string_view word);

TaskFamily task_family(int task);
bool is_audio_task(int task);
bool is_image_task(int task); // includes frames
bool is_merge_task(int task);

struct SubtitleOptions {
    std::int32_t stream_index = -1; // -1: automatic choice
    std::int32_t offset_ms = 0;
    std::string language;
    std::filesystem::path subtitle_file;
    SubtitleFormat format = SubtitleFormat::srt;
    bool operator==(const SubtitleOptions&) const = default;
};

// One segment of a cut list, in microseconds within its source file.
struct TimelinePart {
    std::filesystem::path source;
    std::int64_t start_us = 0;
    std::int64_t end_us = 0;
    bool operator==(const TimelinePart&) const = default;
};

// The leading block (video_codec .. audio_bitrate_kbps) is what video operations read; its last
// five fields are the audio options.
struct ConvertOptions {
    VideoCodec video_codec = VideoCodec::h264;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t crf = 23;
    std::int32_t preset = 5; // 0 fastest .. 8 slowest
    std::int32_t video_bitrate_kbps = 0;
    double target_size_mb = 0; // MiB
    HwAccel hw = HwAccel::automatic;
    std::int32_t rotation = 0; // clockwise display turn in degrees: 0, 90, 180 or 270
    Flip flip = Flip::none;
    AudioCodec audio_codec = AudioCodec::aac;
    std::int32_t sample_rate = 0;
    std::int32_t channels = 0;
    double gain_db = 0;
    std::int32_t audio_bitrate_kbps = 128;

    std::int32_t image_width = 0;
    std::int32_t image_height = 0;
    std::int32_t image_quality = 85;

    double frame_interval_s = 1.0;
    std::int32_t max_frames = 0;
    std::int32_t frame_width = 0;
    std::int32_t frame_height = 0;
    std::int32_t frame_quality = 90;
    std::string frame_format = "jpg";

    SubtitleOptions subtitle;

    std::int64_t start_us = 0;
    std::int64_t end_us = 0; // 0, or not after the start: to the end
    std::string output_format;
    bool overwrite = false;
    bool faststart = true;
    std::vector<TimelinePart> parts;

    bool operator==(const ConvertOptions&) const = default;
};

struct Job {
    std::filesystem::path input;               // for a merge, its first file
    std::vector<std::filesystem::path> inputs; // every file of a merge; empty otherwise
    std::filesystem::path output;              // for frames, the output folder
    TaskKind task = TaskKind::transcode;
};

// The length of media a trimmed job processes; an end beyond the media is not clipped.
std::int64_t trim_duration_us(std::int64_t start_us, std::int64_t end_us, std::int64_t total_us);

} // namespace vemo
