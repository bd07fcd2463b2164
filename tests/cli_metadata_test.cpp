/*
 * Runs the vemo program's metadata-strip task on small generated files and inspects the results
 * with ffprobe. Fixture builders make an MP4, a FLAC and a Matroska file that carry known tags,
 * chapters or an attachment. Each test works on a copy in its own scratch folder, so the shared
 * fixtures stay as they were built. The helpers above the tests reduce a file to short strings or
 * lists, which are compared between input and output or searched for text that must be gone. The
 * checks cover what has to disappear, what has to survive, and where the MP4 index lands.
 */
#include "tests/e2e_media.h"
#include "tests/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::names_in;
using e2e::place_copy;
using e2e::run_vemo;
using testing::ffprobe;
using testing::ffprobe_value;
using testing::scratch_folder;

// The lines before the first [CHAPTER] are file-wide tags; after it, a title names the chapter.
// Times count in 1/1000 s, so START=500 is what ffprobe later prints as 0.500000.
const char* const chapters_and_tags =
    ";FFMETADATA1\n"
    "title=Holiday\n"
    "artist=Someone\n"
    "comment=Private note\n"
    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Intro\n"
    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=End\n";

// 1 s h264 + aac MP4 (index at the end) with a title, artist and comment, language tags on both
// streams, a stream title and two named chapters.
fs::path tagged_mp4() {
    const fs::path meta = testing::run_folder() / "meta_tags.txt";
    // The run folder is shared by the tests, so the text is written once and reused by later
    // callers.
    if (!fs::exists(meta))
        testing::write_file(meta, chapters_and_tags);
    // Inputs are numbered in the order given: 0 is the picture, 1 the sound, 2 the text file. Only
    // 0 and 1 are mapped as streams, while tags and chapters are taken from 2. No faststart flag
    // is passed, so the muxer writes the index after the media data; the index test depends on
    // that, and adding the flag here would make its first assertion fail.
    return testing::ffmpeg_fixture("meta_tagged.mp4",
                                   {"-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc2=size=160x120:rate=25:duration=1",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=440:sample_rate=44100:duration=1",
                                    "-i",
                                    meta.string(),
                                    "-map",
                                    "0",
                                    "-map",
                                    "1",
                                    "-map_metadata",
                                    "2",
                                    "-map_chapters",
                                    "2",
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    "ultrafast",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-c:a",
                                    "aac",
                                    "-metadata:s:v:0",
                                    "language=eng",
                                    "-metadata:s:a:0",
                                    "language=fra",
                                    "-metadata:s:a:0",
                                    "title=Commentary",
                                    "-shortest"});
}

// The tag values start with a capital, so a case-sensitive search for "Song" cannot be confused
// with the lower-case file name song.flac.
fs::path tagged_flac() {
    return testing::ffmpeg_fixture(
        "meta_song.flac", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-metadata",
                           "title=Song", "-metadata", "artist=Singer", "-c:a", "flac"});
}

// Matroska with a video stream and a font attachment.
fs::path mkv_with_font() {
    const fs::path font = testing::run_folder() / "meta_font.ttf";
    // The content is 256 equal bytes, not a real font. The length matters, because the font test
    // expects an attachment of exactly 256 bytes.
    if (!fs::exists(font))
        testing::write_file(font, std::string(256, '\x42'));
    // Matroska needs a MIME type for an attachment, hence the tag on stream type t. There is no
    // audio input, so the file holds one video stream and the attachment, which the MP4 check at
    // the end of the font test relies on.
    return testing::ffmpeg_fixture(
        "meta_font.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-metadata", "title=Styled", "-attach",
         font.string(), "-metadata:s:t", "mimetype=application/x-truetype-font"});
}

// nk=0 keeps the keys in the output, so callers can look for pairs such as "language=eng" and not
// just for values. p=0 drops the section name in front.
std::string tags_of(const fs::path& file, const std::string& selector) {
    return ffprobe(file, {"-select_streams", selector, "-show_entries", "stream_tags", "-of",
                          "compact=p=0:nk=0"});
}

// The sizes of a stream's packets in order: equal lists mean the stream was copied.
std::vector<long> packet_sizes(const fs::path& file, const std::string& selector) {
    // nw=1 and nk=1 remove the section wrappers and the keys, which leaves one bare number per
    // line for the loop below.
    const std::string text = ffprobe(file, {"-select_streams", selector, "-show_entries",
                                            "packet=size", "-of", "default=nw=1:nk=1"});
    std::vector<long> sizes;
    std::istringstream lines(text);
    // Packets with side data add lines of their own, which hold no plain number.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            sizes.push_back(std::stol(line));
    return sizes;
}

// Returned as ffprobe's text and not as a number, so two files compare equal only if the printed
// digits match.
std::string start_time(const fs::path& file, const std::string& selector) {
    return ffprobe_value(file, "stream=start_time", selector);
}

// Checks the file-wide tags first and then the tags of the first video and audio stream. The file
// must come from tagged_mp4, since the language checks at the end expect its eng and fra.
void expect_user_tags_gone(const fs::path& file) {
    const std::string format = ffprobe(file, {"-show_entries", "format_tags", "-of", "compact"});
    for (const char* key : {"title", "artist", "comment"})
        EXPECT_EQ(format.find(std::string(key) + "="), std::string::npos)
            << file.filename() << ": " << format;
    for (const char* selector : {"v:0", "a:0"}) {
        const std::string tags = tags_of(file, selector);
        // The audio stream of the fixture is titled "Commentary", so this catches a strip that
        // clears the file-wide tags but forgets those on the streams.
        EXPECT_EQ(tags.find("title="), std::string::npos) << selector << ": " << tags;
    }
    // Players choose a track by its language; it says nothing about the file's maker.
    EXPECT_NE(tags_of(file, "v:0").find("language=eng"), std::string::npos) << file.filename();
    EXPECT_NE(tags_of(file, "a:0").find("language=fra"), std::string::npos) << file.filename();
}

TEST(CliMetadata, TagsGoWhileStreamsAndChaptersStay) {
    const fs::path dir = scratch_folder("strip");
    const fs::path input = place_copy(tagged_mp4(), dir / "in" / "holiday.mp4");
    // Proves that the title is in the input. Without this, a fixture that lost its tags would let
    // the checks for missing tags succeed for no reason.
    ASSERT_NE(ffprobe(input, {"-show_entries", "format_tags"}).find("Holiday"), std::string::npos);

    // The empty string stands for a run without --format, where the output keeps the input's MP4
    // container. The second pass changes the container to Matroska while the streams are still
    // expected to be copied.
    for (const char* format : {"", "mkv"}) {
        // The folders become "out" and "outmkv", so names_in sees the result of one pass at a
        // time.
        const fs::path out = dir / (std::string("out") + format);
        std::vector<std::string> args = {"run",          "--task", "metadata-strip",
                                         input.string(), "-o",     out.string()};
        if (*format)
            args.insert(args.end(), {"--format", format});
        const e2e::Run run = run_vemo(args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string name = *format ? "holiday.mkv" : "holiday.mp4";
        EXPECT_EQ(names_in(out), std::vector<std::string>{name});
        const fs::path output = out / name;
        expect_user_tags_gone(output);
        EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "v:0"), "h264");
        EXPECT_EQ(ffprobe_value(output, "stream=codec_name", "a:0"), "aac");
        EXPECT_EQ(packet_sizes(output, "v:0"), packet_sizes(input, "v:0")) << "copied, not coded";
        EXPECT_EQ(packet_sizes(output, "a:0"), packet_sizes(input, "a:0"));
        // Two empty lists would also compare equal. The fixture has 25 frames, so more than 20
        // sizes shows that ffprobe really returned packets.
        EXPECT_GT(packet_sizes(output, "v:0").size(), 20u);
        if (!*format) {
            // The AAC priming stays before 0, so picture and sound keep their timing.
            EXPECT_EQ(start_time(output, "v:0"), start_time(input, "v:0"));
            EXPECT_EQ(start_time(output, "a:0"), start_time(input, "a:0"));
            // An unchanged duration together with the unchanged start shows that no sound was cut
            // or added at either end.
            EXPECT_EQ(ffprobe_value(output, "stream=duration", "a:0"),
                      ffprobe_value(input, "stream=duration", "a:0"));
        }
        // Each line is a chapter's start followed by its title. The titles must survive although
        // the file's own title is removed, so a strip that cleared every "title" would fail here.
        EXPECT_EQ(ffprobe(output, {"-show_entries", "chapter_tags=title:chapter=start_time", "-of",
                                   "csv=p=0"}),
                  "0.000000,Intro\n0.500000,End")
            << name;
    }

    const fs::path song = place_copy(tagged_flac(), dir / "in" / "song.flac");
    // Input and output folder are the same, so the plain name song.flac would overwrite the
    // source. The task has to pick song_converted.flac instead.
    const e2e::Run run = run_vemo(
        {"run", "--task", "metadata-strip", "-q", song.string(), "-o", (dir / "in").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[ok]   song.flac -> song_converted.flac"), std::string::npos)
        << run.out;
    // Stream tags and file-wide tags are joined into one string, so a value left in either place
    // is found by the same search.
    const std::string tags = tags_of(dir / "in" / "song_converted.flac", "a:0") +
                             ffprobe(dir / "in" / "song_converted.flac",
                                     {"-show_entries", "format_tags", "-of", "compact"});
    EXPECT_EQ(tags.find("Song"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Singer"), std::string::npos) << tags;
    EXPECT_EQ(ffprobe_value(dir / "in" / "song_converted.flac", "stream=codec_name", "a:0"),
              "flac");
}

TEST(CliMetadata, Mp4OutputHasItsIndexFirstUnlessAskedNotTo) {
    const fs::path dir = scratch_folder("faststart");
    const fs::path input = place_copy(tagged_mp4(), dir / "clip.mp4");
    // Looks up the index (moov) and the media data (mdat) among the top-level boxes and compares
    // their positions. If moov is missing, its iterator is the end and the result is false, but
    // the expectation inside has already reported the failure.
    auto index_first = [](const fs::path& file) {
        const std::vector<std::string> boxes = e2e::top_level_boxes(file);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        EXPECT_TRUE(moov != boxes.end() && mdat != boxes.end()) << file;
        return moov < mdat;
    };
    // If the input already had its index first, the default run below could pass by merely keeping
    // the order.
    ASSERT_FALSE(index_first(input)) << "the fixture has its index at the end";

    e2e::Run run = run_vemo(
        {"run", "--task", "metadata-strip", input.string(), "-o", (dir / "fast").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(index_first(dir / "fast" / "clip.mp4"));

    // The same input goes to a second folder, so neither run meets the other's clip.mp4 and both
    // outputs keep the plain name.
    run = run_vemo({"run", "--task", "metadata-strip", "--no-faststart", input.string(), "-o",
                    (dir / "slow").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(index_first(dir / "slow" / "clip.mp4"));
}

TEST(CliMetadata, FontAttachmentStaysInMatroskaAndIsLeftOutOfMp4) {
    const fs::path dir = scratch_folder("font");
    const fs::path input = place_copy(mkv_with_font(), dir / "in" / "styled.mkv");
    // Makes sure that the fixture really carries the attachment before its survival is tested.
    ASSERT_EQ(ffprobe_value(input, "stream=codec_type", "t"), "attachment");

    e2e::Run run =
        run_vemo({"run", "--task", "metadata-strip", input.string(), "-o", (dir / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path mkv = dir / "out" / "styled.mkv";
    EXPECT_EQ(ffprobe_value(mkv, "stream=codec_type", "t"), "attachment");
    // ffmpeg stored the font's file name as a tag on the attachment. Matroska users find a font by
    // it, so stripping has to leave this tag alone while the title "Styled" goes.
    EXPECT_NE(tags_of(mkv, "t").find("filename=meta_font.ttf"), std::string::npos)
        << tags_of(mkv, "t");
    EXPECT_EQ(ffprobe(mkv, {"-show_entries", "format_tags", "-of", "compact"}).find("Styled"),
              std::string::npos);
    // The attachment is copied whole.
    EXPECT_EQ(ffprobe_value(mkv, "stream=extradata_size", "t"), "256");

    // The output folder is reused; styled.mp4 does not clash with the styled.mkv written above.
    run = run_vemo({"run", "--task", "metadata-strip", "--format", "mp4", input.string(), "-o",
                    (dir / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path mp4 = dir / "out" / "styled.mp4";
    // The query lists every stream of the file, so the exact match on a single "video" also rules
    // out a leftover attachment or data stream.
    EXPECT_EQ(ffprobe(mp4, {"-show_entries", "stream=codec_type", "-of", "csv=p=0"}), "video");
}

} // namespace
} // namespace vemo
