#include "engine/ops/metadata_strip.h"

#include "engine/ff/media_error.h"
#include "engine/runtime/cancel.h"
#include "testing/fixtures.h"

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
    if (!fs::exists(chapters)) {
        std::ofstream(chapters) << ";FFMETADATA1\ntitle=Secret Title\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Intro\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=End\n";
    }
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
           const std::atomic<bool>* cancel = nullptr, ProgressTracker* progress = nullptr) {
    ProgressTracker own;
    ProgressTracker& tracker = progress ? *progress : own;
    const int entry = progress ? 1 : tracker.add("strip", 0);
    VideoJobSettings settings;
    settings.faststart = faststart;
    settings.cancel = cancel;
    remux_without_metadata(in, out, settings, &tracker, entry);
}

// The container's tags and those of the video and audio streams (an MP4 muxer adds a chapter
// text track with its own language).
std::string all_tags(const fs::path& file) {
    std::string tags = ffprobe(file, {"-show_entries", "format_tags", "-of", "default=nw=1"});
    for (const char* streams : {"v", "a"})
        tags += "\n" + ffprobe(file, {"-select_streams", streams, "-show_entries", "stream_tags",
                                      "-of", "default=nw=1"});
    return tags;
}

TEST(MetadataStrip, TagsGoChaptersStayDataStreamsAreLeftOut) {
    const fs::path out = testing::scratch_folder("strip") / "clean.mkv";
    ProgressTracker tracker;
    const int entry = tracker.add("strip", 0);
    strip(tagged_mp4(), out, true, nullptr, &tracker);

    const std::string tags = all_tags(out);
    for (const char* gone : {"Secret Title", "Someone", "hello", "eng", "fra", "timecode"})
        EXPECT_EQ(tags.find(gone), std::string::npos) << gone << " survived in:\n" << tags;
    EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "video\naudio");
    EXPECT_EQ(ffprobe(out, {"-show_entries", "chapter_tags=title", "-of", "default=nw=1:nk=1"}),
              "Intro\nEnd");
    EXPECT_EQ(
        ffprobe(out, {"-show_entries", "chapter=start_time,end_time", "-of", "default=nw=1:nk=1"}),
        "0.000000\n1.000000\n1.000000\n2.000000");

    const auto status = tracker.entry_status(entry);
    EXPECT_GT(status.total, 1900000);
    EXPECT_EQ(status.done, status.total);
}

TEST(MetadataStrip, Mp4OutputIsFaststartAndClean) {
    const fs::path out = testing::scratch_folder("strip") / "clean.MP4";
    strip(tagged_mp4(), out);

    std::ifstream file(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const auto moov = bytes.find("moov");
    const auto mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat);

    const std::string tags = all_tags(out);
    for (const char* gone : {"Secret Title", "Someone", "hello", "eng", "fra", "timecode"})
        EXPECT_EQ(tags.find(gone), std::string::npos) << gone << " survived in:\n" << tags;
    EXPECT_EQ(ffprobe(out, {"-show_entries", "chapter_tags=title", "-of", "default=nw=1:nk=1"}),
              "Intro\nEnd");
}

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
    EXPECT_EQ(ffprobe_value(out, "stream_disposition=default", "a"), "0\n1");
    const std::string tags = all_tags(out);
    EXPECT_EQ(tags.find("Secret Title"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("fra"), std::string::npos) << tags;
    EXPECT_GT(fs::file_size(out), fs::file_size("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
}

TEST(MetadataStrip, AttachmentsAreLeftOutOfOtherContainers) {
    const fs::path out = testing::scratch_folder("strip") / "font.mp4";
    ASSERT_NO_THROW(strip(font_mkv(), out));
    EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "video\naudio\naudio");
}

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

TEST(MetadataStrip, CancelledBeforeTheFirstPacket) {
    const fs::path out = testing::scratch_folder("strip") / "cancelled.mkv";
    CancelToken token;
    token.cancelled = true;
    EXPECT_THROW(strip(tagged_mp4(), out, true, &token.cancelled), CancelledError);
}

TEST(MetadataStrip, UnknownContainerHasNoMuxer) {
    const fs::path out = testing::scratch_folder("strip") / "clean.notacontainer";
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
