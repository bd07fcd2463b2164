// Media fixtures of the preview tests, made once per run with the ffmpeg tool.
#pragma once

#include <filesystem>

namespace vemo::gui::test {

std::filesystem::path clip_5s();              // 5 s 160x120 25 fps h264 + 48 kHz stereo aac tone
std::filesystem::path silent_clip_2s();       // 2 s 160x120 25 fps h264, no sound
std::filesystem::path short_sound_clip();     // 3 s of pictures, 1 s of sound
std::filesystem::path tone_1s_wav();          // 1 s 48 kHz mono sine at amplitude 0.5
std::filesystem::path raw_h264();             // 2 s elementary stream, no duration
std::filesystem::path switch_51_stereo_aac(); // 1 s 5.1 then 1 s stereo in one ADTS stream
// 1 s of pictures with 65-channel PCM, which decodes but cannot be resampled.
std::filesystem::path unresamplable_clip();

} // namespace vemo::gui::test
