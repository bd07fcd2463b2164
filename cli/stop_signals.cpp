#include "cli/stop_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace vemo {

namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};

// The one place a signal handler can reach: the write end of the pipe the waiting thread reads.
// Blocking the signals instead is not enough, as libraries start threads of their own before
// main() that would take the default action.
std::atomic<int> g_signal_pipe{-1};

extern "C" void on_stop_signal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe.load(), &byte, 1);
    errno = saved;
}

[[noreturn]] void throw_system(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

StopSignals::StopSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw_system("watch the stop signals");
    signal_fd_ = fds[0];
    g_signal_pipe.store(fds[1]);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_fd_ < 0)
        throw_system("watch the stop signals");
    waiter_ = std::thread([this] { wait_for_signals(); });
    for (const int signal : kStopSignals) {
        struct sigaction old {};
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    const std::uint64_t one = 1;
    if (::write(wake_fd_, &one, sizeof one) == sizeof one && waiter_.joinable())
        waiter_.join();
    else if (waiter_.joinable())
        waiter_.detach();
    ::close(wake_fd_);
    // Signals from now on only reach a pipe nobody reads; end_as_signalled() restores the rest.
}

void StopSignals::wait_for_signals() {
    std::array<pollfd, 2> watched{pollfd{signal_fd_, POLLIN, 0}, pollfd{wake_fd_, POLLIN, 0}};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents)
            return;
        unsigned char byte = 0;
        if (::read(signal_fd_, &byte, 1) != 1)
            continue;
        const int signal = byte;
        int none = 0;
        if (caught_.compare_exchange_strong(none, signal)) {
            cancelled_.cancel();
            std::fputs("\nstopping: the running jobs are cancelled and their temporary files "
                       "removed (a second signal ends vemo at once)\n",
                       stderr);
            std::fflush(stderr);
            continue;
        }
        end_as_signalled(signal);
    }
}

void end_as_signalled(int signal) {
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace vemo
