// A sound output for tests of players and windows that plays only when the test says so, and
// remembers what it was given. Thread-safe: the code under test may write, pause and reset on
// its threads while the test plays and inspects on its own.
#pragma once

#include "platform/audio_out.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vemo::testing {

class FakeAudio {
public:
    FakeAudio();

    // Outputs that report to this fake; hand it to the code under test as its factory.
    platform::AudioOutFactory factory() const;
    std::unique_ptr<platform::AudioOut> open() const;

    // Plays up to `frames` queued frames (fewer when less is queued, none while paused) and
    // returns how many it played; buffers come free as they are played.
    std::int64_t play(std::int64_t frames);

    std::int64_t position() const; // frames played since the last reset
    int queued_buffers() const;
    bool paused() const;
    // Every sample written since the last reset, played or not.
    std::vector<std::int16_t> written() const;
    int opened() const;
    int resets() const;
    int pauses() const;   // pause() calls that paused
    int restarts() const; // restart() calls that restarted

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace vemo::testing
