#include "platform/audio_out.h"

#include "engine/runtime/logger.h"
#include "platform/pcm_buffers.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <mutex>

namespace vemo::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto feed_interval = 5ms;
// What the sink may hold ahead of the speaker. Players show pictures on the steady clock from the
// moment sound starts, so the picture leads the sound by this much; the server's own default is
// about two seconds.
constexpr std::chrono::microseconds sink_buffer = 100ms;
// A device that has queued sound and plays none of it for this long is given up for the clock.
constexpr auto stuck_limit = 2s;
constexpr std::int64_t frame_bytes = AudioOut::channels * sizeof(std::int16_t);

QAudioFormat pcm_format() {
    QAudioFormat format;
    format.setSampleRate(AudioOut::sample_rate);
    format.setChannelCount(AudioOut::channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// The QAudioSink and its feeding timer live on a thread of their own with an event loop; the
// public members hand work to that thread and wait for it (pause, restart, reset), or queue
// samples under the mutex for the next feed (write). The position is the sink's processed time,
// sampled at every feed, never more than what was handed to it.
class QtAudioOut final : public AudioOut {
public:
    explicit QtAudioOut(const QAudioDevice& device) : name_(device.description().toStdString()) {
        thread_.setObjectName("vemo audio");
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
        run_on_thread([&] { start_sink(device); });
    }

    ~QtAudioOut() override {
        run_on_thread([&] {
            if (timer_)
                timer_->stop();
            // Qt's sink runs queued events while it is destroyed; a feed among them must find no
            // sink rather than one half gone.
            QAudioSink* sink = sink_;
            sink_ = nullptr;
            io_ = nullptr;
            if (sink)
                sink->stop();
            delete sink;
        });
        context_->deleteLater(); // deleted on its thread as the thread finishes
        thread_.quit();
        thread_.wait();
    }

    bool started() const { return io_ != nullptr; }

    bool is_null() const override { return false; }
    std::string device_name() const override { return name_; }

    int free_buffers() const override {
        std::lock_guard lock(mutex_);
        return buffers_.free_count();
    }

    bool write(std::span<const std::int16_t> samples) override {
        check_pcm_span(samples);
        {
            std::lock_guard lock(mutex_);
            if (buffers_.free_count() == 0)
                return false;
            buffers_.push(samples);
        }
        // Feed at once rather than at the next tick, so a starting stream has no gap.
        QMetaObject::invokeMethod(
            context_, [this] { feed(); }, Qt::QueuedConnection);
        return true;
    }

    std::int64_t position() const override {
        std::lock_guard lock(mutex_);
        return played_;
    }

    void reset() override {
        run_on_thread([&] {
            std::lock_guard lock(mutex_);
            buffers_.clear();
            handed_bytes_ = 0;
            played_ = 0;
            const auto now = Clock::now();
            last_progress_ = now;
            fallback_clock_.restart(now);
            if (failed_)
                return;
            // A fresh stream: it drops what the server still holds and counts from zero.
            sink_->stop();
            io_ = sink_->start();
            if (!io_)
                fail("the sound device could not be started again");
            else if (paused_)
                sink_->suspend();
        });
    }

    void pause() override {
        run_on_thread([&] {
            std::lock_guard lock(mutex_);
            if (paused_)
                return;
            if (!failed_) {
                sink_->suspend();
                sample_position(Clock::now());
            } else {
                run_on_clock(Clock::now());
            }
            paused_ = true;
        });
    }

    void restart() override {
        run_on_thread([&] {
            std::lock_guard lock(mutex_);
            if (!paused_)
                return;
            paused_ = false;
            const auto now = Clock::now();
            last_progress_ = now;
            fallback_clock_.restart(now);
            if (!failed_)
                sink_->resume();
        });
    }

    bool paused() const override {
        std::lock_guard lock(mutex_);
        return paused_;
    }

private:
    template <class F> void run_on_thread(F&& work) {
        if (QThread::currentThread() == &thread_)
            work();
        else
            QMetaObject::invokeMethod(context_, std::forward<F>(work),
                                      Qt::BlockingQueuedConnection);
    }

    void start_sink(const QAudioDevice& device) {
        const QAudioFormat format = pcm_format();
        sink_ = new QAudioSink(device, format, context_);
        sink_->setBufferSize(format.bytesForDuration(sink_buffer.count()));
        io_ = sink_->start();
        if (!io_ || sink_->error() != QAudio::NoError) {
            delete sink_;
            sink_ = nullptr;
            io_ = nullptr;
            return;
        }
        timer_ = new QTimer(context_);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, context_, [this] { feed(); });
        timer_->start(feed_interval);
        last_progress_ = Clock::now();
    }

    // On the audio thread: hands queued bytes to the sink as far as it takes them and samples
    // the position; or, once the device is given up, plays on the steady clock.
    void feed() {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        if (failed_) {
            run_on_clock(now);
            return;
        }
        if (!sink_)
            return;
        if (!paused_) {
            qint64 room = sink_->bytesFree();
            while (room > 0 && !buffers_.empty()) {
                const auto bytes = buffers_.front_bytes();
                const qint64 n = std::min<qint64>(room, static_cast<qint64>(bytes.size()));
                const qint64 written = io_->write(reinterpret_cast<const char*>(bytes.data()), n);
                if (written <= 0)
                    break;
                buffers_.take_bytes(static_cast<std::size_t>(written));
                handed_bytes_ += written;
                room -= written;
            }
        }
        sample_position(now);
        if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
            fail("the sound device stopped");
            return;
        }
        if (!paused_ && played_ < handed_bytes_ / frame_bytes && now - last_progress_ > stuck_limit)
            fail("the sound device stopped playing");
    }

    void sample_position(Clock::time_point now) {
        const double us = static_cast<double>(sink_->processedUSecs());
        const std::int64_t processed = std::llround(us * sample_rate / 1e6);
        const std::int64_t played = std::min(processed, handed_bytes_ / frame_bytes);
        if (played > played_) {
            played_ = played;
            last_progress_ = now;
        }
        if (played_ >= handed_bytes_ / frame_bytes)
            last_progress_ = now; // dry, not stuck
    }

    void fail(const char* why) {
        log_warning("audio", "{} ({}); playing on without sound", why, name_);
        failed_ = true;
        // What the device took and did not play is counted as played from now on.
        handed_bytes_ = played_ * frame_bytes;
        fallback_clock_.restart(Clock::now());
    }

    void run_on_clock(Clock::time_point now) {
        const std::int64_t due = fallback_clock_.frames_until(now);
        if (paused_ || due <= 0)
            return;
        played_ += buffers_.consume_frames(due);
        handed_bytes_ = played_ * frame_bytes;
        if (buffers_.empty())
            fallback_clock_.restart(now);
    }

    const std::string name_;
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_; parent of the sink and the timer
    QAudioSink* sink_ = nullptr; // used on thread_ only
    QIODevice* io_ = nullptr;    // owned by the sink
    QTimer* timer_ = nullptr;

    mutable std::mutex mutex_; // guards everything below
    PcmBuffers buffers_;
    std::int64_t handed_bytes_ = 0; // given to the sink since the last reset
    std::int64_t played_ = 0;       // frames
    bool paused_ = false;
    bool failed_ = false;
    Clock::time_point last_progress_ = Clock::now();
    FrameClock fallback_clock_{Clock::now()};
};

} // namespace

std::unique_ptr<AudioOut> open_audio_out(const AudioOutSettings& settings) {
    if (settings.null_output || QCoreApplication::instance() == nullptr)
        return make_null_audio_out();
    // Asked on the caller's thread, so Qt's device list and sound-server connection belong to a
    // thread that outlives this output.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(pcm_format())) {
        log_info("audio", "no sound device; playing on the steady clock");
        return make_null_audio_out();
    }
    auto out = std::make_unique<QtAudioOut>(device);
    if (!out->started()) {
        log_warning("audio",
                    "the sound device {} could not be started; playing on the steady clock",
                    device.description().toStdString());
        return make_null_audio_out();
    }
    return out;
}

} // namespace vemo::platform
