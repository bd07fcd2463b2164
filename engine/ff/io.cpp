#include "engine/ff/io.h"

#include "engine/ff/media_error.h"

namespace vemo::ff {

InputFormatPtr open_input(const std::string& utf8_path) {
    AVFormatContext* raw = nullptr;
    if (const int rc = avformat_open_input(&raw, utf8_path.c_str(), nullptr, nullptr); rc < 0)
        throw MediaError(rc, "open input '" + utf8_path + "'");
    InputFormatPtr input(raw);
    if (const int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0)
        throw MediaError(rc, "read stream info '" + utf8_path + "'");
    return input;
}

void open_output_io(AVFormatContext* output, const std::string& utf8_path) {
    if (const int rc = avio_open(&output->pb, utf8_path.c_str(), AVIO_FLAG_WRITE); rc < 0)
        throw MediaError(rc, "open output '" + utf8_path + "'");
}

} // namespace vemo::ff
