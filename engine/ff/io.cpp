#include "engine/ff/io.h"

#include "engine/ff/media_error.h"
#include "engine/ff/orientation.h"
#include "engine/ff/picture_budget.h"
#include "engine/ff/unsupported_format.h"
#include "engine/runtime/text.h"

#include <cstring>
#include <vector>

namespace vemo::ff {

std::string ffmpeg_file_url(const std::string& path) {
    // FFmpeg's rule for a protocol prefix: scheme characters up to a colon, or "subfile,".
    static constexpr const char* scheme_chars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
    const std::size_t scheme_length = std::strspn(path.c_str(), scheme_chars);
    const bool looks_like_url = (scheme_length < path.size() && path[scheme_length] == ':') ||
                                path.rfind("subfile,", 0) == 0;
    return looks_like_url ? "file:" + path : path;
}

namespace {

// FFmpeg's own word for a format it cannot read is "Invalid data"; where the file says what it
// is, the user is told that instead.
std::string failed_step(const char* step, const std::string& utf8_path) {
    std::string context = std::string(step) + " '" + display_text(utf8_path) + "'";
    if (const std::string note = unsupported_format_note(utf8_path); !note.empty())
        context += ": " + note;
    return context;
}

} // namespace

InputFormatPtr open_input(const std::string& utf8_path) {
    const std::string url = ffmpeg_file_url(utf8_path);
    // A still picture named like "shot%d.png" must be that file, not a numbered sequence.
    Dictionary options;
    options.set("pattern_type", "none");
    AVFormatContext* raw = nullptr;
    if (const int rc = avformat_open_input(&raw, url.c_str(), nullptr, options.slot()); rc < 0)
        throw MediaError(rc, failed_step("open input", utf8_path));
    InputFormatPtr input(raw);
    // The probe decodes a picture whose header gives no size; past the budget it keeps its size
    // unknown instead of taking the picture's memory, and the reader's own decoder says why.
    std::vector<Dictionary> limits(input->nb_streams);
    std::vector<AVDictionary*> stream_options;
    for (Dictionary& limit : limits) {
        limit_picture_pixels(limit.slot());
        stream_options.push_back(*limit.slot());
    }
    const int probed = avformat_find_stream_info(input.get(), stream_options.data());
    for (std::size_t i = 0; i < limits.size(); ++i)
        *limits[i].slot() = stream_options[i];
    if (probed < 0)
        throw MediaError(probed, failed_step("read stream info", utf8_path));
    adopt_picture_orientation(input.get(), url);
    return input;
}

InputFormatPtr open_input(const std::filesystem::path& path) {
    return open_input(path.string());
}

InputFormatPtr open_concat_input(const std::string& utf8_path) {
    Dictionary options;
    options.set("safe", "0");
    const std::string url = ffmpeg_file_url(utf8_path);
    AVFormatContext* raw = nullptr;
    const AVInputFormat* concat = av_find_input_format("concat");
    if (const int rc = avformat_open_input(&raw, url.c_str(), concat, options.slot()); rc < 0)
        throw MediaError(rc, "open input '" + display_text(utf8_path) + "'");
    InputFormatPtr input(raw);
    if (const int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0)
        throw MediaError(rc, "read stream info '" + display_text(utf8_path) + "'");
    return input;
}

int alloc_output_context(AVFormatContext** out, const char* format_name,
                         const std::string& utf8_path) {
    const std::string url = ffmpeg_file_url(utf8_path);
    return avformat_alloc_output_context2(out, nullptr, format_name, url.c_str());
}

void open_output_io(AVFormatContext* output, const std::string& utf8_path) {
    const std::string url = ffmpeg_file_url(utf8_path);
    if (const int rc = avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE); rc < 0)
        throw MediaError(rc, "open output '" + display_text(utf8_path) + "'");
}

} // namespace vemo::ff
