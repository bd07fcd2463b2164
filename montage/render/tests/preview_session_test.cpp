/*
 * Checks what a preview session hands out (picture size and rate, pixel layout, frame times,
 * sound, end and errors) by reading real sessions. Small helpers generate clips with ffmpeg, wrap
 * them in a one-clip project and open it; the tests then call read_preview_frame in a loop, which
 * answers 0 for a chunk, 1 at the end and 2 on failure. Two tests take the export's own output,
 * pulled through the montage test helpers, as the reference for frames and sound. Where exact
 * timing or a stall is needed, FedSession replaces the opened session with a hand-built filter
 * graph. A session lives in a unique_ptr holder that opening fills and closing empties.
 */
#include "engine/runtime/logger.h"
#include "montage/model/keyframes.h"
#include "montage/model/project_file.h"
#include "montage/render/preview_session_state.h"
#include "montage/render/rgb32_row.h"
#include "montage/render/tests/montage_output.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

// Picture only, sized like the projects below so nothing is scaled.
fs::path silent_clip(const std::string& size, double seconds, double fps) {
    // Size, length and rate all go into the name, so clips that differ in one of them get
    // different files.
    const std::string name =
        "pv_silent_" + size + "_" + std::to_string(seconds) + "_" + std::to_string(fps) + ".mp4";
    return testing::ffmpeg_fixture(
        name,
        {"-f", "lavfi", "-i",
         "color=c=teal:s=" + size + ":r=" + std::to_string(fps) + ":d=" + std::to_string(seconds),
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Picture and a tone.
fs::path sound_clip(double seconds) {
    // The length serves as text in the file name and in both generators, so picture and tone are
    // asked for the same duration.
    const std::string d = std::to_string(seconds);
    return testing::ffmpeg_fixture("pv_sound_" + d + ".mp4",
                                   {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=" + d, "-f",
                                    "lavfi", "-i", "sine=f=440:r=48000:d=" + d, "-c:v", "libx264",
                                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                    "-shortest"});
}

// 30 s at 25 fps, 64 x 64, whose frames show their number as three grey patches (hundreds, tens,
// ones), with key frames 10 s apart so a seek that lands on a key frame shows. offset moves the
// streams' first timestamps.
fs::path numbered_clip(double offset) {
    // A digit d is drawn as luma 12 + 24 * d, so the ten digits run from 12 to 228 in steps wide
    // enough to survive rounding in colour conversion. Frame 310 has patches of 84, 36 and 12.
    // frame_number() undoes this formula, so the two must change together.
    const std::string geq =
        "geq=lum='12+24*if(lt(X,21),mod(floor(N/100),10),if(lt(X,42),mod(floor(N/10),10),"
        "mod(N,10)))'";
    // At 25 fps a key frame interval of 250 frames is 10 s. The encoding is lossless with full
    // chroma resolution, so the patches keep their levels.
    std::vector<std::string> args = {
        "-f",       "lavfi",   "-i",      "nullsrc=s=64x64:r=25:d=30,format=gray," + geq,
        "-c:v",     "libx264", "-preset", "ultrafast",
        "-crf",     "0",       "-g",      "250",
        "-pix_fmt", "yuv444p"};
    // With offset 0 the option is left out entirely, and the streams keep their ordinary
    // timestamps.
    if (offset > 0) {
        args.push_back("-output_ts_offset");
        args.push_back(std::to_string(offset));
    }
    return testing::ffmpeg_fixture("pv_numbered_" + std::to_string(offset) + ".mp4", args);
}

// Reads the number back from a numbered_clip() picture. It needs unscaled RGBA pixels, since the
// sample positions are fixed for a 64 x 64 picture.
int frame_number(const std::vector<std::uint8_t>& rgba, int width) {
    int number = 0;
    // One column near the middle of each patch (0 to 20, 21 to 41, 42 to 63), well away from the
    // edges.
    for (int x : {10, 31, 52}) {
        const int red = rgba[(32 * width + x) * 4];
        // Each digit shifts the earlier ones one decimal place: red values 84, 36 and 12 give 3, 1
        // and 0, hence 310. Rounding absorbs an error of less than half a step, that is 12 levels.
        number = number * 10 + static_cast<int>(std::lround((red - 12) / 24.0));
    }
    return number;
}

// Sets only the source on the clip and leaves its other fields at the model's defaults, with which
// the clip plays to the end of its file. Tests that need a longer timeline add clips to the
// result.
MontageProject project_of(const fs::path& source, int width, int height, double fps) {
    MontageProject project;
    project.width = width;
    project.height = height;
    project.fps = fps;
    Clip clip;
    clip.source = source;
    project.clips.push_back(clip);
    return project;
}

// Opens a session that is expected to open. A function that returns a value cannot use ASSERT, so
// a failure is only recorded here and callers must assert on the returned holder before they use
// it.
std::unique_ptr<PreviewSession> open_ok(const MontageProject& project, int box_width,
                                        int box_height, double start) {
    // The logger is one object for the whole process, so this level stays in force for the tests
    // that run afterwards.
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    std::unique_ptr<PreviewSession> session;
    // The text starts out non-empty so that the check below shows a successful open clears it, not
    // merely that it leaves it alone.
    std::string error = "stale";
    EXPECT_TRUE(open_realtime_preview(session, project, box_width, box_height, error, start))
        << error;
    EXPECT_EQ(error, "");
    return session;
}

// The project's size and rate are the input here, not the clip's: one 64x36 clip at 30 fps serves
// all cases, and the session scales it to the expected size.
TEST(PreviewSession, SizeAndRateFollowTheBox) {
    struct Case {
        int width, height;
        double fps;
        int box_width, box_height;
        int want_width, want_height;
        double step;
    };
    // The first case halves both sides and brings 60 fps down to 30. In the second the height
    // limits the scale, 540 / 1920, so the width of 303.75 comes down to the even number 302, and
    // 24 fps stays. The third already fits the box and is not enlarged.
    const Case cases[] = {
        {1920, 1080, 60, 960, 540, 960, 540, 1.0 / 30},
        {1080, 1920, 24, 960, 540, 302, 540, 1 / 24.},
        {640, 480, 25, 960, 540, 640, 480, 1.0 / 25},
        {1920, 1080, 30, 32, 18, 32, 18, 1.0 / 30},
    };
    const fs::path source = silent_clip("64x36", 1, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto session =
            open_ok(project_of(source, c.width, c.height, c.fps), c.box_width, c.box_height, 0);
        ASSERT_TRUE(session);
        PreviewChunk chunk;
        std::string error;
        std::vector<double> times;
        // Three frames give two steps between times, so a wrong rate shows even if the first step
        // alone happens to be right.
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(read_preview_frame(session, chunk, error), 0) << error;
            ASSERT_TRUE(chunk.has_video);
            EXPECT_EQ(chunk.width, c.want_width);
            EXPECT_EQ(chunk.height, c.want_height);
            // Four bytes a pixel with no padding at the end of a row, which frame_number() also
            // relies on when it indexes by width.
            EXPECT_EQ(chunk.pixels.size(), std::size_t(c.want_width) * c.want_height * 4);
            times.push_back(chunk.video_time);
        }
        EXPECT_NEAR(times[1] - times[0], c.step, 1e-4);
        EXPECT_NEAR(times[2] - times[1], c.step, 1e-4);
        close_preview_session(session);
    }
}

// The RGB32 word of an RGBA pixel: 0xffRRGGBB.
std::uint32_t rgb32_of(const std::uint8_t* rgba) {
    // The pixel's own alpha byte is dropped and 0xff put in its place: the bytes 3, 20, 37, 54
    // become 0xff031425.
    return 0xff000000u | std::uint32_t{rgba[0]} << 16 | std::uint32_t{rgba[1]} << 8 | rgba[2];
}

// The converter must accept the same pointer as source and destination, so each row is converted
// once into a second buffer and once onto itself, and the results must agree. The widths include a
// single pixel and rows of odd length.
TEST(Rgb32Row, EveryPixelOfOddAndEvenRowsCopiedOrInPlace) {
    for (int width : {1, 2, 3, 8, 11}) {
        std::vector<std::uint8_t> rgba(std::size_t(width) * 4);
        // The values wrap at 256, and neighbouring bytes always differ, so swapped channels or a
        // pixel taken from the wrong place change the word.
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<std::uint8_t>(17 * i + 3); // alpha bytes far from 255
        std::vector<std::uint8_t> copied(rgba.size(), 0), in_place = rgba;
        rgba_row_to_rgb32(rgba.data(), copied.data(), width);
        rgba_row_to_rgb32(in_place.data(), in_place.data(), width);
        for (int x = 0; x < width; ++x) {
            // memcpy reads the four bytes as a word without alignment or aliasing trouble. The
            // comparison is thus of words in the machine's own byte order, not of bytes in a fixed
            // order.
            std::uint32_t a, b;
            std::memcpy(&a, copied.data() + 4 * x, 4);
            std::memcpy(&b, in_place.data() + 4 * x, 4);
            EXPECT_EQ(a, rgb32_of(rgba.data() + 4 * x)) << width << " " << x;
            EXPECT_EQ(b, a) << width << " " << x;
        }
    }
}

// A session read in RGB32 gives the RGBA session's frames word for word, across a window's end.
TEST(PreviewSession, Rgb32LayoutGivesTheRgbaFramesWordForWord) {
    // A moving test picture, unlike the plain colour of silent_clip(), so that a frame taken from
    // the wrong time would differ.
    const fs::path source = testing::ffmpeg_fixture(
        "pv_testsrc_96x54_6.mp4", {"-f", "lavfi", "-i", "testsrc=s=96x54:r=30:d=6", "-c:v",
                                   "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    MontageProject project = project_of(source, 96, 54, 30);
    // The second copy of the clip makes the timeline 12 s long. From 3.5 s the first clip ends
    // after 75 frames, so the 150 frames read below also cross the join between the clips.
    project.clips.push_back(project.clips.front());
    auto rgba = open_ok(project, 960, 540, 3.5);
    auto rgb32 = open_ok(project, 960, 540, 3.5);
    ASSERT_TRUE(rgba && rgb32);
    // Without windows there would be no window end to cross and the test would prove less than it
    // claims.
    ASSERT_TRUE(rgb32->windows) << "the session plays in one window";
    PreviewChunk a, b;
    // The reader picks the layout on the chunk it passes in. The same chunk is reused for each
    // read, and the check in the loop makes sure a read leaves the choice standing.
    b.layout = PreviewPixels::rgb32;
    std::string error;
    int frames = 0;
    while (frames < 150) {
        // Both sessions are read in step and must give the same answer each time, including the
        // end, or the later comparisons would pair up different chunks.
        const int ra = read_preview_frame(rgba, a, error);
        ASSERT_EQ(read_preview_frame(rgb32, b, error), ra) << error;
        if (ra != 0)
            break;
        ASSERT_EQ(b.layout, PreviewPixels::rgb32);
        ASSERT_EQ(a.has_video, b.has_video);
        if (!a.has_video)
            continue;
        ++frames;
        ASSERT_EQ(b.width, a.width);
        ASSERT_EQ(b.height, a.height);
        ASSERT_EQ(b.pixels.size(), a.pixels.size());
        EXPECT_DOUBLE_EQ(b.video_time, a.video_time);
        for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
            std::uint32_t word;
            std::memcpy(&word, b.pixels.data() + i, 4);
            ASSERT_EQ(word, rgb32_of(a.pixels.data() + i)) << "frame " << frames << " byte " << i;
        }
    }
    EXPECT_GT(frames, 60); // through the first window's end
    close_preview_session(rgba);
    close_preview_session(rgb32);
}

// A session read flat out takes the machine's filter threads and a few decoder threads per
// source; a paced one (playback) a few filter threads.
TEST(PreviewSession, APacedSessionTakesAFewThreads) {
    const MontageProject project = project_of(silent_clip("64x36", 1, 30), 1920, 1080, 30);
    // Indexed by the paced flag: element 0 is the flat out session, element 1 the paced one.
    int graph_threads[2] = {0, 0};
    for (const PreviewPace pace : {PreviewPace::flat_out, PreviewPace::paced}) {
        const bool paced = pace == PreviewPace::paced;
        SCOPED_TRACE(paced ? "paced" : "flat out");
        std::unique_ptr<PreviewSession> session;
        std::string error;
        ASSERT_TRUE(open_realtime_preview(session, project, 960, 540, error, 0, pace)) << error;
        graph_threads[paced] = session->graph->nb_threads;
        // The decoder thread count is looked for in the graph's text: a paced session asks for 4
        // per source, a flat out one for 2. Both the option's spelling and its place after the
        // stream choice matter to this search.
        const std::string threads = ":s=v:dec_threads=" + std::to_string(paced ? 4 : 2);
        EXPECT_NE(session->graph_text.find(threads), std::string::npos) << session->graph_text;
        PreviewChunk chunk;
        ASSERT_EQ(read_preview_frame(session, chunk, error), 0) << error;
        EXPECT_TRUE(chunk.has_video);
        close_preview_session(session);
    }
    EXPECT_GE(graph_threads[1], 1);
    EXPECT_LE(graph_threads[1], graph_threads[0]);
    // On a small machine the two counts may be equal, so a strictly smaller one is asked for only
    // above four hardware threads. Where the count is unknown the library returns 0, which skips
    // the check as well.
    if (std::thread::hardware_concurrency() > 4)
        EXPECT_LT(graph_threads[1], graph_threads[0]);
}

// A start that cannot be used is no error: the open succeeds and plays from 0.
TEST(PreviewSession, StartTimesOutsideTheTimelinePlayFromTheBeginning) {
    const MontageProject project = project_of(silent_clip("64x36", 2, 25), 64, 36, 25);
    // The clip lasts 2 s, so 100 lies past its end, and 0.0005 s is so small a part of a 40 ms
    // frame that it counts as the beginning. NaN needs its own case because it compares false with
    // every bound.
    const double starts[] = {0,        -1, 0.0005, std::numeric_limits<double>::quiet_NaN(),
                             INFINITY, 100};
    for (double start : starts) {
        SCOPED_TRACE(start);
        auto session = open_ok(project, 960, 540, start);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->start_offset, 0);
        PreviewChunk chunk;
        std::string error;
        ASSERT_EQ(read_preview_frame(session, chunk, error), 0) << error;
        EXPECT_NEAR(chunk.video_time, 0, 1e-6);
        close_preview_session(session);
    }
}

// The first frame of a session opened at T is the one the export shows at T, for a start in
// the trimmed form of the source chain (12.4 s), the seeking form (20 s) and for streams that
// start at 1.4 s.
TEST(PreviewSession, FirstFrameIsTheExportsFrameAtTheStart) {
    for (double offset : {0.0, 1.4}) {
        const fs::path source = numbered_clip(offset);
        const MontageProject project = project_of(source, 64, 64, 25);
        for (double start : {12.4, 20.0}) {
            SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(start));
            auto session = open_ok(project, 960, 540, start);
            ASSERT_TRUE(session);
            PreviewChunk chunk;
            std::string error;
            ASSERT_EQ(read_preview_frame(session, chunk, error), 0) << error;
            ASSERT_TRUE(chunk.has_video);
            // Chunk times are on the project's timeline, not counted from the session's start, so
            // the first one is the start itself.
            EXPECT_NEAR(chunk.video_time, start, 0.001);
            // 12.4 s * 25 is frame 310 and 20 s is frame 500. Playing from the key frame at 10 s
            // without dropping frames up to the start would show 250, and an offset of 1.4 s left
            // in the timestamps would be 35 frames.
            EXPECT_EQ(frame_number(chunk.pixels, chunk.width), std::lround(start * 25));
            close_preview_session(session);
        }
        // The export's own pictures at those times carry the same numbers.
        const TimelineClipSource whole = test::whole_source(source, 30, 25, false);
        // Asks the export for just the two pictures matching the starts above, keyed by output
        // frame number.
        const test::MontageOutput exported =
            test::pull_montage(test::build_for_test(project, {whole}, {}, 30, false), {310, 500});
        ASSERT_EQ(exported.error, "");
        ASSERT_EQ(exported.pictures.size(), 2u);
        EXPECT_EQ(frame_number(exported.pictures.at(310).pixels, 64), 310);
        EXPECT_EQ(frame_number(exported.pictures.at(500).pixels, 64), 500);
    }
}

// Sound bursts from 13 s and from 21 s: the preview opened before each hears it start where the
// export does, within one frame, in both forms of the source chain.
TEST(PreviewSession, SoundAtTheStartLinesUpWithTheExport) {
    // The expression multiplies a 440 Hz tone by 1 inside the two bursts and by 0 outside, so the
    // sound is silent before each and its onset is sharp.
    const fs::path source = testing::ffmpeg_fixture(
        "pv_bursts.mp4",
        {"-f", "lavfi", "-i", "color=c=gray:s=64x64:r=25:d=30", "-f", "lavfi", "-i",
         "aevalsrc='0.8*sin(2*PI*440*t)*(between(t,13,14)+between(t,21,22))':s=48000:d=30", "-c:v",
         "libx264", "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p", "-c:a", "aac",
         "-shortest"});
    const MontageProject project = project_of(source, 64, 64, 25);
    const double frame = 1.0 / 25;

    const test::MontageOutput exported = test::pull_montage(
        test::build_for_test(project, {test::whole_source(source, 30, 25, true)}, {}, 30), {});
    ASSERT_EQ(exported.error, "");
    // Finds the first loud sample at or after a time. The samples are interleaved stereo floats,
    // so doubling the pair index lands on the first channel and steps of 2 stay on it; i / 2 turns
    // the index back into a pair, and so into seconds. Without a loud sample the answer is -1,
    // which fails the checks below.
    const auto export_onset = [&exported](double from) {
        for (std::size_t i = static_cast<std::size_t>(from * 48000) * 2;
             i < exported.samples.size(); i += 2)
            if (std::abs(exported.samples[i]) > 0.3f)
                return static_cast<double>(i / 2) / 48000;
        return -1.0;
    };
    for (double start : {12.4, 20.0}) {
        SCOPED_TRACE(start);
        auto session = open_ok(project, 960, 540, start);
        ASSERT_TRUE(session);
        PreviewChunk chunk;
        std::string error;
        double onset = -1;
        // Reads on until the first loud sample or until a read gives no chunk; in the latter case
        // onset stays -1 and the comparison fails.
        while (onset < 0 && read_preview_frame(session, chunk, error) == 0) {
            for (std::size_t i = 0; i < chunk.samples.size(); i += 2)
                if (std::abs(chunk.samples[i]) > 0.3 * 32767) {
                    // Preview samples are 16-bit, so the export's threshold of 0.3 is scaled by
                    // 32767. The onset is the chunk's own timeline time plus the pair's place in
                    // it.
                    onset = chunk.audio_time + static_cast<double>(i / 2) / 48000;
                    break;
                }
        }
        ASSERT_EQ(error, "");
        const double expected = export_onset(start);
        // Checks the export against the known burst times first, so that preview and export cannot
        // agree on the same wrong answer.
        EXPECT_NEAR(expected, start < 15 ? 13.0 : 21.0, frame);
        EXPECT_NEAR(onset, expected, frame);
        close_preview_session(session);
    }
}

// Timeline times, one frame of continuous sound per chunk, audio-only chunks after the last
// frame, then the end for good.
TEST(PreviewSession, ChunksCarryContinuousSoundToTheEnd) {
    const MontageProject project = project_of(sound_clip(3), 64, 36, 25);
    auto session = open_ok(project, 960, 540, 1.0);
    ASSERT_TRUE(session);
    EXPECT_TRUE(preview_session_has_audio(session));
    PreviewChunk chunk;
    std::string error;
    // Negative values mean nothing has been seen yet; timeline times here begin at 1.0, so the two
    // cannot be confused.
    double audio_end = -1;
    double first_video = -1;
    double last_video = -1;
    bool video_over = false;
    long pairs = 0;
    int result = 0;
    while ((result = read_preview_frame(session, chunk, error)) == 0) {
        if (chunk.has_video) {
            EXPECT_FALSE(video_over) << "a frame after an audio-only chunk";
            if (first_video < 0)
                first_video = chunk.video_time;
            last_video = chunk.video_time;
        } else {
            video_over = true;
            // A chunk that has neither a picture nor sound would be an empty answer, so one
            // without a picture must bring sound.
            EXPECT_TRUE(chunk.has_audio);
        }
        if (chunk.has_audio) {
            if (audio_end >= 0) {
                // Each chunk must start where the previous one ended, give or take one and a half
                // sample periods for rounding of the times.
                EXPECT_NEAR(chunk.audio_time, audio_end, 1.5 / 48000);
            }
            audio_end = chunk.audio_end();
            pairs += static_cast<long>(chunk.samples.size() / 2);
            // About one frame each: never the rest of the sound at once.
            EXPECT_LT(chunk.samples.size() / 2, 48000 / 25 + 2048u);
        }
    }
    ASSERT_EQ(result, 1) << error;
    EXPECT_EQ(error, "");
    // Opened at 1.0 in a 3 s clip, the session has 2 s left: the last frame starts one frame
    // before the end, at 2.96 s, and about 96000 pairs of sound are due. The wider margin of 0.05
    // s on sound allows for the encoder's frame sizes.
    EXPECT_NEAR(first_video, 1.0, 0.001);
    EXPECT_NEAR(last_video, 3.0 - 1.0 / 25, 0.001);
    EXPECT_NEAR(pairs / 48000.0, 2.0, 0.05);
    EXPECT_NEAR(audio_end, 3.0, 0.05);
    // Reading past the end is allowed and repeats the same answer rather than turning into an
    // error.
    EXPECT_EQ(read_preview_frame(session, chunk, error), 1);
    close_preview_session(session);
}

TEST(PreviewSession, SilentProjectGivesFramesOnly) {
    auto session = open_ok(project_of(silent_clip("64x36", 1, 25), 64, 36, 25), 960, 540, 0);
    ASSERT_TRUE(session);
    EXPECT_FALSE(preview_session_has_audio(session));
    // A session without sound counts its sound as over from the start, so the end of the pictures
    // alone ends it. FedSession sets the same flag by hand.
    EXPECT_TRUE(session->audio_ended);
    PreviewChunk chunk;
    std::string error;
    int frames = 0;
    int result = 0;
    while ((result = read_preview_frame(session, chunk, error)) == 0) {
        EXPECT_TRUE(chunk.has_video);
        EXPECT_FALSE(chunk.has_audio);
        EXPECT_TRUE(chunk.samples.empty());
        ++frames;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(frames, 25);
    close_preview_session(session);
}

TEST(PreviewSession, EmptyHolderAndFailedOpens) {
    std::unique_ptr<PreviewSession> session;
    PreviewChunk chunk;
    // Set beforehand so that the check below shows a failed read clears the chunk instead of
    // leaving an old frame marked as present.
    chunk.has_video = true;
    std::string error;
    EXPECT_EQ(read_preview_frame(session, chunk, error), 2);
    EXPECT_EQ(error, "the real-time preview is not open");
    EXPECT_FALSE(chunk.has_video);
    EXPECT_FALSE(preview_session_has_audio(session));

    const fs::path good = silent_clip("64x36", 1, 25);
    // The clip itself is good here, so the failure can come only from the music file, which is
    // checked at open and not at the first read.
    MontageProject missing_music = project_of(good, 64, 36, 25);
    missing_music.audio.music = "/nonexistent/music.mp3";
    // The file exists and can be read but holds only sound, a different failure from a missing
    // clip, with its own message.
    MontageProject no_video = project_of(testing::audio_mp3(), 64, 36, 25);
    struct Case {
        MontageProject project;
        std::string message;
    };
    // The messages are compared in full, paths included, so a change of wording in the code that
    // opens sessions has to be made here too.
    const Case cases[] = {
        {MontageProject{}, "the project has no clips to preview"},
        {project_of("/nonexistent/clip.mp4", 64, 36, 25), "missing clip: /nonexistent/clip.mp4"},
        {no_video, "the clip has no video stream: " + testing::audio_mp3().native()},
        {missing_music, "the music file is missing: /nonexistent/music.mp3"},
    };
    for (const Case& c : cases) {
        // A failed open leaves the holder empty even when it held a session.
        session = open_ok(project_of(good, 64, 36, 25), 32, 18, 0);
        EXPECT_FALSE(open_realtime_preview(session, c.project, 960, 540, error, 0));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(session);
    }
}

// A title gives the graph a private folder of text files; it lives as long as the session and
// goes with it, also when another open replaces the session.
TEST(PreviewSession, TemporaryFilesGoWithTheSession) {
    MontageProject project = project_of(silent_clip("64x36", 2, 25), 64, 36, 25);
    Title title;
    title.text = "Hello";
    title.start = 0;
    title.end = 2;
    project.titles.push_back(title);

    auto session = open_ok(project, 960, 540, 0.5);
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->temp_folders.empty());
    // A copy, since the list belongs to the session, which is gone by the time the folders are
    // checked.
    const std::vector<fs::path> first = session->temp_folders;
    for (const fs::path& folder : first)
        EXPECT_TRUE(fs::exists(folder));
    PreviewChunk chunk;
    std::string error;
    ASSERT_EQ(read_preview_frame(session, chunk, error), 0) << error;

    // Opens into a holder that is still full, without closing first: the old session's folders
    // must disappear as part of the replacement.
    ASSERT_TRUE(open_realtime_preview(session, project, 960, 540, error, 1.0)) << error;
    for (const fs::path& folder : first)
        EXPECT_FALSE(fs::exists(folder));
    const std::vector<fs::path> second = session->temp_folders;
    ASSERT_FALSE(second.empty());
    // Closing takes the holder by reference and resets it, so the session must not be touched
    // afterwards.
    close_preview_session(session);
    EXPECT_FALSE(session);
    for (const fs::path& folder : second)
        EXPECT_FALSE(fs::exists(folder));
}

// A hand-made session over buffer sources the test feeds itself: what the sinks deliver is
// exactly what the test pushed.
struct FedSession {
    std::unique_ptr<PreviewSession> session = std::make_unique<PreviewSession>();
    // The graph owns both filters, and these are plain pointers into it. They are valid only until
    // the session is closed, so nothing may be pushed after that; audio_source stays null in a
    // session without sound.
    AVFilterContext* video_source = nullptr;
    AVFilterContext* audio_source = nullptr;

    // Does by hand what opening a session would do. The order matters: filters are created, then
    // linked, and only then is the graph configured, which fails on an unlinked pad. The fields
    // that reading depends on are filled in last.
    explicit FedSession(bool with_audio) {
        av_log_set_level(AV_LOG_ERROR);
        session->graph.reset(avfilter_graph_alloc());
        AVFilterGraph* graph = session->graph.get();
        // With a time base of 1/25 a picture's pts is simply its frame number, matching the frame
        // duration set below.
        EXPECT_GE(avfilter_graph_create_filter(&video_source, avfilter_get_by_name("buffer"), "v",
                                               "video_size=8x8:pix_fmt=rgba:time_base=1/25",
                                               nullptr, graph),
                  0);
        // The sink is allocated and initialised in two steps, and the session keeps the pointer
        // because frames are pulled from it.
        session->video_sink = avfilter_graph_alloc_filter(graph, avfilter_get_by_name("buffersink"),
                                                          "vemo_preview_video_sink");
        EXPECT_GE(avfilter_init_str(session->video_sink, nullptr), 0);
        EXPECT_GE(avfilter_link(video_source, 0, session->video_sink, 0), 0);
        if (with_audio) {
            // With a time base of 1/48000 a sound frame's pts counts stereo pairs, so pts 960 is
            // 20 ms.
            EXPECT_GE(
                avfilter_graph_create_filter(
                    &audio_source, avfilter_get_by_name("abuffer"), "a",
                    "time_base=1/48000:sample_rate=48000:sample_fmt=s16:channel_layout=stereo",
                    nullptr, graph),
                0);
            session->audio_sink = avfilter_graph_alloc_filter(
                graph, avfilter_get_by_name("abuffersink"), "vemo_preview_audio_sink");
            EXPECT_GE(avfilter_init_str(session->audio_sink, nullptr), 0);
            EXPECT_GE(avfilter_link(audio_source, 0, session->audio_sink, 0), 0);
            session->audio_frame = ff::alloc_frame();
        }
        EXPECT_GE(avfilter_graph_config(graph, nullptr), 0);
        session->video_frame = ff::alloc_frame();
        session->has_audio = with_audio;
        // Without an audio source there is nothing that could ever signal the end of the sound, so
        // it is marked as over here.
        session->audio_ended = !with_audio;
        session->frame_duration = 1.0 / 25;
    }

    // pts counts frames of 40 ms. Format and size must be set before av_frame_get_buffer, which
    // allocates from them. Adding the frame moves its data into the source and leaves an empty
    // frame for the holder to free.
    void push_video(std::int64_t pts) {
        ff::FramePtr frame = ff::alloc_frame();
        frame->format = AV_PIX_FMT_RGBA;
        frame->width = frame->height = 8;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        std::memset(frame->data[0], 200, frame->linesize[0] * 8);
        frame->pts = pts;
        ASSERT_GE(av_buffersrc_add_frame(video_source, frame.get()), 0);
    }

    // count stereo pairs, each sample carrying `value`.
    void push_audio(std::int64_t pts, int count, std::int16_t value) {
        ff::FramePtr frame = ff::alloc_frame();
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = 48000;
        av_channel_layout_default(&frame->ch_layout, 2);
        frame->nb_samples = count;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        // The format is packed, so both channels lie interleaved in the first plane and 2 * count
        // samples fill it.
        auto* data = reinterpret_cast<std::int16_t*>(frame->data[0]);
        std::fill(data, data + 2 * count, value);
        frame->pts = pts;
        ASSERT_GE(av_buffersrc_add_frame(audio_source, frame.get()), 0);
    }
};

// A frame 10 ms after the chunk's sound gets 480 pairs of silence before it; one starting 5 ms
// before the end loses its first 240 pairs.
TEST(PreviewSession, GapsAreFilledAndOverlapsCut) {
    FedSession fed(true);
    fed.push_video(0);
    fed.push_audio(0, 480, 1);    // 0 .. 10 ms
    fed.push_audio(960, 480, 2);  // 20 .. 30 ms: 10 ms late
    fed.push_audio(1200, 480, 3); // 25 .. 35 ms: 5 ms early
    PreviewChunk chunk;
    std::string error;
    ASSERT_EQ(read_preview_frame(fed.session, chunk, error), 0) << error;
    ASSERT_TRUE(chunk.has_video);
    ASSERT_TRUE(chunk.has_audio);
    EXPECT_EQ(chunk.width, 8);
    EXPECT_EQ(chunk.audio_time, 0);
    // The pairs in order: 480 of value 1, 480 of silence, 480 of value 2 and the last 240 of value
    // 3. The third push starts at pair 1200 while the sound already reaches 1440, hence the cut of
    // 240. The indices below probe both sides of these seams, doubled because samples are
    // interleaved.
    ASSERT_EQ(chunk.samples.size() / 2, 480u + 480 + 480 + 240);
    EXPECT_EQ(chunk.samples[2 * 479], 1);
    EXPECT_EQ(chunk.samples[2 * 480], 0);
    EXPECT_EQ(chunk.samples[2 * 959], 0);
    EXPECT_EQ(chunk.samples[2 * 960], 2);
    EXPECT_EQ(chunk.samples[2 * 1440], 3);
    // The clock stands at the end of the last pair handed out, 1680 / 48000 = 0.035 s; the next
    // sound frame would be compared with it to find a gap or an overlap.
    EXPECT_NEAR(fed.session->audio_clock, 1680 / 48000.0, 1e-9);

    // A null frame tells a buffer source that its stream has ended. Both sources need one, as the
    // session is over only when picture and sound are.
    ASSERT_GE(av_buffersrc_add_frame(fed.video_source, nullptr), 0);
    ASSERT_GE(av_buffersrc_add_frame(fed.audio_source, nullptr), 0);
    EXPECT_EQ(read_preview_frame(fed.session, chunk, error), 1) << error;
    close_preview_session(fed.session);
}

// A source that never gets a frame answers EAGAIN for ever: a flag set from another thread
// ends the read at once, and without one the read gives up like the export does.
TEST(PreviewSession, StalledGraphEndsTheRead) {
    FedSession fed(false);
    CancelToken cancel;
    // The delay lets the read start waiting before the flag is set, so the test covers a read
    // already under way.
    std::thread setter([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.cancel();
    });
    PreviewChunk chunk;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_preview_frame(fed.session, chunk, error, &cancel), 2);
    // The thread refers to the local token and must be joined before the test returns; the check
    // before it is an EXPECT and not an ASSERT so that a failure still reaches this line.
    setter.join();
    EXPECT_EQ(error, "cancelled");
    // The flag ends the read soon after it is set, before the give-up below would; the rest of
    // the room is for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // The same session is read again, this time without a token. A cancelled read leaves the
    // session usable, and the wait is measured afresh.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_preview_frame(fed.session, chunk, error), 2);
    EXPECT_EQ(error, "the filter graph stopped producing frames");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(fed.session); // still open: it may be read again or closed
    close_preview_session(fed.session);
}

// Cuts the first 0.5 s off a 2 s project and checks each kind of track on the new timeline, where
// old time t becomes t - 0.5.
TEST(ProjectSubrange, CutsTracksKeepsTitlesWholeAndCarriesTheGrade) {
    MontageProject project = project_of(silent_clip("64x36", 2, 25), 64, 36, 25);
    project.clips[0].out = 0; // whole file: the cut needs its probed length
    const auto titled = [](double start, double end) {
        Title title;
        title.text = "t";
        title.start = start;
        title.end = end;
        return title;
    };
    // The first title spans the cut, the second ends exactly on it and is dropped, and the third
    // starts after it.
    project.titles = {titled(0, 1), titled(0.25, 0.5), titled(1, 1.75)};
    GradeKeyframe dark;
    dark.time = 0;
    dark.grade.brightness = -0.5;
    GradeKeyframe bright;
    bright.time = 1;
    bright.grade.brightness = 0.5;
    project.grade_keyframes = {dark, bright};

    const MontageProject cut = project_subrange(project, 0.5);
    ASSERT_EQ(cut.clips.size(), 1u);
    EXPECT_NEAR(cut.clips[0].in, 0.5, 1e-6);
    ASSERT_EQ(cut.titles.size(), 2u);
    // The start is not clamped to 0: the title from 0 to 1 becomes -0.5 to 0.5 and so keeps its
    // full length of 1 s.
    EXPECT_NEAR(cut.titles[0].start, -0.5, 1e-9);
    EXPECT_NEAR(cut.titles[0].end, 0.5, 1e-9);
    EXPECT_NEAR(cut.titles[1].start, 0.5, 1e-9);
    ASSERT_EQ(cut.grade_keyframes.size(), 2u);
    // The cut falls between the two keyframes, so a new one at 0 holds the grade the old timeline
    // had at 0.5, and the bright one moves from 1 to 0.5. Merely dropping the dark keyframe would
    // lose the change between them.
    EXPECT_EQ(cut.grade_keyframes[0].time, 0);
    EXPECT_NEAR(cut.grade_keyframes[0].grade.brightness,
                grade_at(project.grade, project.grade_keyframes, 0.5).brightness, 1e-9);
    EXPECT_NEAR(cut.grade_keyframes[1].time, 0.5, 1e-9);
    EXPECT_EQ(cut.audio.fade_in, 0);
}

#if defined(VEMO_MONTAGE_PREVIEW_TOOL)
// Compiled only where the macro gives the path of the tool, which is run as a separate program and
// judged by its printed rows, its files and its exit code.
TEST(PreviewTool, WritesChunksAndAnswersBadUse) {
    const fs::path folder = testing::scratch_folder("preview_tool");
    const fs::path project_file = folder / "p.vemo";
    std::string error;
    ASSERT_TRUE(save_project(project_of(sound_clip(3), 128, 72, 25), project_file, error)) << error;
    const fs::path graph = folder / "graph.txt";
    std::string out;
    std::string err;
    // Asks for 3 frames from 1.5 s in a 32x18 box, which the 128x72 project fills exactly at a
    // quarter of its size.
    ASSERT_EQ(testing::run_program({VEMO_MONTAGE_PREVIEW_TOOL, "--graph-out", graph.string(),
                                    project_file.string(), "1.5", "32x18", "3",
                                    (folder / "out").string()},
                                   &out, &err),
              0)
        << err;
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u) << out;
    // A row begins with the frame's index, its time and its size; the last field, used below, is
    // its count of stereo pairs.
    EXPECT_EQ(rows[0].rfind("0 1.500000 32x18 1.500000 ", 0), 0u) << rows[0];
    // Frames are numbered from 0, so this is the third and last one, raw RGBA of 2304 bytes.
    EXPECT_EQ(fs::file_size(folder / "out" / "frame_2.rgba"), 32u * 18 * 4);
    long pairs = 0;
    for (const std::string& row : rows)
        pairs += std::stol(row.substr(row.rfind(' ') + 1));
    // A stereo pair of 16-bit samples takes 4 bytes, so the sound file must hold exactly the pairs
    // the rows announced.
    EXPECT_EQ(fs::file_size(folder / "out" / "audio.s16"), static_cast<std::uintmax_t>(pairs) * 4);
    EXPECT_NE(fs::file_size(graph), 0u);

    // Exit code 2 stands for arguments that cannot be parsed, here a size without its x, and 1 for
    // a well-formed call that fails, here on a project file that does not exist.
    EXPECT_EQ(testing::run_program({VEMO_MONTAGE_PREVIEW_TOOL, project_file.string(), "0", "32by18",
                                    "1", folder.string()},
                                   &out, &err),
              2);
    EXPECT_EQ(testing::run_program({VEMO_MONTAGE_PREVIEW_TOOL, (folder / "none.vemo").string(), "0",
                                    "32x18", "1", folder.string()},
                                   &out, &err),
              1);
}
#endif

} // namespace
} // namespace vemo::montage
