// Preview windows that start inside a clip: their sources seek to the key frame before the in
// point and give the frames decoding from the start gives, and a window built ahead hands its
// first chunk over at the switch instead of decoding it then.
#include "engine/ff/holders.h"
#include "engine/runtime/logger.h"
#include "montage/model/vocabulary.h"
#include "montage/render/graph_config.h"
#include "montage/render/key_frame_seek.h"
#include "montage/render/montage_export.h"
#include "montage/render/montage_graph.h"
#include "montage/render/preview_session_state.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
}

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

constexpr double kClipSeconds = 12;

// 12 s of moving pictures with a key frame every second, B-frames, and sound, so that a frame
// taken from the wrong point or decoded without its references shows.
fs::path gop_clip() {
    return testing::ffmpeg_fixture("seek_gop_clip.mp4",
                                   {"-f",       "lavfi",   "-i",       "testsrc2=s=64x36:r=30:d=12",
                                    "-f",       "lavfi",   "-i",       "sine=f=440:r=48000:d=12",
                                    "-c:v",     "libx264", "-preset",  "fast",
                                    "-g",       "30",      "-bf",      "3",
                                    "-pix_fmt", "yuv420p", "-c:a",     "aac",
                                    "-ac",      "2",       "-shortest"});
}

MontageProject one_clip_project() {
    MontageProject project;
    project.width = 64;
    project.height = 36;
    project.fps = 30;
    Clip clip;
    clip.source = gop_clip();
    clip.in = 0;
    clip.out = kClipSeconds;
    project.clips.push_back(clip);
    return project;
}

std::unique_ptr<PreviewSession> open_at(const MontageProject& project, double start,
                                        double window_seconds) {
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    std::unique_ptr<PreviewSession> session;
    std::string error;
    EXPECT_TRUE(open_realtime_preview(session, project, 64, 36, error, start, PreviewPace::flat_out,
                                      window_seconds))
        << error;
    return session;
}

// The picture source of a graph text: its movie filter with its options, up to its first filter.
std::string picture_source(const std::string& graph) {
    const std::size_t at = graph.find("movie=");
    const std::size_t end = graph.find(',', at);
    return at == std::string::npos || end == std::string::npos ? std::string()
                                                               : graph.substr(at, end - at);
}

// Frames the movie source decodes to its file's end: one a packet of the picture stream.
int decoded_frames(const std::string& source) {
    ff::FilterGraphPtr graph(avfilter_graph_alloc());
    AVFilterContext* sink = create_graph_sink(graph.get(), "buffersink", "seek_test_sink");
    configure_montage_graph(graph.get(), source + "[vout]", sink, nullptr);
    ff::FramePtr frame = ff::alloc_frame();
    int frames = 0;
    while (av_buffersink_get_frame(sink, frame.get()) >= 0) {
        ++frames;
        av_frame_unref(frame.get());
    }
    return frames;
}

TEST(PreviewSeek, AWindowEightSecondsIntoAClipSeeksToItsKeyFrame) {
    const MontageProject project = one_clip_project();
    auto session = open_at(project, 8, 2);
    ASSERT_TRUE(session);
    const std::string seeking = picture_source(session->graph_text);
    ASSERT_NE(seeking.find(":sp="), std::string::npos) << seeking;
    const std::string from_start = seeking.substr(0, seeking.find(":sp="));
    const int after_seek = decoded_frames(seeking);
    const int whole = decoded_frames(from_start);
    EXPECT_EQ(whole, 360);
    // From the key frame at 8 s: the last third of the clip, not all of it.
    EXPECT_LE(after_seek, 4 * 30 + 1) << seeking;
    EXPECT_GE(after_seek, 4 * 30) << seeking;
    close_preview_session(session);
}

TEST(PreviewSeek, NoSeekWhereItWouldNotLandBeforeTheInPoint) {
    const fs::path clip = gop_clip();
    EXPECT_FALSE(find_key_frame_seek(clip, 0.2)) << "too near the start to be worth it";
    EXPECT_FALSE(find_key_frame_seek(clip, 0.9)) << "the only key frame before it is the first";
    EXPECT_FALSE(find_key_frame_seek(testing::scratch_folder("seek") / "missing.mp4", 5));
    const auto seek = find_key_frame_seek(clip, 5.5);
    ASSERT_TRUE(seek);
    EXPECT_NEAR(seek->seek_point, 5.5, 1e-6);
}

// Frames of windows that start inside the clip, seeked, against the one graph from 0: the same
// pictures at the same times.
TEST(PreviewSeek, SeekedWindowsGiveTheOneGraphsFrames) {
    const MontageProject project = one_clip_project();
    auto whole = open_at(project, 0, 0);
    auto windowed = open_at(project, 0, 2);
    ASSERT_TRUE(whole && windowed);
    PreviewChunk a;
    PreviewChunk b;
    std::string error;
    int frames = 0;
    int switches = 0;
    double last_start = windowed->start_offset;
    for (;;) {
        int ra = 0;
        while ((ra = read_preview_frame(whole, a, error)) == 0 && !a.has_video) {
        }
        int rb = 0;
        while ((rb = read_preview_frame(windowed, b, error)) == 0 && !b.has_video) {
        }
        ASSERT_EQ(ra, rb) << "at frame " << frames << ": " << error;
        if (ra != 0)
            break;
        if (windowed->start_offset != last_start) {
            last_start = windowed->start_offset;
            ++switches;
            EXPECT_NE(picture_source(windowed->graph_text).find(":sp="), std::string::npos)
                << "window at " << last_start << " did not seek";
        }
        ASSERT_NEAR(a.video_time, b.video_time, 1e-6) << frames;
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        int worst = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i)
            worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
        ASSERT_EQ(worst, 0) << "frame " << frames << " at " << a.video_time;
        ++frames;
    }
    EXPECT_EQ(frames, 360);
    EXPECT_GE(switches, 1);
    close_preview_session(whole);
    close_preview_session(windowed);
}

TEST(PreviewSeek, AWindowBuiltAheadHandsOverItsFirstFrame) {
    const MontageProject project = one_clip_project();
    auto windowed = open_at(project, 0, 2);
    ASSERT_TRUE(windowed);
    PreviewChunk chunk;
    std::string error;
    const double first_start = windowed->start_offset;
    while (windowed->start_offset == first_start) {
        ASSERT_EQ(read_preview_frame(windowed, chunk, error), 0) << error;
    }
    // The switch's chunk is the next window's first frame, read while it was built ahead and
    // handed over: its sink gave that one frame before the switch and none since.
    ASSERT_TRUE(chunk.has_video);
    EXPECT_NEAR(chunk.video_time, windowed->start_offset, 1e-6);
    EXPECT_EQ(windowed->video_frames_read_ahead, 1);
    EXPECT_EQ(windowed->video_frames_read, 1);
    EXPECT_FALSE(windowed->primed);
    const std::vector<std::uint8_t> handed_over = chunk.pixels;
    ASSERT_EQ(read_preview_frame(windowed, chunk, error), 0) << error;
    EXPECT_EQ(windowed->video_frames_read, 2);
    EXPECT_NEAR(chunk.video_time, windowed->start_offset + 1.0 / 30, 1e-6);

    // The same picture a session opened at that time shows first.
    auto direct = open_at(project, windowed->start_offset, 0);
    ASSERT_TRUE(direct);
    PreviewChunk first;
    while (read_preview_frame(direct, first, error) == 0 && !first.has_video) {
    }
    EXPECT_EQ(first.pixels, handed_over);
    close_preview_session(direct);
    close_preview_session(windowed);
}

// The same 10 s of pictures, stored without loss, once with a key frame every second and once with
// none after the first: both decode to the very same frames.
fs::path lossless_clip(const char* name, const char* key_frames) {
    return testing::ffmpeg_fixture(name, {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=10",
                                          "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                                          "-g", key_frames, "-pix_fmt", "yuv420p"});
}

std::string stream_md5(const fs::path& file) {
    std::string out;
    testing::run_program(
        {"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0", "-c", "copy", "-f", "md5", "-"},
        &out);
    return out;
}

// Export windows that begin inside a clip seek where its file has key frames: the file they write
// is byte for byte the one written from a source they cannot seek in.
TEST(PreviewSeek, ExportWindowsThatSeekWriteTheSameFile) {
    const fs::path seekable = lossless_clip("seek_keyed.mp4", "25");
    const fs::path unseekable = lossless_clip("seek_unkeyed.mp4", "1000");
    ASSERT_TRUE(find_key_frame_seek(seekable, 3.5));
    ASSERT_FALSE(find_key_frame_seek(unseekable, 3.5));
    const fs::path folder = testing::scratch_folder("seek_export");
    std::vector<std::string> sums;
    for (const fs::path& source : {seekable, unseekable}) {
        MontageProject project;
        project.width = 320;
        project.height = 180;
        project.fps = 25;
        Clip clip;
        clip.source = source;
        clip.speed = 1.25; // the seek counts in source seconds, the windows in output frames
        project.clips.push_back(clip);
        ExportSettings settings;
        settings.hardware = HardwareEncoder::software;
        settings.preset = 0;
        std::vector<std::string> log;
        ExportCallbacks callbacks;
        callbacks.log_line = [&log](const std::string& line) { log.push_back(line); };
        const fs::path output = folder / (source.stem().string() + ".mp4");
        const ExportResult result =
            run_montage_export(project, output, settings, callbacks, nullptr, 2.5);
        ASSERT_TRUE(result.ok) << result.message;
        bool windowed = false;
        for (const std::string& line : log)
            windowed = windowed || line.rfind("Rendering the timeline in ", 0) == 0;
        EXPECT_TRUE(windowed) << "the export was not cut into windows";
        sums.push_back(stream_md5(output));
    }
    EXPECT_FALSE(sums[0].empty());
    EXPECT_EQ(sums[0], sums[1]);
}

} // namespace
} // namespace vemo::montage
