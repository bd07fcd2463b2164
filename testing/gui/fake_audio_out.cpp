/*
 * Replaces the audio device in tests with one whose clock moves when the test calls play().
 * FakeAudio and every output made by its factory share one State, so samples written through an
 * output can be consumed, counted and inspected from the test. Each access to that state takes its
 * mutex, which lets the player write on one thread while the test plays on another.
 */
#include "testing/gui/fake_audio_out.h"

#include "platform/pcm_buffers.h"

#include <mutex>

namespace vemo::testing {

// Held by shared_ptr from FakeAudio, its factories and its outputs, so it lives as long as the
// last of them.
struct FakeAudio::State {
    mutable std::mutex mutex;
    platform::PcmBuffers buffers;
    // Samples accepted since the last reset, including those already played.
    std::vector<std::int16_t> written;
    // Counted in frames, not in single samples, and set back to zero by reset().
    std::int64_t played = 0;
    bool paused = false;
    int opened = 0;
    int resets = 0;
    int pauses = 0;
    int restarts = 0;
};

namespace {

class FakeAudioOut final : public platform::AudioOut {
public:
    explicit FakeAudioOut(std::shared_ptr<FakeAudio::State> state) : state_(std::move(state)) {}

    bool is_null() const override { return false; }
    std::string device_name() const override { return "fake"; }

    int free_buffers() const override {
        std::lock_guard lock(state_->mutex);
        return state_->buffers.free_count();
    }

    bool write(std::span<const std::int16_t> samples) override {
        platform::check_pcm_span(samples);
        std::lock_guard lock(state_->mutex);
        // The check and the push share one lock, so no other writer can take the last buffer in
        // between. A refused write leaves nothing in `written`.
        if (state_->buffers.free_count() == 0)
            return false;
        state_->buffers.push(samples);
        state_->written.insert(state_->written.end(), samples.begin(), samples.end());
        return true;
    }

    std::int64_t position() const override {
        std::lock_guard lock(state_->mutex);
        return state_->played;
    }

    // Drops queued and recorded audio and restarts the position at zero. The paused flag and the
    // other counters are kept, so a paused output stays paused.
    void reset() override {
        std::lock_guard lock(state_->mutex);
        state_->buffers.clear();
        state_->written.clear();
        state_->played = 0;
        ++state_->resets;
    }

    void pause() override {
        std::lock_guard lock(state_->mutex);
        // Counts changes of state, not calls: two pauses in a row add one, and so do two restarts.
        if (!state_->paused) {
            state_->paused = true;
            ++state_->pauses;
        }
    }

    void restart() override {
        std::lock_guard lock(state_->mutex);
        if (state_->paused) {
            state_->paused = false;
            ++state_->restarts;
        }
    }

    bool paused() const override {
        std::lock_guard lock(state_->mutex);
        return state_->paused;
    }

private:
    std::shared_ptr<FakeAudio::State> state_;
};

} // namespace

FakeAudio::FakeAudio() : state_(std::make_shared<State>()) {}

platform::AudioOutFactory FakeAudio::factory() const {
    // Captures the state pointer by value, so the factory still works after the FakeAudio is gone.
    // Outputs opened one after another continue with the same queue, position and counters.
    return [state = state_]() -> std::unique_ptr<platform::AudioOut> {
        {
            std::lock_guard lock(state->mutex);
            ++state->opened;
        }
        return std::make_unique<FakeAudioOut>(state);
    };
}

std::unique_ptr<platform::AudioOut> FakeAudio::open() const {
    return factory()();
}

// Plays up to `frames` frames and returns how many were really consumed. The position advances by
// that result, not by the request, so it cannot run ahead of the written audio. While paused, or
// for zero or negative requests, nothing moves.
std::int64_t FakeAudio::play(std::int64_t frames) {
    std::lock_guard lock(state_->mutex);
    if (state_->paused || frames <= 0)
        return 0;
    const std::int64_t played = state_->buffers.consume_frames(frames);
    state_->played += played;
    return played;
}

std::int64_t FakeAudio::position() const {
    std::lock_guard lock(state_->mutex);
    return state_->played;
}

int FakeAudio::queued_buffers() const {
    std::lock_guard lock(state_->mutex);
    // The buffers not free are the ones still waiting to be played.
    return platform::AudioOut::buffer_count - state_->buffers.free_count();
}

bool FakeAudio::paused() const {
    std::lock_guard lock(state_->mutex);
    return state_->paused;
}

// Returns a copy made under the lock, so later writes do not change what the test is examining.
std::vector<std::int16_t> FakeAudio::written() const {
    std::lock_guard lock(state_->mutex);
    return state_->written;
}

int FakeAudio::opened() const {
    std::lock_guard lock(state_->mutex);
    return state_->opened;
}

int FakeAudio::resets() const {
    std::lock_guard lock(state_->mutex);
    return state_->resets;
}

int FakeAudio::pauses() const {
    std::lock_guard lock(state_->mutex);
    return state_->pauses;
}

int FakeAudio::restarts() const {
    std::lock_guard lock(state_->mutex);
    return state_->restarts;
}

} // namespace vemo::testing
