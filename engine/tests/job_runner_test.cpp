/*
 * Tests how one job is run and published, along with the helpers that work out its parts, size,
 * bit rate and subtitle charset. The helper run gives a job its own tracker and returns both the
 * result and the final progress state. Job failures are expected in the result, while the helpers
 * called directly throw MediaError. Many tests end by listing the output folder, because a job
 * must leave its finished output there and nothing else, and must not touch what was there before.
 */
#include "engine/batch/job_runner.h"

#include "engine/batch/box_fit.h"
#include "engine/batch/publish.h"
#include "engine/batch/subtitle_charset.h"
#include "engine/ff/media_error.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <langinfo.h>
#include <sys/stat.h>
#include <thread>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::ffmpeg_fixture;
using testing::ffprobe_value;
using testing::scratch_folder;

// Two seconds of picture and sound, shared by many tests as their input. The cut tests rely on its
// length and the audio tests on its sound track.
fs::path runner_clip() {
    return ffmpeg_fixture("runner_clip.mp4",
                          {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f",
                           "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v",
                           "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                           "-shortest"});
}

// Creates the folders above the file first, so tests can write straight into nested paths. An
// existing file is replaced.
void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, so a comparison with the expected content fails without
// an exception.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Job job_for(TaskKind task, const fs::path& input, const fs::path& output) {
    Job job;
    job.input = input;
    job.output = output;
    job.task = task;
    return job;
}

struct Ran {
    JobResult result;
    ProgressTracker::EntryStatus status;
};

Ran run(const Job& job, const ConvertOptions& options = {}, const CancelToken* cancel = nullptr) {
    ProgressTracker tracker;
    const int entry = tracker.add(job.input.filename().string(), 0);
    Ran ran;
    ran.result = run_job(job, options, &tracker, entry, 2, cancel);
    // The state is copied out here because the tracker ends with this function.
    ran.status = tracker.entry_status(entry);
    return ran;
}

TEST(JobRunner, SuccessfulTranscodeLeavesOnlyTheFinalFile) {
    const fs::path out = scratch_folder("runner-ok");
    ConvertOptions options;
    // Without hardware encoding the test does not depend on the machine it runs on.
    options.hw = HwAccel::none;
    const Ran ran = run(job_for(TaskKind::transcode, runner_clip(), out / "a.mp4"), options);
    EXPECT_TRUE(ran.result.ok) << ran.result.message;
    EXPECT_EQ(ran.result.message, "");
    EXPECT_GT(ran.result.seconds, 0);
    EXPECT_TRUE(ran.status.finished);
    EXPECT_FALSE(ran.status.failed);
    EXPECT_EQ(ran.status.fraction, 1.0);
    // A listing with this single name also proves that the temporary file is gone.
    EXPECT_EQ(entry_names(out), std::vector<std::string>{"a.mp4"});
    EXPECT_EQ(ffprobe_value(out / "a.mp4", "stream=codec_name", "v:0"), "h264");
}

TEST(JobRunner, FailedAndCancelledJobsLeaveNothingBehind) {
    const fs::path dir = scratch_folder("runner-fail");
    // The bytes form no known container, so the job fails while opening its input. The input lies
    // in a folder of its own, which lets the listing of the output folder be compared with an
    // empty list.
    write_file(dir / "in" / "corrupt.mp4", std::string(4096, '\x17'));
    fs::create_directories(dir / "out");
    Ran ran = run(job_for(TaskKind::transcode, dir / "in" / "corrupt.mp4", dir / "out" / "c.mp4"));
    EXPECT_FALSE(ran.result.ok);
    EXPECT_NE(ran.result.message.find("open input"), std::string::npos) << ran.result.message;
    EXPECT_TRUE(ran.status.finished);
    EXPECT_TRUE(ran.status.failed);

    // The token is cancelled before the job starts, so even a sound input must give a failed job
    // with this message and no file.
    const CancelToken cancelled{true};
    ran = run(job_for(TaskKind::transcode, runner_clip(), dir / "out" / "a.mp4"), {}, &cancelled);
    EXPECT_FALSE(ran.result.ok);
    EXPECT_EQ(ran.result.message, "operation cancelled");
    EXPECT_TRUE(ran.status.failed);
    EXPECT_EQ(entry_names(dir / "out"), std::vector<std::string>{});
}

TEST(JobRunner, AFolderThatTookTheNameIsKeptAndOnlyOverwritingFails) {
    const fs::path dir = scratch_folder("runner-publish");
    // A folder with content where the output should go: the rename over it cannot succeed.
    write_file(dir / "a.mp4" / "keep.txt", "precious");
    ConvertOptions options;
    options.hw = HwAccel::none;
    options.overwrite = true;
    Ran ran = run(job_for(TaskKind::transcode, runner_clip(), dir / "a.mp4"), options);
    EXPECT_FALSE(ran.result.ok);
    // rfind with position 0 finds the text only at the very start, so this is a starts-with check.
    EXPECT_EQ(ran.result.message.rfind("cannot publish '" + (dir / "a.mp4").string() + "': ", 0),
              0u)
        << ran.result.message;
    EXPECT_NE(ran.result.message.find("(code -5)"), std::string::npos) << ran.result.message;
    EXPECT_EQ(read_file(dir / "a.mp4" / "keep.txt"), "precious");
    // The encode itself succeeded and only the last step failed; the temporary file beside the
    // output must still be removed.
    EXPECT_EQ(entry_names(dir), std::vector<std::string>{"a.mp4"});

    // Without overwriting, a name taken after planning gives way to the next free one.
    write_file(dir / "a_1.mp4", "another run's");
    options.overwrite = false;
    ran = run(job_for(TaskKind::transcode, runner_clip(), dir / "a.mp4"), options);
    ASSERT_TRUE(ran.result.ok) << ran.result.message;
    // Both a.mp4 and a_1.mp4 are taken, so the job moves on to a_2.mp4. The result's output then
    // differs from the one in the job, and whoever needs the file has to ask the result.
    EXPECT_EQ(ran.result.output, dir / "a_2.mp4");
    EXPECT_EQ(read_file(dir / "a_1.mp4"), "another run's");
    EXPECT_EQ(ffprobe_value(dir / "a_2.mp4", "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(entry_names(dir), (std::vector<std::string>{"a.mp4", "a_1.mp4", "a_2.mp4"}));
}

TEST(Publish, ReplacesTheOutputInOneStep) {
    const fs::path dir = scratch_folder("publish");
    // The marker goes before the extension, so anything that picks a container by extension still
    // sees .mp4. The temporary file lies in the output's own folder, which keeps the final rename
    // within one file system.
    EXPECT_EQ(temporary_output_path(dir / "clip.mp4"), dir / "clip.vemo-tmp.mp4");
    EXPECT_EQ(temporary_output_path(dir / "song"), dir / "song.vemo-tmp");
    write_file(dir / "clip.mp4", "old");
    write_file(dir / "clip.vemo-tmp.mp4", "new");
    publish_output(dir / "clip.vemo-tmp.mp4", dir / "clip.mp4");
    EXPECT_EQ(read_file(dir / "clip.mp4"), "new");
    EXPECT_EQ(entry_names(dir), std::vector<std::string>{"clip.mp4"});

    write_file(dir / "x.vemo-tmp.mp4", "new");
    try {
        publish_output(dir / "x.vemo-tmp.mp4", dir / "missing-folder" / "x.mp4");
        ADD_FAILURE() << "publishing into a missing folder succeeded";
    } catch (const ff::MediaError& e) {
        EXPECT_EQ(e.code(), ff::io_error_code);
    }
    // A failed publish removes the temporary file as well as throwing, so the caller has nothing
    // to clean up.
    EXPECT_FALSE(fs::exists(dir / "x.vemo-tmp.mp4"));
}

TEST(JobRunner, CutListReplacesTheTrimWindow) {
    const fs::path out = scratch_folder("runner-cut");
    ConvertOptions cut;
    cut.hw = HwAccel::none;
    cut.start_us = 1800000; // ignored: the cut list decides
    // Times are in microseconds. The two parts of this input give 0.5 + 0.5 = 1.0 s. The part from
    // the other file must be skipped, as it would make 1.9 s, and the start time must not count,
    // as it would leave only 0.2 s. The tolerance of 0.25 s rules out both and allows for cuts at
    // frame borders.
    cut.parts = {{runner_clip(), 0, 500000},
                 {"elsewhere.mp4", 0, 900000},
                 {runner_clip(), 1000000, 1500000}};
    Ran ran = run(job_for(TaskKind::trim, runner_clip(), out / "t.mp4"), cut);
    ASSERT_TRUE(ran.result.ok) << ran.result.message;
    EXPECT_NEAR(std::stod(ffprobe_value(out / "t.mp4", "format=duration")), 1.0, 0.25);
    ran = run(job_for(TaskKind::audio_trim, runner_clip(), out / "t.m4a"), cut);
    ASSERT_TRUE(ran.result.ok) << ran.result.message;
    EXPECT_NEAR(std::stod(ffprobe_value(out / "t.m4a", "format=duration")), 1.0, 0.25);
    EXPECT_EQ(entry_names(out), (std::vector<std::string>{"t.m4a", "t.mp4"}));
}

TEST(JobRunner, WorksWithoutATracker) {
    const fs::path out = scratch_folder("runner-notracker");
    // Null for both the tracker and the cancel token is a valid call: the job then runs without
    // reporting and cannot be cancelled.
    const JobResult result = run_job(job_for(TaskKind::audio_extract, runner_clip(), out / "a.m4a"),
                                     {}, nullptr, 0, 1, nullptr);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(fs::exists(out / "a.m4a"));
}

TEST(JobRunner, SubtitleBurnWithAMissingFileFailsNamingIt) {
    const fs::path out = scratch_folder("runner-burn");
    ConvertOptions options;
    options.video_codec = VideoCodec::copy;
    // The path lies in the empty scratch folder, so the file cannot exist. The message has to name
    // it in full, and the job must stop before it writes any output.
    options.subtitle.subtitle_file = out / "nope.srt";
    const Ran ran = run(job_for(TaskKind::subtitle_burn, runner_clip(), out / "b.mkv"), options);
    EXPECT_EQ(ran.result.message.rfind(
                  "subtitle file does not exist: '" + (out / "nope.srt").string() + "'", 0),
              0u)
        << ran.result.message;
    EXPECT_EQ(entry_names(out), std::vector<std::string>{});
}

TEST(JobRunner, FailedFramesJobRemovesItsPicturesAndOnlyItsOwnFolder) {
    const fs::path dir = scratch_folder("runner-frames");
    write_file(dir / "corrupt.mp4", std::string(4096, '\x17'));
    // A folder the planner made for this batch goes away with the job.
    fs::create_directories(dir / "made_frames");
    ProgressTracker tracker;
    // The last argument, true, says that the folder was made for this job. On failure the job then
    // removes the folder itself and not just the pictures in it.
    JobResult result = run_job(job_for(TaskKind::frames, dir / "corrupt.mp4", dir / "made_frames"),
                               {}, &tracker, tracker.add("c", 0), 1, nullptr, true);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(fs::exists(dir / "made_frames"));

    // A folder the user owns (reused under --overwrite) stays, with what was in it.
    write_file(dir / "user_frames" / "mine.jpg", "user's picture");
    ConvertOptions overwrite;
    overwrite.overwrite = true;
    // Here that argument is left out, so the folder counts as the user's and survives the failure,
    // even with overwriting switched on.
    result = run_job(job_for(TaskKind::frames, dir / "corrupt.mp4", dir / "user_frames"), overwrite,
                     &tracker, tracker.add("c", 0), 1, nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(entry_names(dir / "user_frames"), std::vector<std::string>{"mine.jpg"});
}

TEST(JobRunnerSlow, CancelledFramesJobRemovesOnlyThePicturesItWrote) {
    const fs::path clip = ffmpeg_fixture(
        "runner_long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=40",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const fs::path folder = scratch_folder("runner-cancel") / "clip_frames";
    write_file(folder / "mine.txt", "user's note");
    ConvertOptions options;
    // One picture every 0.04 s from 40 s of video makes about 1000 PNG files, which gives the
    // watcher time to cancel while the job is still busy.
    options.frame_interval_s = 0.04;
    options.frame_format = "png";
    CancelToken cancel;
    std::atomic<bool> done{false};
    // Cancel as soon as the first picture appears, while the job is still writing.
    std::thread watcher([&] {
        while (!done) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
                 it.increment(ec))
                if (it->path().extension() == ".png")
                    cancel.cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ProgressTracker tracker;
    const JobResult result = run_job(job_for(TaskKind::frames, clip, folder), options, &tracker,
                                     tracker.add("clip", 0), 1, &cancel, false);
    // The flag must be set before the join. If no picture ever appeared, the watcher would
    // otherwise loop for ever and the join would not return.
    done = true;
    watcher.join();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "operation cancelled");
    // The user's note stays, and every picture written before the cancel is gone.
    EXPECT_EQ(entry_names(folder), std::vector<std::string>{"mine.txt"});
}

TEST(JobRunner, PartsForJobPicksTheInputsSegments) {
    ConvertOptions o;
    // The parts of two inputs are mixed on purpose. Both trim tasks take only the parts of their
    // own input, in list order, while a merge takes the whole list. A transcode gets none, and
    // neither does a trim whose input is not listed.
    o.parts = {{"a.mp4", 0, 1}, {"b.mp4", 2, 3}, {"a.mp4", 4, 5}};
    EXPECT_EQ(parts_for_job(job_for(TaskKind::trim, "a.mp4", "o.mp4"), o),
              (std::vector<TimelinePart>{{"a.mp4", 0, 1}, {"a.mp4", 4, 5}}));
    EXPECT_EQ(parts_for_job(job_for(TaskKind::audio_trim, "b.mp4", "o.m4a"), o),
              (std::vector<TimelinePart>{{"b.mp4", 2, 3}}));
    EXPECT_EQ(parts_for_job(job_for(TaskKind::audio_merge, "a.mp4", "o.m4a"), o), o.parts);
    EXPECT_TRUE(parts_for_job(job_for(TaskKind::transcode, "a.mp4", "o.mp4"), o).empty());
    EXPECT_TRUE(parts_for_job(job_for(TaskKind::trim, "c.mp4", "o.mp4"), o).empty());
}

TEST(BoxFit, VideoAndPictureRules) {
    // Both sides come out even and at least 2. A box of 1000x1000 gives 1000 * 1080 / 1920 =
    // 562.5, so 562, and width 641 gives 640x360. A width of 3840 shows that enlarging is allowed.
    // With an unknown source size there is no ratio to apply: the request passes through, with the
    // negative side turned to 0.
    const struct {
        int sw, sh, w, h;
        BoxSize want;
    } video[] = {
        {1920, 1080, 1280, 0, {1280, 720}},    {1920, 1080, 0, 720, {1280, 720}},
        {1920, 1080, 1000, 1000, {1000, 562}}, {1920, 1080, 3, 3, {2, 2}},
        {1920, 1080, 3840, 0, {3840, 2160}},   {1920, 1080, 641, 0, {640, 360}},
        {0, 0, 1281, -4, {1281, 0}},
    };
    for (const auto& c : video)
        EXPECT_EQ(fit_video_box(c.sw, c.sh, c.w, c.h), c.want) << c.w << "x" << c.h;
    // Pictures may have odd sides. The 90 degree turn swaps 4000x3000 to 3000x4000 before fitting,
    // hence 600x800. Width 801 gives 600.75, cut to 600, and the very flat picture would get a
    // height of 0.075, raised to 1.
    EXPECT_EQ(fit_picture_box(4000, 3000, 90, 800, 800), (BoxSize{600, 800}));
    EXPECT_EQ(fit_picture_box(4000, 3000, 0, 801, 0), (BoxSize{801, 600}));
    EXPECT_EQ(fit_picture_box(4000, 30, 0, 10, 0), (BoxSize{10, 1}));
}

TEST(TargetSize, BitRateFollowsDurationAndAudio) {
    const fs::path minute = ffmpeg_fixture(
        "runner_60s.mp4", {"-f", "lavfi", "-i", "color=size=64x64:rate=1:duration=60", "-f",
                           "lavfi", "-i", "sine=sample_rate=44100:duration=60", "-c:v", "libx264",
                           "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
    const Job job = job_for(TaskKind::compress, minute, "unused.mp4");
    ConvertOptions o;
    o.target_size_mb = 10;
    ff::VideoJobSettings s;
    // Ten times 1,048,576 bytes over 60 s is 1,398,101 b/s, and 95 percent of that is the
    // 1,328,196 in the note below. The function only fills in the settings and writes no file.
    target_size_bitrate(job, o, s);
    EXPECT_NEAR(s.video_bitrate_kbps, 1200, 1); // 1,328,196 b/s less 128,000 of audio
    // Without sound the whole rate goes to the picture, so the 128 kb/s come back.
    o.audio_codec = AudioCodec::none;
    target_size_bitrate(job, o, s);
    EXPECT_NEAR(s.video_bitrate_kbps, 1328, 1);
    o.target_size_mb = 0;
    // The odd value 7 is a marker: if it is still there afterwards, the function left the field
    // alone.
    s.video_bitrate_kbps = 7;
    target_size_bitrate(job, o, s);
    EXPECT_EQ(s.video_bitrate_kbps, 7) << "no target, no change";

    // By the same sum, half a megabyte over a minute leaves about 66 kb/s in all, less than the
    // uncompressed sound needs by itself.
    o.target_size_mb = 0.5;
    o.audio_codec = AudioCodec::pcm_s16le; // 1.4 Mb/s of audio cannot fit
    try {
        target_size_bitrate(job, o, s);
        ADD_FAILURE() << "an impossible target was accepted";
    } catch (const ff::MediaError& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "the target size is too small for this duration and audio track"),
                  std::string::npos);
    }
}

TEST(TargetSize, UnknownDurationIsRefused) {
    // A bare H.264 stream has no container to state its length. Without a duration no bit rate can
    // be worked out from a size, so the job must refuse rather than guess.
    const fs::path raw = ffmpeg_fixture(
        "runner_raw.h264", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v",
                            "libx264", "-preset", "ultrafast", "-f", "h264"});
    const fs::path out = scratch_folder("runner-raw");
    ConvertOptions o;
    o.target_size_mb = 1;
    const Ran ran = run(job_for(TaskKind::compress, raw, out / "r.mp4"), o);
    EXPECT_FALSE(ran.result.ok);
    EXPECT_NE(ran.result.message.find("cannot honour the target size: the media duration is "
                                      "unknown"),
              std::string::npos)
        << ran.result.message;
    EXPECT_EQ(entry_names(out), std::vector<std::string>{});
}

TEST(SubtitleCharset, ByteOrderMarksUtf8AndLegacyText) {
    const fs::path dir = scratch_folder("charset");
    const std::string cue = "1\n00:00:01,000 --> 00:00:02,000\n";
    // The text is 65,536 bytes long, so the first byte of a two-byte character is the last one in
    // the window and its second byte falls outside. Such a cut character must not make the file
    // look like legacy text.
    const std::string window_end =
        std::string(65535, 'a') + "\xC3"; // a sequence cut by the 64 KiB window
    // An empty result means that no conversion is needed, as for ASCII and UTF-8 with or without a
    // mark. The UTF-16 samples hold a zero byte and therefore need their length of 4 given. In the
    // last sample \xE9 is followed by a space, which is not valid UTF-8, so the answer falls back
    // on the charset of the current locale.
    const struct {
        const char* name;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"bom8.srt", "\xEF\xBB\xBF" + cue + "caf\xC3\xA9\n", ""},
        {"le.srt",
         std::string("\xFF\xFE"
                     "1\0",
                     4),
         "UTF-16LE"},
        {"be.srt",
         std::string("\xFE\xFF"
                     "\0"
                     "1",
                     4),
         "UTF-16BE"},
        {"ascii.srt", cue + "plain\n", ""},
        {"utf8.srt", cue + "\xE6\x97\xA5\xE6\x9C\xAC\n", ""},
        {"cut.srt", window_end + "\xA9 more", ""},
        {"empty.srt", "", ""},
        {"latin.srt", cue + "caf\xE9 cr\xE8me\n", legacy_charset_for(nl_langinfo(CODESET))},
    };
    for (const auto& c : cases) {
        write_file(dir / c.name, c.bytes);
        EXPECT_EQ(detect_subtitle_charset(dir / c.name), c.want) << c.name;
    }
    // A missing file gives the same empty answer and no exception.
    EXPECT_EQ(detect_subtitle_charset(dir / "missing.srt"), "");

    // A locale of UTF-8, plain ASCII (which glibc calls ANSI_X3.4-1968) or no name says nothing
    // about which legacy charset a file uses, so cp1252 is taken. A locale with a legacy charset
    // of its own is used as named.
    EXPECT_EQ(legacy_charset_for("UTF-8"), "cp1252");
    EXPECT_EQ(legacy_charset_for("utf8"), "cp1252");
    EXPECT_EQ(legacy_charset_for("ANSI_X3.4-1968"), "cp1252");
    EXPECT_EQ(legacy_charset_for(""), "cp1252");
    EXPECT_EQ(legacy_charset_for("ISO-8859-15"), "ISO-8859-15");
    EXPECT_EQ(legacy_charset_for("KOI8-R"), "KOI8-R");
}

} // namespace
} // namespace vemo
