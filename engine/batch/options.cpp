/*
 * Turns task numbers into words, families and flags through one table and fixed number ranges,
 * both tied to the values of TaskKind, and works out the length of a trim.
 */
#include "engine/batch/options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vemo {

namespace {
// Indexed by the TaskKind value, so a new task needs its word at the same position.
constexpr std::array<const char*, task_count> task_words = {
    "transcode",     "compress",       "trim",          "resize",        "merge",
    "rotate",        "audio-extract",  "audio-transcode", "audio-volume", "audio-trim",
    "audio-merge",   "image-convert",  "image-compress", "image-resize", "frames",
    "subtitle-extract", "subtitle-burn", "subtitle-sync", "metadata-strip",
};
} // namespace

const char* task_word(int task) {
    if (task < 0 || task >= task_count)
        return "";
    return task_words[static_cast<std::size_t>(task)];
}

int task_from_word(std::string_view word) {
    for (int i = 0; i < task_count; ++i)
        if (word == task_words[static_cast<std::size_t>(i)])
            return i;
    return -1;
}

// Task 16 (subtitle-burn) matches no range and counts as video, as does a number outside 0..18.
TaskFamily task_family(int task) {
    if (task >= 6 && task <= 10)
        return TaskFamily::audio;
    if (task >= 11 && task <= 14)
        return TaskFamily::image;
    if (task == 15 || task == 17)
        return TaskFamily::subtitle;
    if (task == 18)
        return TaskFamily::metadata;
    return TaskFamily::video;
}

bool is_audio_task(int task) { return task_family(task) == TaskFamily::audio; }
bool is_image_task(int task) { return task_family(task) == TaskFamily::image; }
bool is_merge_task(int task) { return task == 4 || task == 10; }

std::int64_t trim_duration_us(std::int64_t start_us, std::int64_t end_us, std::int64_t total_us) {
    const std::int64_t start = std::max<std::int64_t>(start_us, 0);
    // An end at or before the start means up to the end of the media: start 2 s, end 0 and total
    // 10 s give 8 s; a start past the total gives 0.
    if (end_us > start)
        return end_us - start;
    if (start < total_us)
        return total_us - start;
    return 0;
}

} // namespace vemo
