/*
 * Tests for mixing a timeline's sound into a WAV file, by calling write_timeline_audio_wav and,
 * where VEMO_MONTAGE_MIXDOWN_TOOL is defined, by running the command line tool. Small ffmpeg clips
 * become one-clip projects, and what the call leaves behind is checked: header bytes, length,
 * progress reports, error text and the files in the output folder. The failure tests hold it to
 * two rules: no new file appears, and a file that was there before keeps its bytes. Cancelling
 * part-way is done by a token that the progress callback raises, so it falls at a known point of
 * the mix.
 */
#include "engine/runtime/logger.h"
#include "montage/model/project_file.h"
#include "montage/render/timeline_audio.h"

#include "testing/fixtures.h"
#include "testing/output_faults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

// The length is part of the file name, so clips of different lengths never share a fixture: 4
// gives mix_tone_4.000000.mp4.
fs::path toned_clip(double seconds) {
    const std::string d = std::to_string(seconds);
    return testing::ffmpeg_fixture("mix_tone_" + d + ".mp4",
                                   {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=" + d, "-f",
                                    "lavfi", "-i", "sine=f=440:r=48000:d=" + d, "-c:v", "libx264",
                                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                    "-shortest"});
}

// Only a video input is given, so the file has no audio stream at all, rather than a silent one.
fs::path mute_clip() {
    return testing::ffmpeg_fixture("mix_mute.mp4",
                                   {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=1", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// The clip's in and out stay at their defaults; the tests below expect the timeline to be as long
// as the source.
MontageProject project_of(const fs::path& source) {
    MontageProject project;
    project.width = 64;
    project.height = 36;
    project.fps = 25;
    Clip clip;
    clip.source = source;
    project.clips.push_back(clip);
    return project;
}

// The caller makes sure that at + 3 lies inside bytes.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // From the highest byte down: 80 BB 00 00 becomes 0, 0, 0xBB, then 0xBB80, which is 48000.
    // Without the unsigned cast a byte such as 0x80 could be sign-extended and overwrite the upper
    // bits.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// A file that cannot be opened gives an empty string, so callers check the size before they index
// into it.
std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A 10 s timeline with a title, mixed with TMPDIR pointing at a folder of its own so that
// whatever the preview graph leaves behind would show.
TEST(TimelineAudio, MixesTheTimelineIntoAWavFileAndLeavesNoTemporaries) {
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    MontageProject project = project_of(toned_clip(10));
    Title title;
    title.text = "Words";
    title.start = 1;
    title.end = 3;
    project.titles.push_back(title);

    const fs::path folder = testing::scratch_folder("mixdown");
    const fs::path temp = folder / "tmp";
    fs::create_directories(temp);
    const char* old_tmpdir = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer that getenv returned; after that
    // old_tmpdir is only tested for null.
    const std::string saved = old_tmpdir ? old_tmpdir : "";
    setenv("TMPDIR", temp.c_str(), 1);

    const fs::path wav = folder / "mix.wav";
    double seconds = -1;
    // Stale values go in, so the checks below show that a success clears the error and sets the
    // length.
    std::string error = "stale";
    std::vector<std::pair<double, double>> reports;
    const bool ok = write_timeline_audio_wav(
        project, wav, seconds, nullptr, error,
        [&reports](double done, double total) { reports.emplace_back(done, total); });
    // Put back before the first ASSERT, which would leave the test with TMPDIR still changed for
    // those that follow. A variable that was unset is removed again, not set to an empty string.
    if (old_tmpdir)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(vemo::testing::temp_leftovers(temp), "");

    const std::string bytes = file_bytes(wav);
    // Fatal, because the fixed offsets below reach up to byte 43.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1);
    EXPECT_EQ(le16(bytes, 22), 2);
    EXPECT_EQ(le32(bytes, 24), 48000u);
    // The fields have to agree: 2 channels of 16 bits make 4 bytes a sample frame, and 48000 of
    // those make 192000 bytes a second.
    EXPECT_EQ(le32(bytes, 28), 192000u);
    EXPECT_EQ(le16(bytes, 32), 4);
    EXPECT_EQ(le16(bytes, 34), 16);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    // The data size leaves out the 44 header bytes, the RIFF size only the first 8. Exactly 10 s
    // would be 1920000 bytes of data and a RIFF size of 1920036.
    const std::uint32_t data = le32(bytes, 40);
    EXPECT_EQ(data, bytes.size() - 44);
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    // The reported length comes from the samples written, so it may miss the nominal 10 s by up to
    // a picture frame.
    EXPECT_DOUBLE_EQ(seconds, data / 4 / 48000.0);
    EXPECT_NEAR(seconds, 10, 1.0 / 25);
    EXPECT_EQ(testing::ffprobe_value(wav, "stream=sample_rate", "a:0"), "48000");

    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), std::make_pair(0.0, 10.0));
    EXPECT_EQ(reports.back(), std::make_pair(10.0, 10.0));
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].first, reports[i - 1].first);
        EXPECT_EQ(reports[i].second, 10.0);
    }
    // At most once per half second of sound, and not only at both ends.
    EXPECT_LE(reports.size(), 22u);
}

TEST(TimelineAudio, FailuresWriteNoFile) {
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    const fs::path folder = testing::scratch_folder("mixdown_fail");
    const MontageProject sound = project_of(toned_clip(4));
    // Already raised when the call starts, whereas later is raised by the progress callback while
    // the mix runs.
    CancelToken set{true};
    CancelToken later;
    struct Case {
        const char* name;
        MontageProject project;
        CancelToken* cancel;
        std::string message;
    };
    const Case cases[] = {
        {"no clips", MontageProject{}, nullptr, "the project has no clips to listen to"},
        {"silent", project_of(mute_clip()), nullptr, "the project produced no audio to listen to"},
        {"cancel before", sound, &set, "cancelled"},
        {"cancel mid-way", sound, &later, "cancelled"},
        {"missing clip", project_of("/nonexistent/a.mp4"), nullptr,
         "missing clip: /nonexistent/a.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path wav = folder / (std::string(c.name) + ".wav");
        double seconds = -1;
        std::string error;
        double last_done = 0;
        // The callback raises this token in whichever case gets a second far, so it is lowered
        // before every case.
        later.reset();
        // Mid-way: the flag goes up once a second of sound is collected.
        const auto progress = [&](double done, double) {
            last_done = done;
            if (done >= 1)
                later.cancel();
        };
        EXPECT_FALSE(write_timeline_audio_wav(c.project, wav, seconds, c.cancel, error, progress));
        EXPECT_EQ(error, c.message);
        // A failure sets the length to 0 and does not leave the -1 passed in.
        EXPECT_EQ(seconds, 0);
        EXPECT_FALSE(fs::exists(wav));
        if (c.cancel == &later) {
            // The stop was noticed during the mix: a token looked at only after the 4 s were
            // collected would leave last_done at 4.
            EXPECT_GE(last_done, 1);
            EXPECT_LT(last_done, 4);
        }
    }
}

TEST(TimelineAudio, FailuresKeepAnEarlierFile) {
    constexpr const char* kEarlier = "an earlier mix-down";
    const fs::path folder = testing::scratch_folder("mix_keep");
    // Checks both halves of a clean failure: the old bytes are intact and no .vemo-tmp entry
    // remains beside them.
    const auto expect_kept = [&](const fs::path& wav, const std::string& label) {
        EXPECT_EQ(testing::file_bytes(wav), kEarlier) << label;
        EXPECT_FALSE(testing::folder_has_entry_with(wav.parent_path(), ".vemo-tmp")) << label;
    };
    double seconds = -1;
    std::string error;
    CancelToken cancel;
    // Passes over a report at 0, so the cancel comes after some sound has been mixed.
    const auto cancel_midway = [&cancel](double done, double) {
        if (done > 0)
            cancel.cancel();
    };
    const fs::path wav = testing::write_file(folder / "mix.wav", kEarlier);
    EXPECT_FALSE(write_timeline_audio_wav(project_of(toned_clip(4)), wav, seconds, &cancel, error,
                                          cancel_midway));
    EXPECT_EQ(error, "cancelled");
    expect_kept(wav, "cancel");

    // 4 s of 48 kHz stereo need 768 KB.
    const testing::SmallDisk disk(256 * 1024);
    // The skip ends the test here, which is why the cancel case runs first.
    if (!disk.mounted())
        GTEST_SKIP() << "full-disk case not run: " << disk.reason();
    const fs::path full = testing::write_file(disk.folder() / "mix.wav", kEarlier);
    // No token is passed, as the one above is still raised. The disk holds 262144 bytes, about a
    // third of what the mix needs.
    EXPECT_FALSE(
        write_timeline_audio_wav(project_of(toned_clip(4)), full, seconds, nullptr, error, {}));
    EXPECT_EQ(error, "cannot write the WAV file");
    EXPECT_EQ(seconds, 0);
    expect_kept(full, "full disk");
}

#if defined(VEMO_MONTAGE_MIXDOWN_TOOL)
TEST(MixdownTool, ReportsProgressAndSeconds) {
    const fs::path folder = testing::scratch_folder("mixdown_tool");
    const fs::path project_file = folder / "p.vemo";
    std::string error;
    ASSERT_TRUE(save_project(project_of(toned_clip(4)), project_file, error)) << error;
    const fs::path wav = folder / "out.wav";
    std::string out;
    std::string err;
    ASSERT_EQ(testing::run_program({VEMO_MONTAGE_MIXDOWN_TOOL, project_file.string(), wav.string()},
                                   &out, &err),
              0)
        << err;
    // The length must open the standard output; substr(8) then steps over "seconds=" to the
    // number.
    EXPECT_EQ(out.rfind("seconds=", 0), 0u) << out;
    EXPECT_NEAR(std::stod(out.substr(8)), 4, 0.05);
    std::vector<std::string> progress;
    // Progress goes to the error stream, where other lines may stand between, so only those with
    // the prefix are kept.
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("progress ", 0) == 0)
            progress.push_back(line);
    ASSERT_GE(progress.size(), 2u) << err;
    EXPECT_EQ(progress.front(), "progress 0.000000 4.000000");
    EXPECT_EQ(progress.back(), "progress 4.000000 4.000000");
    EXPECT_TRUE(fs::exists(wav));

    const fs::path cancelled = folder / "cancelled.wav";
    // A cancelled run exits with 1, a run without an output path, at the end of this test, with 2.
    EXPECT_EQ(testing::run_program({VEMO_MONTAGE_MIXDOWN_TOOL, "--cancel-after", "0",
                                    project_file.string(), cancelled.string()},
                                   &out, &err),
              1);
    EXPECT_NE(err.find("cancelled"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(cancelled));

    // Killed at any moment, the tool leaves an earlier file as it was.
    testing::write_file(cancelled, "an earlier mix-down");
    // The clock starts before the launch, so the 100 ms include the program's start-up.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(testing::kill_program_when(
        {VEMO_MONTAGE_MIXDOWN_TOOL, project_file.string(), cancelled.string()}, [&] {
            return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(100);
        }));
    EXPECT_EQ(testing::file_bytes(cancelled), "an earlier mix-down");
    EXPECT_FALSE(testing::folder_has_entry_with(folder, ".vemo-tmp"));
    EXPECT_EQ(testing::run_program({VEMO_MONTAGE_MIXDOWN_TOOL, project_file.string()}, &out, &err),
              2);
}
#endif

} // namespace
} // namespace vemo::montage
