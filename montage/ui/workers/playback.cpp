// The playback worker: the thread that plays the project and measures its levels (the window's
// side is window/playback.cpp).
#include "montage/ui/workers/playback.h"

#include "montage/model/timeline.h"
#include "montage/ui/workers/messages.h"
#include "montage/ui/workers/preview.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>

namespace vemo::gui {

namespace {

using Clock = std::chrono::steady_clock;
// Stereo frames per second, used to turn frame counts into seconds; nothing here resamples.
constexpr int kRate = 48000;
constexpr double kPrebufferSeconds = 0.5;
constexpr std::size_t kMaxBuffers = 20;

std::string wave_text(const char* what, int code) {
    return std::string(what) + " (waveOut error " + std::to_string(code) + ").";
}

// A picture waiting for its time, with the levels and envelope points of the sound gathered since
// the picture before it.
struct PlaybackFrame {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    double video_time = 0;
    double level = 0;
    bool audio_active = false;
    bool clipped = false;
    std::vector<LevelPoint> points;
};

// One playback from start to end on the worker's thread. Members without the record's mutex belong
// to this thread alone; what the window sees goes through `sh_`.
class PlaybackRun {
public:
    PlaybackRun(std::shared_ptr<PlaybackShared> shared, MontageProject project, double start,
                WorkerServices services)
        : sh_(std::move(shared)), project_(std::move(project)), start_(start),
          services_(std::move(services)) {}

    // Turns failures of opening and playing into a published end. The session is closed on each
    // path once it exists, and the device is given up before the message goes out.
    void run() noexcept {
        try {
            session_ = services_.open_session();
        } catch (const std::exception& e) {
            publish_end(e.what());
            return;
        }
        std::string error;
        if (!session_->open(project_, 960, 540, error, start_)) {
            publish_end(error.empty() ? "cannot open the preview" : error);
            session_->close();
            return;
        }
        try {
            play();
        } catch (const std::exception& e) {
            abandon_device();
            publish_end(e.what());
        }
        session_->close();
    }

private:
    bool stop_seen() {
        std::lock_guard lock(sh_->mutex);
        return sh_->stop;
    }

    // Reads chunks until the end, a failure or a stop. Pictures pile up in `frames_` until the
    // clock runs; from then on presenting them waits for their times, which also paces the
    // reading.
    void play() {
        std::string error;
        if (session_->has_audio()) {
            out_ = services_.open_sound();
            if (const int code = out_->open()) {
                out_.reset();
                publish_end(wave_text("Cannot open audio output", code));
                return;
            }
            {
                std::lock_guard lock(sh_->mutex);
                sh_->output_name = out_->device_name();
            }
            // The output is held paused so that sound can be queued first; start_audio_clock
            // restarts it.
            if (const int code = out_->pause()) {
                out_->close();
                out_.reset();
                publish_end(wave_text("Cannot buffer audio output", code));
                return;
            }
        } else {
            {
                std::lock_guard lock(sh_->mutex);
                sh_->output_name = "null";
            }
            // Without sound there is nothing to buffer, so the clock starts at once.
            origin_ = Clock::now();
            clock_runs_ = true;
        }
        // Frames come as the window's images lay them out, into buffers the window hands back.
        montage::PreviewChunk chunk;
        chunk.layout = montage::PreviewPixels::rgb32;
        bool ended = false;
        while (!stopped_ && !stop_seen()) {
            // Empty only when the last picture was moved into a frame. A picture that was passed
            // over leaves its buffer here for the next read to use again.
            if (chunk.pixels.capacity() == 0)
                chunk.pixels = sh_->frame_buffers->take();
            const int result = session_->read(chunk, error, &sh_->cancel);
            if (result == 2) {
                abandon_device();
                publish_end(error);
                return;
            }
            if (result == 1) {
                ended = true;
                break;
            }
            release_audio_buffer(false);
            take_chunk(chunk);
            if (clock_runs_)
                present_queued();
        }
        // A project shorter than the prebuffer reaches its end with the clock still stopped, so it
        // is started here before the remaining pictures are shown.
        if (ended && !stopped_) {
            start_audio_clock();
            present_queued();
        }
        finish();
    }

    // Splits a chunk into a queued picture and sound for the device. Sound is measured first, so a
    // picture in the same chunk carries its levels.
    void take_chunk(montage::PreviewChunk& chunk) {
        ChunkLevels levels;
        const std::size_t frames = chunk.has_audio ? chunk.samples.size() / 2 : 0;
        if (chunk.has_audio) {
            levels = measure_levels(chunk.samples, chunk.audio_time, gathered_);
            clipped_ = clipped_ || levels.clipped;
        }
        // Pictures before the start are passed over, with a millisecond of tolerance for rounding:
        // from 2.0 s, one at 1.967 is dropped and one at 1.9995 is kept.
        if (chunk.has_video && start_ <= chunk.video_time + 0.001) {
            PlaybackFrame frame;
            frame.level = levels.largest;
            // Brings in the points of earlier chunks that had sound but no picture, since `levels`
            // covers this chunk only.
            for (const LevelPoint& p : gathered_)
                frame.level = std::max({frame.level, std::abs(static_cast<double>(p.min)),
                                        std::abs(static_cast<double>(p.max))});
            frame.pixels = std::move(chunk.pixels);
            chunk.pixels.clear();
            frame.width = chunk.width;
            frame.height = chunk.height;
            frame.video_time = chunk.video_time;
            frame.audio_active = !gathered_.empty();
            frame.clipped = clipped_;
            frame.points = std::move(gathered_);
            // Returns the moved-from vector to a known empty state, so the next picture starts its
            // own gathering.
            gathered_.clear();
            clipped_ = false;
            frames_.push_back(std::move(frame));
        }
        if (chunk.has_audio && out_ && frames > 0 &&
            start_ < chunk.audio_time + static_cast<double>(frames) / kRate) {
            // Cuts the sound that lies before the start. With a start of 2.0 and a chunk of 1600
            // frames at 1.96875, 0.03125 s x 48000 skips 1500 frames and plays 100; each frame is
            // two samples, hence the doubled offset.
            std::size_t skip = 0;
            if (start_ > chunk.audio_time)
                skip = std::min<std::size_t>(
                    static_cast<std::size_t>(std::ceil((start_ - chunk.audio_time) * kRate)),
                    frames);
            if (skip < frames)
                submit(std::span<const std::int16_t>(chunk.samples).subspan(skip * 2));
        }
    }

    void submit(std::span<const std::int16_t> samples) {
        // The samples are copied because the next read writes over the chunk while the device
        // still plays them. The buffer lives on the heap so its address holds while the device
        // uses it.
        auto buffer = std::make_unique<SoundBuffer>();
        buffer->samples.assign(samples.begin(), samples.end());
        int code = out_->prepare(*buffer);
        if (code == 0)
            code = out_->write(*buffer);
        if (code != 0) {
            abandon_device();
            throw std::runtime_error(wave_text("Cannot play audio", code));
        }
        submitted_ += static_cast<double>(samples.size() / 2) / kRate;
        buffers_.push_back(std::move(buffer));
        if (!clock_runs_ && submitted_ >= kPrebufferSeconds)
            start_audio_clock();
        if (buffers_.size() >= kMaxBuffers)
            release_audio_buffer(true);
    }

    // Restarts the output and takes the origin right after it, so pictures and sound count from
    // the same moment. Later calls do nothing.
    void start_audio_clock() {
        if (clock_runs_)
            return;
        if (out_)
            if (const int code = out_->restart())
                throw std::runtime_error(wave_text("Cannot start audio playback", code));
        origin_ = Clock::now();
        clock_runs_ = true;
    }

    // Releases at most the oldest buffer. Without `wait` it returns if that one is still playing;
    // with it, it polls every 2 ms. On a stop the reset makes the device hand its buffers back, so
    // the unprepare can follow.
    void release_audio_buffer(bool wait) {
        if (buffers_.empty() || !out_)
            return;
        while (!out_->done(*buffers_.front())) {
            if (stop_seen()) {
                out_->reset();
                break;
            }
            if (!wait)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (const int code = out_->unprepare(*buffers_.front()))
            throw std::runtime_error(wave_text("Cannot release audio buffer", code));
        buffers_.pop_front();
    }

    // Waits, with the mutex held, until `due` or a stop; true on a stop. The sound output is
    // kept fed meanwhile.
    bool wait_until_due(std::unique_lock<std::mutex>& lock, Clock::time_point due) {
        for (;;) {
            if (sh_->stop)
                return true;
            // Called with the record's mutex held, so it must not lock that mutex itself.
            if (out_)
                out_->service();
            const auto now = Clock::now();
            if (now >= due)
                return false;
            // Rounded up, so 0.3 ms left waits 1 ms instead of spinning on zero. With sound the
            // wait is cut to 20 ms to keep servicing the output; an early wake just goes round
            // again.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
            left = std::min(left, std::chrono::milliseconds(out_ ? 20 : 86400000));
            sh_->wake.wait_for(lock, left);
        }
    }

    void present_queued() {
        while (!frames_.empty() && !stopped_) {
            PlaybackFrame frame = std::move(frames_.front());
            frames_.pop_front();
            present(std::move(frame));
        }
    }

    void present(PlaybackFrame frame) {
        // Picture time counted from the start: playing from 12.0, a picture at 12.5 is due half a
        // second after the origin. One slightly before the start is clamped to the origin.
        const auto due =
            origin_ + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(std::max(frame.video_time - start_, 0.0)));
        bool post = false;
        {
            std::unique_lock lock(sh_->mutex);
            if (wait_until_due(lock, due)) {
                stopped_ = true;
                return;
            }
            // A frame the window has not taken yet is dropped for the newer one.
            sh_->frame_buffers->give_back(std::move(sh_->pixels));
            sh_->pixels = std::move(frame.pixels);
            sh_->width = frame.width;
            sh_->height = frame.height;
            sh_->video_time = frame.video_time;
            sh_->level = frame.level;
            sh_->peak = std::max(sh_->peak, frame.level);
            sh_->audio_active = frame.audio_active;
            // Peak, clipping and envelope points are merged rather than replaced, so a picture
            // that was dropped untaken still leaves its sound in the meters.
            sh_->clipped = sh_->clipped || frame.clipped;
            for (const LevelPoint& p : frame.points)
                sh_->envelope.push_back(p);
            while (!sh_->envelope.empty() &&
                   sh_->envelope.front().time_s < frame.video_time - kLevelEnvelopeSeconds)
                sh_->envelope.pop_front();
            sh_->new_frame = true;
            // While an event is on its way no second one is posted; its handler finds the newest
            // frame in the record.
            if (!sh_->posted) {
                sh_->posted = true;
                post = true;
            }
        }
        if (post)
            sh_->post_unless_stopped(montage_message::kPlaybackFrame, MessageArgs{});
    }

    // The sound played out (or dropped on a stop), every buffer released, the device closed.
    void finish() {
        if (out_) {
            if (stop_seen())
                out_->reset();
            // Plays out what is queued, oldest first. A stop may come at any point here, so it is
            // checked on each pass and resets the device.
            while (!buffers_.empty()) {
                while (!out_->done(*buffers_.front())) {
                    if (stop_seen())
                        out_->reset();
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                if (const int code = out_->unprepare(*buffers_.front()))
                    throw std::runtime_error(wave_text("Cannot release audio buffer", code));
                buffers_.pop_front();
            }
            out_->close();
            out_.reset();
        }
        publish_end("");
    }

    // Gives up the device at once, ignoring errors from the unprepare calls. A repeated call does
    // nothing, which matters because submit calls it before throwing and run calls it again on the
    // catch.
    void abandon_device() noexcept {
        if (!out_)
            return;
        out_->reset();
        for (auto& buffer : buffers_)
            out_->unprepare(*buffer);
        buffers_.clear();
        out_->close();
        out_.reset();
    }

    void publish_end(const std::string& message) {
        bool post = false;
        {
            std::lock_guard lock(sh_->mutex);
            sh_->error = message;
            sh_->finished = true;
            // An event already on its way will serve for the end too. After a stop none is posted,
            // but the error and the finished flag are still set.
            if (!sh_->posted && !sh_->stop) {
                sh_->posted = true;
                post = true;
            }
        }
        if (post)
            sh_->post_unless_stopped(montage_message::kPlaybackFrame, MessageArgs{});
    }

    std::shared_ptr<PlaybackShared> sh_;
    MontageProject project_;
    double start_;
    WorkerServices services_;
    std::unique_ptr<PlaybackSource> session_;
    std::unique_ptr<SoundOutput> out_;
    std::deque<std::unique_ptr<SoundBuffer>> buffers_;
    std::deque<PlaybackFrame> frames_;
    // Envelope points measured since the last queued picture.
    std::vector<LevelPoint> gathered_;
    bool clipped_ = false;
    // Seconds of sound handed to the device so far, compared with the prebuffer.
    double submitted_ = 0;
    Clock::time_point origin_;
    bool clock_runs_ = false;
    // Set when a wait for a picture's time met a stop; the remaining pictures are then not shown.
    bool stopped_ = false;
};

} // namespace

ChunkLevels measure_levels(std::span<const std::int16_t> samples, double audio_time,
                           std::vector<LevelPoint>& points) {
    ChunkLevels levels;
    for (const std::int16_t v : samples) {
        // Widened to int first, so -32768 has a positive counterpart and gives exactly 1.0.
        levels.largest = std::max(levels.largest, std::abs(static_cast<int>(v)) / 32768.0);
        if (v == 32767 || v == -32768)
            levels.clipped = true;
    }
    const std::size_t n = samples.size() / 2;
    // Never more slices than frames, so each slice holds at least one frame and the starting
    // values 1 and -1 are always replaced. 1024 frames give 16 slices of 64, 10 frames give 10
    // slices of one, and no frames give no points.
    const std::size_t slices = std::min<std::size_t>(n, 16);
    for (std::size_t i = 0; i < slices; ++i) {
        const std::size_t from = n * i / slices, to = n * (i + 1) / slices;
        LevelPoint point{audio_time + static_cast<double>(from) / kRate, 1.0f, -1.0f};
        for (std::size_t f = from; f < to; ++f) {
            // The mean of both channels scaled to -1..1: the sum is divided by 2 x 32768.
            const float mono = static_cast<float>(samples[2 * f] + samples[2 * f + 1]) / 65536.0f;
            point.min = std::min(point.min, mono);
            point.max = std::max(point.max, mono);
        }
        points.push_back(point);
    }
    return levels;
}

void run_playback_worker(std::shared_ptr<PlaybackShared> shared, MontageProject project,
                         double start_seconds, WorkerServices services) {
    PlaybackRun(std::move(shared), std::move(project), start_seconds, std::move(services)).run();
}

} // namespace vemo::gui
