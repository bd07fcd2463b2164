// The four-buffer PCM queue that the sound outputs (and the test fake) share, and the
// steady clock that counts sample frames. Not thread-safe; the outputs guard them with a mutex.
#pragma once

#include "platform/audio_out.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vemo::platform {

// Throws std::invalid_argument unless the span holds whole stereo frames, 1 to 2048 of them.
void check_pcm_span(std::span<const std::int16_t> samples);

class PcmBuffers {
public:
    int free_count() const { return AudioOut::buffer_count - size_; }
    bool empty() const { return size_ == 0; }
    // Bytes queued and not yet taken.
    std::size_t queued_bytes() const;

    // Copies the samples into the next free buffer; the caller has checked free_count() > 0.
    void push(std::span<const std::int16_t> samples);
    void clear();

    // The untaken bytes of the oldest buffer; empty when nothing is queued.
    std::span<const std::byte> front_bytes() const;
    // Takes n bytes (at most front_bytes().size()) off the oldest buffer, freeing it when done.
    void take_bytes(std::size_t n);
    // Takes up to `frames` whole frames across buffers; returns the frames taken.
    std::int64_t consume_frames(std::int64_t frames);

private:
    struct Buffer {
        std::array<std::int16_t, AudioOut::buffer_samples> samples{};
        std::size_t count = 0; // values in use
    };
    std::array<Buffer, AudioOut::buffer_count> ring_{};
    int head_ = 0;
    int size_ = 0;
    std::size_t front_taken_ = 0; // bytes of the oldest buffer already taken
};

// Counts the sample frames that the steady clock says have passed since the last restart,
// without drift: frames are derived from the whole elapsed time, not summed per call.
class FrameClock {
public:
    using Clock = std::chrono::steady_clock;
    explicit FrameClock(Clock::time_point start) : start_(start) {}
    void restart(Clock::time_point now) {
        start_ = now;
        counted_ = 0;
    }
    // The frames due since the previous call (or the restart).
    std::int64_t frames_until(Clock::time_point now) {
        if (now <= start_)
            return 0;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
        const std::int64_t total = ns / 1'000'000'000 * AudioOut::sample_rate +
                                   ns % 1'000'000'000 * AudioOut::sample_rate / 1'000'000'000;
        const std::int64_t due = total - counted_;
        counted_ = total;
        return due;
    }

private:
    Clock::time_point start_;
    std::int64_t counted_ = 0;
};

} // namespace vemo::platform
