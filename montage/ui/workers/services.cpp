// The workers' real services: PreviewSource pictures, the real-time preview session, and the
// platform sound output driven as a wave-out device; plus the canvas's project-frame rectangle.
#include "montage/ui/workers/state.h"

#include "platform/audio_out.h"
#include "preview/preview_source.h"

#include <algorithm>
#include <cmath>
#include <deque>

#ifdef __linux__
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>
#endif

namespace vemo::gui {

namespace {

class PreviewSourceDecoder final : public StillDecoder {
public:
    bool open(const std::filesystem::path& path, std::string& error) override {
        return source_.open(path, error);
    }
    // With key frames seconds apart one picture can take hundreds of decoded ones, so a stop
    // interrupts it.
    bool frame_at(double seconds, int box_width, int box_height, PreviewFrame& out,
                  std::string& error, const CancelToken* cancel) override {
        return source_.frame_at(seconds, box_width, box_height, out, error, cancel);
    }
    MediaDetails details() const override { return source_.details(); }
    // Frame threads cost processor time of their own on every picture.
    void economise() override { source_.set_decoder_threads(1); }

private:
    PreviewSource source_;
};

class SessionSource final : public PlaybackSource {
public:
    ~SessionSource() override { close(); }
    bool open(const MontageProject& project, int max_width, int max_height, std::string& error,
              double start_seconds) override {
        return montage::open_realtime_preview(session_, project, max_width, max_height, error,
                                              start_seconds, montage::PreviewPace::paced);
    }
    int read(montage::PreviewChunk& chunk, std::string& error, const CancelToken* cancel) override {
        return montage::read_preview_frame(session_, chunk, error, cancel);
    }
    bool has_audio() const override { return montage::preview_session_has_audio(session_); }
    void close() noexcept override { montage::close_preview_session(session_); }

private:
    std::unique_ptr<montage::PreviewSession> session_;
};

// AudioOut takes at most four short buffers; the playback thread hands over longer blocks and
// asks when each has been played, so the blocks wait here and are fed on as buffers come free.
// Played positions count from the open; a reset counts everything written as played.
class AudioOutSound final : public SoundOutput {
public:
    explicit AudioOutSound(bool null_output) : null_output_(null_output) {}

    int open() override {
        try {
            out_ = null_output_ ? platform::make_null_audio_out()
                                : platform::open_audio_out(platform::AudioOutSettings{});
        } catch (const std::exception&) {
            out_.reset();
        }
        if (!out_)
            return 2; // no device
        out_->pause();
        return 0;
    }
    int pause() override {
        if (!out_)
            return 5;
        out_->pause();
        return 0;
    }
    int restart() override {
        if (!out_)
            return 5;
        out_->restart();
        return 0;
    }
    int prepare(SoundBuffer& buffer) override {
        if (buffer.samples.empty() || buffer.samples.size() % 2 != 0)
            return 11; // invalid parameter
        buffer.prepared = true;
        return 0;
    }
    int write(SoundBuffer& buffer) override {
        if (!out_)
            return 5;
        if (!buffer.prepared)
            return 34; // not prepared
        pending_.insert(pending_.end(), buffer.samples.begin(), buffer.samples.end());
        written_ += static_cast<std::int64_t>(buffer.samples.size() / 2);
        buffer.end_frame = written_;
        service();
        return 0;
    }
    bool done(const SoundBuffer& buffer) override {
        service();
        return !out_ || played() >= buffer.end_frame;
    }
    int unprepare(SoundBuffer& buffer) override {
        if (buffer.prepared && !done(buffer))
            return 33; // still playing
        buffer.prepared = false;
        return 0;
    }
    void reset() override {
        if (out_)
            out_->reset();
        pending_.clear();
        fed_ = written_;
        base_ = written_;
    }
    void close() noexcept override {
        try {
            if (out_)
                out_->reset();
        } catch (...) {
        }
        out_.reset();
        pending_.clear();
    }
    void service() override {
        if (!out_)
            return;
        while (!pending_.empty() && out_->free_buffers() > 0) {
            const std::size_t n = std::min(pending_.size(), platform::AudioOut::buffer_samples);
            block_.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
            if (!out_->write(block_))
                break;
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
            fed_ += static_cast<std::int64_t>(n / 2);
        }
    }
    std::string device_name() const override { return out_ ? out_->device_name() : "null"; }

private:
    std::int64_t played() const { return base_ + (out_ ? out_->position() : 0); }

    bool null_output_;
    std::unique_ptr<platform::AudioOut> out_;
    std::deque<std::int16_t> pending_;
    std::vector<std::int16_t> block_;
    std::int64_t written_ = 0; // frames handed over since the open
    std::int64_t fed_ = 0;     // frames given to the output
    std::int64_t base_ = 0;    // frames counted as played before the output's last reset
};

} // namespace

WorkerServices default_worker_services(bool null_audio) {
    WorkerServices services;
    services.open_decoder = [] { return std::make_unique<PreviewSourceDecoder>(); };
    services.open_session = [] { return std::make_unique<SessionSource>(); };
    services.open_sound = [null_audio] { return std::make_unique<AudioOutSound>(null_audio); };
    services.extract_waveform = [](const std::filesystem::path& path, int peaks_per_second,
                                   const CancelToken* stop) {
        return extract_waveform(path, peaks_per_second, stop);
    };
    return services;
}

void lower_background_priority() noexcept {
#ifdef __linux__
    // On Linux the nice value belongs to the thread, and threads started later inherit it.
    // Relative to the thread's own, so a program already started nicer never gains priority.
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        setpriority(PRIO_PROCESS, self, std::min(now + 10, 19));
#endif
}

QRect fit_aspect(int width, int height, double aspect) {
    if (width <= 0 || height <= 0 || !(aspect > 0))
        return QRect(QPoint(0, 0), QSize(std::max(width, 0), std::max(height, 0)));
    long h = std::lround(width / aspect);
    long w = width;
    if (height < h) {
        h = height;
        w = std::lround(height * aspect);
    }
    w = std::clamp<long>(w, 1, width);
    h = std::clamp<long>(h, 1, height);
    return QRect(static_cast<int>((width - w) / 2), static_cast<int>((height - h) / 2),
                 static_cast<int>(w), static_cast<int>(h));
}

} // namespace vemo::gui
