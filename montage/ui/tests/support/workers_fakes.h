// Stand-ins for the workers' decoders, preview session and sound output: each does its work on
// made-up pictures and samples and records what it was asked, so tests can hold, fail or count.
#pragma once

#include "engine/runtime/cancel.h"
#include "montage/ui/window/montage_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemo::gui::testing_workers {

// Runs events until `done` or the timeout; whether `done` came true.
inline bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

inline void pump_for(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// What every FakeDecoder of one test shares.
struct DecoderLog {
    std::mutex mutex;
    std::vector<std::string> opened;        // paths, in order
    std::vector<double> decoded;            // seconds asked, in order
    std::vector<std::pair<int, int>> boxes; // boxes asked, in order
    int alive = 0;                          // decoders not yet destroyed
    int closed = 0;
    std::atomic<bool> hold{false}; // frame_at waits while set (or until cancelled)
    std::atomic<int> waiting{0};   // frame_at calls waiting now
    int source_width = 640, source_height = 360;
    std::uint8_t colour[4] = {200, 100, 50, 255};
    bool fail_decode = false;
};

class FakeDecoder final : public StillDecoder {
public:
    explicit FakeDecoder(std::shared_ptr<DecoderLog> log) : log_(std::move(log)) {
        std::lock_guard lock(log_->mutex);
        ++log_->alive;
    }
    ~FakeDecoder() override {
        std::lock_guard lock(log_->mutex);
        --log_->alive;
        ++log_->closed;
    }
    bool open(const std::filesystem::path& path, std::string& error) override {
        std::lock_guard lock(log_->mutex);
        log_->opened.push_back(path.string());
        if (path.string().find("missing") != std::string::npos) {
            error = "cannot open input '" + path.string() + "'";
            return false;
        }
        details_.path = path;
        details_.has_video = true;
        details_.width = log_->source_width;
        details_.height = log_->source_height;
        return true;
    }
    bool frame_at(double seconds, int box_width, int box_height, PreviewFrame& out,
                  std::string& error, const CancelToken* cancel) override {
        {
            std::lock_guard lock(log_->mutex);
            log_->decoded.push_back(seconds);
            log_->boxes.emplace_back(box_width, box_height);
        }
        ++log_->waiting;
        while (log_->hold && !is_cancelled(cancel))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --log_->waiting;
        if (is_cancelled(cancel)) {
            error = "cancelled";
            return false;
        }
        if (log_->fail_decode) {
            error = "decode failed";
            return false;
        }
        // The source fitted into the box, its aspect kept.
        const double aspect = static_cast<double>(log_->source_width) / log_->source_height;
        int w = box_width, h = static_cast<int>(std::lround(box_width / aspect));
        if (h > box_height) {
            h = box_height;
            w = static_cast<int>(std::lround(box_height * aspect));
        }
        out.width = std::max(1, w);
        out.height = std::max(1, h);
        out.time_s = seconds;
        out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
        for (std::size_t i = 0; i < out.pixels.size(); i += 4)
            std::copy(log_->colour, log_->colour + 4, out.pixels.begin() + i);
        return true;
    }
    MediaDetails details() const override { return details_; }

private:
    std::shared_ptr<DecoderLog> log_;
    MediaDetails details_;
};

inline std::function<std::unique_ptr<StillDecoder>()>
fake_decoders(std::shared_ptr<DecoderLog> log) {
    return [log] { return std::make_unique<FakeDecoder>(log); };
}

// A project of `n` clips of `seconds` each, from the given sources.
inline MontageProject project_of(const std::vector<std::filesystem::path>& sources,
                                 double seconds = 2.0) {
    MontageProject p;
    for (const auto& source : sources) {
        Clip clip;
        clip.source = source;
        clip.in = 0;
        clip.out = seconds;
        clip.source_duration = seconds;
        p.clips.push_back(clip);
    }
    p.transitions.resize(p.clips.size());
    p.timeline_gap.resize(p.clips.size());
    p.timeline_transition_suppressed.resize(p.clips.size());
    return p;
}

} // namespace vemo::gui::testing_workers
