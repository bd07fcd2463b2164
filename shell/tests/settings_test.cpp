/*
 * Checks how settings travel between text, the Settings record and the disk. Small cases pin the
 * integer parser and the step that applies one key and value; the reading tests then send raw
 * bytes through a file, so line endings, odd keys and size are covered on the real path. The
 * saving tests write a record, look at the result and read it back. The remaining tests point
 * environment variables into scratch folders to show which folder is chosen and when saving is
 * refused.
 */
#include "shell/data_folder.h"
#include "shell/settings.h"
#include "shell/tests/scoped_env.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using vemo::testing::scratch_folder;
using vemo::testing::write_file;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Starts from a default record, so a key that is skipped shows up as its default value. The read
// check is EXPECT_TRUE because ASSERT macros cannot be used in a function that returns a value.
Settings read_text(const std::string& text) {
    const fs::path file = write_file(scratch_folder("ini") / "settings.ini", text);
    Settings settings;
    EXPECT_TRUE(read_settings_file(file, settings));
    return settings;
}

// The fallback passed in is -1, so an expected -1 means the text was refused. Both ends of the int
// range are accepted, and one step beyond each is refused, not cut down to fit.
TEST(ParseSettingInt, AcceptsOnlyAnOptionalMinusAndDigitsThatFitAnInt) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"", -1},
        {"-", -1},
        {"+3", -1},
        {" 3", -1},
        {"3 ", -1},
        {"3x", -1},
        {"1.5", -1},
        {"--1", -1},
        {"0x10", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_setting_int(c.text, -1), c.expected) << '"' << c.text << '"';
}

// Three outcomes are told apart: a number outside the range moves to the nearest bound (crf 99
// gives 63), text that is no int leaves the field alone (preset stays 2), and an out-of-range
// language is ignored, so 12 gives 0 and not 9. The rotation value overflows int and therefore
// counts as malformed, not as too large. Keys must match exactly, including case and spaces.
TEST(ApplySetting, NumbersAreClampedMalformedOnesKeepTheFieldTheLanguageIsTakenOnlyInRange) {
    using Get = std::function<int(const Settings&)>;
    const struct {
        const char* key;
        const char* value;
        Get get;
        int expected;
    } cases[] = {
        {"language", "12", [](const Settings& s) { return s.language; }, 0},
        {"language", "-1", [](const Settings& s) { return s.language; }, 0},
        {"language", "9", [](const Settings& s) { return s.language; }, 9},
        {"crf", "99", [](const Settings& s) { return s.crf; }, 63},
        {"crf", "-5", [](const Settings& s) { return s.crf; }, 0},
        {"jobs", "0", [](const Settings& s) { return s.jobs; }, 1},
        {"jobs", "65", [](const Settings& s) { return s.jobs; }, 64},
        {"image_quality", "0", [](const Settings& s) { return s.image_quality; }, 1},
        {"task", "-3", [](const Settings& s) { return s.task; }, 0},
        {"task", "18", [](const Settings& s) { return s.task; }, 18},
        {"preset", "abc", [](const Settings& s) { return s.preset; }, 2},
        {"size_preset", "+3", [](const Settings& s) { return s.size_preset; }, 0},
        {"audio_codec", "7", [](const Settings& s) { return s.audio_codec; }, 6},
        {"rotation", "99999999999", [](const Settings& s) { return s.rotation; }, 0},
        {"setup_done", "1", [](const Settings& s) { return int(s.setup_done); }, 1},
        {"setup_done", "true", [](const Settings& s) { return int(s.setup_done); }, 0},
        {"setup_done", "1 ", [](const Settings& s) { return int(s.setup_done); }, 0},
        {"crf ", "20", [](const Settings& s) { return s.crf; }, 23},
        {"CRF", "20", [](const Settings& s) { return s.crf; }, 23},
    };
    for (const auto& c : cases) {
        Settings settings;
        apply_setting(c.key, c.value, settings);
        EXPECT_EQ(c.get(settings), c.expected) << c.key << "=" << c.value;
    }
    // The rows above start from setup_done false and language 0, where a refused value and a reset
    // look alike. Starting from true and 4 shows that "0" clears the flag and that "x" keeps the
    // earlier language.
    Settings settings;
    settings.setup_done = true;
    apply_setting("setup_done", "0", settings);
    EXPECT_FALSE(settings.setup_done);
    apply_setting("language", "4", settings);
    apply_setting("language", "x", settings);
    EXPECT_EQ(settings.language, 4);
}

TEST(ReadSettings, CrlfReadsLikeLfAndTheLastOfARepeatedKeyWins) {
    const Settings lf = read_text("crf=30\nwidth=1280\njobs=8\njobs=2\n");
    const Settings crlf = read_text("crf=30\r\nwidth=1280\r\njobs=8\r\njobs=2\r\n");
    EXPECT_EQ(lf, crlf);
    EXPECT_EQ(lf.crf, 30);
    EXPECT_EQ(lf.width, "1280");
    EXPECT_EQ(lf.jobs, 2);
}

TEST(ReadSettings, KeysAndValuesAreNotTrimmedAndStrayLinesAreSkipped) {
    // The byte-order mark is a separate literal because the c of crf is a hex digit and would be
    // taken into the escape.
    const Settings s = read_text("\xef\xbb\xbf"
                                 "crf=30\n\nno equals sign\n=orphan\nunknown=1\n"
                                 "preset = 4\nwidth= 1280 \nend_time=00:01=5\nheight=\r\r\n"
                                 "max_frames=12");
    EXPECT_EQ(s.crf, 23) << "a byte-order mark is part of the first key";
    EXPECT_EQ(s.preset, 2);
    EXPECT_EQ(s.width, " 1280 ");
    EXPECT_EQ(s.end_time, "00:01=5");
    EXPECT_EQ(s.height, "\r") << "only one carriage return ends a line";
    EXPECT_EQ(s.max_frames, "12") << "a last line without a line feed counts";
}

TEST(ReadSettings, TextsAreLenientPathsKeepTheirBytes) {
    // The byte 0xff cannot occur in UTF-8, and 0xe9 followed by a slash is not valid UTF-8 either.
    // A text field turns such a byte into U+FFFD, while a path must keep it, or it would name a
    // different file.
    const Settings s = read_text("gain_db=\xff"
                                 "3\noutdir=/media/caf\xe9/out\n"
                                 "subtitle_file=/home/u/\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a.srt\n");
    EXPECT_EQ(s.gain_db, QString(QChar::ReplacementCharacter) + "3");
    EXPECT_EQ(s.outdir.native(), "/media/caf\xe9/out");
    EXPECT_EQ(s.subtitle_file.native(), "/home/u/\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a.srt");
}

TEST(ReadSettings, AFileFarLargerThanSettingsIsReadOnlyToItsFirstMebibyte) {
    std::string text = "crf=30\n";
    // Seven bytes plus 43691 filler lines of 24 bytes make 1048591, just past the 1048576 of a
    // mebibyte. The jobs and width lines therefore lie beyond the limit, and both fields keep
    // their defaults of 4 and empty text.
    while (text.size() < (1u << 20) - 4)
        text += "filler=0123456789abcdef\n";
    text += "jobs=9\nwidth=77\n";
    const Settings s = read_text(text);
    EXPECT_EQ(s.crf, 30);
    EXPECT_EQ(s.jobs, 4) << "a line cut by the limit is not applied";
    EXPECT_TRUE(s.width.isEmpty());
}

TEST(ReadSettings, MissingFileLeavesTheRecordAsItWas) {
    Settings settings;
    settings.crf = 31;
    EXPECT_FALSE(read_settings_file(scratch_folder("none") / "settings.ini", settings));
    Settings expected;
    expected.crf = 31;
    EXPECT_EQ(settings, expected);
}

// Apart from end_time, whose empty text is also the default, each field gets a value unlike its
// default, so a key lost in writing or reading makes the comparison fail. The numbers stay within
// their ranges, some right at a bound such as crf 0 and jobs 64, so clamping must not alter them.
Settings every_field_changed() {
    Settings s;
    s.language = 7;
    s.task = 18;
    s.video_codec = 4;
    s.audio_codec = 6;
    s.hw = 3;
    s.preset = 0;
    s.crf = 0;
    s.image_quality = 100;
    s.image_format = 4;
    s.frame_format = 2;
    s.subtitle_format = 1;
    s.rotation = 3;
    s.flip = 2;
    s.jobs = 64;
    s.size_preset = 6;
    s.width = "1918";
    s.height = QString::fromUtf8("١٠٨٠");
    s.target_size_mb = "12.5";
    s.start_time = "00:00:01.500";
    s.end_time = "";
    s.audio_bitrate = "320";
    s.audio_rate = "48000";
    s.gain_db = "-3.5";
    s.frame_interval = "0.25";
    s.max_frames = "100";
    s.subtitle_offset = "-250";
    s.subtitle_file = "/srv/subtitles/\xff\xfe film.srt";
    s.outdir = "/media/Vid\xe9os/out=put";
    s.setup_done = true;
    return s;
}

TEST(SaveSettings, RoundTripsEveryFieldWithTheTwentyNineKeysInOrder) {
    const fs::path file = scratch_folder("save") / "deeper" / "vemo" / "settings.ini";
    Settings saved = every_field_changed();
    saved.job_rows.push_back({"/in.mp4", "/out.mp4", JobListRow::kDone, 1.0});
    saved.log_lines.push_back("never written");
    ASSERT_TRUE(save_settings_file(saved, file));

    const std::string text = read_all(file);
    const char* keys[] = {
        "language",        "task",          "video_codec",    "audio_codec",    "hw",
        "preset",          "crf",           "image_quality",  "image_format",   "frame_format",
        "subtitle_format", "rotation",      "flip",           "jobs",           "size_preset",
        "width",           "height",        "target_size_mb", "start_time",     "end_time",
        "audio_bitrate",   "audio_rate",    "gain_db",        "frame_interval", "max_frames",
        "subtitle_offset", "subtitle_file", "outdir",         "setup_done"};
    std::istringstream lines(text);
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        // Stops the test before keys is read past its end, should the file hold more lines than
        // names.
        ASSERT_LT(n, std::size(keys)) << line;
        EXPECT_EQ(line.substr(0, line.find('=')), keys[n]) << "line " << n;
        ++n;
    }
    EXPECT_EQ(n, 29u);
    EXPECT_NE(text.find("\nsetup_done=1\n"), std::string::npos);
    EXPECT_NE(text.find("\noutdir=/media/Vid\xe9os/out=put\n"), std::string::npos);
    EXPECT_EQ(text.find("never written"), std::string::npos);

    Settings read;
    ASSERT_TRUE(read_settings_file(file, read));
    saved.job_rows.clear();
    saved.log_lines.clear();
    EXPECT_EQ(read, saved);
    // Pins the defaults and the exact layout: a field with empty text still gets its line, such as
    // width=.
    EXPECT_EQ(settings_text(Settings()),
              "language=0\ntask=0\nvideo_codec=0\naudio_codec=0\nhw=0\npreset=2\ncrf=23\n"
              "image_quality=85\nimage_format=0\nframe_format=0\nsubtitle_format=0\nrotation=0\n"
              "flip=0\njobs=4\nsize_preset=0\nwidth=\nheight=\ntarget_size_mb=50\nstart_time=\n"
              "end_time=\naudio_bitrate=128\naudio_rate=\ngain_db=0\nframe_interval=1\n"
              "max_frames=\nsubtitle_offset=0\nsubtitle_file=\noutdir=\nsetup_done=0\n");
}

// A line feed in a value would end its line early and let the rest be read as a line of its own.
TEST(SaveSettings, AValueThatCannotStayOnItsLineIsWrittenEmpty) {
    Settings s;
    s.outdir = "/tmp/x\nsetup_done=1";
    // A lone carriage return at the end would be taken for part of the line ending, and the value
    // would come back as 12.
    s.width = "12\r";
    s.height = "7\r\nlanguage=3";
    s.subtitle_file = "/ok/name.srt";
    Settings read;
    // With a value already here, an empty outdir after reading proves that the file holds an
    // outdir line that clears it, not that the line was left out.
    read.outdir = "/previous";
    const fs::path file = scratch_folder("lf") / "settings.ini";
    ASSERT_TRUE(save_settings_file(s, file));
    ASSERT_TRUE(read_settings_file(file, read));
    EXPECT_TRUE(read.outdir.empty());
    EXPECT_FALSE(read.setup_done);
    EXPECT_TRUE(read.width.isEmpty());
    EXPECT_TRUE(read.height.isEmpty());
    EXPECT_EQ(read.language, 0);
    EXPECT_EQ(read.subtitle_file, "/ok/name.srt");
}

TEST(SaveSettings, UnwritableFolderSavesNothingAndKeepsTheOldFile) {
    const fs::path root = scratch_folder("unwritable");
    // A regular file in the folder's place stops folder creation for any user, whereas removed
    // write permission would not stop root.
    const fs::path blocker = write_file(root / "blocker", "a file where the folder should be");
    EXPECT_FALSE(save_settings_file(Settings(), blocker / "vemo" / "settings.ini"));
    EXPECT_EQ(read_all(blocker), "a file where the folder should be");

    // A folder in place of the file: the rename fails and no temporary is left behind.
    fs::create_directories(root / "taken" / "settings.ini");
    EXPECT_FALSE(save_settings_file(Settings(), root / "taken" / "settings.ini"));
    // The one entry is the settings.ini folder itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "taken"), fs::directory_iterator()), 1);

    ScopedEnv env;
    env.set("VEMO_DATA_DIR", blocker.c_str());
    EXPECT_FALSE(Settings().save());
    Settings untouched;
    EXPECT_FALSE(read_settings(untouched));
    EXPECT_EQ(untouched, Settings());
}

TEST(SaveSettings, ReplacesTheFileAndLeavesNoTemporary) {
    const fs::path folder = scratch_folder("replace");
    // The legacy key matches no field, so the rewrite drops it, while crf=1 is read and carried
    // over.
    const fs::path file = write_file(folder / "settings.ini", "crf=1\nlegacy=yes\n");
    Settings s;
    ASSERT_TRUE(read_settings_file(file, s));
    ASSERT_TRUE(save_settings_file(s, file));
    EXPECT_EQ(read_all(file), settings_text(s));
    EXPECT_NE(read_all(file).find("crf=1\n"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(DataFolder, VemoDataDirFirstThenLocalAppDataThenThePrivateTemporaryFolder) {
    const fs::path root = scratch_folder("data");
    const fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    ScopedEnv env;
    env.set("TMPDIR", tmp.c_str()).set("HOME", (root / "home").c_str());

    env.set("VEMO_DATA_DIR", (root / "D").c_str()).set("XDG_DATA_HOME", (root / "xdg").c_str());
    EXPECT_EQ(settings_path(), root / "D" / "vemo" / "settings.ini");
    EXPECT_FALSE(fs::exists(root / "D")) << "finding the path creates nothing";

    env.set("VEMO_DATA_DIR", "");
    EXPECT_EQ(settings_path(), root / "xdg" / "vemo" / "settings.ini");
    // A relative XDG_DATA_HOME is passed over in favour of .local/share under HOME.
    env.set("VEMO_DATA_DIR", nullptr).set("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(data_folder(), root / "home" / ".local" / "share" / "vemo");

    // With no HOME and only a relative XDG_DATA_HOME, what remains is a folder in TMPDIR named
    // after the effective user id.
    env.set("HOME", nullptr);
    const fs::path private_base = tmp / ("vemo-" + std::to_string(geteuid()));
    EXPECT_EQ(settings_path(), private_base / "vemo" / "settings.ini");
    struct stat info {};
    // Unlike the first lookup, this one has already created its base folder, before anything is
    // saved. lstat looks at the entry itself and would not follow a link; mode 0700 shuts out
    // other users.
    ASSERT_EQ(::lstat(private_base.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(Settings().save());
    EXPECT_TRUE(fs::is_regular_file(private_base / "vemo" / "settings.ini"));
}

// The name in the shared temporary folder can be made first by anyone: a link planted there must
// not receive the settings.
TEST(DataFolder, PlantedLinkInTheTemporaryFolderIsNotUsed) {
    const fs::path root = scratch_folder("planted");
    const fs::path tmp = root / "tmp";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(tmp);
    fs::create_directories(elsewhere);
    // Owner and mode are now just what the private folder would have, so the refusal has to come
    // from the entry being a link.
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, tmp / ("vemo-" + std::to_string(geteuid())));
    ScopedEnv env;
    env.set("TMPDIR", tmp.c_str())
        .set("HOME", nullptr)
        .set("XDG_DATA_HOME", nullptr)
        .set("VEMO_DATA_DIR", nullptr);
    EXPECT_TRUE(settings_path().empty());
    EXPECT_FALSE(Settings().save());
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(DefaultOutputFolder, IsVemoInTheVideosFolder) {
    const fs::path root = scratch_folder("videos");
    fs::create_directories(root / ".config");
    // Filme differs from the usual folder name, so the result shows that this file was read and
    // $HOME expanded. The folder is not created here, so the answer does not depend on it
    // existing.
    write_file(root / ".config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    ScopedEnv env;
    env.set("HOME", root.c_str()).set("XDG_CONFIG_HOME", (root / ".config").c_str());
    EXPECT_EQ(default_output_folder(), root / "Filme" / "Vemo");
}

} // namespace
} // namespace vemo::gui
