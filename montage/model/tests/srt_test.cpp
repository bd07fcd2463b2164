/*
 * Checks subtitle files in both directions, plus the guards on project size and on the output
 * path. The import tests put raw bytes into a scratch file, run import_srt on it and compare
 * either the resulting titles or the exact error text. The export tests build titles in memory,
 * write them out and compare the file's bytes, and one of them feeds the result back through the
 * import. Faults are reported through a bool and a message string, so a changed wording fails here
 * too. The time parser and formatter that timestamps depend on are also tested alone.
 */
#include "engine/runtime/text_decoding.h"
#include "montage/model/output_target.h"
#include "montage/model/project_limits.h"
#include "montage/model/srt.h"
#include "montage/model/vocabulary.h"
#include "testing/fixtures.h"
#include "testing/output_faults.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each CR LF pair as two bytes, so the export tests compare what is really on
// disk. A file that cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Imports the text; on failure returns no titles and leaves the message in `error`.
std::vector<Title> import_text(const std::string& text, std::string& error) {
    // import_srt takes a path, not text, so the input has to pass through a real file. The stream
    // of bytes is written as given, including byte-order marks and odd line ends.
    const fs::path file = testing::write_file(testing::scratch_folder("srt") / "in.srt", text);
    std::vector<Title> titles;
    if (!import_srt(file, titles, error))
        return {};
    return titles;
}

// Does no checking, so tests can build reversed, empty or negative ranges. The remaining fields
// keep a new title's values, unlike an imported title, which gets its own size and effect.
Title subtitle(double start, double end, std::string text) {
    Title title;
    title.kind = TitleKind::subtitle;
    title.start = start;
    title.end = end;
    title.text = std::move(text);
    return title;
}

// A timestamp needs hours, minutes, seconds and a fraction. The fraction may follow a comma or a
// dot and has one to three digits, read as a decimal fraction: "1,5" is 1.5 seconds, not 1.005.
// Hours may have one digit or more than two.
TEST(SrtTime, ParsesTheTimestampForms) {
    const std::pair<const char*, double> good[] = {{"00:00:01,500", 1.5},
                                                   {"00:00:02.25", 2.25},
                                                   {"01:02:03,004", 3723.004},
                                                   {"0:0:1,5", 1.5},
                                                   {"123:59:59,999", 123 * 3600 + 3599.999},
                                                   {"00:01:00.05", 60.05},
                                                   {"00:00:00,005", 0.005}};
    for (const auto& [text, seconds] : good) {
        double out = -1;
        EXPECT_TRUE(parse_srt_time(text, out)) << text;
        EXPECT_DOUBLE_EQ(out, seconds) << text;
    }
    // Refused are a missing or empty field, minutes or seconds of 60, a sign, a space, stray
    // letters, a fourth fraction digit and an hour count too long to accept.
    for (const char* text :
         {"", "00:00:01", "00:01,500", "00:00:60,000", "00:60:00,000", "-1:00:00,000",
          "00:-1:00,000", "00:00:01,5000", "00:00:01,", "00:00:01,5x", "0a:00:01,000",
          "+1:00:01,000", " 00:00:01,000", "00:00:01 ,000", "99999999999:00:00,000", "00::01,000",
          ":00:01,000"}) {
        // No valid timestamp gives -1, so finding it unchanged shows that a refused text leaves
        // the caller's value alone.
        double out = -1;
        EXPECT_FALSE(parse_srt_time(text, out)) << text;
        EXPECT_EQ(out, -1) << text;
    }
}

// The first import sets the reference result. The differently formatted files below must then
// produce equal titles, field by field.
TEST(SrtImport, ReadsNumberedUnnumberedAndMessyFiles) {
    std::string error;
    const std::vector<Title> plain = import_text("1\n00:00:01,000 --> 00:00:02,000\nHello\n"
                                                 "<i>there</i>\n\n2\n00:00:03,000 --> "
                                                 "00:00:04,500\nBye\n",
                                                 error);
    ASSERT_EQ(plain.size(), 2u) << error;
    const Title& first = plain[0];
    EXPECT_EQ(first.kind, TitleKind::subtitle);
    EXPECT_EQ(first.text, "Hello\n<i>there</i>");
    // Size 48 and the box effect are set by the import, whereas the other styling stays as in a
    // new title.
    EXPECT_EQ(first.size, 48);
    EXPECT_EQ(first.effect, TextEffect::box);
    EXPECT_EQ(first.start, 1);
    EXPECT_EQ(first.end, 2);
    // Puts the six fields the import sets back to their defaults. Whatever still differs from a
    // new title was changed by the import as well, so a seventh imported field has to be added to
    // this list.
    Title expected = first;
    expected.kind = Title{}.kind;
    expected.size = Title{}.size;
    expected.effect = Title{}.effect;
    expected.text = Title{}.text;
    expected.start = Title{}.start;
    expected.end = Title{}.end;
    EXPECT_EQ(expected, Title{}); // every other field a new title's
    EXPECT_EQ(plain[1].end, 4.5);

    // The first variant has no cue numbers and no final line end. The second has a byte-order
    // mark, CR LF line ends, extra empty lines, a padded cue number, an arrow without spaces, dots
    // before the fractions, coordinates after the end time and spaces around a text line.
    const char* variants[] = {
        "00:00:01,000 --> 00:00:02,000\nHello\n<i>there</i>\n\n00:00:03,000 --> "
        "00:00:04,500\nBye",
        "\xEF\xBB\xBF\r\n\r\n  1  \r\n00:00:01,000-->00:00:02,000\r\n  Hello \r\n<i>there</i>\r\n"
        "\r\n\r\n\r\n2\r\n 00:00:03.000 --> 00:00:04.5 X1:100 X2:200\r\nBye\r\n\r\n",
    };
    for (const char* text : variants) {
        const std::vector<Title> titles = import_text(text, error);
        EXPECT_EQ(titles, plain) << text << error;
    }

    // Whatever follows the end time on its line is ignored, so the coordinates neither fail the
    // cue nor reach the title.
    const std::vector<Title> positioned =
        import_text("00:00:01,5 --> 00:00:02.25 X1:100 X2:200\nText\n", error);
    ASSERT_EQ(positioned.size(), 1u) << error;
    EXPECT_EQ(positioned[0].start, 1.5);
    EXPECT_EQ(positioned[0].end, 2.25);

    // Without an empty line between them, two cues are one.
    const std::vector<Title> joined = import_text(
        "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n", error);
    // Only an empty line ends a cue, so the second number and its timestamp line become ordinary
    // text of the first title.
    ASSERT_EQ(joined.size(), 1u) << error;
    EXPECT_EQ(joined[0].text, "A\n2\n00:00:03,000 --> 00:00:04,000\nB");
}

// One bad cue makes the whole import fail, even after good ones: in the first case cue 1 is
// complete and still no title comes back.
TEST(SrtImport, TheFirstFaultEndsTheImport) {
    // The message depends on how far a cue gets. A number at the end of the file has no timestamp
    // line, while a number followed by an empty line has an invalid one. With the arrow present,
    // an unreadable time and an end not after the start share one message. The last literal is
    // split after the byte-order mark because a hex escape would otherwise take in the digits "00"
    // that follow.
    const std::pair<std::string, std::string> cases[] = {
        {"1\n00:00:01,000 --> 00:00:02,000\nA\n\n2", "an SRT cue is missing its timestamp line"},
        {"1\n\nA\n", "an SRT cue has an invalid timestamp line"},
        {"1\n00:00:01,000 -> 00:00:02,000\nA\n", "an SRT cue has an invalid timestamp line"},
        {"1\n00:00:02,000 --> 00:00:02,000\nA\n",
         "an SRT cue has an invalid or reversed time range"},
        {"1\n00:00:03,000 --> 00:00:02,000\nA\n",
         "an SRT cue has an invalid or reversed time range"},
        {"1\n00:00:01 --> 00:00:02,000\nA\n", "an SRT cue has an invalid or reversed time range"},
        {"1\n00:00:01,000 --> 00:00:02,000\n\nA\n", "an SRT cue has no subtitle text"},
        {"1\n00:00:01,000 --> 00:00:02,000", "an SRT cue has no subtitle text"},
        {"", "the SRT file contains no subtitle cues"},
        {"\xEF\xBB\xBF\r\n \n", "the SRT file contains no subtitle cues"},
        // A byte-order mark in front of a later line is not removed.
        {"1\n\xEF\xBB\xBF"
         "00:00:01,000 --> 00:00:02,000\nA\n",
         "an SRT cue has an invalid or reversed time range"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_TRUE(import_text(text, error).empty()) << text;
        EXPECT_EQ(error, message) << text;
    }

    const fs::path folder = testing::scratch_folder("srt-open");
    // Starts with one title in the list to show that a file that cannot be opened leaves the
    // caller's titles as they were.
    std::vector<Title> titles{Title{}};
    std::string error;
    EXPECT_FALSE(import_srt(folder / "missing.srt", titles, error));
    EXPECT_EQ(error, "cannot open the SRT subtitle file");
    EXPECT_EQ(titles.size(), 1u);
}

TEST(SrtImport, OtherCharacterSetsArriveAsUtf8) {
    // The three byte strings hold the same cue text in different encodings and must decode to one
    // result. Byte 0x81 has no Windows-1252 character and becomes U+FFFD, so the other two inputs
    // contain that character outright.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        // Windows-1252, as older subtitle tools write it: e acute, the euro sign, an em dash,
        // curly quotes and a byte Windows-1252 leaves unassigned.
        {"cp1252", "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xE9 \x80 5 \x97 \x93ok\x94 \x81\r\n"},
        {"utf-8", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xC3\xA9 \xE2\x82\xAC 5 \xE2\x80\x94 "
                  "\xE2\x80\x9Cok\xE2\x80\x9D \xEF\xBF\xBD\n"},
        {"utf-16le",
         [] {
             const std::u16string text =
                 u"1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\u00E9 \u20AC 5 \u2014 \u201Cok\u201D "
                 u"\uFFFD\r\n";
             // FF FE is the byte-order mark of little-endian UTF-16. Each unit then follows low
             // byte first, so U+20AC becomes AC 20. Appending byte by byte also keeps the zero
             // bytes that ASCII characters produce.
             std::string bytes = "\xFF\xFE";
             for (const char16_t unit : text) {
                 bytes += static_cast<char>(unit & 0xFF);
                 bytes += static_cast<char>(unit >> 8);
             }
             return bytes;
         }()},
    };
    const std::string expected =
        "Caf\xC3\xA9 \xE2\x82\xAC 5 \xE2\x80\x94 \xE2\x80\x9Cok\xE2\x80\x9D "
        "\xEF\xBF\xBD";
    for (const auto& c : cases) {
        std::string error;
        const std::vector<Title> titles = import_text(c.bytes, error);
        ASSERT_EQ(titles.size(), 1u) << c.name << ": " << error;
        EXPECT_EQ(titles[0].text, expected) << c.name;
    }

    // A title an older version imported undecoded still leaves as valid UTF-8.
    const fs::path out = testing::scratch_folder("srt-utf8") / "out.srt";
    std::string error;
    // The title text is not valid UTF-8, so the export has to convert it: E9 becomes C3 A9 and 97
    // becomes E2 80 94, the same mapping the import uses.
    ASSERT_TRUE(export_srt({subtitle(1, 2, "Caf\xE9 \x97 fin")}, out, error)) << error;
    const std::string written = read_bytes(out);
    EXPECT_TRUE(is_valid_utf8(written));
    EXPECT_NE(written.find("Caf\xC3\xA9 \xE2\x80\x94 fin\r\n"), std::string::npos);
}

TEST(SrtImport, MoreCuesThanAProjectHoldsAreRefused) {
    std::string text;
    // The loop runs up to and including the limit, which gives one cue too many: 100001 for a
    // limit of 100000.
    for (std::size_t i = 0; i <= kProjectItemLimit; ++i)
        text += "00:00:01,000 --> 00:00:02,000\nx\n\n";
    std::string error;
    EXPECT_TRUE(import_text(text, error).empty());
    EXPECT_EQ(error, "the SRT file holds more than 100000 cues, more than a project can have");

    // At the limit the file imports, but not into a project that already has titles: the
    // check import, speech to text and Save share says so before anything changes.
    text.resize(text.size() - std::string("00:00:01,000 --> 00:00:02,000\nx\n\n").size());
    const std::vector<Title> titles = import_text(text, error);
    ASSERT_EQ(titles.size(), kProjectItemLimit) << error;
    MontageProject project;
    // An empty string means no error. The check adds the new titles to those already in the
    // project, so 100000 fit into an empty project but not beside one existing title.
    EXPECT_EQ(project_limit_error(project, titles), "");
    project.titles.push_back(subtitle(0, 1, "already there"));
    EXPECT_EQ(project_limit_error(project, titles),
              "the project holds more than 100000 titles, more than a project can have");
}

TEST(SrtImport, AFileLargerThanAProjectHoldsIsRefusedUnread) {
    const fs::path huge = testing::write_file(testing::scratch_folder("srt-huge") / "huge.srt",
                                              "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    // The file starts with a valid cue and is one byte over the limit, so only its size can be the
    // reason for the refusal.
    fs::resize_file(huge, kProjectFileSizeLimit + 1); // sparse: nothing reaches the disk
    std::vector<Title> titles;
    std::string error;
    EXPECT_FALSE(import_srt(huge, titles, error));
    EXPECT_EQ(error, "the SRT subtitle file is larger than 256 MB, more than a project can hold");
}

TEST(OutputTarget, TheProjectFileAndItsMediaAreNeverWrittenOver) {
    const fs::path folder = testing::scratch_folder("target");
    const fs::path clip = testing::write_file(folder / "clip.mp4", "media");
    const fs::path music = testing::write_file(folder / "music.mp3", "media");
    const fs::path picture = testing::write_file(folder / "logo.png", "media");
    // The link's relative target is resolved from the link's own folder. Writing through the link
    // would overwrite the clip, so the check has to follow it.
    fs::create_symlink("clip.mp4", folder / "link to clip.mp4");
    MontageProject project;
    project.document_path = folder / "p.vemo"; // not saved yet: no file of that name
    project.clips.emplace_back().source = clip;
    project.audio.music = music;
    project.graphics.emplace_back().image = picture;

    const std::string own = "the output file is the project file itself; choose another name";
    const std::string source =
        "the output file is one of the project's source files; choose another name";
    EXPECT_EQ(output_target_error(project, folder / "p.vemo"), own);
    // This test creates neither "sub" nor the project file, so the two paths have to be matched by
    // resolving ".." and not by asking the disk whether they are the same file.
    EXPECT_EQ(output_target_error(project, folder / "sub" / ".." / "p.vemo"), own);
    EXPECT_EQ(output_target_error(project, clip), source);
    EXPECT_EQ(output_target_error(project, folder / "link to clip.mp4"), source);
    EXPECT_EQ(output_target_error(project, music), source);
    EXPECT_EQ(output_target_error(project, picture), source);
    // A new name in the same folder is fine: only the files themselves are protected, not the
    // folder that holds them.
    EXPECT_EQ(output_target_error(project, folder / "p.srt"), "");
}

// Cues are sorted by start, and equal starts keep their order in the list. Numbers are given to
// written cues only, so skipped titles leave no holes.
TEST(SrtExport, WritesTheFixedFormByteForByte) {
    const fs::path file = testing::scratch_folder("export") / "out.srt";
    Title opening;
    opening.start = 0;
    opening.end = 9;
    // The list is out of order on purpose. "long" starts at -1, so it sorts first and its start is
    // written as 0. In the second title the empty line and the trailing blanks go, but the space
    // before "b" stays.
    std::vector<Title> titles{
        subtitle(5, 6, "last"),
        subtitle(1, 2.0006, "a\r\n\n b \t"),
        opening, // not a subtitle
        subtitle(1, 3599.9996, "second of the equal starts"),
        subtitle(3, 3, "no length"),
        subtitle(2, 4, " \r\n\t"), // no line left: skipped without a number
        subtitle(-1, 360000, "long"),
    };
    // A leftover message shows that a successful export clears the error.
    std::string error = "stale";
    ASSERT_TRUE(export_srt(titles, file, error)) << error;
    EXPECT_EQ(error, "");
    // The file starts with a UTF-8 byte-order mark and uses CR LF throughout. The mark stands in
    // its own literal so that its last hex escape cannot absorb the cue number "1".
    EXPECT_EQ(read_bytes(file), "\xEF\xBB\xBF"
                                "1\r\n00:00:00,000 --> 100:00:00,000\r\nlong\r\n\r\n"
                                "2\r\n00:00:01,000 --> 00:00:02,001\r\na\r\n b\r\n\r\n"
                                "3\r\n00:00:01,000 --> 01:00:00,000\r\nsecond of the equal "
                                "starts\r\n\r\n"
                                "4\r\n00:00:05,000 --> 00:00:06,000\r\nlast\r\n\r\n");

    // What export writes, import reads back.
    std::vector<Title> back;
    ASSERT_TRUE(import_srt(file, back, error)) << error;
    ASSERT_EQ(back.size(), 4u);
    // The import trims each line, so the space the export kept before "b" is gone after the round
    // trip.
    EXPECT_EQ(back[1].text, "a\nb");
    // The time comes back as written, rounded to milliseconds: 2.001 and not the original 2.0006.
    EXPECT_EQ(back[1].end, 2.001);
}

TEST(SrtExport, RefusesWhenNothingOrNowhereToWrite) {
    const fs::path folder = testing::scratch_folder("export-fail");
    std::string error;
    Title opening;
    // Each title is left out for a different reason: wrong kind, end before start, and blank text.
    // With nothing left the export fails without creating a file.
    EXPECT_FALSE(export_srt({opening, subtitle(2, 1, "reversed"), subtitle(1, 2, " ")},
                            folder / "a.srt", error));
    EXPECT_EQ(error, "there are no subtitles to export");
    EXPECT_FALSE(fs::exists(folder / "a.srt"));
    // The export does not create missing folders. It reports that the file cannot be opened.
    EXPECT_FALSE(export_srt({subtitle(1, 2, "x")}, folder / "none" / "a.srt", error));
    EXPECT_EQ(error, "cannot open the SRT file for writing");
}

TEST(SrtExport, AFullDiskKeepsAnEarlierFile) {
    // The cues take more than 80 bytes each, so 4000 of them need over 320000 bytes, about five
    // times the 65536 available.
    const testing::SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    const fs::path file = testing::write_file(disk.folder() / "out.srt", "an earlier export");
    std::vector<Title> titles;
    for (int i = 0; i < 4000; ++i)
        titles.push_back(subtitle(i, i + 0.5, "a line long enough to fill the small disk soon"));
    std::string error;
    EXPECT_FALSE(export_srt(titles, file, error));
    EXPECT_EQ(error, "the SRT file could not be written");
    // A failed export must leave the earlier file whole, so the new text may not be written
    // straight over it. No entry with ".vemo-tmp" in its name may stay behind either.
    EXPECT_EQ(read_bytes(file), "an earlier export");
    EXPECT_FALSE(testing::folder_has_entry_with(disk.folder(), ".vemo-tmp"));
}

// Rounding happens on the total milliseconds, before the split into fields, so 3599.9996 carries
// all the way to a full hour. Negative times and NaN print as zero.
TEST(SrtTime, FormatsRoundedMilliseconds) {
    EXPECT_EQ(format_srt_time(2.0006), "00:00:02,001");
    EXPECT_EQ(format_srt_time(3599.9996), "01:00:00,000");
    EXPECT_EQ(format_srt_time(-4), "00:00:00,000");
    EXPECT_EQ(format_srt_time(360000), "100:00:00,000");
    EXPECT_EQ(format_srt_time(std::numeric_limits<double>::quiet_NaN()), "00:00:00,000");
    // Infinity is capped to a very large hour count. Only its first four characters are compared.
    EXPECT_EQ(format_srt_time(std::numeric_limits<double>::infinity()).substr(0, 4), "2500");
}

} // namespace
} // namespace vemo
