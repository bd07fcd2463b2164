// The console program among other runs, planted links, a full disk and stop signals: no output
// is mixed, nothing is written through a link, old files survive a failure and an interrupted run
// cleans up and reports.
#include "tests/e2e_media.h"
#include "tests/e2e_support.h"

#include "testing/output_faults.h"
#include "testing/spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::file_bytes;
using e2e::names_in;
using e2e::no_temporaries;
using e2e::place_copy;
using e2e::run_vemo;
using testing::scratch_folder;

// Long enough that two runs overlap and that a signal finds the encode running.
fs::path long_clip() {
    // 40 s at 25 fps makes 1000 frames to encode. The sound track is there so that a run with
    // --acodec copy has something to copy.
    return testing::ffmpeg_fixture(
        "hostile_long.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=40", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=40", "-c:v", "libx264", "-preset",
         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

fs::path short_clip() {
    // 100 frames without sound, for the tests in which a job should run to its end quickly or be
    // refused.
    return testing::ffmpeg_fixture(
        "hostile_short.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4",
                              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// A vemo started in the background with its output in files.
class Background {
public:
    // Starts the program at once. A failed start is only recorded, so a test has to check
    // started() before it uses the pid or the status.
    Background(const std::vector<std::string>& args, const fs::path& logs) : logs_(logs) {
        std::vector<std::string> argv = {VEMO_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // This only notes the open for later; the child carries it out during the spawn. That is
        // why the log folder may be created further down, as long as it exists before
        // spawn_program is called.
        posix_spawn_file_actions_addopen(&actions, 1, (logs / "out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (logs / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        fs::create_directories(logs);
        started_ = testing::spawn_program(argv, &actions, pid_) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A failed ASSERT leaves the test early with the child still running. Killing it stops further
    // writes into the scratch folder, and waiting afterwards keeps it from staying behind as a
    // zombie.
    ~Background() {
        if (started_ && !waited_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    // Returns the raw wait status, to be read with WIFEXITED, WTERMSIG and the like, not an exit
    // code. The child is collected once; later calls return the stored value, and a program that
    // never started gives -1.
    int wait() {
        if (!waited_ && started_) {
            // wait4 reports the usage of this one child, whereas the RUSAGE_CHILDREN total would
            // mix in others run by the same test program.
            rusage usage{};
            ::wait4(pid_, &status_, 0, &usage);
            peak_kb_ = usage.ru_maxrss;
        }
        // From here on the pid may be given to another process, so the destructor relies on this
        // flag not to send a signal to it.
        waited_ = true;
        return status_;
    }
    // The process's peak resident memory in KiB, once it has been waited for.
    long peak_kb() const { return peak_kb_; }
    // Reads the log as it stands at the moment of the call, so the text is complete only after
    // wait().
    std::string out() const { return file_bytes(logs_ / "out.txt"); }
    std::string err() const { return file_bytes(logs_ / "err.txt"); }

private:
    fs::path logs_;
    pid_t pid_ = -1;
    // Stays -1 until wait() has collected the child.
    int status_ = -1;
    long peak_kb_ = 0;
    bool started_ = false;
    bool waited_ = false;
};

// ffmpeg decodes the whole file without a complaint.
bool decodes_cleanly(const fs::path& file) {
    // With "-v error" the error stream holds nothing but errors. Both conditions are needed,
    // because ffmpeg can report damaged data and still exit with 0. The null output decodes every
    // frame and writes no file.
    std::string errors;
    const int status = testing::run_program(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-f", "null", "-"}, nullptr,
        &errors);
    return status == 0 && errors.empty();
}

// Looks for the marker anywhere in a file name, so both x.vemo-tmp.mp4 and names with a further
// part after the marker count. The error-code forms matter because the folder is searched while
// another process works in it: it may not exist yet, or an entry may vanish during the walk.
bool has_temporary(const fs::path& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(".vemo-tmp") != std::string::npos)
            return true;
    // An error during the walk also ends here, so false can mean that the folder could not be
    // read. A caller that polls simply asks again.
    return false;
}

TEST(CliHostileSlow, TwoRunsOnTheSameNamesEachPublishTheirOwnWholeFile) {
    const fs::path dir = scratch_folder("two-runs");
    // Equal file names in different folders make both runs want the same output name.
    const fs::path first = place_copy(long_clip(), dir / "one" / "clip.mp4");
    const fs::path second = place_copy(long_clip(), dir / "two" / "clip.mp4");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "--overwrite" : "keep");
        // Clears what the previous round published, so that the count of names below belongs to
        // this round alone.
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove_all(entry.path());
        if (overwrite)
            e2e::put_file(out / "clip.mkv", "an old file, replaced by a whole new one");
        std::vector<std::string> extra;
        if (overwrite)
            extra.push_back("--overwrite");
        // The two command lines differ only in the input. The list of extra options is read when
        // the lambda is called, so it has to be filled before that.
        auto args = [&](const fs::path& input) {
            std::vector<std::string> a = {"transcode", "--hw",      "none", "--acodec",
                                          "copy",      "--vcodec",  "h264", input.string(),
                                          "-o",        out.string()};
            a.insert(a.end(), extra.begin(), extra.end());
            return a;
        };
        // Both plan clip.mp4 (or clip.mkv) before either has published it.
        Background a(args(first), dir / (overwrite ? "a-over" : "a"));
        // The logs lie beside the output folder, not in it, so that they are not counted as
        // outputs. Each round has its own pair of log folders.
        Background b(args(second), dir / (overwrite ? "b-over" : "b"));
        ASSERT_TRUE(a.started() && b.started());
        // Waiting for one run does not hold up the other: both write to files, so there is no pipe
        // that could fill while nobody reads it.
        const int status_a = a.wait();
        const int status_b = b.wait();
        EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0) << a.out() << a.err();
        EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0) << b.out() << b.err();
        const std::vector<std::string> names = names_in(out);
        // Without --overwrite the later run steps aside to clip_1.mkv, which makes two files. With
        // it both publish clip.mkv, and one whole file remains.
        ASSERT_EQ(names.size(), overwrite ? 1u : 2u) << ::testing::PrintToString(names);
        for (const std::string& name : names)
            EXPECT_TRUE(decodes_cleanly(out / name)) << name;
        // Each run's line names the file it wrote.
        const std::regex line(R"(\[ok\]   clip\.mp4 -> (clip(_1)?\.mkv)  \()");
        std::smatch ma;
        std::smatch mb;
        // The match results point into the searched text, so these strings need names and must
        // outlive ma and mb.
        const std::string out_a = a.out();
        const std::string out_b = b.out();
        ASSERT_TRUE(std::regex_search(out_a, ma, line)) << out_a;
        ASSERT_TRUE(std::regex_search(out_b, mb, line)) << out_b;
        // Group 1 is the output's file name. With --overwrite both lines rightly name clip.mkv, so
        // only the other round compares them.
        if (!overwrite)
            EXPECT_NE(ma[1].str(), mb[1].str());
    }
}

TEST(CliHostile, APlantedLinkAtTheTemporaryNameIsNotWrittenThrough) {
    const fs::path dir = scratch_folder("planted");
    const fs::path input = place_copy(short_clip(), dir / "a.mp4");
    // Taken before the run: a write through the link would change the input, and this copy is the
    // only record of how it was.
    const std::string before = file_bytes(input);
    // In place: the output is a_converted.mp4, whose plain temporary name points at the input.
    fs::create_symlink(input, dir / "a_converted.vemo-tmp.mp4");
    const e2e::Run run =
        run_vemo({"transcode", "--hw", "none", input.string(), "-o", dir.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(file_bytes(input), before);
    // The link still stands after a successful run, so the encode went to some other temporary
    // name and did not clear this one away.
    EXPECT_TRUE(fs::is_symlink(dir / "a_converted.vemo-tmp.mp4"));
    EXPECT_TRUE(decodes_cleanly(dir / "a_converted.mp4"));
    // The complete list also shows that the temporary really used is gone.
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"a.mp4", "a_converted.mp4", "a_converted.vemo-tmp.mp4"}));

    // The burn-in's subtitle file, named after the temporary, is made anew too.
    const fs::path subtitled = place_copy(testing::clip_with_subtitles(), dir / "in" / "s.mkv");
    const fs::path out = dir / "burnt";
    fs::create_directories(out);
    // Only the subtitle file's name is taken here; the temporary's own name, s.vemo-tmp.mp4, is
    // free.
    fs::create_symlink(input, out / "s.vemo-tmp.mp4.burn.srt");
    const e2e::Run burn = run_vemo(
        {"run", "--task", "subtitle-burn", "--hw", "none", subtitled.string(), "-o", out.string()});
    ASSERT_EQ(burn.status, 0) << burn.out << burn.err;
    EXPECT_EQ(file_bytes(input), before);
    // Unlike the link in the first half, this one is gone after the run, while the file it pointed
    // to is unchanged.
    EXPECT_EQ(names_in(out), std::vector<std::string>{"s.mp4"});
}

// A merge of parts that must be rewritten writes them, and its concat list, under names taken
// from its temporary's: links planted at those names are passed by, not written through.
TEST(CliHostile, AMergeWritesItsPartsPastLinksPlantedAtTheirNames) {
    const fs::path dir = scratch_folder("merge-links");
    const fs::path input = place_copy(short_clip(), dir / "in" / "a.mp4");
    // 320x180 against the first clip's 160x120: pictures of different size cannot be joined as
    // they are, which forces the rewriting of parts that this test needs.
    const fs::path wider = testing::ffmpeg_fixture(
        "hostile_wider.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2",
                              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    const fs::path second = place_copy(wider, dir / "in" / "b.mp4");
    const std::string before = file_bytes(input);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::vector<fs::path> planted;
    // The names cover both parts and several list numbers, so the test does not hang on which
    // number a list gets.
    for (const char* name : {"merged.vemo-tmp.merge0.mkv", "merged.vemo-tmp.merge1.mkv",
                             "merged.vemo-tmp.concat0.ffconcat", "merged.vemo-tmp.concat1.ffconcat",
                             "merged.vemo-tmp.concat2.ffconcat"}) {
        planted.push_back(out / name);
        fs::create_symlink(input, planted.back());
    }
    const e2e::Run run = run_vemo({"run", "--task", "merge", "--hw", "none", input.string(),
                                   second.string(), "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(file_bytes(input), before);
    // The parts and lists are written elsewhere, so every link has to survive the merge.
    for (const fs::path& link : planted)
        EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_TRUE(decodes_cleanly(out / "merged.mp4"));
    // 4 s and 2 s make 6 s, with a little room for the container's rounding. If ffprobe gave no
    // number, atof would return 0 and the check would fail.
    EXPECT_NEAR(std::atof(testing::ffprobe_value(out / "merged.mp4", "format=duration").c_str()),
                6.0, 0.1);
}

TEST(CliHostile, FramesReplaceLinksInTheFolderInsteadOfWritingThroughThem) {
    const fs::path dir = scratch_folder("frame-links");
    const fs::path input = place_copy(short_clip(), dir / "in" / "clip.mp4");
    const std::string before = file_bytes(input);
    const fs::path frames = dir / "out" / "clip_frames";
    fs::create_directories(frames);
    // Two kinds of link are needed. A symbolic link can be recognised by its type, but a hard link
    // looks like an ordinary file, and opening it for writing would overwrite the input just the
    // same.
    fs::create_symlink(input, frames / "clip_0001.jpg");
    fs::create_hard_link(input, frames / "clip_0002.jpg");
    const e2e::Run run = run_vemo(
        {"run", "--task", "frames", "--overwrite", input.string(), "-o", (dir / "out").string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(file_bytes(input), before);
    // Planting the hard link raised the count to 2. It is back at 1 only if the name in the frames
    // folder now belongs to a new file.
    EXPECT_EQ(fs::hard_link_count(input), 1u);
    // Nothing was planted at the fourth name; it stands for the pictures that are simply added.
    for (const char* name : {"clip_0001.jpg", "clip_0002.jpg", "clip_0004.jpg"}) {
        EXPECT_FALSE(fs::is_symlink(frames / name)) << name;
        EXPECT_EQ(testing::ffprobe_value(frames / name, "stream=codec_name"), "mjpeg") << name;
    }
    EXPECT_TRUE(no_temporaries(dir));
}

TEST(CliHostile, FramesOnAFullDiskKeepTheOldPicturesAndSayTheDiskIsFull) {
    // 1 << 20 bytes is 1 MiB. Two BMP pictures of 160 * 120 * 3 = 57,600 bytes fit easily, which
    // the first run needs.
    testing::SmallDisk disk(1 << 20);
    // Where the disk cannot be mounted, the test is skipped with the reason given instead of being
    // counted as a failure.
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason();
    // The input stays off the small disk, so only the output uses up its space.
    const fs::path input = place_copy(short_clip(), scratch_folder("full-in") / "clip.mp4");
    const fs::path out = disk.folder() / "out";
    e2e::Run run = run_vemo({"run", "--task", "frames", "--frame-format", "bmp", "--max-frames",
                             "2", input.string(), "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path frames = out / "clip_frames";
    // Both pictures are kept in memory, because the second run aims at the same names.
    const std::string first = file_bytes(frames / "clip_0001.bmp");
    const std::string second = file_bytes(frames / "clip_0002.bmp");
    // Comparing two empty strings later would prove nothing, so the first picture must have
    // content.
    ASSERT_FALSE(first.empty());

    // Uncompressed pictures of every frame (57 KB each) do not fit into the rest of the disk.
    run = run_vemo({"run", "--task", "frames", "--overwrite", "--frame-format", "bmp", "--interval",
                    "0.05", input.string(), "-o", out.string()});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("the disk is full"), std::string::npos) << run.out;
    // The user should read the actual cause, not the general error text that a failed write can
    // also produce.
    EXPECT_EQ(run.out.find("Input/output error"), std::string::npos) << run.out;
    // Neither a third picture nor a temporary may remain, and the two comparisons below show that
    // the old files were not replaced before the failure.
    EXPECT_EQ(names_in(frames), (std::vector<std::string>{"clip_0001.bmp", "clip_0002.bmp"}));
    EXPECT_EQ(file_bytes(frames / "clip_0001.bmp"), first);
    EXPECT_EQ(file_bytes(frames / "clip_0002.bmp"), second);
}

TEST(CliHostile, FramesIntoAReadOnlyFolderNameTheFolder) {
    const fs::path dir = scratch_folder("read-only");
    const fs::path input = place_copy(short_clip(), dir / "clip.mp4");
    // Root writes anywhere a mode forbids it; only a read-only file system stops it.
    std::unique_ptr<testing::SmallDisk> disk;
    // For root this is replaced by the small disk's own folder, so the checks and the clean-up
    // below work on whichever path was used.
    fs::path out = dir / "out";
    if (::geteuid() == 0) {
        disk = std::make_unique<testing::SmallDisk>(1 << 20);
        if (!disk->mounted())
            GTEST_SKIP() << disk->reason();
        out = disk->folder();
        // A remount changes the flags of the existing mount, so no source or file system type is
        // needed. It must succeed, as root could otherwise write and the run would not fail.
        ASSERT_EQ(::mount(nullptr, out.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
        fs::create_directories(out);
        // Without the write right no entry can be added, but the folder can still be entered and
        // listed.
        fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const e2e::Run run = run_vemo({"run", "--task", "frames", input.string(), "-o", out.string()});
    EXPECT_EQ(run.status, 1);
    // The fault lies with the output, so the message must not send the user looking at the inputs.
    EXPECT_EQ(run.err.find("no matching input files"), std::string::npos) << run.err;
    // This message is expected on the error stream, whereas a failed job has its line on standard
    // output.
    EXPECT_NE(run.err.find("cannot create '" + (out / "clip_frames").string()), std::string::npos)
        << run.err;
    // Makes the place writable again on both paths, since entries cannot be removed from a
    // read-only folder.
    if (disk)
        ::mount(nullptr, out.c_str(), nullptr, MS_REMOUNT, nullptr);
    else
        fs::permissions(out, fs::perms::owner_all);
}

TEST(CliHostile, AStopSignalCancelsCleansUpAndReportsTheLinesSoFar) {
    const fs::path dir = scratch_folder("signals");
    const fs::path in = dir / "in";
    place_copy(long_clip(), in / "a.mp4");
    place_copy(long_clip(), in / "b.mp4");
    // The cue spans all 40 s of the clip, so the burn-in has text to draw whenever the signal
    // arrives.
    const fs::path subtitles =
        e2e::put_file(dir / "subs.srt", "1\n00:00:00,000 --> 00:00:40,000\nHello\n\n");
    struct Case {
        int signal;
        std::vector<std::string> task;
    };
    // A burn-in ends as promptly as a plain transcode.
    const Case cases[] = {
        {SIGINT, {"transcode"}},
        {SIGTERM, {"run", "--task", "subtitle-burn", "--subtitle", subtitles.string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        const fs::path out = dir / ("out" + std::to_string(c.signal));
        std::vector<std::string> args = c.task;
        // With one job at a time, b.mp4 is still waiting when the signal comes. That lets the test
        // check that jobs not yet begun are reported too.
        args.insert(args.end(), {"--hw", "none", "-j", "1", in.string(), "-o", out.string()});
        Background run(args, dir / ("logs" + std::to_string(c.signal)));
        ASSERT_TRUE(run.started());
        // The signal comes while the first job writes its temporary.
        while (!has_temporary(out)) {
            int status = 0;
            // With WNOHANG, 0 means that the child is still running. Without this check a run that
            // ended before a temporary was seen would keep the loop going forever.
            ASSERT_EQ(::waitpid(run.pid(), &status, WNOHANG), 0) << "vemo ended early";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(::kill(run.pid(), c.signal), 0);
        const int status = run.wait();
        // The program has to end by the signal itself, not with an ordinary exit code, so that a
        // calling shell can tell that it was interrupted. The cleaning and the report checked
        // below must therefore come before that end.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status << run.err();
        const std::string printed = run.out();
        EXPECT_NE(printed.find("[fail] a.mp4: operation cancelled\n"), std::string::npos)
            << printed;
        EXPECT_NE(printed.find("[fail] b.mp4: operation cancelled\n"), std::string::npos)
            << printed;
        EXPECT_NE(printed.find("\n0 succeeded, 2 failed, "), std::string::npos) << printed;
        // Neither the interrupted temporary nor a half-written output may remain.
        EXPECT_TRUE(names_in(out).empty()) << ::testing::PrintToString(names_in(out));
    }

    // What a killed run leaves is no input for the next folder scan.
    e2e::put_file(in / "c.vemo-tmp.mp4", file_bytes(in / "a.mp4"));
    // The second name has a further part between marker and extension. Both files are complete
    // videos, so the scan can leave them out only by their names.
    e2e::put_file(in / "d.vemo-tmp.k3v9q2xa.mp4", file_bytes(in / "a.mp4"));
    const e2e::Run scan =
        run_vemo({"run", "--task", "metadata-strip", in.string(), "-o", (dir / "scan").string()});
    EXPECT_EQ(scan.status, 0) << scan.out << scan.err;
    EXPECT_EQ(names_in(dir / "scan"), (std::vector<std::string>{"a.mp4", "b.mp4"}));
}

TEST(CliHostile, SubtitleBurnRefusesHugeCuesAndDeepOverridesInLittleMemory) {
    const fs::path dir = scratch_folder("burn-bounds");
    const fs::path input = place_copy(short_clip(), dir / "clip.mp4");
    // A single line shown from 0 to 3 s, whose text opens an override block with "{"; the loop
    // below fills that block.
    std::string deep = "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, "
                       "Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                       "Dialogue: 0,0:00:00.00,0:00:03.00,Default,,0,0,0,,{";
    // Each level adds three bytes to open and one to close, so a million levels make a file of
    // about 4 MB.
    constexpr int kDepth = 1000000;
    for (int i = 0; i < kDepth; ++i)
        deep += "\\t(";
    // Every parenthesis is closed again, so the refusal is owed to the depth and not to an
    // unbalanced line.
    deep += std::string(kDepth, ')') + "}x\n";
    struct Case {
        const char* file;
        std::string bytes;
        const char* refusal;
    };
    // 10 << 20 makes one cue of 10,485,760 letters. The two files test separate limits, and each
    // refusal text is matched only in the part that follows the quoted path.
    const Case cases[] = {
        {"long.srt", "1\n00:00:00,000 --> 00:00:03,000\n" + std::string(10 << 20, 'w') + "\n\n",
         "has a cue of more than"},
        {"deep.ass", deep, "nests override tags"},
    };
    // What the process needs besides the refused file; the faults took gigabytes.
    constexpr long kPeakBoundKb = 256 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path subtitles = e2e::put_file(dir / c.file, c.bytes);
        const fs::path out = dir / (std::string("out-") + c.file);
        // Started through Background because the test needs the peak memory, which wait()
        // collects.
        Background run({"run", "--task", "subtitle-burn", "--hw", "none", "--subtitle",
                        subtitles.string(), input.string(), "-o", out.string()},
                       dir / (std::string("logs-") + c.file));
        ASSERT_TRUE(run.started());
        const int status = run.wait();
        // WIFEXITED matters here: a stack overflow would end the process by a signal, while a
        // refusal is an orderly exit with status 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string printed = run.out();
        EXPECT_NE(printed.find("[fail] clip.mp4: the subtitle file '" + subtitles.string() + "' " +
                               c.refusal),
                  std::string::npos)
            << printed;
        // Read after wait(), since the value is 0 before it and the check would then pass without
        // meaning. The bound of 262,144 KiB is 256 MiB.
        EXPECT_LT(run.peak_kb(), kPeakBoundKb);
        EXPECT_TRUE(names_in(out).empty());
    }
}

TEST(CliHostile, APictureBeyondThePixelBudgetIsRefusedBeforeItsMemoryIsTaken) {
    // 144 megapixels in a few hundred KB: decoded it takes over half a gigabyte.
    const fs::path big = testing::ffmpeg_fixture(
        "hostile_big.png", {"-f", "lavfi", "-i", "color=red:size=12000x12000", "-frames:v", "1"});
    const fs::path dir = scratch_folder("pixel-budget");
    const fs::path input = place_copy(big, dir / "big.png");
    // What the process needs besides the picture; the fault took a gigabyte.
    constexpr long kPeakBoundKb = 256 * 1024;
    // Three different tasks that would each have to read the picture, so the limit is shown to
    // hold beyond a single one.
    const std::vector<std::vector<std::string>> tasks = {
        {"image"},
        {"run", "--task", "image-resize", "--size", "800x0"},
        {"run", "--task", "frames"}};
    for (const std::vector<std::string>& task : tasks) {
        SCOPED_TRACE(task.back());
        // The last word of each task is unique, giving out-image, out-800x0 and out-frames.
        const fs::path out = dir / ("out-" + task.back());
        std::vector<std::string> args = task;
        args.insert(args.end(), {"-j", "4", input.string(), "-o", out.string()});
        Background run(args, dir / ("logs-" + task.back()));
        ASSERT_TRUE(run.started());
        const int status = run.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        // 12000 * 12000 is 144,000,000 pixels, above the limit of 120 million. The message has to
        // name the file, its size and the limit.
        EXPECT_NE(run.out().find("[fail] big.png: '" + input.string() +
                                 "' is a picture of 12000x12000 pixels (144 megapixels); pictures "
                                 "above 120 megapixels are not read\n"),
                  std::string::npos)
            << run.out();
        // Even at three bytes a pixel the decoded picture would take 432 MB, well over the bound,
        // so a full decode before the refusal would be noticed.
        EXPECT_LT(run.peak_kb(), kPeakBoundKb);
        // Also false if the output folder was never made, which is just as good a result here.
        EXPECT_FALSE(has_temporary(out));
    }
}

} // namespace
} // namespace vemo
