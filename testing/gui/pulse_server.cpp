#include "testing/gui/pulse_server.h"

#include "testing/fixtures.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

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

} // namespace

PulseServer::PulseServer() {
    // Short names: the server's socket path must fit a Unix socket address.
    const fs::path folder = scratch_folder("pa");
    const fs::path runtime = folder / "run";
    const fs::path home = folder / "home";
    const fs::path log = folder / "pulse.log";
    fs::create_directories(runtime);
    fs::create_directories(home);
    fs::permissions(runtime, fs::perms::owner_all);

    // Our own child rather than a daemon, so stopping it ends in waitpid and leaves nothing.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("HOME=", 0) != 0)
            env_strings.emplace_back(entry);
    }
    env_strings.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env_strings.push_back("HOME=" + home.string());
    // Run as root, pulseaudio warns and carries on in the per-user mode wanted here.
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--log-target=file:" + log.string(),
                                     "-L",
                                     "module-null-sink",
                                     "-L",
                                     "module-native-protocol-unix"};
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        failure_ = "pulseaudio could not be started: " + std::string(std::strerror(spawned));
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
}

PulseServer::~PulseServer() {
    stop();
}

void PulseServer::stop() {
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
    static PulseServer server;
    static const bool pointed = [] {
        if (!server.running())
            return false;
        setenv("PULSE_SERVER", server.address().c_str(), 1);
        setenv("PULSE_COOKIE", server.cookie().c_str(), 1);
        return true;
    }();
    if (!pointed && why)
        *why = server.failure();
    return pointed;
}

} // namespace vemo::testing
