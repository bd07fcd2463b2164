/*
 * Checks the 16-bit PCM WAV writer and reader against each other, against hand-made bytes and
 * against the ffmpeg tools. The small string builders put together RIFF files byte by byte, so the
 * reader also meets layouts the writer does not produce. Many checks start with stale values in
 * the output vector and the error string, which shows that a call resets both. Error texts are
 * compared word for word, so rewording a message in the code under test breaks these tests.
 */
#include "engine/ops/wav_pcm16.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Low byte first, whatever the byte order of the host: 0x7FFF becomes FF 7F. Bits above the low 16
// are dropped.
std::string le16(unsigned v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
// The low half goes first, so 22050 (0x5622) becomes 22 56 00 00.
std::string le32(unsigned v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// The size field counts the body alone. No pad byte is added after an odd body, so a case that
// needs one appends it itself.
std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(unsigned(body.size())) + body;
}
// The byte rate and the frame size are derived from the other fields: 22050 Hz, 2 channels and 16
// bits give 88200 bytes a second and 4 bytes a frame. The result is 16 bytes long, the plain PCM
// form of the chunk.
std::string fmt_body(unsigned format, unsigned channels, unsigned rate, unsigned bits) {
    return le16(format) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
           le16(channels * bits / 8) + le16(bits);
}
// The RIFF size leaves out its own 8-byte header but counts the 4 bytes of "WAVE".
std::string riff(const std::string& chunks) {
    return "RIFF" + le32(4 + unsigned(chunks.size())) + "WAVE" + chunks;
}

const std::string pcm = fmt_body(1, 2, 22050, 16);
// As signed samples these are 1, -1, 32767 and -32768: two stereo frames, 8 bytes, with both ends
// of the range.
const std::string four_samples = le16(1) + le16(0xFFFF) + le16(0x7FFF) + le16(0x8000);

TEST(WavPcm16, RoundTripKeepsHeaderAndSamples) {
    const fs::path file = testing::scratch_folder("wav") / "a.wav";
    std::vector<std::int16_t> in = {0, 1, -1, 32767, -32768, 1234};
    std::string error = "stale";
    // The count is in frames, not samples: 3 frames of 2 channels take all 6 values, hence the 12
    // data bytes expected below.
    ASSERT_TRUE(write_wav_pcm16(file, 44100, 2, in.data(), 3, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(fs::file_size(file), 44u + 12u);

    // The leftover 9 would show up in the comparison if the reader appended instead of replacing.
    std::vector<std::int16_t> out = {9};
    int rate = 0, channels = 0;
    ASSERT_TRUE(read_wav_pcm16(file, out, rate, channels, error)) << error;
    EXPECT_EQ(out, in);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    // An independent reader agrees on the layout.
    EXPECT_EQ(testing::ffprobe_value(file, "stream=codec_name,sample_rate,channels", "a:0"),
              "pcm_s16le\n44100\n2");
}

TEST(WavPcm16, ZeroFramesGiveAHeaderOnlyFileThatReadsAsEmpty) {
    const fs::path file = testing::scratch_folder("wav") / "empty.wav";
    std::string error;
    ASSERT_TRUE(write_wav_pcm16(file, 16000, 1, nullptr, 0, error));
    EXPECT_EQ(fs::file_size(file), 44u);
    std::vector<std::int16_t> out;
    int rate = 0, channels = 0;
    // The writer accepts zero frames, but the reader treats a file without samples as a failure,
    // so the two are not symmetric here.
    EXPECT_FALSE(read_wav_pcm16(file, out, rate, channels, error));
    EXPECT_EQ(error, "the WAV file has no 16-bit PCM audio");
}

TEST(WavPcm16, WriterRefusals) {
    const fs::path dir = testing::scratch_folder("wav");
    std::string error;
    const std::int16_t s[2] = {};
    EXPECT_FALSE(write_wav_pcm16(dir / "r.wav", 0, 1, s, 1, error));
    EXPECT_EQ(error, "invalid WAV format");
    EXPECT_FALSE(write_wav_pcm16(dir / "c.wav", 8000, -1, s, 1, error));
    EXPECT_EQ(error, "invalid WAV format");
    EXPECT_FALSE(write_wav_pcm16(dir / "missing" / "x.wav", 8000, 1, s, 1, error));
    EXPECT_EQ(error, "cannot create the WAV file");

    // 4294967259 data bytes is the most a RIFF size can describe; one frame more is refused
    // before anything is written.
    const std::uint64_t limit_frames = 4294967259ull / 4;
    EXPECT_FALSE(write_wav_pcm16(dir / "long.wav", 48000, 2, nullptr, limit_frames + 1, error));
    EXPECT_EQ(error, "the audio is too long for a WAV file");
    // The file exists but is empty: the writer opens it before it checks the length.
    EXPECT_EQ(fs::file_size(dir / "long.wav"), 0u);
    // The byte count would be 2^62 * 2^15 * 2 = 2^78, which wraps to 0 in 64 bits. A limit check
    // made on the plain product would let it through.
    EXPECT_FALSE(write_wav_pcm16(dir / "huge.wav", 48000, 1 << 15, nullptr, 1ull << 62, error));
    EXPECT_EQ(error, "the audio is too long for a WAV file");
    // Just under the limit the header is written (no samples given: nothing follows it).
    EXPECT_TRUE(write_wav_pcm16(dir / "edge.wav", 48000, 1, nullptr, 4294967259ull / 2, error));
    // 2147483629 mono frames make 4294967258 bytes, one below the limit. The null sample pointer
    // keeps the test from writing 4 GiB.
    EXPECT_EQ(fs::file_size(dir / "edge.wav"), 44u);

    // On Linux this device opens normally and fails each write as if the disk were full, which
    // reaches the write error rather than the create error. Systems without it skip the check.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(write_wav_pcm16("/dev/full", 8000, 1, s, 2, error));
        EXPECT_EQ(error, "cannot write the WAV file");
    }
}

struct HandBuilt {
    const char* name;
    std::string bytes;
    std::string error; // empty: reads as the four samples at 22050 Hz stereo
};

TEST(WavPcm16, HandBuiltFiles) {
    // Damage is tolerated only where no whole sample is lost. A data size of 9 with 8 bytes
    // present still yields four samples, since the ninth byte is half a sample, while a size of 16
    // with 8 bytes present is an error. The format chunk must come before the data and hold at
    // least 16 bytes.
    const std::vector<HandBuilt> cases = {
        {"odd LIST with pad byte",
         riff(chunk("fmt ", pcm) + chunk("LIST", "abc") + std::string(1, '\0') +
              chunk("data", four_samples)),
         ""},
        {"18-byte fmt", riff(chunk("fmt ", pcm + le16(0)) + chunk("data", four_samples)), ""},
        {"chunks around",
         riff(chunk("JUNK", "1234") + chunk("fmt ", pcm) + chunk("fact", "zzzz") +
              chunk("data", four_samples) + chunk("LIST", "tail")),
         ""},
        {"odd last data byte", riff(chunk("fmt ", pcm) + chunk("data", four_samples + "x")), ""},
        {"odd size, last byte missing", riff(chunk("fmt ", pcm) + "data" + le32(9) + four_samples),
         ""},
        {"data first", riff(chunk("data", four_samples) + chunk("fmt ", pcm)),
         "the WAV file has no 16-bit PCM audio"},
        {"no data", riff(chunk("fmt ", pcm)), "the WAV file has no 16-bit PCM audio"},
        {"14-byte fmt", riff(chunk("fmt ", pcm.substr(0, 14)) + chunk("data", four_samples)),
         "the WAV file has no 16-bit PCM audio"},
        {"24-bit", riff(chunk("fmt ", fmt_body(1, 2, 22050, 24)) + chunk("data", four_samples)),
         "only 16-bit PCM WAV files are supported"},
        {"float", riff(chunk("fmt ", fmt_body(3, 2, 22050, 32)) + chunk("data", four_samples)),
         "only 16-bit PCM WAV files are supported"},
        {"extensible",
         riff(chunk("fmt ", fmt_body(0xFFFE, 2, 22050, 16) + le16(22) + std::string(22, '\0')) +
              chunk("data", four_samples)),
         "only 16-bit PCM WAV files are supported"},
        {"truncated data", riff(chunk("fmt ", pcm) + "data" + le32(16) + four_samples),
         "the WAV file ends in the middle of a sample"},
        {"4 GiB declared in 100 bytes",
         riff(chunk("fmt ", pcm) + "data" + le32(0xFFFFFFFFu) + std::string(56, '\1')),
         "the WAV file ends in the middle of a sample"},
        {"not RIFF", "RIFX" + le32(4) + "WAVE", "the file is not a RIFF/WAVE file"},
        {"not WAVE", "RIFF" + le32(4) + "AVI ", "the file is not a RIFF/WAVE file"},
        {"short header", "RIFF", "the file is not a RIFF/WAVE file"},
    };
    const fs::path dir = testing::scratch_folder("wav");
    for (const HandBuilt& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = testing::write_file(dir / "in.wav", c.bytes);
        // 12 bytes of RIFF header, 24 of format chunk, 8 of data header and 56 of data make 100.
        // The check keeps the case's name true if the builders change.
        if (std::string(c.name) == "4 GiB declared in 100 bytes") {
            ASSERT_EQ(fs::file_size(file), 100u);
        }
        std::vector<std::int16_t> out = {5};
        int rate = 0, channels = 0;
        std::string error = "stale";
        const bool ok = read_wav_pcm16(file, out, rate, channels, error);
        if (c.error.empty()) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(out, (std::vector<std::int16_t>{1, -1, 32767, -32768}));
            EXPECT_EQ(rate, 22050);
            EXPECT_EQ(channels, 2);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            // A refused file must also clear the vector, so a caller cannot take the old 5 for
            // audio.
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(WavPcm16, MissingFileCannotBeOpened) {
    std::vector<std::int16_t> out;
    int rate = 0, channels = 0;
    std::string error;
    EXPECT_FALSE(
        read_wav_pcm16(testing::scratch_folder("wav") / "none.wav", out, rate, channels, error));
    EXPECT_EQ(error, "cannot open the WAV file");
}

// Files of the ffmpeg tool carry a LIST chunk and, for more than two channels, an extensible
// format; the plain ones must read as ffmpeg itself decodes them.
TEST(WavPcm16, FfmpegToolFilesReadAsItDecodesThem) {
    const fs::path wav = testing::ffmpeg_fixture(
        "tone_stereo.wav",
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=32000:duration=0.5", "-ac", "2",
         "-c:a", "pcm_s16le"});
    const fs::path raw = testing::scratch_folder("wav") / "tone.raw";
    // ffmpeg decodes the same file to headerless samples, which serve as the reference.
    ASSERT_EQ(
        testing::run_program({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                              wav.string(), "-f", "s16le", "-c:a", "pcm_s16le", raw.string()}),
        0);
    std::vector<std::int16_t> out;
    int rate = 0, channels = 0;
    std::string error;
    ASSERT_TRUE(read_wav_pcm16(wav, out, rate, channels, error)) << error;
    EXPECT_EQ(rate, 32000);
    EXPECT_EQ(channels, 2);
    // Half a second at 32000 Hz in stereo is 32000 samples, or 64000 bytes. Sizes must agree
    // first, because the buffer below is sized from the reader's result.
    ASSERT_EQ(out.size() * 2, fs::file_size(raw));
    std::vector<std::int16_t> expected(out.size());
    FILE* f = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The raw bytes go straight into 16-bit integers, so this comparison expects a little-endian
    // host.
    ASSERT_EQ(std::fread(expected.data(), 2, expected.size(), f), expected.size());
    std::fclose(f);
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace vemo
