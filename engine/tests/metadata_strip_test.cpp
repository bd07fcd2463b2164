/*
 * Exercises remux_without_metadata on generated media and checks that identifying tags vanish
 * while what playback needs survives: languages, chapters, the default track, fonts, cover flag
 * and rotation. Most tests build a source with the ffmpeg fixture helpers, pass it through strip()
 * and read the output back with ffprobe, with mediainfo or as raw bytes. Pictures take another
 * path: run_job has to refuse them for stripping, and image conversion has to deliver the cleaned
 * copy. Outputs mostly go to the "strip" scratch folder under a different file name per test.
 */
#include "engine/ops/metadata_strip.h"

#include "engine/batch/job_runner.h"
#include "engine/ff/media_error.h"
#include "engine/runtime/cancel.h"
#include "testing/exif_fixture.h"
#include "testing/fixtures.h"
#include "testing/rotated_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vemo::ff {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg_fixture;
using testing::ffprobe;
using testing::ffprobe_value;

// An MP4 with container tags, per-stream languages, a timecode data stream and two chapters.
fs::path tagged_mp4() {
    const fs::path chapters = testing::run_folder() / "strip_chapters.txt";
    // The chapter file is written once per run folder and reused by later calls. The temporary
    // stream closes at the end of its statement, so the text is on disk before ffmpeg reads it.
    // With a time base of 1/1000, END=1000 is one second, which gives chapters of 0 to 1 s and 1
    // to 2 s.
    if (!fs::exists(chapters)) {
        std::ofstream(chapters) << ";FFMETADATA1\ntitle=Secret Title\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Intro\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=End\n";
    }
    // Inputs count from zero: 0 is the picture, 1 the tone, 2 the chapter file. Both -map_metadata
    // and -map_chapters therefore name 2, and adding an input before the chapter file would shift
    // that number. The title comes from the file, artist and comment from the command line.
    return ffmpeg_fixture("strip_tagged.mp4", {"-f",
                                               "lavfi",
                                               "-i",
                                               "testsrc=size=160x120:rate=25:duration=2",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "sine=duration=2",
                                               "-i",
                                               chapters.string(),
                                               "-map",
                                               "0",
                                               "-map",
                                               "1",
                                               "-map_metadata",
                                               "2",
                                               "-map_chapters",
                                               "2",
                                               "-metadata",
                                               "artist=Someone",
                                               "-metadata",
                                               "comment=hello",
                                               "-metadata:s:v:0",
                                               "language=eng",
                                               "-metadata:s:a:0",
                                               "language=fra",
                                               "-c:v",
                                               "libx264",
                                               "-c:a",
                                               "aac",
                                               "-timecode",
                                               "00:00:00:00"});
}

// A Matroska file with two audio tracks (the second one the default) and a font attachment.
fs::path font_mkv() {
    // The default flag sits on the second audio track on purpose: a remux that lost the flags, or
    // simply marked the first track, would show up. Matroska wants a MIME type for an attachment,
    // hence the last option. The font has to exist at this path on the test machine.
    return ffmpeg_fixture("strip_font.mkv", {"-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc=size=160x120:rate=25:duration=1",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "sine=duration=1",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "sine=f=880:duration=1",
                                             "-map",
                                             "0",
                                             "-map",
                                             "1",
                                             "-map",
                                             "2",
                                             "-c:v",
                                             "libx264",
                                             "-c:a",
                                             "libopus",
                                             "-metadata",
                                             "title=Secret Title",
                                             "-metadata:s:a:0",
                                             "language=fra",
                                             "-disposition:a:0",
                                             "0",
                                             "-disposition:a:1",
                                             "default",
                                             "-attach",
                                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                             "-metadata:s:t",
                                             "mimetype=application/x-truetype-font"});
}

void strip(const fs::path& in, const fs::path& out, bool faststart = true,
           const CancelToken* cancel = nullptr, ProgressTracker* progress = nullptr) {
    ProgressTracker own;
    ProgressTracker& tracker = progress ? *progress : own;
    // With a caller's tracker nothing is registered here. Progress is reported under entry 1, so
    // the caller must have added its entry beforehand and that entry must be number 1. Without
    // one, the local tracker gets an entry of its own.
    const int entry = progress ? 1 : tracker.add("strip", 0);
    VideoJobSettings settings;
    settings.faststart = faststart;
    settings.cancel = cancel;
    remux_without_metadata(in, out, settings, &tracker, entry);
}

// The container's tags and those of the video and audio streams (an MP4 muxer adds a chapter
// text track with its own language).
std::string all_tags(const fs::path& file) {
    // The output holds key=value lines, so a search in it catches tag names such as "timecode" as
    // well as tag values.
    std::string tags = ffprobe(file, {"-show_entries", "format_tags", "-of", "default=nw=1"});
    for (const char* streams : {"v", "a"})
        tags += "\n" + ffprobe(file, {"-select_streams", streams, "-show_entries", "stream_tags",
                                      "-of", "default=nw=1"});
    return tags;
}

// Crosses from MP4 to Matroska, so tags that only the MP4 side carries, such as handler names,
// must not travel along as ordinary tags.
TEST(MetadataStrip, TagsGoChaptersStayDataStreamsAreLeftOut) {
    const fs::path out = testing::scratch_folder("strip") / "clean.mkv";
    ProgressTracker tracker;
    const int entry = tracker.add("strip", 0);
    strip(tagged_mp4(), out, true, nullptr, &tracker);

    const std::string tags = all_tags(out);
    for (const char* gone : {"Secret Title", "Someone", "hello", "timecode", "handler"})
        EXPECT_EQ(tags.find(gone), std::string::npos) << gone << " survived in:\n" << tags;
    EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "video\naudio");
    // A track's language is how players choose it, not data about its maker.
    EXPECT_EQ(ffprobe_value(out, "stream_tags=language"), "eng\nfra");
    // Chapter titles are content and stay, although the container title from the same chapter file
    // has to go. nk=1 drops the keys and leaves bare values.
    EXPECT_EQ(ffprobe(out, {"-show_entries", "chapter_tags=title", "-of", "default=nw=1:nk=1"}),
              "Intro\nEnd");
    // Start and end alternate, chapter by chapter: 0 to 1, then 1 to 2 seconds.
    EXPECT_EQ(
        ffprobe(out, {"-show_entries", "chapter=start_time,end_time", "-of", "default=nw=1:nk=1"}),
        "0.000000\n1.000000\n1.000000\n2.000000");

    // done has to finish level with total; a remux that stopped reporting before the end would
    // leave it short.
    const auto status = tracker.entry_status(entry);
    EXPECT_GT(status.total, 1900000);
    EXPECT_EQ(status.done, status.total);
}

TEST(MetadataStrip, Mp4OutputIsFaststartAndClean) {
    // The upper-case extension is deliberate: choosing the container and applying faststart must
    // not depend on its case.
    const fs::path out = testing::scratch_folder("strip") / "clean.MP4";
    strip(tagged_mp4(), out);

    std::ifstream file(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const auto moov = bytes.find("moov");
    const auto mdat = bytes.find("mdat");
    // These must be assertions: npos is the largest size_t, so with mdat missing the comparison
    // below would pass for any moov position.
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat);

    const std::string tags = all_tags(out);
    // "handler" is not in this list, unlike in the Matroska test, because an MP4 muxer writes
    // handler names of its own.
    for (const char* gone : {"Secret Title", "Someone", "hello", "timecode"})
        EXPECT_EQ(tags.find(gone), std::string::npos) << gone << " survived in:\n" << tags;
    EXPECT_EQ(ffprobe(out, {"-show_entries", "chapter_tags=title", "-of", "default=nw=1:nk=1"}),
              "Intro\nEnd");
    EXPECT_EQ(ffprobe_value(out, "stream_tags=language", "v"), "eng");
    EXPECT_EQ(ffprobe_value(out, "stream_tags=language", "a"), "fra");
}

// The index describes packets already written, so the muxer naturally puts it after the media
// data. This shows that the order in the faststart test comes from the setting.
TEST(MetadataStrip, WithoutFaststartTheIndexStaysAtTheEnd) {
    const fs::path out = testing::scratch_folder("strip") / "slow.mp4";
    strip(tagged_mp4(), out, false);
    std::ifstream file(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_GT(bytes.find("moov"), bytes.find("mdat"));
}

TEST(MetadataStrip, MatroskaKeepsTheFontAttachmentAndTheDefaultTrack) {
    const fs::path out = testing::scratch_folder("strip") / "font.mkv";
    ASSERT_NO_THROW(strip(font_mkv(), out));

    EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "video\naudio\naudio\nattachment");
    EXPECT_EQ(ffprobe_value(out, "stream_tags=filename", "t"), "DejaVuSans.ttf");
    EXPECT_EQ(ffprobe_value(out, "stream_tags=mimetype", "t"), "application/x-truetype-font");
    // One line per audio track, in stream order: the first is not the default, the second is.
    EXPECT_EQ(ffprobe_value(out, "stream_disposition=default", "a"), "0\n1");
    EXPECT_EQ(all_tags(out).find("Secret Title"), std::string::npos) << all_tags(out);
    EXPECT_EQ(ffprobe_value(out, "stream_tags=language", "a:0"), "fra");
    // An attachment entry could keep its name and type yet lose its data. Output larger than the
    // font alone rules that out.
    EXPECT_GT(fs::file_size(out), fs::file_size("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
}

// MP4 has no place for a font attachment. The stream is dropped instead of failing the whole job,
// and both audio tracks still come through.
TEST(MetadataStrip, AttachmentsAreLeftOutOfOtherContainers) {
    const fs::path out = testing::scratch_folder("strip") / "font.mp4";
    ASSERT_NO_THROW(strip(font_mkv(), out));
    EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "video\naudio\naudio");
}

// A cover is stored as a video stream with the attached_pic flag. If the flag were lost, players
// would treat the picture as an ordinary video track.
TEST(MetadataStrip, CoverPictureStaysACover) {
    const fs::path song =
        ffmpeg_fixture("strip_cover.m4a",
                       {"-f", "lavfi", "-i", "sine=duration=1", "-i", testing::image_png().string(),
                        "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "copy", "-disposition:v:0",
                        "attached_pic", "-metadata", "title=Secret Title"});
    const fs::path out = testing::scratch_folder("strip") / "song.m4a";
    ASSERT_NO_THROW(strip(song, out));
    EXPECT_EQ(ffprobe_value(out, "stream_disposition=attached_pic", "v"), "1");
    EXPECT_EQ(all_tags(out).find("Secret Title"), std::string::npos);
}

TEST(MetadataStrip, PhoneVideoKeepsItsRotation) {
    const fs::path phone = testing::clip_rotated_mp4(-90);
    const fs::path out = testing::scratch_folder("strip") / "phone.mp4";
    ASSERT_NO_THROW(strip(phone, out));
    // The matrix says how to show the picture; without it the clip plays sideways.
    EXPECT_EQ(ffprobe_value(out, "stream_side_data=rotation", "v:0"), "-90");
    std::string before;
    std::string after;
    const std::string rotation = "--Inform=Video;%Rotation%";
    // mediainfo is an optional second opinion: if it can't be run on the source, the comparison is
    // skipped. Once it has worked there, failing on the output is an error.
    if (testing::run_program({"mediainfo", rotation, phone.string()}, &before) == 0) {
        ASSERT_EQ(testing::run_program({"mediainfo", rotation, out.string()}, &after), 0);
        // Guards the comparison below, since two empty answers would also be equal.
        EXPECT_NE(before.find("90"), std::string::npos) << before;
        EXPECT_EQ(after, before);
    }
}

// Appends the low bytes of value, least significant first, and drops the rest: 0x010F in two bytes
// becomes 0F 01.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A TIFF block as a phone writes it, reduced to the camera's make and a GPS latitude.
std::string exif_with_gps() {
    // Offsets count from the start of the TIFF block and must follow any change in layout. The
    // header takes 8 bytes and IFD0 takes 2 + 2 * 12 + 4 = 30, so the make starts at 38. Its 10
    // bytes lead to 48, and another 30-byte directory leads to 78.
    constexpr std::uint32_t make_at = 38, gps_at = 48, latitude_at = 78;
    std::string tiff = "II";
    put_le(tiff, 42, 2);
    put_le(tiff, 8, 4);
    put_le(tiff, 2, 2); // IFD0: Make, GPS IFD pointer
    // Each directory entry is 12 bytes: tag, type, count, then the value or its offset. The count
    // of 9 is "CameraCo" plus its terminating zero; the tenth byte written below is padding.
    put_le(tiff, 0x010F, 2), put_le(tiff, 2, 2), put_le(tiff, 9, 4), put_le(tiff, make_at, 4);
    put_le(tiff, 0x8825, 2), put_le(tiff, 4, 2), put_le(tiff, 1, 4), put_le(tiff, gps_at, 4);
    put_le(tiff, 0, 4);
    tiff += std::string("CameraCo\0\0", 10);
    put_le(tiff, 2, 2); // GPS IFD: latitude reference and latitude
    // A value of at most four bytes sits in the entry itself, so "N" and its zero are padded to
    // four instead of being pointed to.
    put_le(tiff, 0x0001, 2), put_le(tiff, 2, 2), put_le(tiff, 2, 4),
        tiff += std::string("N\0\0\0", 4);
    put_le(tiff, 0x0002, 2), put_le(tiff, 5, 2), put_le(tiff, 3, 4), put_le(tiff, latitude_at, 4);
    put_le(tiff, 0, 4);
    // Three fractions, numerator first: 48/1 degrees, 51/1 minutes and 2400/100 = 24 seconds.
    for (std::uint32_t part : {48u, 1u, 51u, 1u, 2400u, 100u})
        put_le(tiff, part, 4);
    return tiff;
}

// A JPEG with an EXIF block holding a GPS position and a comment naming a serial number.
fs::path photo_with_gps() {
    const fs::path plain = testing::exif_photo(0, "jpg");
    std::ifstream in(plain, std::ios::binary);
    const std::string jpeg{std::istreambuf_iterator<char>(in), {}};
    // The explicit length keeps the two zero bytes; a plain string literal would end at the first
    // one.
    const std::string exif = std::string("Exif\0\0", 6) + exif_with_gps();
    const std::string comment = "serial SN-4711";
    auto segment = [](char marker, const std::string& body) {
        // A JPEG segment length counts its own two bytes but not the marker, and is stored high
        // byte first. The 14-character comment gives 16, written as 00 10.
        const std::size_t length = body.size() + 2;
        return std::string{'\xFF', marker, static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xFF)} +
               body;
    };
    // Both segments go directly behind the two-byte start-of-image marker, and the rest of the
    // picture follows unchanged.
    return testing::write_file(testing::run_folder() / "strip_gps.jpg",
                               jpeg.substr(0, 2) + segment('\xE1', exif) +
                                   segment('\xFE', comment) + jpeg.substr(2));
}

TEST(MetadataStrip, PicturesAreRefusedNotCopiedWithTheirGps) {
    const fs::path gps = photo_with_gps();
    ASSERT_NE(ffprobe(gps, {"-show_entries", "frame_tags", "-of", "default=nw=1"}).find("CameraCo"),
              std::string::npos)
        << "the fixture's EXIF block is not read";
    // A folder of its own, because the emptiness check below would trip over outputs of the other
    // tests.
    const fs::path folder = testing::scratch_folder("strip-picture");
    for (const fs::path& picture : {gps, testing::image_png(), testing::exif_photo(6, "webp")}) {
        Job job;
        job.input = picture;
        job.output = folder / picture.filename();
        job.task = TaskKind::metadata_strip;
        ProgressTracker tracker;
        const int entry = tracker.add("strip", 0);
        // Goes through run_job, where the refusal comes back as a failed result with a message
        // instead of an exception.
        const JobResult result = run_job(job, ConvertOptions{}, &tracker, entry, 1, nullptr);
        EXPECT_FALSE(result.ok) << picture;
        EXPECT_NE(result.message.find("is a picture: metadata-strip takes video and audio files"),
                  std::string::npos)
            << result.message;
        EXPECT_NE(result.message.find(picture.string()), std::string::npos) << result.message;
        // A refused job must leave nothing behind, not even a partial output.
        EXPECT_TRUE(testing::entry_names(folder).empty()) << picture;
    }

    // The task the refusal points to writes the picture without them.
    Job convert;
    convert.input = gps;
    convert.output = folder / "converted.jpg";
    convert.task = TaskKind::image_convert;
    ProgressTracker tracker;
    const int entry = tracker.add("convert", 0);
    ASSERT_TRUE(run_job(convert, ConvertOptions{}, &tracker, entry, 1, nullptr).ok);
    // Searching the raw bytes also covers the comment segment, wherever a decoder would or
    // wouldn't report it.
    std::ifstream file(convert.output, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    for (const char* gone : {"Exif", "CameraCo", "SN-4711"})
        EXPECT_EQ(bytes.find(gone), std::string::npos) << gone;
    EXPECT_EQ(ffprobe(convert.output, {"-show_entries", "frame_tags", "-of", "default=nw=1"}), "");
}

// The token is already cancelled when the remux starts, so the call has to end in CancelledError
// instead of finishing the file.
TEST(MetadataStrip, CancelledBeforeTheFirstPacket) {
    const fs::path out = testing::scratch_folder("strip") / "cancelled.mkv";
    CancelToken token;
    token.cancel();
    EXPECT_THROW(strip(tagged_mp4(), out, true, &token), CancelledError);
}

TEST(MetadataStrip, UnknownContainerHasNoMuxer) {
    const fs::path out = testing::scratch_folder("strip") / "clean.notacontainer";
    // Caught by hand because the message matters too: it must name the output path. An exception
    // of another type escapes this handler and fails the test.
    try {
        strip(tagged_mp4(), out);
        FAIL() << "expected a MediaError";
    } catch (const MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("no muxer for '" + out.string() + "'"),
                  std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace vemo::ff
