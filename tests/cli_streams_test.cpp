// What a user is told, and what comes out, for files shaped like those people have: a folder of
// formats the scan does not take, a downloaded film with several tracks, a phone's HEIC photo,
// Windows-1252 subtitles and a photograph with its GPS position.
#include "tests/e2e_media.h"
#include "tests/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::file_bytes;
using e2e::names_in;
using e2e::put_file;
using e2e::run_vemo;
using testing::ffprobe;
using testing::ffprobe_value;
using testing::scratch_folder;

// When a folder holds nothing the command accepts, the run ends with status 1 and says on standard
// error both that no input matched and which files were passed over.
TEST(CliStreams, FolderOfUnlistedFormatsSaysWhatItSkipped) {
    const fs::path dir = scratch_folder("unlisted");
    // The contents do not matter, since the message blames the extension. The files are created in
    // a different order from the expected list, which is alphabetical.
    for (const char* name : {"dvd.vob", "phone.3gp", "book.m4b"})
        put_file(dir / "in" / name, "x");
    const e2e::Run run =
        run_vemo({"transcode", (dir / "in").string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no matching input files\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("batch: skipping 3 file(s) in '" + (dir / "in").string() +
                           "' that transcode does not take by their extension (book.m4b, "
                           "dvd.vob, phone.3gp); it takes .mkv, .mov"),
              std::string::npos)
        << run.err;
}

// Checks both halves of a lossy copy: the tracks that reach the output, and the sentence that
// names the ones that do not.
TEST(CliStreams, FilmWithSeveralTracksKeepsItsLanguagesAndSaysWhatWasLeftOut) {
    const fs::path dir = scratch_folder("film");
    put_file(dir / "chapters.txt", ";FFMETADATA1\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=A\n"
                                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=B\n");
    put_file(dir / "en.srt", "1\n00:00:00,100 --> 00:00:00,900\nHello\n\n");
    const fs::path film = dir / "film.mkv";
    // ffmpeg numbers inputs in the order of -i: 0 is the picture, 1 and 2 the tones, 3 the
    // subtitles, 4 the chapter file. Adding or moving an input means renumbering the -map values.
    // Without -map, ffmpeg's own choice would keep a single audio track. The dispositions make the
    // English tone the default and clear the flag on the French one.
    ASSERT_EQ(testing::run_program({"ffmpeg",
                                    "-v",
                                    "error",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc2=size=160x120:rate=25:duration=1",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=f=440:duration=1",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=f=660:duration=1",
                                    "-i",
                                    (dir / "en.srt").string(),
                                    "-i",
                                    (dir / "chapters.txt").string(),
                                    "-map",
                                    "0",
                                    "-map",
                                    "1",
                                    "-map",
                                    "2",
                                    "-map",
                                    "3",
                                    "-map_chapters",
                                    "4",
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    "ultrafast",
                                    "-c:a",
                                    "libopus",
                                    "-c:s",
                                    "srt",
                                    "-metadata:s:v",
                                    "language=eng",
                                    "-metadata:s:a:0",
                                    "language=eng",
                                    "-metadata:s:a:1",
                                    "language=fre",
                                    "-metadata:s:s",
                                    "language=eng",
                                    "-disposition:a:0",
                                    "default",
                                    "-disposition:a:1",
                                    "0",
                                    film.string()}),
              0);

    const e2e::Run run = run_vemo({"run", "--task", "transcode", "--vcodec", "copy", "--acodec",
                                   "copy", film.string(), "-o", (dir / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path out = dir / "out" / "film.mkv";
    // One line comes back per stream, so two lines also prove that neither the second audio track
    // nor the subtitles got through.
    EXPECT_EQ(ffprobe_value(out, "stream=codec_type"), "video\naudio");
    // Had the French track been chosen, the second line would read fre.
    EXPECT_EQ(ffprobe_value(out, "stream_tags=language"), "eng\neng");
    EXPECT_EQ(ffprobe_value(out, "stream_disposition=default", "a"), "1");
    std::string languages;
    // A second opinion that counts only when mediainfo runs and returns 0; a machine without the
    // tool skips it.
    if (testing::run_program({"mediainfo", "--Inform=General;%Audio_Language_List%", out.string()},
                             &languages) == 0) {
        // English has seven letters, so a line break or more text after it is ignored. An empty
        // result fails the check without making substr throw.
        EXPECT_EQ(languages.substr(0, 7), "English") << languages;
    }
    EXPECT_NE(run.err.find("video: '" + film.string() +
                           "': left out 1 audio track (fre), 1 subtitle track (eng), 2 chapters "
                           "(the task writes only the best video and audio track)"),
              std::string::npos)
        << run.err;
}

TEST(CliStreams, HeicPhotoFailsWithASentence) {
    const fs::path dir = scratch_folder("heic");
    // The first box is 24 bytes, hex 18: size 4, ftyp 4, brand 4, four zero bytes and two more
    // brands of 4 each. The length argument keeps the leading zeros, which would otherwise end the
    // string at once. ftypheic is a separate literal because its f would be read as another digit
    // of the escape.
    std::string heic =
        std::string("\0\0\0\x18", 4) + "ftypheic" + std::string(4, '\0') + "mif1heic";
    heic += std::string("\0\0\0\x08mdat", 8) + std::string(300, '\x33');
    const fs::path photo = put_file(dir / "IMG_0001.HEIC", heic);
    const e2e::Run run =
        run_vemo({"run", "--task", "image-convert", photo.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    // The result of each file is printed on standard output, so the failure is looked for there.
    // The match ends at a colon and a space, which leaves the detail after it open.
    EXPECT_NE(run.out.find("[fail] IMG_0001.HEIC: open input '" + photo.string() +
                           "': HEIF/HEIC pictures cannot be read by this build; save the picture "
                           "as JPEG or PNG first: "),
              std::string::npos)
        << run.out;
}

TEST(CliStreams, Windows1252SubtitlesComeOutWholeInUtf8) {
    const fs::path dir = scratch_folder("cp1252");
    // Bytes E9, E8 and EF mean the same letters in Latin-1, but 93, 94 and 80 are control codes
    // there and curly quotes and the euro sign in Windows-1252. The third cue therefore tells the
    // two encodings apart.
    const fs::path srt = put_file(dir / "film.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\n"
                                                    "Caf\xE9 cr\xE8me\r\n\r\n"
                                                    "2\r\n00:00:03,000 --> 00:00:04,000\r\n"
                                                    "plain\r\n\r\n"
                                                    "3\r\n00:00:05,000 --> 00:00:06,000\r\n"
                                                    "\x93na\xEFve\x94 \x80\r\n\r\n");
    const e2e::Run run =
        run_vemo({"run", "--task", "subtitle-extract", srt.string(), "-o", (dir / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string text = file_bytes(dir / "out" / "film.srt");
    EXPECT_NE(text.find("Caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos) << text;
    // Byte 93 becomes U+201C, which is E2 80 9C in UTF-8, and byte 80 becomes U+20AC, which is E2
    // 82 AC.
    EXPECT_NE(text.find("\xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D \xE2\x82\xAC"), std::string::npos)
        << text;
    // The output must also parse as subtitles: packets at 1, 3 and 5 s show that no cue was lost
    // or moved.
    EXPECT_EQ(ffprobe(dir / "out" / "film.srt",
                      {"-show_entries", "packet=pts_time", "-of", "default=nw=1:nk=1"}),
              "1.000000\n3.000000\n5.000000");
}

// A picture must fail here rather than pass through, since a copy that kept its metadata would
// look like a finished job.
TEST(CliStreams, MetadataStripRefusesAPhotoInsteadOfCopyingItsExif) {
    const fs::path dir = scratch_folder("photo");
    const fs::path photo = dir / "photo.jpg";
    ASSERT_EQ(testing::run_program({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                    "testsrc2=size=64x48", "-frames:v", "1", photo.string()}),
              0);
    const e2e::Run run =
        run_vemo({"run", "--task", "metadata-strip", photo.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("[fail] photo.jpg: '" + photo.string() +
                           "' is a picture: metadata-strip takes video and audio files"),
              std::string::npos)
        << run.out;
    // The refusal must come with no output file at all.
    EXPECT_TRUE(names_in(dir / "out").empty());
}

} // namespace
} // namespace vemo
