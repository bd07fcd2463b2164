/*
 * Makes small media files for the preview tests and returns their paths. Most come straight from
 * ffmpeg's synthetic picture and tone sources, with options chosen for the one property a test
 * needs, such as sound that ends early or a stream without a container. Two functions also
 * assemble a file by hand in the run folder, and skip that step when the file already exists.
 */
#include "preview/tests/fixtures.h"

#include "testing/fixtures.h"

#include <fstream>

namespace vemo::gui::test {

using vemo::testing::ffmpeg_fixture;

// A group of 25 frames at 25 fps puts key frames at most one second apart. The sine source is
// mono, so -ac 2 makes it stereo.
std::filesystem::path clip_5s() {
    return ffmpeg_fixture(
        "pv-clip5.mp4",
        {"-f",       "lavfi",     "-i",   "testsrc2=size=160x120:rate=25:duration=5",
         "-f",       "lavfi",     "-i",   "sine=frequency=440:sample_rate=48000:duration=5",
         "-ac",      "2",         "-c:v", "libx264",
         "-preset",  "ultrafast", "-g",   "25",
         "-pix_fmt", "yuv420p",   "-c:a", "aac",
         "-shortest"});
}

// Key frames are at most 10 frames, or 0.4 s, apart.
std::filesystem::path silent_clip_2s() {
    return ffmpeg_fixture("pv-silent2.mp4",
                          {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v",
                           "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p"});
}

// There is no -shortest here, so the pictures run on for two seconds after the sound has ended.
std::filesystem::path short_sound_clip() {
    return ffmpeg_fixture("pv-shortsound.mkv",
                          {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-f",
                           "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:v",
                           "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                           "flac"});
}

// The expression sets the amplitude directly, and 32-bit float samples store it without lossy
// coding.
std::filesystem::path tone_1s_wav() {
    return ffmpeg_fixture("pv-tone1.wav",
                          {"-f", "lavfi", "-i",
                           "aevalsrc=0.5*sin(2*PI*400*t):sample_rate=48000:duration=1", "-c:a",
                           "pcm_f32le"});
}

// Forcing the h264 format writes the bare stream, with no container to hold a duration.
std::filesystem::path raw_h264() {
    return ffmpeg_fixture("pv-raw.h264",
                          {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v",
                           "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p",
                           "-f", "h264"});
}

// The pan filter copies the single tone channel into all six. Each ADTS frame has its own header,
// so the two files can be joined byte by byte and the channel layout changes midway.
std::filesystem::path switch_51_stereo_aac() {
    const auto surround = ffmpeg_fixture(
        "pv-switch-51.aac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                             "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "aac"});
    const auto stereo = ffmpeg_fixture(
        "pv-switch-20.aac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                             "-ac", "2", "-c:a", "aac"});
    const auto joined = vemo::testing::run_folder() / "pv-switch.aac";
    if (!std::filesystem::exists(joined)) {
        std::ofstream out(joined, std::ios::binary);
        // The order matters: surround comes first, then stereo.
        for (const auto& part : {surround, stereo}) {
            std::ifstream in(part, std::ios::binary);
            out << in.rdbuf();
        }
    }
    return joined;
}

// One second of 16-bit silence: 48000 samples * 65 channels * 2 bytes = 6,240,000 bytes.
std::filesystem::path unresamplable_clip() {
    const auto raw = vemo::testing::run_folder() / "pv-65ch.raw";
    if (!std::filesystem::exists(raw))
        vemo::testing::write_file(raw, std::string(48000 * 65 * 2, '\0'));
    // Raw samples have no header, so format, rate and channel count must stand before that input.
    // The maps take pictures from the first input and sound from the second, and the sound is
    // copied so that all 65 channels remain.
    return ffmpeg_fixture(
        "pv-65ch.nut",
        {"-f",       "lavfi",   "-i",      "testsrc2=size=160x120:rate=25:duration=1",
         "-f",       "s16le",   "-ar",     "48000",
         "-ac",      "65",      "-i",      raw.string(),
         "-map",     "0:v",     "-map",    "1:a",
         "-c:v",     "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", "-c:a",    "copy"});
}

} // namespace vemo::gui::test
