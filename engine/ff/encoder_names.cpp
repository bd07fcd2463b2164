/*
 * Maps a codec and an acceleration kind to the encoder name FFmpeg knows it by, such as "hevc_amf"
 * for HEVC with AMF. An empty string means there is no name for the combination; whether the
 * FFmpeg in use contains the encoder is not checked here.
 */
#include "engine/ff/encoder_names.h"

namespace vemo::ff {

std::string hw_encoder_name(VideoCodec codec, HwAccel kind) {
    const char* suffix = nullptr;
    switch (kind) {
    case HwAccel::nvidia:
        suffix = "nvenc";
        break;
    case HwAccel::amf:
        suffix = "amf";
        break;
    case HwAccel::qsv:
        suffix = "qsv";
        break;
    // Leaves before the codec switch, which would otherwise append a null suffix.
    default:
        return {};
    }
    switch (codec) {
    case VideoCodec::h264:
        return std::string("h264_") + suffix;
    case VideoCodec::hevc:
        return std::string("hevc_") + suffix;
    case VideoCodec::av1:
        return std::string("av1_") + suffix;
    case VideoCodec::vp9:
        // Only Quick Sync has a VP9 encoder.
        return kind == HwAccel::qsv ? "vp9_qsv" : "";
    default:
        return {};
    }
}

std::string sw_encoder_name(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::h264:
        return "libx264";
    case VideoCodec::hevc:
        return "libx265";
    case VideoCodec::av1:
        return "libsvtav1";
    case VideoCodec::vp9:
        return "libvpx-vp9";
    default:
        return {};
    }
}

} // namespace vemo::ff
