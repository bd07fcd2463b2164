// Sound output for the clip player: PCM at 48000 Hz, stereo, signed 16-bit, written in at most
// four queued buffers of 8192 bytes, with the count of sample frames actually played. Without a
// sound device a null output consumes the samples on the steady clock, so pacing still works.
// Every member of every AudioOut may be called from any thread (typically a player thread that
// writes and reads the position, and the user-interface thread that pauses and restarts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace vemo::platform {

class AudioOut {
public:
    static constexpr int sample_rate = 48000;
    static constexpr int channels = 2;
    static constexpr int buffer_count = 4;
    static constexpr std::size_t buffer_bytes = 8192;
    // Interleaved 16-bit values in one full buffer: 4096, that is 2048 sample frames.
    static constexpr std::size_t buffer_samples = buffer_bytes / sizeof(std::int16_t);

    virtual ~AudioOut() = default;

    // True for the output that plays into nothing on the steady clock.
    virtual bool is_null() const = 0;
    // The device's description, "null" for the null output.
    virtual std::string device_name() const = 0;

    // Buffers that may be written now (0 to 4). A buffer comes free once the output has taken
    // all of it.
    virtual int free_buffers() const = 0;
    // Queues the interleaved samples (an even count from 2 to buffer_samples) as one buffer and
    // returns true; false, taking nothing, when all four buffers are queued. Throws
    // std::invalid_argument for an odd, empty or too long span.
    virtual bool write(std::span<const std::int16_t> samples) = 0;

    // Sample frames played since the output was opened or last reset. It stands still while
    // paused and when everything written has been played.
    virtual std::int64_t position() const = 0;

    // Drops every queued buffer and sets the position to 0; a paused output stays paused.
    virtual void reset() = 0;
    // Stops playing, holding the position and the queued buffers; restart() plays on. Pausing a
    // paused output, or restarting a playing one, does nothing.
    virtual void pause() = 0;
    virtual void restart() = 0;
    virtual bool paused() const = 0;
};

struct AudioOutSettings {
    // Skip the sound device and use the null output.
    bool null_output = false;
};

// Opens the system's default sound output; when there is none, when it refuses the format or
// cannot be started, or when the settings ask for it, the null output. The device is driven from
// a thread of the output's own with an event loop, never the caller's; without a QCoreApplication
// in the process there is no device, only the null output. A device that stops playing later (its
// server gone) is replaced by the steady clock from where it stood, after a warning in the log.
// Throws only std::bad_alloc and std::system_error (no thread).
std::unique_ptr<AudioOut> open_audio_out(const AudioOutSettings& settings = {});

// The null output alone; needs no Qt application.
std::unique_ptr<AudioOut> make_null_audio_out();

// How windows and players get their output, so tests can hand them a fake.
using AudioOutFactory = std::function<std::unique_ptr<AudioOut>()>;

} // namespace vemo::platform
