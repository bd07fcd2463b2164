/*
 * Sorts files into kinds purely by the path's extension, without opening them. Each test
 * lower-cases the extension and looks it up in a constant list. The same lists, chosen per task,
 * drive both the check of a single file and the text that names the accepted extensions, so a
 * change to a list reaches both at once.
 */
#include "engine/batch/file_types.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace vemo {

namespace {

using namespace std::string_view_literals;

// Entries must be lower case and start with a dot, since they are compared with the result of
// lowercase_extension(); their order is also the order of the text from task_input_extensions().
constexpr std::array video_extensions = {".mkv"sv,  ".mov"sv, ".mp4"sv, ".avi"sv,
                                         ".webm"sv, ".m4v"sv, ".ts"sv,  ".mts"sv,
                                         ".m2ts"sv, ".flv"sv, ".wmv"sv, ".mpg"sv};
constexpr std::array audio_extensions = {".m4a"sv, ".mp3"sv,  ".aac"sv, ".flac"sv, ".wav"sv,
                                         ".ogg"sv, ".opus"sv, ".wma"sv, ".mka"sv};
constexpr std::array image_extensions = {".jpg"sv,  ".jpeg"sv, ".png"sv,  ".webp"sv, ".bmp"sv,
                                         ".avif"sv, ".tif"sv,  ".tiff"sv, ".gif"sv};
constexpr std::array subtitle_extensions = {".srt"sv, ".ass"sv, ".ssa"sv,
                                            ".vtt"sv, ".sub"sv, ".sup"sv};
// The subtitle list without .sub and .sup; subtitle-sync takes its inputs from this one.
constexpr std::array text_subtitle_extensions = {".srt"sv, ".ass"sv, ".ssa"sv, ".vtt"sv};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::filesystem::path& path) {
    const std::string extension = lowercase_extension(path);
    return !extension.empty() && std::find(list.begin(), list.end(), extension) != list.end();
}

} // namespace

// Only the last suffix counts: "a.tar.GZ" gives ".gz". A name such as ".mkv", with nothing before
// its dot, has no extension for std::filesystem and gives an empty string.
std::string lowercase_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        // A plain range test, unlike tolower(), does not depend on the process locale and leaves
        // the bytes of UTF-8 sequences alone.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

bool is_video_file(const std::filesystem::path& path) {
    return listed(video_extensions, path);
}
bool is_audio_file(const std::filesystem::path& path) {
    return listed(audio_extensions, path);
}
bool is_image_file(const std::filesystem::path& path) {
    return listed(image_extensions, path);
}
bool is_subtitle_file(const std::filesystem::path& path) {
    return listed(subtitle_extensions, path);
}

namespace {

// The extension lists a folder scan takes for a task, in the order its warning names them.
std::vector<std::span<const std::string_view>> task_input_lists(TaskKind task) {
    // The spans view arrays with static storage, so the returned vector stays valid after the
    // call.
    switch (task) {
    case TaskKind::transcode:
    case TaskKind::compress:
    case TaskKind::trim:
    case TaskKind::resize:
    case TaskKind::merge:
    case TaskKind::rotate:
    case TaskKind::subtitle_burn:
        return {video_extensions};
    case TaskKind::audio_extract:
    case TaskKind::audio_transcode:
    case TaskKind::audio_volume:
    case TaskKind::audio_trim:
    case TaskKind::audio_merge:
        return {audio_extensions, video_extensions};
    case TaskKind::image_convert:
    case TaskKind::image_compress:
    case TaskKind::image_resize:
        return {image_extensions};
    case TaskKind::frames:
        return {video_extensions, image_extensions};
    case TaskKind::subtitle_extract:
        return {subtitle_extensions, video_extensions};
    case TaskKind::subtitle_sync:
        return {text_subtitle_extensions};
    case TaskKind::metadata_strip:
        return {video_extensions, audio_extensions};
    }
    // Reached by a number outside the enumeration that was cast to TaskKind; with no lists, no
    // file is accepted and the text is empty.
    return {};
}

} // namespace

bool is_input_for_task(const std::filesystem::path& file, TaskKind task) {
    const std::string extension = lowercase_extension(file);
    if (extension.empty())
        return false;
    for (const auto list : task_input_lists(task))
        if (std::find(list.begin(), list.end(), extension) != list.end())
            return true;
    return false;
}

std::string task_input_extensions(TaskKind task) {
    std::string text;
    for (const auto list : task_input_lists(task))
        for (const std::string_view extension : list) {
            if (!text.empty())
                text += ", ";
            text += extension;
        }
    return text;
}

} // namespace vemo
