// FFmpeg encoder names for an output video codec: the software encoder and the hardware encoder
// of a device kind. Plain table look-ups without state; safe from any thread.
#pragma once

#include "engine/batch/options.h"

#include <string>

namespace vemo::ff {

// "h264_nvenc", "hevc_amf", "vp9_qsv", ...; empty for HwAccel none and auto (pass the kind of the
// device actually created), for copy and for pairs no such encoder exists for.
std::string hw_encoder_name(VideoCodec codec, HwAccel kind);

// "libx264", "libx265", "libsvtav1", "libvpx-vp9"; empty for copy and unknown values.
std::string sw_encoder_name(VideoCodec codec);

} // namespace vemo::ff
