/*
 * Exercises the video pipeline in two ways. Some tests stop after construction, through build(),
 * and read the size, frame rate and encoder it settled on; the others push a whole clip through
 * run_pipeline() and judge the written file from outside with ffprobe and ffmpeg, plus the log
 * lines caught by LogCapture. Hooks stand in for device creation, decoder opening and encoder
 * lookup, so the hardware paths and their fallbacks run without a GPU. Input clips are generated
 * by ffmpeg, and expected numbers follow from their size, rate and length.
 */
#include "engine/ff/media_error.h"
#include "engine/ops/video_pipeline.h"
#include "video_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe_value;
using testing::scratch_folder;
using video_testing::LogCapture;
using video_testing::run_pipeline;

// Hardware is off so that the encoder choice doesn't depend on the machine. Tests that need a
// device set hw again after this call.
VideoJobSettings quick_settings() {
    VideoJobSettings s;
    s.preset = 0;
    s.hw = HwAccel::none;
    s.audio_codec = AudioCodec::none;
    return s;
}

// Builds a pipeline without feeding it, to read the decisions made at construction.
struct Built {
    // Members are destroyed in reverse order, so the pipeline goes before the two contexts whose
    // raw pointers it was given. Keep it last.
    InputFormatPtr input;
    OutputFormatPtr output;
    std::unique_ptr<VideoStreamPipeline> pipeline;
};

// Opens no output file and writes no header, so the result is good for reading decisions, not for
// feeding packets.
Built build(const fs::path& file, const VideoJobSettings& settings, VideoPipelineHooks hooks = {}) {
    Built b;
    b.input = open_input(file.string());
    AVFormatContext* raw = nullptr;
    // There is no file name to derive a container from, so the muxer is named outright.
    avformat_alloc_output_context2(&raw, nullptr, "matroska", nullptr);
    b.output.reset(raw);
    const int index = av_find_best_stream(b.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    b.pipeline = std::make_unique<VideoStreamPipeline>(b.input.get(), index, b.output.get(),
                                                       settings, 1, std::move(hooks));
    return b;
}

// ffv1 can store odd dimensions, which libx264 refuses for yuv420p. That makes the clip fit for
// checking that an input of 1921x1081 comes out as 1920x1080.
fs::path odd_clip() {
    return ffmpeg_fixture(
        "pipe-odd.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=1921x1081:rate=5:duration=0.2", "-c:v", "ffv1"});
}

TEST(VideoPipeline, OutputSizeFollowsTheBoxAndTheInputAspect) {
    // A zero side is derived from the 16:9 input: width 1280 gives 1280 * 9 / 16 = 720, and height
    // 540 gives 540 * 16 / 9 = 960. Two zeros keep the input size. With both sides given, the box
    // is used as it is and the aspect plays no part.
    const struct {
        // A function pointer rather than a path, so a clip is requested when its case runs and not
        // while the table is built.
        fs::path (*clip)();
        int width, height;
        int expected_width, expected_height;
    } cases[] = {
        {video_testing::hd_clip, 1280, 0, 1280, 720},
        {video_testing::hd_clip, 0, 0, 1920, 1080},
        {video_testing::hd_clip, 0, 540, 960, 540},
        {video_testing::hd_clip, 1081, 607, 1080, 606}, // made even by dropping the low bit
        {odd_clip, 0, 0, 1920, 1080},
    };
    for (const auto& c : cases) {
        VideoJobSettings s = quick_settings();
        s.width = c.width;
        s.height = c.height;
        const Built b = build(c.clip(), s);
        EXPECT_EQ(b.pipeline->output_width(), c.expected_width) << c.width << "x" << c.height;
        EXPECT_EQ(b.pipeline->output_height(), c.expected_height) << c.width << "x" << c.height;
        EXPECT_EQ(b.pipeline->encoder_name(), "libx264");
        EXPECT_EQ(b.pipeline->output_pix_fmt(), AV_PIX_FMT_YUV420P);
    }
}

TEST(VideoPipeline, TinyBoxIsRefused) {
    // Dropping the low bit of 1 leaves 0, so this box has no even size that could be encoded.
    VideoJobSettings s = quick_settings();
    s.width = 1;
    s.height = 1;
    try {
        build(video_testing::hd_clip(), s);
        // FAIL() returns from the test instead of throwing, so the handler below can't swallow it.
        // An exception of another type escapes and fails the test too.
        FAIL();
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), AVERROR(EINVAL));
        // rfind with position 0 can match at the very start and nowhere else, which makes it a
        // prefix test. The rest of the message is free to change.
        EXPECT_EQ(std::string(e.what()).rfind("invalid output dimensions: ", 0), 0u);
    }
}

TEST(VideoPipeline, ImplausibleFrameRatesBecome25) {
    const fs::path fast = ffmpeg_fixture(
        "pipe-1000fps.mkv", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=1000:duration=0.05",
                             "-c:v", "libx264", "-preset", "ultrafast"});
    const fs::path normal =
        ffmpeg_fixture("pipe-30000-1001.mp4",
                       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30000/1001:duration=0.2",
                        "-c:v", "libx264", "-preset", "ultrafast"});
    // The temporary Built is gone after this statement; the rate survives because it is copied
    // into r1000.
    const AVRational r1000 = build(fast, quick_settings()).pipeline->frame_rate();
    EXPECT_EQ(r1000.num, 25);
    EXPECT_EQ(r1000.den, 1);
    const Built b = build(normal, quick_settings());
    EXPECT_EQ(b.pipeline->frame_rate().num, 30000);
    EXPECT_EQ(b.pipeline->frame_rate().den, 1001);
    // Two seconds of frames: 2 * 30000 / 1001 is 59.94, rounded to 60.
    EXPECT_EQ(b.pipeline->encoder_context()->gop_size, 60);
}

// Frames 10 ms apart in a 25 fps stream land on one output grid step; only the first is kept.
TEST(VideoPipeline, FramesOnTheSameGridStepKeepOnlyTheFirst) {
    // 100 fps source keeping frames n%8 in {0,1}: pairs 10 ms apart every 80 ms, 25 fps average.
    const fs::path pairs = ffmpeg_fixture(
        "pipe-pairs.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=100:duration=2", "-vf",
         "select='lt(mod(n\\,8)\\,2)'", "-fps_mode", "passthrough", "-c:v", "libx264", "-preset",
         "ultrafast", "-bf", "0", "-video_track_timescale", "1000"});
    const int input_frames = video_testing::count_frames(pairs);
    // 100 fps for 2 s is 200 frames, or 25 groups of 8, and two are kept from each group: 50. The
    // figures below rest on this, so the test stops here if the clip differs.
    ASSERT_EQ(input_frames, 50);
    const fs::path out = scratch_folder("pipe") / "pairs.mp4";
    const auto run = run_pipeline(pairs, out, quick_settings());
    // The grid is taken from the rate the pipeline chose, since the estimate for such uneven
    // timestamps needn't be exactly 25. The bounds keep a pair's 10 ms gap at about a quarter of a
    // step.
    const double fps = av_q2d(run.frame_rate);
    ASSERT_GT(fps, 20.0);
    ASSERT_LT(fps, 30.0);
    // The frames whose grid step advances, computed from the input's own packet times.
    const std::string times = testing::ffprobe(
        pairs, {"-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0"});
    // The set merges times that round to the same step. At exactly 25 fps, 0 and 10 ms give 0 and
    // 0.25, both step 0, while 80 and 90 ms give 2 and 2.25, both step 2.
    std::set<long long> steps;
    for (std::size_t pos = 0; pos < times.size();) {
        // Without a final newline find returns npos, and min turns that into the end of the text.
        // The next pos then lies past the end and the loop stops.
        const std::size_t end = std::min(times.find('\n', pos), times.size());
        steps.insert(std::llround(std::stod(times.substr(pos, end - pos)) * fps));
        pos = end + 1;
    }
    // Were each frame on a step of its own, the last check would pass with nothing dropped; this
    // bound rules that out.
    ASSERT_LT(steps.size(), 40u); // most pairs share a step
    EXPECT_EQ(video_testing::count_frames(out), static_cast<int>(steps.size()));
}

TEST(VideoPipeline, LetterboxPlacesThePictureBetweenBlackBars) {
    const fs::path out = scratch_folder("pipe") / "box.mp4";
    VideoJobSettings s = quick_settings();
    s.width = 1080;
    s.height = 1080;
    s.letterbox = true;
    LogCapture log;
    const auto run = run_pipeline(video_testing::hd_clip(), out, s);
    EXPECT_EQ(run.width, 1080);
    EXPECT_EQ(run.height, 1080);
    // Fitting 1920x1080 to a width of 1080 gives 607.5 rows, made 608, and (1080 - 608) / 2 = 236
    // rows remain above and below. The line is logged once per frame, and the clip has 5 frames.
    EXPECT_EQ(log.count("video", "letterbox 1080x608 into 1080x1080 at 0,236 fmt=0"), 5u);
    EXPECT_EQ(ffprobe_value(out, "stream=width,height", "v:0"), "1080\n1080");

    // Rows 0..235 and 844..1079 are the bars, 236..843 the 608 rows of the picture.
    const auto luma = video_testing::decode_luma(out, 2, 1080, 1080);
    // Counts dark rows inward from each edge. The limit of 60 lies well between black, about 16 in
    // limited-range luma, and the clip's grey at about 188. The bound is tested before row_mean,
    // so a fully dark picture ends the loop without reading outside the buffer.
    int top = 0, bottom = 0;
    while (top < 1080 && video_testing::row_mean(luma, 1080, top) < 60.0)
        ++top;
    while (bottom < 1080 && video_testing::row_mean(luma, 1080, 1079 - bottom) < 60.0)
        ++bottom;
    EXPECT_EQ(top, 236);
    EXPECT_EQ(bottom, 236);
    EXPECT_LT(video_testing::row_mean(luma, 1080, 100), 20.0);
    // The outer two rows lie 4 and 5 rows inside the picture, clear of any blur the encoder leaves
    // at its border.
    for (const int row : {240, 540, 838})
        EXPECT_GT(video_testing::row_mean(luma, 1080, row), 150.0) << "row " << row;
}

TEST(VideoPipeline, StretchesWithoutLetterboxOrWhenTheEncoderCannotPad) {
    {
        const fs::path out = scratch_folder("pipe") / "stretch.mp4";
        VideoJobSettings s = quick_settings();
        s.width = 1080;
        s.height = 1080;
        run_pipeline(video_testing::hd_clip(), out, s);
        const auto luma = video_testing::decode_luma(out, 2, 1080, 1080);
        // With bars, rows 0, 100 and 1079 would be black. Finding them all bright shows that the
        // picture fills the full height.
        for (const int row : {0, 100, 540, 1079})
            EXPECT_GT(video_testing::row_mean(luma, 1080, row), 150.0) << "row " << row;
    }
    {
        // libx264rgb publishes only RGB formats: letterboxing falls back to stretching.
        VideoPipelineHooks hooks;
        // Swaps the encoder when libx264 is asked for by name; other names are looked up
        // unchanged.
        hooks.encoder.find_encoder = [](const char* name) {
            return avcodec_find_encoder_by_name(std::string(name) == "libx264" ? "libx264rgb"
                                                                               : name);
        };
        const fs::path out = scratch_folder("pipe") / "rgb.mkv";
        VideoJobSettings s = quick_settings();
        s.width = 320;
        s.height = 320;
        s.letterbox = true;
        LogCapture log;
        const auto run = run_pipeline(video_testing::hd_clip(), out, s, hooks);
        // These two checks show that the RGB encoder was really used. Otherwise the missing
        // letterbox line would say nothing about the fallback.
        EXPECT_NE(run.pix_fmt, AV_PIX_FMT_YUV420P);
        EXPECT_NE(run.pix_fmt, AV_PIX_FMT_NV12);
        EXPECT_EQ(log.count("video", "letterbox "), 0u);
        // Letterboxed, the picture would take 320 * 9 / 16 = 180 rows and leave bars of 70, so a
        // bright row 0 means it was stretched.
        const auto luma = video_testing::decode_luma(out, 1, 320, 320);
        EXPECT_GT(video_testing::row_mean(luma, 320, 0), 150.0);
    }
}

// An all-intra source must not force its picture types onto the encoder: the output keeps its
// own two-second GOP.
TEST(VideoPipeline, OutputGopIsTheEncodersNotTheSources) {
    // With -g 1 each source frame is a key frame. If those types were passed on to the encoder,
    // the output would have 40 key frames.
    const fs::path intra = ffmpeg_fixture(
        "pipe-intra.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=4", "-c:v",
                           "libx264", "-preset", "ultrafast", "-g", "1"});
    const fs::path out = scratch_folder("pipe") / "gop.mp4";
    run_pipeline(intra, out, quick_settings());
    const std::string flags = testing::ffprobe(
        out, {"-select_streams", "v:0", "-show_entries", "packet=flags", "-of", "csv=p=0"});
    int keys = 0, packets = 0;
    for (std::size_t pos = 0; pos < flags.size();) {
        const std::size_t end = std::min(flags.find('\n', pos), flags.size());
        ++packets;
        // ffprobe prints one flags field per packet, starting with K for a key frame, so the
        // comparison adds 1 or 0.
        keys += flags[pos] == 'K';
        pos = end + 1;
    }
    EXPECT_EQ(packets, 40);
    // Two seconds at 10 fps is a GOP of 20, which puts the key frames at frames 0 and 20 of the
    // 40.
    EXPECT_EQ(keys, 2);
}

TEST(VideoPipeline, CorruptPacketsAreSkippedWithAWarning) {
    const fs::path out = scratch_folder("pipe") / "corrupt.mkv";
    LogCapture log;
    const auto run = run_pipeline(video_testing::small_video_only(), out, quick_settings(), {},
                                  [](AVPacket* packet, int n) {
                                      // n counts the video packets from 0, so the sixth and
                                      // thirteenth of the clip's 20 are spoiled.
                                      if (n == 5 || n == 12) {
                                          // A packet's buffer may be shared by reference, so it
                                          // needs a private copy before being overwritten.
                                          av_packet_make_writable(packet);
                                          std::memset(packet->data, 0xFF, packet->size);
                                      }
                                      // The spoiled packets are still fed; returning false would
                                      // drop them before the pipeline could meet the damage.
                                      return true;
                                  });
    EXPECT_EQ(log.count("video", "skipping a corrupt video packet"), 2u);
    // A lower bound instead of an exact count, because frames that refer to a damaged one may be
    // lost or patched up, as the decoder sees fit.
    EXPECT_GE(video_testing::count_frames(out), 15);
}

// No GPU here: the hooks play a machine where the device opens but NVENC does not.
TEST(VideoPipeline, DeviceInUseTriesNvencFirstAndFallsBackToSoftware) {
    VideoPipelineHooks hooks;
    // Starts at a value other than the expected one, so the check on it also fails if the hook is
    // never called.
    HwAccel asked = HwAccel::none;
    hooks.create_device = [&](HwAccel choice) {
        asked = choice;
        auto device = std::make_unique<HwDevice>();
        device->hw_pix_fmt = AV_PIX_FMT_CUDA; // never offered without a device context
        device->type_name = "cuda";
        device->kind = HwAccel::nvidia;
        return device;
    };
    VideoJobSettings s = quick_settings();
    s.hw = HwAccel::nvidia;
    const fs::path out = scratch_folder("pipe") / "nvenc.mp4";
    LogCapture log;
    const auto run = run_pipeline(video_testing::small_video_only(), out, s, hooks);
    EXPECT_EQ(asked, HwAccel::nvidia);
    // Tells that a device is in use, not that frames came from it: CUDA is never offered here, so
    // decoding itself yields software frames.
    EXPECT_TRUE(run.hardware_decoding);
    EXPECT_EQ(run.encoder_name, "libx264");
    // Needs a machine on which h264_nvenc fails to open. The count of 1 shows it was tried before
    // libx264 took over.
    EXPECT_EQ(log.count("video", "h264_nvenc unavailable ("), 1u);
    EXPECT_EQ(video_testing::count_frames(out), 20);
}

TEST(VideoPipeline, HardwareDecoderThatCannotOpenIsRetriedInSoftware) {
    VideoPipelineHooks hooks;
    hooks.create_device = [](HwAccel) {
        auto device = std::make_unique<HwDevice>();
        device->hw_pix_fmt = AV_PIX_FMT_CUDA;
        device->kind = HwAccel::nvidia;
        return device;
    };
    int opens = 0;
    hooks.open_decoder = [&](AVCodecContext* context, const AVCodec* decoder) {
        // The first open fails as a decoder without hardware support would, and later ones really
        // open it. A final count of 2 means there was one retry and no more.
        if (++opens == 1)
            return AVERROR(ENOSYS);
        // The retry must not keep the callback that prefers the device's format, since the device
        // has been given up by then.
        EXPECT_EQ(context->get_format, avcodec_default_get_format);
        return avcodec_open2(context, decoder, nullptr);
    };
    VideoJobSettings s = quick_settings();
    s.hw = HwAccel::automatic;
    const fs::path out = scratch_folder("pipe") / "retry.mp4";
    LogCapture log;
    const auto run = run_pipeline(video_testing::small_video_only(), out, s, hooks);
    EXPECT_EQ(opens, 2);
    EXPECT_FALSE(run.hardware_decoding);
    // The device is gone, so no hardware encoder is tried.
    EXPECT_EQ(run.encoder_name, "libx264");
    EXPECT_EQ(log.count("video", "hardware decode failed ("), 1u);
    EXPECT_EQ(log.count("video", "h264_nvenc unavailable"), 0u);
    EXPECT_EQ(video_testing::count_frames(out), 20);
}

TEST(VideoPipeline, DecoderFormatCallbackPrefersTheDeviceThenSoftware) {
    VideoPipelineHooks hooks;
    hooks.create_device = [](HwAccel) {
        auto device = std::make_unique<HwDevice>();
        device->hw_pix_fmt = AV_PIX_FMT_CUDA;
        device->kind = HwAccel::qsv; // no hardware encoder for it is tried below
        return device;
    };
    // Hiding the _qsv encoders lets construction go on to a software encoder, although the device
    // claims to be of that kind.
    hooks.encoder.find_encoder = [](const char* name) -> const AVCodec* {
        return std::string(name).find("_qsv") != std::string::npos
                   ? nullptr
                   : avcodec_find_encoder_by_name(name);
    };
    VideoJobSettings s = quick_settings();
    s.hw = HwAccel::qsv;
    Built b = build(video_testing::small_video_only(), s, hooks);
    AVCodecContext context{};
    // VAAPI comes first but isn't the device's format, so a callback that just took the first
    // entry would fail. As libavcodec requires, each list ends with AV_PIX_FMT_NONE.
    const AVPixelFormat offered[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_CUDA, AV_PIX_FMT_YUV420P,
                                     AV_PIX_FMT_NONE};
    // The callback is static and reaches its pipeline through opaque, so b must outlive the calls
    // below. The context is never opened; it just carries this pointer.
    context.opaque = b.pipeline.get();
    EXPECT_EQ(VideoStreamPipeline::choose_decoder_format(&context, offered), AV_PIX_FMT_CUDA);
    const AVPixelFormat software[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_NV12, AV_PIX_FMT_NONE};
    EXPECT_EQ(VideoStreamPipeline::choose_decoder_format(&context, software), AV_PIX_FMT_NV12);
    // With nothing but another device's format on offer, the answer is NONE, which makes the
    // decoder fail instead of producing frames that can't be read.
    const AVPixelFormat hardware_only[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_NONE};
    EXPECT_EQ(VideoStreamPipeline::choose_decoder_format(&context, hardware_only), AV_PIX_FMT_NONE);
}

// A subtitle file name full of filter-graph syntax; the burnt text shows in the picture.
std::string write_srt(const fs::path& file, const char* start, const char* end) {
    // Writes a file with a single cue and returns its path, ready for burn_subtitle_path, or an
    // empty string if the file can't be created.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return {};
    std::fprintf(f, "1\n%s --> %s\nWWWWWW\n\n", start, end);
    std::fclose(f);
    return file.string();
}

fs::path black_clip() {
    return ffmpeg_fixture("pipe-black.mp4",
                          {"-f", "lavfi", "-i", "color=c=black:size=320x240:rate=10:duration=2",
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Bright pixels in the bottom band where the subtitle text is drawn.
int subtitle_pixels(const fs::path& file, int frame) {
    const auto luma = video_testing::decode_luma(file, frame, 320, 240);
    int bright = 0;
    // Rows 180 to 239 are the bottom quarter. 128 lies about midway between black at 16 and white
    // at 235, so compression noise on the black background doesn't count.
    for (int row = 180; row < 240; ++row)
        for (int x = 0; x < 320; ++x)
            bright += luma[static_cast<std::size_t>(row) * 320 + x] > 128;
    return bright;
}

TEST(VideoPipeline, BurnsSubtitlesFromFilesWithAwkwardNames) {
    // The folder name matters too: commas and semicolons separate filters and chains in a filter
    // graph, and brackets mark link labels.
    const fs::path folder = scratch_folder("subs") / "a, b; [c]";
    fs::create_directories(folder);
    for (const char* name :
         {"it's [x]; y,z: w\\v=1 %d.srt", "plain.srt", "'quoted', \"double\".srt"}) {
        VideoJobSettings s = quick_settings();
        s.burn_subtitle_path = write_srt(folder / name, "00:00:00,000", "00:00:01,000");
        const fs::path out = scratch_folder("pipe") / "burn.mp4";
        LogCapture log;
        run_pipeline(black_clip(), out, s);
        // The log must show the path as it was given, without the escaping that the filter graph
        // needs.
        EXPECT_EQ(log.count("video", "burning subtitles from '" + s.burn_subtitle_path + "'"), 1u);
        EXPECT_EQ(video_testing::count_frames(out), 20) << name;
        // At 10 fps frame 3 is at 0.3 s and frame 15 at 1.5 s, on either side of the cue's end at
        // 1 s.
        EXPECT_GT(subtitle_pixels(out, 3), 50) << name; // text shown during 0..1 s
        EXPECT_EQ(subtitle_pixels(out, 15), 0) << name; // and gone after
    }
}

// A relative name such as "http:x.srt" must stay a file name, not become a network address.
TEST(VideoPipeline, RelativeSubtitleNameWithAColonIsAFile) {
    const fs::path folder = scratch_folder("subs");
    write_srt(folder / "http:x.srt", "00:00:00,000", "00:00:01,000");
    const fs::path out = scratch_folder("pipe") / "colon.mp4";
    // The working directory belongs to the whole process, so it is put back on both ways out;
    // otherwise later tests would resolve relative paths in the wrong folder.
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    VideoJobSettings s = quick_settings();
    s.burn_subtitle_path = "http:x.srt";
    try {
        run_pipeline(black_clip(), out, s);
    } catch (...) {
        fs::current_path(saved);
        throw;
    }
    fs::current_path(saved);
    EXPECT_GT(subtitle_pixels(out, 3), 50);
}

// Subtitle times count from the start of the media, also for sources whose clock starts late.
TEST(VideoPipeline, SubtitlesFollowTheMediaTimeOfALateStartingSource) {
    const fs::path late = ffmpeg_fixture(
        "pipe-black-late.ts",
        {"-f", "lavfi", "-i", "color=c=black:size=320x240:rate=10:duration=2", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-output_ts_offset", "10", "-f", "mpegts"});
    // A clip starting at zero would pass whether or not the offset is handled, so the late start
    // is confirmed first.
    ASSERT_GT(std::stod(ffprobe_value(late, "format=start_time")), 9.0);
    VideoJobSettings s = quick_settings();
    s.burn_subtitle_path =
        write_srt(scratch_folder("subs") / "late.srt", "00:00:00,000", "00:00:01,000");
    const fs::path out = scratch_folder("pipe") / "late.mp4";
    run_pipeline(late, out, s);
    // Measured on the source's own clock, frame 3 would be at about 10.3 s, long after the cue
    // ended, and no text would appear.
    EXPECT_GT(subtitle_pixels(out, 3), 50);
    EXPECT_EQ(subtitle_pixels(out, 15), 0);
}

TEST(VideoPipeline, UnreadableSubtitleFileFailsInTheFilter) {
    VideoJobSettings s = quick_settings();
    s.burn_subtitle_path = (scratch_folder("subs") / "missing.srt").string();
    try {
        run_pipeline(black_clip(), scratch_folder("pipe") / "none.mp4", s);
        FAIL();
    } catch (const MediaError& e) {
        const std::string text = e.what();
        // A missing file may be reported when the filter is initialized or when the graph is
        // configured, so either prefix will do.
        EXPECT_TRUE(text.rfind("initialize the subtitle filter: ", 0) == 0 ||
                    text.rfind("configure the subtitle filter: ", 0) == 0)
            << text;
        EXPECT_LT(e.code(), 0);
    }
}

TEST(VideoPipeline, CopyModeStartsAtTheFirstKeyFrameAfterTheTrimStart) {
    VideoJobSettings s = quick_settings();
    s.video_codec = VideoCodec::copy;
    // In microseconds, so 9.5 s. Copied packets can't be decoded without the key frame before
    // them, so output can't begin between the key frames at 8 s and 10 s.
    s.start_us = 9'500'000; // key frames lie every 2 s
    const fs::path out = scratch_folder("pipe") / "copy.mkv";
    const auto run = run_pipeline(video_testing::long_clip(), out, s);
    // Copying opens no encoder, so there is no name to report.
    EXPECT_TRUE(run.encoder_name.empty());
    // The read interval stops ffprobe after one packet, which it prints as time, comma, flags. The
    // checks below split the text at that comma.
    const std::string first =
        testing::ffprobe(out, {"-select_streams", "v:0", "-read_intervals", "%+#1", "-show_entries",
                               "packet=pts_time,flags", "-of", "csv=p=0"});
    // The key frame at 10 s comes out 0.5 s after the trim start.
    EXPECT_EQ(first.substr(first.find(',') + 1, 1), "K") << first;
    EXPECT_NEAR(std::stod(first.substr(0, first.find(','))), 0.5, 0.01) << first;
}

} // namespace
} // namespace vemo::ff
