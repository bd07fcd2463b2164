/*
 * Makes test media by running ffmpeg and inspects files with ffprobe, both as child processes
 * started without a shell. The clip functions pass a file name and an argument list to
 * ffmpeg_fixture, which runs the tool through run_program and remembers the path by name. Damaged
 * clips are cut from finished ones by prefix_fixture, which keeps a map of its own. All fixtures
 * land in one folder per process, created on first use and removed at exit. Each map is guarded by
 * a mutex held while the file is being made, so concurrent callers never see a half-written
 * fixture.
 */
#include "testing/fixtures.h"

#include "testing/spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. spawn_program passes it on so that children
// inherit the test's environment, PATH included.
extern char** environ;

namespace vemo::testing {

namespace fs = std::filesystem;

namespace {

// Owns the folder on disk: the constructor creates it and the destructor deletes it with
// everything inside.
struct RunFolder {
    fs::path path;
    RunFolder() {
        std::string templ = (fs::temp_directory_path() / "vemo-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and `templ`
        // holds the real name afterwards. No fixture can exist without this folder, hence the
        // abort.
        if (!mkdtemp(templ.data()))
            std::abort();
        path = templ;
    }
    ~RunFolder() {
        // Setting this variable, to whatever value, keeps the files for inspection after the run.
        if (std::getenv("VEMO_KEEP_TEST_FILES"))
            return;
        // The error_code overload reports a failed removal without throwing, which would end the
        // program in a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Reads until end of file or an error. End of file on a pipe arrives once every write end is
// closed, so the caller must close its own copy first.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Strips newlines, carriage returns and spaces; tabs stay.
std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

const fs::path& run_folder() {
    // A function-local static: the first caller creates the folder, other threads wait for it, and
    // the reference stays valid until the static is destroyed at exit.
    static RunFolder folder;
    return folder.path;
}

// The hint becomes the start of the name and mkdtemp adds a unique ending, so equal hints still
// give separate folders. It must not name a subfolder that does not exist.
fs::path scratch_folder(const std::string& hint) {
    std::string templ = (run_folder() / (hint + "-XXXXXX")).string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a scratch folder");
    return templ;
}

// Starts argv[0], searched for in PATH, and returns 0 or an error number without waiting. argv
// must not be empty. On success the caller has to wait for `pid`.
int spawn_program(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions,
                  pid_t& pid) {
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the call. posix_spawnp takes char* for
    // historical reasons but does not change the strings.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ);
}

// Returns the child's exit status, 128 plus the signal number if a signal ended it (SIGKILL, 9,
// gives 137), or -1 if the pipes or the child could not be created.
int run_program(const std::vector<std::string>& argv, std::string* out, std::string* err) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty standard input keeps a child from waiting for the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    pid_t pid = 0;
    const int rc = spawn_program(argv, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends before reading, or read_all would wait for ever for an
    // end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return -1;
    }
    // Read stderr on a helper thread so neither pipe can fill up and stall the child.
    std::string err_text;
    std::thread err_reader([&] { err_text = read_all(err_pipe[0]); });
    std::string out_text = read_all(out_pipe[0]);
    // err_text belongs to the helper thread until this join; neither it nor the pipe may be
    // touched earlier.
    err_reader.join();
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    // Waiting comes after both pipes are drained, since a child blocked on a full pipe would never
    // exit.
    waitpid(pid, &status, 0);
    // A null pointer discards the text, though the pipe has been read all the same.
    if (out)
        *out = std::move(out_text);
    if (err)
        *err = std::move(err_text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

fs::path ffmpeg_fixture(const std::string& name, const std::vector<std::string>& args) {
    static std::mutex mutex;
    static std::map<std::string, fs::path> made;
    std::lock_guard lock(mutex);
    // The name alone is the key: a second call with other arguments would get the first file.
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const fs::path target = run_folder() / name;
    // -y lets a retry overwrite what a failed attempt left behind, and -nostdin stops ffmpeg from
    // reading commands.
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel",
                                     "error",  "-nostdin",     "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(target.string());
    std::string err;
    if (run_program(argv, nullptr, &err) != 0) {
        ADD_FAILURE() << "ffmpeg could not make fixture " << name << ": " << err;
        return {};
    }
    // Reached on success alone, so a failed fixture is attempted again by the next caller.
    made.emplace(name, target);
    return target;
}

std::string ffprobe(const fs::path& file, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file.string());
    std::string out;
    // The exit status is not looked at: a failed probe shows up as missing output, not as a
    // failure raised here.
    run_program(argv, &out);
    return trim_right(out);
}

std::string ffprobe_value(const fs::path& file, const std::string& entries,
                          const std::string& stream_selector) {
    std::vector<std::string> args;
    if (!stream_selector.empty())
        args = {"-select_streams", stream_selector};
    // nw=1 drops the section wrappers and nk=1 the keys, so a width reads "320" and not
    // "width=320". Several entries come one per line.
    args.insert(args.end(), {"-show_entries", entries, "-of", "default=nw=1:nk=1"});
    return ffprobe(file, args);
}

namespace {
// These lists are initialised at program start, so static initialisers in other source files must
// not call the clip functions.
const std::vector<std::string> video_src = {"-f", "lavfi", "-i",
                                            "testsrc2=size=320x240:rate=25:duration=2"};
const std::vector<std::string> tone_src = {"-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=2"};

// Keeps the order of the parts. ffmpeg applies options to the next file named, so inputs must come
// before the output options.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
} // namespace

// The sine source is mono; -ac 2 makes the track stereo.
fs::path clip_mp4() {
    return ffmpeg_fixture("clip.mp4", join({video_src,
                                            tone_src,
                                            {"-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
                                             "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}}));
}

fs::path clip_mkv() {
    return ffmpeg_fixture("clip.mkv", join({video_src,
                                            tone_src,
                                            {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                             "yuv420p", "-c:a", "libopus", "-shortest"}}));
}

fs::path clip_webm() {
    return ffmpeg_fixture("clip.webm",
                          join({video_src,
                                tone_src,
                                {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                 "-b:v", "200k", "-c:a", "libopus", "-shortest"}}));
}

// The offset moves the timestamps by ten seconds, giving a clip that does not start at zero.
fs::path clip_ts() {
    return ffmpeg_fixture(
        "clip.ts", join({video_src,
                         tone_src,
                         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                          "mp2", "-output_ts_offset", "10", "-shortest", "-f", "mpegts"}}));
}

fs::path audio_mp3() {
    return ffmpeg_fixture("tone.mp3", join({tone_src, {"-ac", "2", "-c:a", "libmp3lame"}}));
}

fs::path audio_wav() {
    return ffmpeg_fixture("tone.wav",
                          {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=1",
                           "-c:a", "pcm_s16le"});
}

// The test picture has no duration here, so the frame limit is what ends the run.
fs::path image_png() {
    return ffmpeg_fixture("picture.png",
                          {"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1"});
}

fs::path clip_with_subtitles() {
    const fs::path srt_a = run_folder() / "subs_a.srt";
    const fs::path srt_b = run_folder() / "subs_b.srt";
    // Written once: a second caller must not rewrite them while ffmpeg reads them.
    static std::once_flag written;
    // Concurrent callers wait here until both files are complete. The cues overlap from 0.5 s to
    // 1.0 s.
    std::call_once(written, [&] {
        write_file(srt_a, "1\n00:00:00,200 --> 00:00:01,000\nHello\n\n");
        write_file(srt_b, "1\n00:00:00,500 --> 00:00:01,500\nBonjour\n\n");
    });
    // Inputs are numbered in order: 0 is the picture, 1 the English and 2 the French subtitles.
    // Without the explicit maps ffmpeg would pick a single subtitle stream by default.
    return ffmpeg_fixture("subtitled.mkv", join({video_src,
                                                 {"-i",
                                                  srt_a.string(),
                                                  "-i",
                                                  srt_b.string(),
                                                  "-map",
                                                  "0:v",
                                                  "-map",
                                                  "1",
                                                  "-map",
                                                  "2",
                                                  "-c:v",
                                                  "libx264",
                                                  "-preset",
                                                  "ultrafast",
                                                  "-c:s",
                                                  "srt",
                                                  "-metadata:s:s:0",
                                                  "language=eng",
                                                  "-metadata:s:s:1",
                                                  "language=fra"}}));
}

std::vector<std::string> entry_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string temp_leftovers(const fs::path& temp) {
    const std::string user_folder = "vemo-" + std::to_string(::geteuid());
    std::string left;
    std::error_code ec;
    // With the error_code a folder that cannot be opened gives no entries, and so an empty result.
    // For user 1000 the skipped name is "vemo-1000".
    for (const auto& entry : fs::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != user_folder && !name.starts_with("runtime-"))
            left += entry.path().string() + " ";
    }
    return left;
}

fs::path write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so the check below also catches errors such as a full
    // disk.
    out.close();
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
    return path;
}

namespace {
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A prefix of another fixture, made once per name.
fs::path prefix_fixture(const std::string& name, const fs::path& source, std::size_t size) {
    static std::mutex mutex;
    static std::map<std::string, fs::path> made;
    // An empty source means its own fixture failed and was reported, so the empty path is simply
    // passed on.
    if (source.empty())
        return {};
    std::lock_guard lock(mutex);
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const std::string bytes = read_file(source);
    // A size beyond the end of the source copies the whole file.
    const fs::path target = write_file(
        run_folder() / name, std::string_view(bytes).substr(0, std::min(size, bytes.size())));
    made.emplace(name, target);
    return target;
}
} // namespace

fs::path clip_truncated_mp4() {
    const fs::path source = clip_mp4();
    std::error_code ec;
    const auto size = source.empty() ? 0 : fs::file_size(source, ec);
    // file_size returns the largest possible value on error, so `ec` must be checked before
    // halving. ffmpeg writes the MP4 index after the media data by default, which is why the first
    // half lacks it.
    return prefix_fixture("truncated.mp4", source, ec ? 0 : static_cast<std::size_t>(size / 2));
}

fs::path clip_unprobeable_ts() {
    constexpr std::size_t ts_packet = 188;
    // MPEG-TS packets are 188 bytes long, so the cut at 376 falls on a packet boundary.
    return prefix_fixture("unprobeable.ts", clip_ts(), 2 * ts_packet);
}

} // namespace vemo::testing
