/*
 * Runs the vemo program as a user would and checks its exit status, its console text and the files
 * it writes. A typical test fills a scratch folder with copies of small fixtures or handmade
 * bytes, starts the program on them, and then matches result lines on stdout, log lines on stderr
 * and ffprobe's view of the outputs. The cases range from single conversions and folder scans
 * through broken input, output naming and odd file names to the different task families and the
 * sharing of threads. Status 0 is expected when the work succeeds and 1 when a job fails or
 * nothing can be started.
 */
#include "tests/e2e_support.h"

#include "engine/runtime/worker_count.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::names_in;
using e2e::run_vemo;
using e2e::tiny_clip;
using testing::ffprobe;
using testing::ffprobe_value;
using testing::scratch_folder;

// A copy of a fixture under a name of the test's choosing.
fs::path place(const fs::path& fixture, const fs::path& target) {
    // Creates missing parents first, so tests can name nested targets such as
    // in/deeper/still/a.mkv directly.
    fs::create_directories(target.parent_path());
    fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
    return target;
}

void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the program is started. Binary mode writes them unchanged.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Searches the whole tree for ".vemo-tmp" anywhere in a name, so it finds leftovers in the output
// folder as well as next to the inputs. Folder names count too.
bool no_temporaries(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".vemo-tmp") != std::string::npos)
            return false;
    return true;
}

// A regex fragment for a time with exactly two decimals, such as 0.42s. It is spliced into larger
// patterns because the measured times differ from run to run.
const std::string seconds = R"(\d+\.\d\ds)";

TEST(CliRun, TranscodeOfOneClipPrintsItsResultAndLeavesOnlyTheOutput) {
    const fs::path dir = scratch_folder("one");
    const fs::path input = place(tiny_clip("a.mov"), dir / "in" / "a.mov");
    const e2e::Run run = run_vemo({"transcode", input.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // regex_match has to cover the entire stdout, so an extra line, a missing blank line or a
    // changed spacing fails the test. Later tests use regex_search where only one part matters.
    EXPECT_TRUE(std::regex_match(run.out, std::regex(R"(\[ok\]   a\.mov -> a\.mp4  \()" + seconds +
                                                     R"(\)\n\n1 succeeded, 0 failed, )" + seconds +
                                                     " wall time\n")))
        << run.out;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"a.mp4"});
    EXPECT_EQ(ffprobe_value(dir / "out" / "a.mp4", "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(ffprobe_value(dir / "out" / "a.mp4", "stream=codec_name", "a:0"), "aac");
    // Carriage returns are how a progress line redraws itself on a terminal; captured output must
    // not contain any.
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << "stderr is not a terminal here";
    EXPECT_NE(run.err.find("cli: 1 job(s), 1 worker(s), "), std::string::npos) << run.err;
}

TEST(CliRun, AudioCommandWithMp3WritesAnMp3File) {
    const fs::path dir = scratch_folder("audio");
    const fs::path input = place(tiny_clip("clip.mp4"), dir / "clip.mp4");
    // The output extension follows from the codec asked for: clip.mp4 with --acodec mp3 becomes
    // clip.mp3.
    const e2e::Run run =
        run_vemo({"audio", input.string(), "--acodec", "mp3", "-q", "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"clip.mp3"});
    EXPECT_EQ(ffprobe_value(dir / "out" / "clip.mp3", "stream=codec_name", "a:0"), "mp3");
    EXPECT_EQ(run.err, "") << "-q keeps informational lines away";
}

TEST(CliRun, FoldersAreScannedRecursivelyAndOtherFilesPassedOver) {
    const fs::path dir = scratch_folder("scan");
    place(tiny_clip("a.mov"), dir / "in" / "b.mov");
    place(tiny_clip("clip.mkv"), dir / "in" / "deeper" / "still" / "a.mkv");
    write_file(dir / "in" / "notes.txt", "not media");
    write_file(dir / "in" / "deeper" / "cover.jpg", "not a video either");
    // Two workers may finish in either order, yet the result lines are expected in plan order, so
    // the pattern below demands b.mov before a.mkv.
    const e2e::Run run =
        run_vemo({"transcode", (dir / "in").string(), "-j", "2", "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Plan order is the sorted path order: in/b.mov before in/deeper/...
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex(R"(^\[ok\]   b\.mov -> b\.mp4  \()" + seconds +
                                              R"(\)\n\[ok\]   a\.mkv -> a\.mp4)")))
        << run.out;
    EXPECT_NE(run.out.find("\n2 succeeded, 0 failed, "), std::string::npos) << run.out;
    // The outputs land side by side: in/deeper/still/a.mkv becomes out/a.mp4 without its
    // subfolders. The text file and the picture leave no trace.
    EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"a.mp4", "b.mp4"}));
}

TEST(CliRun, BrokenInputsFailAloneAndLeaveNoTemporary) {
    const fs::path dir = scratch_folder("broken");
    const fs::path good = place(tiny_clip("a.mov"), dir / "in" / "good.mov");
    write_file(dir / "in" / "empty.mp4", "");
    // The noise comes from a formula and not from a random source, so each run tests the same
    // file. The bytes start 13, 151, 38 and stay between 0 and 250.
    std::string noise(20000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    write_file(dir / "in" / "corrupt.mp4", noise);
    // The clip's index is at its end, so its first half cannot be opened.
    std::ifstream whole(good, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function instead of a string.
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    write_file(dir / "in" / "truncated.mov", bytes.substr(0, bytes.size() / 2));

    const e2e::Run run =
        run_vemo({"transcode", (dir / "in").string(), "-o", (dir / "out").string()});
    // One failed job is enough for status 1, even though good.mov converts in the same run.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\[fail\] corrupt\.mp4: .+\n)")))
        << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\[fail\] empty\.mp4: .+\n)"))) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\[ok\]   good\.mov -> good\.mp4  )")))
        << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\[fail\] truncated\.mov: .+\n)")))
        << run.out;
    EXPECT_NE(run.out.find("\n1 succeeded, 3 failed, "), std::string::npos) << run.out;
    // The three failed jobs must not leave an empty or partial file under their final names
    // either.
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"good.mp4"});
    EXPECT_TRUE(no_temporaries(dir));
    // Each failure is logged with the input's path.
    EXPECT_NE(run.err.find("[E] "), std::string::npos);
    EXPECT_NE(run.err.find((dir / "in" / "empty.mp4").string() + ": "), std::string::npos)
        << run.err;
}

TEST(CliRun, AnInputCutShortFailsAndKeepsTheOldOutput) {
    // The index sits at the front and promises 20 s; only the first quarter of the data is
    // there, as when the file is cut while it is read.
    const fs::path whole = testing::ffmpeg_fixture(
        "cut_short_whole.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=20", "-c:v",
                                "libx264", "-preset", "ultrafast", "-movflags", "+faststart"});
    // The fixture stays whole, because the last check converts it again; the cut version is
    // written to the scratch folder.
    const fs::path dir = scratch_folder("cut-short");
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cut is made in bytes, not in seconds. The exact time at which the data runs out is
    // therefore unknown, and the message pattern below accepts any figure for it while insisting
    // on the promised 20.0 s.
    write_file(dir / "in" / "cut.mp4", bytes.substr(0, bytes.size() / 4));
    // With --overwrite the job aims at this very name. The old text must still be there
    // afterwards, which means a new output may replace it only once the conversion has succeeded.
    write_file(dir / "out" / "cut.mp4", "an earlier output");

    const e2e::Run run = run_vemo({"transcode", (dir / "in" / "cut.mp4").string(), "--overwrite",
                                   "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(std::regex_search(
        run.out,
        std::regex(R"(\[fail\] cut\.mp4: '.*cut\.mp4' ended after \d+\.\d s of its 20\.0 s; )"
                   R"(the file is truncated or damaged)")))
        << run.out;
    std::ifstream kept(dir / "out" / "cut.mp4", std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so the whole file is read and
    // compared.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "an earlier output");
    EXPECT_TRUE(no_temporaries(dir));

    // The whole file still converts.
    EXPECT_EQ(run_vemo({"transcode", whole.string(), "-o", (dir / "whole").string()}).status, 0);
}

// Each run checks the names printed in the result lines. The expected names hold on a file system
// that tells A from a, since a.mp4 and A.mp4 are meant to be two files in the first run.
TEST(CliRun, OutputNamesAvoidInputsExistingFilesAndEachOther) {
    const fs::path dir = scratch_folder("naming");
    const fs::path a = place(tiny_clip("clip.mp4"), dir / "a.mp4");
    place(tiny_clip("a.mov"), dir / "other" / "a.mov");
    place(tiny_clip("a.mov"), dir / "third" / "A.mov");
    write_file(dir / "out" / "A_1.mp4", "older file");

    // The output folder is the one that holds a.mp4. That input cannot be written onto itself and
    // gets "_converted"; a.mov finds a.mp4 taken and gets "_1".
    e2e::Run run = run_vemo({"transcode", a.string(), (dir / "other" / "a.mov").string(),
                             (dir / "third" / "A.mov").string(), "-o", dir.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Sorted: a.mp4, other/a.mov, third/A.mov. The first would be its own input; the second
    // meets the input a.mp4 on disk.
    EXPECT_NE(run.out.find("[ok]   a.mp4 -> a_converted.mp4"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[ok]   a.mov -> a_1.mp4"), std::string::npos) << run.out;
    // A.mp4 is free here: the disk has only a.mp4, and the names already planned in this run are
    // a_converted.mp4 and a_1.mp4. Case is ignored between planned names, not against the files on
    // disk.
    EXPECT_NE(run.out.find("[ok]   A.mov -> A.mp4"), std::string::npos) << run.out;
    // Now the output folder has no a.mp4, so a.mov takes that name first. A.mov then collides with
    // it when case is ignored, finds A_1.mp4 on disk and ends at A_2.mp4.
    run = run_vemo({"transcode", (dir / "other" / "a.mov").string(),
                    (dir / "third" / "A.mov").string(), "-o", (dir / "out").string()});
    EXPECT_NE(run.out.find("[ok]   a.mov -> a.mp4"), std::string::npos) << run.out;
    // A.mp4 is a.mp4 to a case-blind disk, and A_1.mp4 is already there.
    EXPECT_NE(run.out.find("[ok]   A.mov -> A_2.mp4"), std::string::npos) << run.out;
    // "older file" is 10 bytes long, so a changed size would reveal that it was written over.
    EXPECT_EQ(fs::file_size(dir / "out" / "A_1.mp4"), 10u) << "an existing file stays untouched";

    // With the converted name taken, numbering continues on the bare stem.
    const fs::path second = scratch_folder("naming2");
    const fs::path b = place(tiny_clip("clip.mp4"), second / "b.mp4");
    write_file(second / "b_converted.mp4", "taken");
    // The candidates are tried in the order b.mp4, b_converted.mp4, b_1.mp4. The first is the
    // input and the second exists, so the third wins, not b_converted_1.mp4.
    run = run_vemo({"transcode", b.string(), "-o", second.string()});
    EXPECT_NE(run.out.find("[ok]   b.mp4 -> b_1.mp4"), std::string::npos) << run.out;

    // --overwrite replaces an existing output in place.
    const fs::path third = scratch_folder("naming3");
    const fs::path c = place(tiny_clip("a.mov"), third / "in" / "c.mov");
    write_file(third / "out" / "c.mp4", "stale");
    run = run_vemo({"transcode", c.string(), "--overwrite", "-o", (third / "out").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(names_in(third / "out"), std::vector<std::string>{"c.mp4"});
    // The name alone would not prove a replacement, since the stale file was called c.mp4 too.
    // Finding an H.264 stream does.
    EXPECT_EQ(ffprobe_value(third / "out" / "c.mp4", "stream=codec_name", "v:0"), "h264");
}

TEST(CliRun, AwkwardFileNamesConvertLikeAnyOther) {
    const fs::path dir = scratch_folder("names");
    // The names hold characters that a shell, a URL parser or a numbered-image pattern could
    // misread. The UTF-8 name is split into two literals because a hex escape takes in all hex
    // digits that follow: "\xB6de" would be read as one oversized escape. The last name is not
    // valid UTF-8 and must pass through byte for byte.
    const std::vector<std::string> names = {"with space.mov",
                                            "it's \"quoted\".mov",
                                            "[bracket] (paren).mov",
                                            "colon:name.mov",
                                            "comma,semi;colon.mov",
                                            "\xC3\xBCnic\xC3\xB6"
                                            "de \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC.mov",
                                            "percent%d 100%.mov",
                                            "not-utf8-\xFF\xFE.mov"};
    for (const std::string& name : names)
        place(tiny_clip("a.mov"), dir / "in" / name);
    const e2e::Run run =
        run_vemo({"transcode", (dir / "in").string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const std::string& name : names) {
        // Just the last extension is replaced: "percent%d 100%.mov" becomes "percent%d 100%.mp4",
        // with the percent signs untouched in both the printed line and the file name.
        const std::string output = fs::path(name).stem().string() + ".mp4";
        EXPECT_NE(run.out.find("[ok]   " + name + " -> " + output), std::string::npos)
            << name << "\n"
            << run.out;
        EXPECT_EQ(ffprobe_value(dir / "out" / output, "stream=codec_name", "v:0"), "h264") << name;
    }
}

TEST(CliRun, NonUtf8ArgumentNamingAFileIsAnInput) {
    const fs::path dir = scratch_folder("bytes");
    // A lone E9 byte is not valid UTF-8. Here the name arrives as a command-line argument, whereas
    // the test above finds such a name by scanning a folder.
    const fs::path input = place(tiny_clip("a.mov"), dir / "caf\xE9.mov"); // Latin-1 name
    const e2e::Run run = run_vemo({"transcode", input.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "out" / "caf\xE9.mp4"));
}

TEST(CliRun, NothingToDoAndUnmakeableOutputFolderEndWithStatusOne) {
    const fs::path dir = scratch_folder("nothing");
    write_file(dir / "in" / "readme.txt", "text");
    // Neither argument yields a job: the folder holds no media and gone.mov does not exist. The
    // missing path is reported and skipped, and the run ends because nothing is left to do.
    e2e::Run run = run_vemo({"transcode", (dir / "in").string(), (dir / "gone.mov").string(), "-o",
                             (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no matching input files\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("batch: skipping '" + (dir / "gone.mov").string() +
                           "': not a file or directory"),
              std::string::npos)
        << run.err;

    // A regular file in the place of a parent folder makes the creation fail whatever the user's
    // permissions are.
    write_file(dir / "blocker", "a file, not a folder");
    const fs::path input = place(tiny_clip("a.mov"), dir / "a.mov");
    run = run_vemo({"transcode", input.string(), "-o", (dir / "blocker" / "out").string()});
    EXPECT_EQ(run.status, 1);
    // An empty stdout shows that no job was reported: the folder problem ends the run as a whole
    // and is not counted as a failed file.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot create output directory '" + (dir / "blocker" / "out").string() +
                           "': "),
              std::string::npos)
        << run.err;
}

TEST(CliRun, MergeJoinsTheFilesInTheOrderGiven) {
    const fs::path dir = scratch_folder("merge");
    const fs::path a = place(tiny_clip("a.mov"), dir / "a.mov");
    const fs::path b = place(tiny_clip("clip.mp4"), dir / "b.mp4");
    // b.mp4 is named first, out of alphabetical order, and the result line shows it as the source.
    // Sorting the inputs, as a folder transcode does, would put a.mov there.
    e2e::Run run = run_vemo({"run", "--task", "merge", b.string(), a.string(), b.string(), "-o",
                             (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[ok]   b.mp4 -> merged.mp4  ("), std::string::npos) << run.out;
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"merged.mp4"});
    const double duration = std::stod(ffprobe_value(dir / "out" / "merged.mp4", "format=duration"));
    // Two clips of about 1 s make 2 s. Merging the second b.mp4 as well would give about 3 s, far
    // outside the tolerance of 0.2.
    EXPECT_NEAR(duration, 2.0, 0.2) << "the repeated b.mp4 is merged once";

    // A single file leaves nothing to join, so the batch refuses it and the run ends like one
    // without any input.
    run = run_vemo({"run", "--task", "merge", a.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("batch: merging needs at least two input files"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("no matching input files\n"), std::string::npos) << run.err;
}

TEST(CliRun, AudioTaskValidationFailsBeforeTouchingTheInput) {
    const fs::path dir = scratch_folder("audiocheck");
    const fs::path a = place(tiny_clip("a.mov"), dir / "a.mov");
    // A gain has to be applied to decoded samples, so it contradicts copying the packets. The
    // refusal appears as a failed job on stdout, with the codecs that would work.
    e2e::Run run = run_vemo({"run", "--task", "audio-volume", "--acodec", "copy", "--gain-db", "3",
                             a.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("[fail] a.mov: adjusting the volume requires re-encoding; choose "
                           "AAC/MP3/Opus/FLAC/WAV instead of copy"),
              std::string::npos)
        << run.out;
    // Here the chosen codec leaves no sound at all, which an audio task cannot use.
    run = run_vemo({"audio", "--acodec", "none", a.string(), "-o", (dir / "out").string()});
    EXPECT_NE(run.out.find("[fail] a.mov: an audio task needs an audio codec, not 'no audio'"),
              std::string::npos)
        << run.out;
}

TEST(CliRun, TrimAndResizeReachTheEncoder) {
    const fs::path dir = scratch_folder("trim");
    const fs::path input = place(tiny_clip("a.mov"), dir / "a.mov");
    const e2e::Run run =
        run_vemo({"run", "--task", "trim", "--start", "0.2", "--end", "0.6", "--size", "80x80",
                  input.string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const double duration = std::stod(ffprobe_value(dir / "out" / "a.mp4", "format=duration"));
    // From 0.2 to 0.6 is 0.4 s. The margin of 0.15 leaves room for whole video frames and audio
    // packets, yet still rejects the untrimmed clip.
    EXPECT_NEAR(duration, 0.4, 0.15);
    EXPECT_EQ(ffprobe_value(dir / "out" / "a.mp4", "stream=width", "v:0"), "80");
    // 80x80 acts as a box to fit into: a 4:3 picture fills the width and gets 60 lines, instead of
    // being stretched to a square.
    EXPECT_EQ(ffprobe_value(dir / "out" / "a.mp4", "stream=height", "v:0"), "60");
}

TEST(CliRun, CompressWithTargetSizeLandsWithinFivePercent) {
    const fs::path clip = testing::ffmpeg_fixture(
        "e2e_compress.mov",
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "libx264", "-preset",
         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const fs::path dir = scratch_folder("compress");
    // Two targets show that the size follows the request; a fixed bitrate could hit one of them by
    // luck.
    for (const char* target : {"0.08", "0.12"}) {
        const fs::path out = dir / target;
        const e2e::Run run = run_vemo({"run", "--task", "compress", "--target-size", target,
                                       clip.string(), "-o", out.string()});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The target is in units of 1024 * 1024 bytes: 0.08 asks for about 83886 bytes, so the
        // output may be off by roughly 4194 either way.
        const double wanted = std::stod(target) * 1024 * 1024;
        const auto size = static_cast<double>(fs::file_size(out / "e2e_compress.mp4"));
        EXPECT_NEAR(size / wanted, 1.0, 0.05) << target << " MB gave " << size << " bytes";
        // The text stops after "over 2", so the log line may go on with decimals of the clip's
        // length of about 2 s.
        EXPECT_NE(run.err.find("batch: target " + std::string(target) + " MB over 2"),
                  std::string::npos)
            << run.err;
    }
}

// One run per kind of task, all writing into the same output folder. The names do not clash:
// clip_frames, picture.png, clip.mov, cues.srt and clip.mp4.
TEST(CliRun, EveryTaskFamilyRunsThroughTheProgram) {
    const fs::path dir = scratch_folder("families");
    const fs::path clip = place(tiny_clip("a.mov"), dir / "in" / "clip.mov");
    const fs::path picture = place(testing::image_png(), dir / "in" / "picture.png");
    write_file(dir / "in" / "cues.srt", "1\n00:00:00,200 --> 00:00:00,800\nHello\n\n");
    write_file(dir / "in" / "broken.mp4", std::string(3000, '\x11'));
    const fs::path out = dir / "out";
    // Takes the arguments by value, so it can append the shared options to its own copy. The
    // status is left to the caller, because the first run is meant to fail in part.
    auto vemo = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"-q", "-o", out.string()});
        const e2e::Run run = run_vemo(args);
        EXPECT_EQ(run.err.find('\r'), std::string::npos);
        return run;
    };

    // One good and one broken input share a run: the status is 1, but the frames of the good clip
    // must still be there.
    e2e::Run run = vemo({"run", "--task", "frames", "--interval", "0.5", clip.string(),
                         (dir / "in" / "broken.mp4").string()});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("[ok]   clip.mov -> clip_frames  ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[fail] broken.mp4: "), std::string::npos) << run.out;
    // An interval of 0.5 s over a clip of about 1 s gives two pictures, at 0 and 0.5 s. Numbering
    // starts at 0001.
    EXPECT_EQ(names_in(out / "clip_frames"),
              (std::vector<std::string>{"clip_0001.jpg", "clip_0002.jpg"}));
    EXPECT_FALSE(fs::exists(out / "broken_frames")) << "a failed job's own folder goes away";

    run = vemo({"image", picture.string(), "--size", "32x0", "--format", "png"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ffprobe_value(out / "picture.png", "stream=width"), "32");

    run = vemo({"run", "--task", "metadata-strip", clip.string()});
    EXPECT_EQ(run.status, 0) << run.out;
    // Without --format the output stays a .mov, unlike the transcodes, which end as .mp4.
    EXPECT_TRUE(fs::exists(out / "clip.mov"));

    run = vemo(
        {"run", "--task", "subtitle-sync", "--offset", "-100", (dir / "in" / "cues.srt").string()});
    EXPECT_EQ(run.status, 0) << run.out;
    std::ifstream shifted(out / "cues.srt");
    const std::string text((std::istreambuf_iterator<char>(shifted)), {});
    // The offset counts in milliseconds and moves both ends of the cue: 200 - 100 = 100 and 800 -
    // 100 = 700.
    EXPECT_NE(text.find("00:00:00,100 --> 00:00:00,700"), std::string::npos) << text;

    run = vemo({"run", "--task", "subtitle-burn", "--subtitle", (dir / "in" / "cues.srt").string(),
                clip.string()});
    EXPECT_EQ(run.status, 0) << run.out;
    // Burning draws the text into the picture, so the video is encoded again and the output is
    // clip.mp4 beside the stripped clip.mov.
    EXPECT_EQ(ffprobe_value(out / "clip.mp4", "stream=codec_name", "v:0"), "h264");
    EXPECT_TRUE(no_temporaries(dir));
}

TEST(CliRun, WorkersAndEncoderThreadsFollowTheJobCount) {
    const fs::path dir = scratch_folder("workers");
    for (const char* name : {"a.mov", "b.mov", "c.mov"})
        place(tiny_clip("a.mov"), dir / "in" / name);
    const e2e::Run run =
        run_vemo({"transcode", (dir / "in").string(), "-j", "8", "-o", (dir / "out").string()});
    EXPECT_EQ(run.status, 0);
    // Eight workers are asked for, but three jobs can use no more than three. The machine's
    // default count is divided among them and never drops below 1: a count of 8 gives 2 threads
    // each, a count of 2 gives 1. The test calls the same function as the engine, so it holds on
    // any machine.
    const unsigned threads = std::max(1u, default_worker_count() / 3);
    EXPECT_NE(run.err.find("cli: 3 job(s), 3 worker(s), " + std::to_string(threads) +
                           " encoder thread(s) each"),
              std::string::npos)
        << run.err;
}

// The mean luma-and-chroma PSNR of b against a, frame by frame, as ffmpeg's psnr filter reports
// it; -1 when it cannot be read, a large value for identical pictures.
double psnr_between(const fs::path& a, const fs::path& b) {
    // The filter prints its summary to stderr, so that stream is captured and stdout is ignored.
    // The exit status is not looked at; a failed run shows up as a missing summary.
    std::string err;
    testing::run_program({"ffmpeg", "-hide_banner", "-nostdin", "-i", a.string(), "-i", b.string(),
                          "-lavfi", "psnr", "-f", "null", "-"},
                         nullptr, &err);
    std::smatch m;
    if (!std::regex_search(err, m, std::regex(R"(PSNR .* average:(inf|[0-9.]+))")))
        return -1;
    // Identical pictures have no error and are reported as "inf". A finite 1000 takes its place,
    // which passes any threshold in use here.
    return m[1] == "inf" ? 1000 : std::stod(m[1]);
}

TEST(CliRun, AClipComesOutTheSameAloneAndInABatch) {
    // Tall enough that a job alone and a job of three get different encoder thread counts.
    const fs::path clip = testing::ffmpeg_fixture(
        "e2e_share.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=1", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264", "-preset",
         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    const fs::path dir = scratch_folder("share");
    // The three files are equal copies, so a difference between outputs can only come from how the
    // run was shared out, not from the source.
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        place(clip, dir / "batch" / name);
    place(clip, dir / "alone" / "a.mp4");
    ASSERT_EQ(
        run_vemo({"transcode", (dir / "alone").string(), "-j", "1", "-o", (dir / "out1").string()})
            .status,
        0);
    // Three workers run at once here, so each encoder gets a smaller share of the threads than the
    // single job above.
    ASSERT_EQ(
        run_vemo({"transcode", (dir / "batch").string(), "-j", "3", "-o", (dir / "out3").string()})
            .status,
        0);
    const fs::path alone = dir / "out1" / "a.mp4";
    const fs::path batched = dir / "out3" / "a.mp4";
    // Compares the stream layout, the number of frames and the duration as plain text.
    // -count_frames makes ffprobe decode the file, so nb_read_frames is a real count and not a
    // value taken from the header.
    for (const char* entries :
         {"stream=index,codec_type,codec_name,width,height,pix_fmt,r_frame_rate,sample_rate",
          "stream=nb_read_frames", "format=duration"})
        EXPECT_EQ(ffprobe(alone, {"-count_frames", "-show_entries", entries, "-of", "csv=p=0"}),
                  ffprobe(batched, {"-count_frames", "-show_entries", entries, "-of", "csv=p=0"}))
            << entries;
    // The encoder's thread count may change its decisions slightly, never the pictures.
    EXPECT_GT(psnr_between(alone, batched), 35.0);
}

} // namespace
} // namespace vemo
