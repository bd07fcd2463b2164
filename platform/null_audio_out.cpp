#include "platform/audio_out.h"

#include "platform/pcm_buffers.h"

#include <chrono>
#include <mutex>

namespace vemo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Plays into nothing: while playing and something is queued, queued frames are consumed at the
// sample rate of the steady clock; with nothing queued the clock of the output stands, as a
// device's does when it runs dry.
class NullAudioOut final : public AudioOut {
public:
    bool is_null() const override { return true; }
    std::string device_name() const override { return "null"; }

    int free_buffers() const override {
        std::lock_guard lock(mutex_);
        catch_up(Clock::now());
        return buffers_.free_count();
    }

    bool write(std::span<const std::int16_t> samples) override {
        check_pcm_span(samples);
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        catch_up(now);
        if (buffers_.free_count() == 0)
            return false;
        if (buffers_.empty())
            clock_.restart(now); // the output ran dry; it plays again from now
        buffers_.push(samples);
        return true;
    }

    std::int64_t position() const override {
        std::lock_guard lock(mutex_);
        catch_up(Clock::now());
        return played_;
    }

    void reset() override {
        std::lock_guard lock(mutex_);
        buffers_.clear();
        played_ = 0;
        clock_.restart(Clock::now());
    }

    void pause() override {
        std::lock_guard lock(mutex_);
        if (paused_)
            return;
        catch_up(Clock::now());
        paused_ = true;
    }

    void restart() override {
        std::lock_guard lock(mutex_);
        if (!paused_)
            return;
        paused_ = false;
        clock_.restart(Clock::now());
    }

    bool paused() const override {
        std::lock_guard lock(mutex_);
        return paused_;
    }

private:
    void catch_up(Clock::time_point now) const {
        if (paused_)
            return;
        const std::int64_t due = clock_.frames_until(now);
        if (due <= 0)
            return;
        played_ += buffers_.consume_frames(due);
        if (buffers_.empty())
            clock_.restart(now);
    }

    mutable std::mutex mutex_;
    mutable PcmBuffers buffers_;
    mutable FrameClock clock_{Clock::now()};
    mutable std::int64_t played_ = 0;
    bool paused_ = false;
};

} // namespace

std::unique_ptr<AudioOut> make_null_audio_out() {
    return std::make_unique<NullAudioOut>();
}

} // namespace vemo::platform
