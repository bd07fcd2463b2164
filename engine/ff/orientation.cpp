#include "engine/ff/orientation.h"

#include "engine/ff/compat.h"
#include "engine/ff/holders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
}

namespace vemo::ff {

namespace {

constexpr std::int32_t kMatrixOne = 1 << 16;    // 16.16 fixed point
constexpr std::int32_t kMatrixCorner = 1 << 30; // the last element, 2.30 fixed point
constexpr int kFirstExifOrientation = 1;
constexpr int kLastExifOrientation = 8;

// A clockwise angle in degrees snapped to the nearest quarter turn, in 0..270.
int snapped_turn(double clockwise_degrees) {
    double angle = std::fmod(clockwise_degrees, 360.0);
    if (angle < 0)
        angle += 360.0;
    return static_cast<int>((std::lround(angle / 90.0) * 90) % 360);
}

// The decoders whose pictures carry their EXIF orientation in FFmpeg 5.1.
bool reports_exif_orientation(AVCodecID codec) {
    return codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_WEBP;
}

// One picture read from a file, not a sequence, a video or a motion JPEG stream.
bool is_single_picture(const AVFormatContext* input) {
    if (input->nb_streams != 1 || !input->iformat)
        return false;
    const std::string_view name = input->iformat->name;
    return name == "image2" || (name.size() > 5 && name.substr(name.size() - 5) == "_pipe");
}

std::optional<Orientation> decode_picture_orientation(const std::string& url,
                                                      const AVInputFormat* format) {
    Dictionary options;
    options.set("pattern_type", "none");
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, url.c_str(), format, options.slot()) < 0)
        return std::nullopt;
    const InputFormatPtr input(raw);
    if (input->nb_streams < 1)
        return std::nullopt;
    const AVCodecParameters* par = input->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return std::nullopt;
    const CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), par) < 0)
        return std::nullopt;
    // Only the tags are wanted: an eighth of a photograph's size decodes in a blink.
    decoder->lowres = codec->max_lowres;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    const PacketPtr packet = alloc_packet();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == 0;
        const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (sent < 0)
            return std::nullopt;
        if (ours)
            break;
    }
    avcodec_send_packet(decoder.get(), nullptr);
    const FramePtr frame = alloc_frame();
    if (avcodec_receive_frame(decoder.get(), frame.get()) < 0)
        return std::nullopt;
    return frame_orientation(frame.get());
}

} // namespace

int clockwise_turn_for(double display_angle) {
    if (std::isnan(display_angle))
        return 0;
    // The matrix angle turns counter-clockwise; undoing it to show the picture upright is the
    // same amount clockwise.
    return snapped_turn(-display_angle);
}

Orientation orientation_of(const std::int32_t* matrix) {
    if (!matrix)
        return {};
    const double a = matrix[0];
    const double b = matrix[1];
    const double c = matrix[3];
    const double d = matrix[4];
    const double determinant = a * d - b * c;
    if (determinant == 0)
        return {};
    if (determinant > 0)
        return {clockwise_turn_for(av_display_rotation_get(matrix)), false};
    // Mirrored, then turned by t clockwise: a = -cos t, b = -sin t, c = -sin t, d = cos t.
    const double degrees = std::atan2(-c, d) * 180.0 / std::numbers::pi;
    return {snapped_turn(degrees), true};
}

DisplayMatrix display_matrix_for(Orientation orientation) {
    const int turn = snapped_turn(orientation.turn);
    const std::int32_t cosine = turn == 0 ? 1 : turn == 180 ? -1 : 0;
    const std::int32_t sine = turn == 90 ? 1 : turn == 270 ? -1 : 0;
    const std::int32_t mirror = orientation.mirror ? -1 : 1;
    // A point (p, q) of the stored picture is shown at (a p + c q, b p + d q), y pointing down.
    return {mirror * cosine * kMatrixOne,
            mirror * sine * kMatrixOne,
            0,
            -sine * kMatrixOne,
            cosine * kMatrixOne,
            0,
            0,
            0,
            kMatrixCorner};
}

Orientation exif_orientation(int value) {
    // Where EXIF puts the stored picture's first row and column, as mirror first, then a turn.
    static constexpr Orientation table[] = {{0, false},  {0, true},   {180, false}, {180, true},
                                            {270, true}, {90, false}, {90, true},   {270, false}};
    if (value < kFirstExifOrientation || value > kLastExifOrientation)
        return {};
    return table[value - kFirstExifOrientation];
}

std::optional<Orientation> frame_orientation(const AVFrame* frame) {
    if (!frame)
        return std::nullopt;
    if (const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
        side && side->size >= sizeof(DisplayMatrix)) {
        DisplayMatrix matrix;
        std::memcpy(matrix.data(), side->data, sizeof matrix);
        return orientation_of(matrix.data());
    }
    const AVDictionaryEntry* tag = av_dict_get(frame->metadata, "Orientation", nullptr, 0);
    if (!tag || !tag->value)
        return std::nullopt;
    // FFmpeg writes the value right-aligned: "    6".
    char* end = nullptr;
    const long value = std::strtol(tag->value, &end, 10);
    if (end == tag->value || value < kFirstExifOrientation || value > kLastExifOrientation)
        return std::nullopt;
    return exif_orientation(static_cast<int>(value));
}

Orientation stream_orientation(const AVStream* stream) {
    return orientation_of(compat::display_matrix(stream));
}

AVRational stream_pixel_aspect(const AVStream* stream) {
    for (const AVRational ratio :
         {stream->sample_aspect_ratio, stream->codecpar->sample_aspect_ratio})
        if (ratio.num > 0 && ratio.den > 0)
            return ratio;
    return AVRational{1, 1};
}

ShownSize shown_size(int width, int height, AVRational pixel_aspect, Orientation orientation) {
    ShownSize size{width, height};
    if (width > 0 && pixel_aspect.num > 0 && pixel_aspect.den > 0 &&
        pixel_aspect.num != pixel_aspect.den)
        size.width = static_cast<int>(
            std::max<std::int64_t>(1, av_rescale(width, pixel_aspect.num, pixel_aspect.den)));
    if (orientation.sideways())
        std::swap(size.width, size.height);
    return size;
}

ShownSize stream_shown_size(const AVStream* stream) {
    return shown_size(stream->codecpar->width, stream->codecpar->height,
                      stream_pixel_aspect(stream), stream_orientation(stream));
}

void adopt_picture_orientation(AVFormatContext* input, const std::string& url) {
    if (!input || !is_single_picture(input))
        return;
    AVStream* stream = input->streams[0];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
        !reports_exif_orientation(stream->codecpar->codec_id) || compat::display_matrix(stream))
        return;
    const std::optional<Orientation> orientation = decode_picture_orientation(url, input->iformat);
    if (!orientation || orientation->upright())
        return;
    const DisplayMatrix matrix = display_matrix_for(*orientation);
    compat::set_display_matrix(stream, matrix.data());
}

} // namespace vemo::ff
