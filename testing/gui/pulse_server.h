// A private PulseAudio server with a null sink for tests that need a real sound device on a
// machine without a sound card. `use_private_pulse_server` is safe to call from any thread; its
// server is started once per test program and outlives it.
#pragma once

#include <sys/types.h>

#include <string>

namespace vemo::testing {

// One PulseAudio server with a null sink in a private runtime folder.
class PulseServer {
public:
    enum class Lifetime {
        // Stopped when the object is destroyed.
        object,
        // Kept awake by a silent low-latency stream, and ended only once this process has ended.
        process,
    };
    explicit PulseServer(Lifetime lifetime = Lifetime::object);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& failure() const { return failure_; }
    // "unix:<socket>" for PULSE_SERVER, and the cookie file for PULSE_COOKIE.
    const std::string& address() const { return address_; }
    const std::string& cookie() const { return cookie_; }
    // Ends the server now (as a crashed or stopped sound server would end).
    void stop();

private:
    void keep_awake();
    void end_with_this_process();

    pid_t pid_ = 0;
    pid_t keepalive_pid_ = 0;
    std::string failure_;
    std::string address_;
    std::string cookie_;
};

// Starts the server (the first time) in a private runtime folder and points this process's
// PulseAudio clients at it through PULSE_SERVER and PULSE_COOKIE, so programs started from the
// test inherit it too. Call it before anything in the process asks for sound devices. Returns
// false, with the reason in *why, when pulseaudio is not installed or does not start.
// Once it has been called the test program ends straight after its results are printed,
// without running its static destructors: Qt's PulseAudio engine, torn down there with its
// connection still open, now and then trips an assertion inside libpulse and aborts a program
// whose tests all passed. Leaks are still checked first in a sanitizer build.
bool use_private_pulse_server(std::string* why = nullptr);

} // namespace vemo::testing
