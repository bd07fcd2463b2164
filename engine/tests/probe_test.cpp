/*
 * Checks what the probe reports about media files, in three ways. Generated fixtures are compared
 * with ffprobe, whose output is parsed here separately so that a mistake in the probe is not
 * repeated in the expected values. Damaged files must end in a MediaError with a fixed message
 * prefix. Last, format contexts are filled in by hand and passed to media_info and
 * format_duration_us, which reaches the fallback rules without opening a file.
 */
#include "engine/ff/compat.h"
#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "testing/fixtures.h"
#include "testing/rotated_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/display.h>
}

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;

// ---- What ffprobe says, read independently of the code under test ----

using Fields = std::map<std::string, std::string>;

// Gives one map per stream, in file order. The compact writer prints a stream as one line such as
// codec_type=video|width=320, so a line is split at the bars and each part at its first equals
// sign.
std::vector<Fields> ffprobe_streams(const fs::path& file) {
    const std::string text = testing::ffprobe(
        file, {"-show_entries",
               "stream=codec_type,codec_name,width,height,avg_frame_rate,r_frame_rate,bit_rate,"
               "sample_rate,channels,duration",
               "-of", "compact=p=0"});
    std::vector<Fields> streams;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        Fields fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
            // A part without an equals sign is dropped.
            if (const auto eq = part.find('='); eq != std::string::npos)
                fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        streams.push_back(std::move(fields));
    }
    return streams;
}

// Turns "2.000000" into 2000000. Text that is empty or N/A becomes 0, the value the probe uses for
// an unknown duration. Rounding matters because a decimal such as 0.29 has no exact double, and
// cutting off could lose a microsecond.
std::int64_t seconds_to_us(const std::string& text) {
    if (text.empty() || text == "N/A")
        return 0;
    return std::llround(std::stod(text) * 1e6);
}

// For whole-number fields such as bit_rate, where N/A likewise stands for unknown and maps to 0.
std::int64_t number(const std::string& text) {
    if (text.empty() || text == "N/A")
        return 0;
    return std::stoll(text);
}

// Reads a fraction: "30000/1001" gives about 29.97, while "0/0", printed when a rate is unknown,
// gives 0 and avoids a division by zero.
double rate(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos)
        return 0;
    const double num = std::stod(text.substr(0, slash));
    const double den = std::stod(text.substr(slash + 1));
    return num > 0 && den > 0 ? num / den : 0;
}

// ffprobe prints microseconds with six decimals; allow its rounding.
constexpr std::int64_t us_tolerance = 1;

// Rebuilds the expected MediaInfo from ffprobe's text, including the fallback rules for duration
// and frame rate, and compares it field by field.
void expect_matches_ffprobe(const fs::path& file) {
    SCOPED_TRACE(file.filename().string());
    const MediaInfo info = probe_media(file);
    const std::vector<Fields> streams = ffprobe_streams(file);
    ASSERT_FALSE(streams.empty());

    // The container's duration comes first. If it is unknown, the loop below takes the first
    // stream, in file order, that has a positive one.
    std::int64_t duration = seconds_to_us(testing::ffprobe_value(file, "format=duration"));
    const Fields* video = nullptr;
    const Fields* audio = nullptr;
    int subtitles = 0;
    for (const Fields& s : streams) {
        const std::string type = s.at("codec_type");
        // The first stream of a type is the one described. Later video or audio streams match none
        // of the branches, though they may still supply the duration.
        if (type == "video" && !video)
            video = &s;
        else if (type == "audio" && !audio)
            audio = &s;
        else if (type == "subtitle")
            ++subtitles;
        if (duration <= 0)
            duration = seconds_to_us(s.at("duration"));
    }
    EXPECT_NEAR(info.duration_us, duration, us_tolerance);
    EXPECT_EQ(info.subtitle_count, subtitles);
    EXPECT_EQ(info.has_video, video != nullptr);
    EXPECT_EQ(info.has_audio, audio != nullptr);
    if (video) {
        EXPECT_EQ(info.video_codec, video->at("codec_name"));
        EXPECT_EQ(info.width, number(video->at("width")));
        EXPECT_EQ(info.height, number(video->at("height")));
        const double average = rate(video->at("avg_frame_rate"));
        // The average frame rate is preferred, and r_frame_rate steps in when there is no average.
        EXPECT_DOUBLE_EQ(info.fps, average > 0 ? average : rate(video->at("r_frame_rate")));
        EXPECT_EQ(info.video_bit_rate, number(video->at("bit_rate")));
        const std::int64_t own = seconds_to_us(video->at("duration"));
        // A video stream without its own duration is given the duration of the whole file.
        EXPECT_NEAR(info.video_duration_us, own > 0 ? own : duration, us_tolerance);
    } else {
        EXPECT_EQ(info.video_codec, "");
        EXPECT_EQ(info.width, 0);
        EXPECT_EQ(info.fps, 0.0);
        EXPECT_EQ(info.video_duration_us, 0);
        EXPECT_EQ(info.rotation, 0);
    }
    if (audio) {
        EXPECT_EQ(info.audio_codec, audio->at("codec_name"));
        EXPECT_EQ(info.sample_rate, number(audio->at("sample_rate")));
        EXPECT_EQ(info.channels, number(audio->at("channels")));
        EXPECT_EQ(info.audio_bit_rate, number(audio->at("bit_rate")));
    } else {
        EXPECT_EQ(info.audio_codec, "");
        EXPECT_EQ(info.sample_rate, 0);
        EXPECT_EQ(info.channels, 0);
    }
}

// Joins a sound file and a PNG without encoding either. The attached_pic flag marks the picture as
// cover art, which libavformat presents as a video stream.
fs::path cover_art_mp3() {
    return testing::ffmpeg_fixture("probe_cover.mp3", {"-i", testing::audio_mp3().string(), "-i",
                                                       testing::image_png().string(), "-map", "0",
                                                       "-map", "1", "-c", "copy", "-disposition:v",
                                                       "attached_pic", "-id3v2_version", "3"});
}

TEST(ProbeMedia, EveryFixtureMatchesFfprobe) {
    for (const fs::path& file :
         {testing::clip_mp4(), testing::clip_mkv(), testing::clip_webm(), testing::clip_ts(),
          testing::audio_mp3(), testing::audio_wav(), testing::image_png(),
          testing::clip_with_subtitles(), cover_art_mp3(), testing::clip_rotated_mp4(-90)}) {
        // An empty path means that the fixture could not be made, which is better reported here
        // than as a confusing probe error.
        ASSERT_FALSE(file.empty());
        expect_matches_ffprobe(file);
    }
}

TEST(ProbeMedia, ClipFacts) {
    const MediaInfo info = probe_media(testing::clip_mp4());
    // Half a tenth of a second is allowed, because audio frames have a fixed size and rarely end
    // exactly at two seconds.
    EXPECT_NEAR(info.duration_us, 2'000'000, 50'000);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_DOUBLE_EQ(info.fps, 25.0);
    EXPECT_EQ(info.video_codec, "h264");
    EXPECT_EQ(info.audio_codec, "aac");
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_GT(info.video_bit_rate, 0);
    EXPECT_GT(info.audio_bit_rate, 0);
    EXPECT_EQ(info.rotation, 0);
    EXPECT_EQ(info.subtitle_count, 0);
    EXPECT_TRUE(info.has_video);
    EXPECT_TRUE(info.has_audio);
}

TEST(ProbeMedia, AudioOnlyFileHasNoVideoDuration) {
    const MediaInfo info = probe_media(testing::audio_wav());
    EXPECT_FALSE(info.has_video);
    EXPECT_TRUE(info.has_audio);
    EXPECT_EQ(info.video_duration_us, 0);
    EXPECT_NEAR(info.duration_us, 1'000'000, 1'000);
    EXPECT_EQ(info.sample_rate, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.audio_codec, "pcm_s16le");
    // Follows from the format: 48000 samples * 16 bits * 1 channel = 768000 bits per second.
    EXPECT_EQ(info.audio_bit_rate, 768000);
}

TEST(ProbeMedia, MatroskaVideoTakesTheContainerDuration) {
    // Matroska keeps no per-stream duration.
    const MediaInfo info = probe_media(testing::clip_mkv());
    EXPECT_GT(info.duration_us, 0);
    // Compared for exact equality, since the value is taken over from the container and not worked
    // out again.
    EXPECT_EQ(info.video_duration_us, info.duration_us);
}

TEST(ProbeMedia, SubtitleStreamsAreCounted) {
    EXPECT_EQ(probe_media(testing::clip_with_subtitles()).subtitle_count, 2);
}

TEST(ProbeMedia, CoverPictureCountsAsTheVideoStream) {
    // Size and codec are those of the 64x48 PNG, so has_video being true does not mean that the
    // file holds moving pictures.
    const MediaInfo info = probe_media(cover_art_mp3());
    EXPECT_TRUE(info.has_video);
    EXPECT_EQ(info.video_codec, "png");
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.audio_codec, "mp3");
}

TEST(ProbeMedia, PhoneRotationOfMinus90Reports270) {
    const fs::path file = testing::clip_rotated_mp4(-90);
    ASSERT_FALSE(file.empty());
    // The fixture itself, checked from outside.
    EXPECT_EQ(testing::ffprobe_value(file, "stream_side_data=rotation", "v:0"), "-90");
    // Angles are reported in the range 0 to 270, so -90 becomes 360 - 90 = 270.
    EXPECT_EQ(probe_media(file).rotation, 270);
    EXPECT_EQ(probe_media(testing::clip_rotated_mp4(90)).rotation, 90);
    EXPECT_EQ(probe_media(testing::clip_rotated_mp4(180)).rotation, 180);
}

TEST(ProbeMedia, NameThatIsNotUtf8) {
    // The bytes C9 and E9 are accented letters in Latin-1 but form no valid UTF-8 here. The path
    // has to reach the file system byte for byte, or the file would not be found.
    const fs::path copy = testing::scratch_folder("probe-bytes") / "\xC9t\xE9.mkv";
    fs::copy_file(testing::clip_mkv(), copy);
    EXPECT_EQ(probe_media(copy).width, 320);
}

// Damaged and wrong files all end in a MediaError that names the step and the file.
TEST(ProbeMedia, BadInputsThrowMediaErrorsNamingTheStep) {
    const fs::path folder = testing::scratch_folder("probe-bad");
    std::string noise(4096, '\0');
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (char& c : noise)
        c = static_cast<char>(random());
    // A folder with a media extension must fail at the open step like a broken file.
    fs::create_directory(folder / "folder.mp4");
    const struct {
        fs::path file;
        const char* step;
    } cases[] = {
        {testing::write_file(folder / "empty.mp4", ""), "open input '"},
        {testing::write_file(folder / "noise.mp4", noise), "open input '"},
        {testing::write_file(folder / "text.mkv", "this is not a Matroska file\n"), "open input '"},
        {testing::clip_truncated_mp4(), "open input '"},
        {folder / "missing.mp4", "open input '"},
        {folder / "folder.mp4", "open input '"},
        {testing::clip_unprobeable_ts(), "read stream info '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        ASSERT_FALSE(c.file.empty());
        try {
            probe_media(c.file);
            // Reached when the probe returns normally, which is itself the failure.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // Catching the base class and testing the type afterwards lets an exception of the
            // wrong kind be reported with its text.
            EXPECT_NE(dynamic_cast<const MediaError*>(&e), nullptr) << e.what();
            // Calling rfind with position 0 tests whether the message starts with the prefix: the
            // step, the quoted full path and a colon. The reason after it comes from elsewhere and
            // is left open.
            EXPECT_EQ(std::string(e.what()).rfind(c.step + c.file.string() + "': ", 0), 0u)
                << e.what();
        }
    }
}

// A file cut inside its media data still opens; the probe reports what it can and never crashes.
TEST(ProbeMedia, FileCutAfterItsIndexStillProbes) {
    // An MP4 file normally has its index at the end. The faststart flag moves it to the front, so
    // it survives when the tail of the file is cut off.
    const fs::path whole =
        testing::ffmpeg_fixture("probe_faststart.mp4", {"-i", testing::clip_mp4().string(), "-c",
                                                        "copy", "-movflags", "+faststart"});
    const fs::path cut = testing::write_file(testing::scratch_folder("probe-cut") / "cut.mp4", [&] {
        std::ifstream in(whole, std::ios::binary);
        std::string bytes(8000, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Shrinks the buffer to the bytes really read, so a fixture shorter than 8000 bytes is not
        // padded with zeros.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return bytes;
    }());
    const MediaInfo info = probe_media(cut);
    EXPECT_EQ(info.width, 320);
}

// ---- The rules on contexts built by hand, for layouts no muxer writes ----

struct BareContextDeleter {
    // These contexts are allocated and never opened, so they are freed directly and not closed as
    // an input. This frees their streams as well.
    void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};
using BareContext = std::unique_ptr<AVFormatContext, BareContextDeleter>;

BareContext bare_context() {
    BareContext context(avformat_alloc_context());
    if (!context)
        throw std::bad_alloc();
    // Marks the container duration as unknown, the starting point for the fallback tests; a test
    // that needs one sets it afterwards.
    context->duration = AV_NOPTS_VALUE;
    return context;
}

// The stream belongs to the context, so the returned pointer must not be freed and is valid as
// long as the context. Streams are numbered in the order of the calls, which matters to the rules
// about the first stream.
AVStream* add_stream(AVFormatContext* context, AVMediaType type, AVRational time_base,
                     std::int64_t duration) {
    AVStream* stream = avformat_new_stream(context, nullptr);
    if (!stream)
        throw std::bad_alloc();
    stream->codecpar->codec_type = type;
    stream->time_base = time_base;
    stream->duration = duration;
    return stream;
}

// The durations are 0, then 3000/1000 = 3 seconds, then 240000/48000 = 5 seconds. media_info
// reports the first positive one, 3 seconds, while format_duration_us takes the longest, 5
// seconds, so the two functions may differ for the same file.
TEST(ProbeRules, NoContainerDurationTakesFirstPositiveStreamButOperationsTakeLongest) {
    BareContext context = bare_context();
    add_stream(context.get(), AVMEDIA_TYPE_AUDIO, {1, 48000}, 0);
    add_stream(context.get(), AVMEDIA_TYPE_VIDEO, {1, 1000}, 3000);
    add_stream(context.get(), AVMEDIA_TYPE_AUDIO, {1, 48000}, 240000);
    const MediaInfo info = media_info(*context);
    EXPECT_EQ(info.duration_us, 3'000'000);
    EXPECT_EQ(info.video_duration_us, 3'000'000);
    EXPECT_EQ(format_duration_us(context.get()), 5'000'000);
}

// The audio stream lasts 9 seconds, longer than the container's 7, and still does not count.
TEST(ProbeRules, ContainerDurationWinsWhenPositive) {
    BareContext context = bare_context();
    context->duration = 7'000'000;
    add_stream(context.get(), AVMEDIA_TYPE_VIDEO, {1, 1000}, 0);
    add_stream(context.get(), AVMEDIA_TYPE_AUDIO, {1, 1000}, 9000);
    const MediaInfo info = media_info(*context);
    EXPECT_EQ(info.duration_us, 7'000'000);
    EXPECT_EQ(info.video_duration_us, 7'000'000); // the video stream has none of its own
    EXPECT_EQ(format_duration_us(context.get()), 7'000'000);

    // Even a single microsecond is positive and therefore wins over the streams.
    context->duration = 1;
    EXPECT_EQ(format_duration_us(context.get()), 1);
}

// A time base of 0/0 cannot turn 5000 ticks into time, and AV_NOPTS_VALUE is a marker, not a
// length. With both ignored there is nothing left, so the results are 0; a null context gives 0 as
// well.
TEST(ProbeRules, NothingKnownGivesZeroAndUnusableTimeBasesAreIgnored) {
    BareContext context = bare_context();
    add_stream(context.get(), AVMEDIA_TYPE_VIDEO, {0, 0}, 5000);
    add_stream(context.get(), AVMEDIA_TYPE_AUDIO, {1, 1000}, AV_NOPTS_VALUE);
    EXPECT_EQ(media_info(*context).duration_us, 0);
    EXPECT_EQ(media_info(*context).video_duration_us, 0);
    EXPECT_EQ(format_duration_us(context.get()), 0);
    EXPECT_EQ(format_duration_us(nullptr), 0);
}

TEST(ProbeRules, FrameRateFallsBackToTheRealBaseRate) {
    BareContext context = bare_context();
    AVStream* video = add_stream(context.get(), AVMEDIA_TYPE_VIDEO, {1, 90000}, 0);
    video->avg_frame_rate = {0, 0};
    video->r_frame_rate = {30000, 1001};
    EXPECT_NEAR(media_info(*context).fps, 29.97, 0.001);
    // A zero denominator must give 0 and not infinity.
    video->r_frame_rate = {30, 0};
    EXPECT_EQ(media_info(*context).fps, 0.0);
    // With a usable average, 50/2 = 25, the broken r_frame_rate is no longer looked at.
    video->avg_frame_rate = {50, 2};
    EXPECT_DOUBLE_EQ(media_info(*context).fps, 25.0);
}

// Gives the second video and audio streams different values from the first ones, so a field taken
// from the wrong stream shows up.
TEST(ProbeRules, OnlyTheFirstVideoAndAudioStreamsCount) {
    BareContext context = bare_context();
    AVStream* v1 = add_stream(context.get(), AVMEDIA_TYPE_VIDEO, {1, 1000}, 1000);
    v1->codecpar->codec_id = AV_CODEC_ID_H264;
    v1->codecpar->width = 640;
    std::int32_t matrix[9];
    av_display_rotation_set(matrix, 90); // clockwise, so the matrix reads -90
    // Without the matrix the rotation would be 0 and the later check would fail for an unrelated
    // reason, so the test stops here.
    ASSERT_TRUE(compat::set_display_matrix(v1, matrix));
    AVStream* v2 = add_stream(context.get(), AVMEDIA_TYPE_VIDEO, {1, 1000}, 2000);
    // The second video stream is longer, larger and of another codec, yet the first one is
    // reported: 1000 ticks of 1/1000 second make 1,000,000 microseconds.
    v2->codecpar->codec_id = AV_CODEC_ID_VP9;
    v2->codecpar->width = 1920;
    AVStream* a1 = add_stream(context.get(), AVMEDIA_TYPE_AUDIO, {1, 1000}, 1000);
    a1->codecpar->codec_id = AV_CODEC_ID_OPUS;
    a1->codecpar->sample_rate = 48000;
    av_channel_layout_default(&a1->codecpar->ch_layout, 6);
    AVStream* a2 = add_stream(context.get(), AVMEDIA_TYPE_AUDIO, {1, 1000}, 1000);
    a2->codecpar->codec_id = AV_CODEC_ID_AAC;
    a2->codecpar->sample_rate = 44100;
    add_stream(context.get(), AVMEDIA_TYPE_SUBTITLE, {1, 1000}, 0);
    // A data stream must not be counted among the subtitles, so the count stays at 1.
    add_stream(context.get(), AVMEDIA_TYPE_DATA, {1, 1000}, 0);
    const MediaInfo info = media_info(*context);
    EXPECT_EQ(info.video_codec, "h264");
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.rotation, 270);
    EXPECT_EQ(info.video_duration_us, 1'000'000);
    EXPECT_EQ(info.audio_codec, "opus");
    EXPECT_EQ(info.sample_rate, 48000);
    EXPECT_EQ(info.channels, 6);
    EXPECT_EQ(info.subtitle_count, 1);
}

// An angle is rounded to the nearest quarter turn and brought into one full turn: 44 goes down to
// 0, 46 up to 90, 359 rounds to 360 and wraps to 0, and 450 - 360 = 90. Values that are not finite
// give 0, since converting them to an integer is undefined.
TEST(ProbeRules, RotationAnglesReduceToQuarterTurns) {
    const struct {
        double angle;
        int degrees;
    } cases[] = {{0, 0},      {-0.0, 0},    {90, 90},   {-90, 270},   {180, 180},
                 {-180, 180}, {270, 270},   {-270, 90}, {360, 0},     {720, 0},
                 {89.6, 90},  {-89.9, 270}, {44, 0},    {46, 90},     {359, 0},
                 {-1, 0},     {450, 90},    {NAN, 0},   {INFINITY, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(rotation_degrees(c.angle), c.degrees) << c.angle;
}

} // namespace
} // namespace vemo::ff
