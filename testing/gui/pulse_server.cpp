#include "testing/gui/pulse_server.h"

#include "testing/fixtures.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vemo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Spawns argv with stdin from `in` (or /dev/null when negative) and stdout and stderr to
// /dev/null. Returns the child's pid, or 0 with errno's text in *why.
pid_t spawn_quiet(std::vector<std::string> args, std::vector<std::string> env, int in,
                  std::string* why) {
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) {
        if (fd == 0 && in >= 0)
            posix_spawn_file_actions_adddup2(&actions, in, 0);
        else
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                             fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (why)
            *why = std::strerror(spawned);
        return 0;
    }
    return pid;
}

// This process's environment without the entries named in `dropped` ("NAME=" prefixes).
std::vector<std::string> environment_without(std::initializer_list<std::string_view> dropped) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        bool keep = true;
        for (std::string_view prefix : dropped)
            keep = keep && entry.rfind(prefix, 0) != 0;
        if (keep)
            entries.emplace_back(entry);
    }
    return entries;
}

// Ends the program as soon as its results are printed: see use_private_pulse_server.
class EndWithoutTeardown : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check();
#endif
        std::_Exit(unit.Passed() ? 0 : 1);
    }
};

} // namespace

PulseServer::PulseServer(Lifetime lifetime) {
    // Short names: the server's socket path must fit a Unix socket address.
    const fs::path folder = scratch_folder("pa");
    const fs::path runtime = folder / "run";
    const fs::path home = folder / "home";
    const fs::path log = folder / "pulse.log";
    fs::create_directories(runtime);
    fs::create_directories(home);
    fs::permissions(runtime, fs::perms::owner_all);

    // Our own child rather than a daemon, so stopping it ends in waitpid and leaves nothing.
    std::vector<std::string> env = environment_without({"XDG_RUNTIME_DIR=", "HOME="});
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("HOME=" + home.string());
    // Run as root, pulseaudio warns and carries on in the per-user mode wanted here.
    std::string why;
    const pid_t pid = spawn_quiet({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                   "--log-target=file:" + log.string(), "-L", "module-null-sink",
                                   "-L", "module-native-protocol-unix"},
                                  std::move(env), -1, &why);
    if (pid == 0) {
        failure_ = "pulseaudio could not be started: " + why;
        return;
    }
    pid_ = pid;
    const fs::path socket = runtime / "pulse" / "native";
    for (int i = 0; i < 500 && !fs::exists(socket); ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            failure_ = "pulseaudio ended at start-up: " + text;
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!fs::exists(socket)) {
        stop();
        failure_ = "pulseaudio offers no socket at " + socket.string();
        return;
    }
    address_ = "unix:" + socket.string();
    cookie_ = (home / ".config" / "pulse" / "cookie").string();
    if (lifetime == Lifetime::process) {
        keep_awake();
        end_with_this_process();
    }
}

void PulseServer::keep_awake() {
    // An idle null sink sleeps in blocks of two seconds and holds up a stream that joins it for
    // the rest of the block; a sound card does not. A silent low-latency stream keeps the blocks
    // short, and the first long block ends before the tests go on.
    std::vector<std::string> env = environment_without({"PULSE_SERVER=", "PULSE_COOKIE="});
    env.push_back("PULSE_SERVER=" + address_);
    env.push_back("PULSE_COOKIE=" + cookie_);
    keepalive_pid_ = spawn_quiet({"pacat", "--playback", "--latency-msec=20", "--raw",
                                  "--format=s16le", "--rate=48000", "--channels=2", "/dev/zero"},
                                 std::move(env), -1, nullptr);
    if (keepalive_pid_ != 0)
        std::this_thread::sleep_for(2500ms);
}

void PulseServer::end_with_this_process() {
    // A watcher holds the reading end of a pipe whose writing end only this process has (it is
    // closed on exec): the kernel closes it when the process is gone, whatever way it ends, and
    // the watcher then stops the server. So the server never goes while a client of this process
    // still talks to it.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> args = {"sh", "-c", "read -r line; kill \"$@\" 2>/dev/null",
                                     "sh", std::to_string(pid_)};
    if (keepalive_pid_ != 0)
        args.push_back(std::to_string(keepalive_pid_));
    spawn_quiet(std::move(args), environment_without({}), ends[0], nullptr);
    close(ends[0]);
    // The writing end stays open for the rest of the process on purpose.
}

PulseServer::~PulseServer() {
    stop();
}

void PulseServer::stop() {
    if (keepalive_pid_ > 0) {
        kill(keepalive_pid_, SIGTERM);
        waitpid(keepalive_pid_, nullptr, 0);
        keepalive_pid_ = 0;
    }
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = 0;
}

bool use_private_pulse_server(std::string* why) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Never destroyed: the server ends after the process (see end_with_this_process).
    static PulseServer* const server = new PulseServer(PulseServer::Lifetime::process);
    static const bool pointed = [] {
        if (!server->running())
            return false;
        setenv("PULSE_SERVER", server->address().c_str(), 1);
        setenv("PULSE_COOKIE", server->cookie().c_str(), 1);
        ::testing::UnitTest::GetInstance()->listeners().Append(new EndWithoutTeardown);
        return true;
    }();
    if (!pointed && why)
        *why = server->failure();
    return pointed;
}

} // namespace vemo::testing
