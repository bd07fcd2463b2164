/*
 * Uses an enumeration's value as the index into a constant table of names, so each table must keep
 * the order and numbering of its enumeration.
 */
#include "engine/ff/names.h"

#include <array>

namespace vemo::ff {

namespace {
template <std::size_t N>
const char* name_at(const std::array<const char*, N>& names, int value, const char* other) {
    // With the five hw_accel_name entries, 4 gives "qsv" while 5 and -1 give the fallback. N is
    // the declared size: one larger than the list would let null entries through.
    if (value < 0 || static_cast<std::size_t>(value) >= N)
        return other;
    return names[static_cast<std::size_t>(value)];
}
} // namespace

const char* video_codec_name(int codec) {
    static constexpr std::array<const char*, 5> names = {"h264", "hevc", "av1", "vp9", "copy"};
    return name_at(names, codec, "unknown");
}

const char* audio_codec_name(int codec) {
    static constexpr std::array<const char*, 7> names = {"aac",       "mp3",  "opus", "flac",
                                                         "pcm_s16le", "copy", "none"};
    return name_at(names, codec, "unknown");
}

const char* hw_accel_name(int hw) {
    static constexpr std::array<const char*, 5> names = {"none", "auto", "nvidia", "amf", "qsv"};
    return name_at(names, hw, "unknown");
}

const char* subtitle_format_name(int format) {
    static constexpr std::array<const char*, 3> names = {"srt", "ass", "vtt"};
    return name_at(names, format, "srt");
}

} // namespace vemo::ff
