// Lower-case ASCII names of the option enumerations, for log lines and error messages. The
// integer forms accept any value; unknown ones give "unknown" ("srt" for subtitle formats).
// Pure functions returning static texts; safe from any thread.
#pragma once

#include "engine/batch/options.h"

namespace vemo::ff {

const char* video_codec_name(int codec);
const char* audio_codec_name(int codec);
const char* hw_accel_name(int hw);
const char* subtitle_format_name(int format);

inline const char* video_codec_name(VideoCodec codec) {
    return video_codec_name(static_cast<int>(codec));
}
inline const char* audio_codec_name(AudioCodec codec) {
    return audio_codec_name(static_cast<int>(codec));
}
inline const char* hw_accel_name(HwAccel hw) {
    return hw_accel_name(static_cast<int>(hw));
}
inline const char* subtitle_format_name(SubtitleFormat format) {
    return subtitle_format_name(static_cast<int>(format));
}

} // namespace vemo::ff
