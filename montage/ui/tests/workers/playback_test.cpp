// The playback worker: level points, the prebuffer before the clock, the five sound-device
// failures, the natural end, the window going away while playing, and real playback of a
// project made here through the null output and through a sound server's device.
#include "montage/model/timeline.h"
#include "montage/ui/tests/support/workers_fakes.h"
#include "montage/ui/workers/frame_pool.h"
#include "montage/ui/workers/playback.h"
#include "montage/ui/workers/preview.h"
#include "testing/fixtures.h"
#include "testing/gui/pulse_server.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using namespace testing_workers;
using Clock = std::chrono::steady_clock;

TEST(WorkersLevels, SlicesClippingAndTimes) {
    std::vector<std::int16_t> ten(20, 1000);
    ten[5] = -32768;
    std::vector<LevelPoint> points;
    ChunkLevels levels = measure_levels(ten, 2.0, points);
    EXPECT_EQ(points.size(), 10u);
    EXPECT_TRUE(levels.clipped);
    EXPECT_DOUBLE_EQ(levels.largest, 1.0);
    EXPECT_DOUBLE_EQ(points[1].time_s, 2.0 + 1.0 / 48000);
    EXPECT_FLOAT_EQ(points[0].max, 2000.0f / 65536.0f);

    std::vector<std::int16_t> thousand(2000, 16384);
    points.clear();
    levels = measure_levels(thousand, 0.0, points);
    EXPECT_EQ(points.size(), 16u);
    EXPECT_FALSE(levels.clipped);
    EXPECT_DOUBLE_EQ(levels.largest, 0.5);
    EXPECT_DOUBLE_EQ(points[1].time_s, 62.0 / 48000); // slice 1 starts at frame 1000 / 16 = 62
    EXPECT_FLOAT_EQ(points[15].min, 0.5f);
}

// A frame's buffer stays with its image while any copy of the image lives, then comes back to
// be filled again; the pool keeps only a few, and a buffer too short for the size is no image.
TEST(FrameBufferPool, BuffersComeBackWhenTheLastImageCopyGoes) {
    auto pool = std::make_shared<FrameBufferPool>();
    std::vector<std::uint8_t> pixels(6 * 4 * 4, 0);
    pixels[4 * 7 + 1] = 200; // pixel (1, 1)'s green
    const std::uint8_t* data = pixels.data();
    QImage copy;
    {
        QImage image = pool->wrap(std::move(pixels), 6, 4);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.constBits(), data); // shown where the worker wrote it
        EXPECT_EQ(qGreen(image.pixel(1, 1)), 200);
        copy = image;
    }
    EXPECT_EQ(pool->spare_count(), 0u);
    copy = QImage();
    ASSERT_EQ(pool->spare_count(), 1u);
    const std::vector<std::uint8_t> again = pool->take();
    EXPECT_EQ(again.data(), data);
    EXPECT_EQ(again.size(), 6u * 4 * 4);

    EXPECT_TRUE(pool->wrap(std::vector<std::uint8_t>(6 * 4 * 4 - 1), 6, 4).isNull());
    EXPECT_EQ(pool->spare_count(), 1u);
    for (int i = 0; i < 10; ++i)
        pool->give_back(std::vector<std::uint8_t>(16));
    EXPECT_EQ(pool->spare_count(), FrameBufferPool::kSpareBuffers);
}

// What the fake session and the fake sound output share with the test.
struct PlayLog {
    std::mutex mutex;
    double seconds = 2.0; // the session's length
    bool audio = true;
    bool endless = false; // never ends by itself
    std::atomic<bool> reading{false};
    double audio_written = 0; // seconds handed to the device
    double audio_at_restart = -1;
    Clock::time_point restarted{};
    std::vector<Clock::time_point> frames_at; // when the window took each frame
    int open_code = 0, pause_code = 0, write_code = 0, restart_code = 0, unprepare_code = 0;
    int resets = 0;
    bool closed = false;
    std::string device = "fake device";
};

class FakeSession final : public PlaybackSource {
public:
    explicit FakeSession(std::shared_ptr<PlayLog> log) : log_(std::move(log)) {}
    bool open(const MontageProject&, int, int, std::string&, double start) override {
        t_ = start;
        return true;
    }
    int read(montage::PreviewChunk& chunk, std::string& error, const CancelToken* cancel) override {
        log_->reading = true;
        if (is_cancelled(cancel)) {
            error = "cancelled";
            return 2;
        }
        if (!log_->endless && t_ >= log_->seconds - 1e-9)
            return 1;
        chunk.has_video = true;
        chunk.width = 16;
        chunk.height = 8;
        chunk.pixels.assign(16 * 8 * 4, 90);
        chunk.video_time = t_;
        chunk.has_audio = log_->audio;
        chunk.audio_time = t_;
        chunk.samples.assign(log_->audio ? 1600 * 2 : 0, 3000);
        t_ += 1.0 / 30;
        return 0;
    }
    bool has_audio() const override { return log_->audio; }
    void close() noexcept override {}

private:
    std::shared_ptr<PlayLog> log_;
    double t_ = 0;
};

// A device that plays on the steady clock from its restart, failing where it is told to.
class FakeSound final : public SoundOutput {
public:
    explicit FakeSound(std::shared_ptr<PlayLog> log) : log_(std::move(log)) {}
    int open() override { return log_->open_code; }
    int pause() override { return log_->pause_code; }
    int restart() override {
        if (log_->restart_code)
            return log_->restart_code;
        std::lock_guard lock(log_->mutex);
        log_->restarted = Clock::now();
        log_->audio_at_restart = log_->audio_written;
        started_ = true;
        return 0;
    }
    int prepare(SoundBuffer& b) override {
        b.prepared = true;
        return 0;
    }
    int write(SoundBuffer& b) override {
        if (log_->write_code)
            return log_->write_code;
        written_ += static_cast<std::int64_t>(b.samples.size() / 2);
        b.end_frame = written_;
        std::lock_guard lock(log_->mutex);
        log_->audio_written = static_cast<double>(written_) / 48000;
        return 0;
    }
    bool done(const SoundBuffer& b) override {
        if (reset_)
            return true;
        if (!started_)
            return false;
        const double played =
            std::chrono::duration<double>(Clock::now() - log_->restarted).count() * 48000;
        return played >= static_cast<double>(b.end_frame);
    }
    int unprepare(SoundBuffer& b) override {
        b.prepared = false;
        return log_->unprepare_code;
    }
    void reset() override {
        reset_ = true;
        ++log_->resets;
    }
    void close() noexcept override { log_->closed = true; }
    std::string device_name() const override { return log_->device; }

private:
    std::shared_ptr<PlayLog> log_;
    std::int64_t written_ = 0;
    bool started_ = false, reset_ = false;
};

class PlaybackWindow : public ::testing::Test {
protected:
    struct Target : QObject {
        MontageWindow** window = nullptr;
        std::shared_ptr<PlayLog> log;
        int events = 0;
        bool event(QEvent* e) override {
            if (e->type() > QEvent::User && e->type() <= QEvent::MaxUser) {
                ++events;
                if (window && *window) {
                    const int before = (*window)->playback_frames_taken;
                    (*window)->window_proc(e);
                    if ((*window)->playback_frames_taken != before) {
                        std::lock_guard lock(log->mutex);
                        log->frames_at.push_back(Clock::now());
                    }
                }
                return true;
            }
            return QObject::event(e);
        }
    };
    void SetUp() override {
        window = std::make_unique<MontageWindow>(nullptr);
        raw = window.get();
        target.window = &raw;
        target.log = log;
        window->mailbox = platform::Mailbox(&target);
        window->worker_services.open_decoder = fake_decoders(decoders);
        window->worker_services.open_session = [l = log] {
            return std::make_unique<FakeSession>(l);
        };
        window->worker_services.open_sound = [l = log] { return std::make_unique<FakeSound>(l); };
        window->project = project_of({"/media/a.mp4"}, log->seconds);
    }
    void TearDown() override {
        window.reset();
        raw = nullptr;
    }
    bool wait_end(int ms = 5000) {
        return pump_until([&] { return !window->playing; }, ms);
    }
    std::shared_ptr<PlayLog> log = std::make_shared<PlayLog>();
    std::shared_ptr<DecoderLog> decoders = std::make_shared<DecoderLog>();
    Target target;
    MontageWindow* raw = nullptr;
    std::unique_ptr<MontageWindow> window;
};

TEST_F(PlaybackWindow, NoFrameBeforeHalfASecondOfSoundThenTheNaturalEnd) {
    log->seconds = 1.0;
    window->project = project_of({"/media/a.mp4"}, 1.0);
    window->playhead = 0.995; // within 0.01 s of the end: from 0
    window->toggle_playback();
    EXPECT_TRUE(window->playing);
    ASSERT_TRUE(wait_end());
    std::lock_guard lock(log->mutex);
    EXPECT_GE(log->audio_at_restart, 0.5);
    ASSERT_FALSE(log->frames_at.empty());
    EXPECT_GE(log->frames_at.front(), log->restarted);
    // 30 frames over a second, on the clock.
    EXPECT_GT(std::chrono::duration<double>(log->frames_at.back() - log->restarted).count(), 0.8);
    EXPECT_DOUBLE_EQ(window->playhead, 1.0);
    EXPECT_TRUE(window->canvas_picture.message.isEmpty());
    EXPECT_EQ(window->playback_output, "fake device");
    EXPECT_FALSE(window->meter.has_audio);
    EXPECT_TRUE(log->closed);
    // The end asks for the still at the end.
    EXPECT_TRUE(window->preview.thread.joinable());
}

TEST_F(PlaybackWindow, SilentProjectStartsTheClockAtOnce) {
    log->audio = false;
    log->seconds = 0.3;
    window->toggle_playback();
    ASSERT_TRUE(pump_until([&] { return window->playback_frames_taken > 0; }));
    EXPECT_FALSE(window->meter.has_audio);
    EXPECT_EQ(window->meter.level, 0);
    ASSERT_TRUE(wait_end());
    EXPECT_EQ(window->playback_output, "null");
}

TEST_F(PlaybackWindow, SoundDeviceFailuresEndPlaybackWithTheirMessages) {
    struct Case {
        int PlayLog::*code;
        const char* message;
    } cases[] = {
        {&PlayLog::open_code, "Cannot open audio output (waveOut error 2)."},
        {&PlayLog::pause_code, "Cannot buffer audio output (waveOut error 2)."},
        {&PlayLog::write_code, "Cannot play audio (waveOut error 2)."},
        {&PlayLog::restart_code, "Cannot start audio playback (waveOut error 2)."},
        {&PlayLog::unprepare_code, "Cannot release audio buffer (waveOut error 2)."},
    };
    for (const Case& c : cases) {
        log->open_code = log->pause_code = log->write_code = log->restart_code =
            log->unprepare_code = 0;
        (*log).*(c.code) = 2;
        window->playhead = 0.25;
        window->start_playback();
        ASSERT_TRUE(wait_end()) << c.message;
        EXPECT_EQ(window->canvas_picture.message.toStdString(), c.message);
        EXPECT_GE(window->playhead, 0.25 - 1e-9) << c.message; // stays where it was
        EXPECT_LT(window->playhead, 2.0) << c.message;
    }
}

TEST_F(PlaybackWindow, PauseStopsAtOnceAndDeletingWhilePlayingDoesNotWait) {
    log->endless = true;
    window->toggle_playback();
    ASSERT_TRUE(pump_until([&] { return window->playback_frames_taken > 3; }));
    window->toggle_playback();
    EXPECT_FALSE(window->playing);
    EXPECT_FALSE(window->playback.thread.joinable());
    EXPECT_GE(log->resets, 1);

    window->toggle_playback();
    ASSERT_TRUE(pump_until([&] { return window->playback_frames_taken > 6; }));
    const int events = target.events;
    QElapsedTimer clock;
    clock.start();
    window.reset();
    raw = nullptr;
    // Deleting stops playback at once instead of playing the clip out; the bound leaves room
    // for a busy machine.
    EXPECT_LT(clock.elapsed(), 10000);
    pump_for(50);
    EXPECT_LE(target.events, events + 1); // at most one already on its way, taken by nobody
}

// Plays a 3 s project made here; returns the seconds from the first frame shown (the clock's
// start, after the session opened) to the end, and the output used.
double play_real_project(MontageWindow& w, std::string& output) {
    const auto clip = vemo::testing::ffmpeg_fixture(
        "workers-3s.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=30:duration=3", "-f",
                           "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264",
                           "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
    w.project = project_of({clip}, 3.0);
    w.playhead = 0;
    w.start_playback();
    if (!pump_until([&] { return w.playback_frames_taken > 0 || !w.playing; }, 10000))
        return -1;
    const auto started = Clock::now();
    if (!pump_until([&] { return !w.playing; }, 10000))
        return -1;
    output = w.playback_output;
    EXPECT_TRUE(w.canvas_picture.message.isEmpty()) << w.canvas_picture.message.toStdString();
    EXPECT_GT(w.playback_frames_taken, 60);
    return std::chrono::duration<double>(Clock::now() - started).count();
}

TEST_F(PlaybackWindow, RealProjectPlaysToItsEndOnTheNullOutput) {
    window->worker_services = default_worker_services(true);
    std::string output;
    const double took = play_real_project(*window, output);
    // Paced by the steady clock: never faster than the project; a busy machine may only deliver
    // the end a little late.
    EXPECT_GE(took, 2.5);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(output, "null");
    EXPECT_NEAR(window->playhead, 3.0, 0.05);
}

// The canvas shows the real session's frame itself: every pixel of the frame at the canvas's
// time, read from a session of its own in RGBA, is the canvas image's.
TEST_F(PlaybackWindow, RealPlaybackShowsTheSessionsFramePixelForPixel) {
    const auto clip = vemo::testing::ffmpeg_fixture(
        "workers-testsrc2-2s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2",
                                    "-c:v", "libx264", "-preset", "ultrafast"});
    window->worker_services = default_worker_services(true);
    window->project = project_of({clip}, 2.0);
    window->playhead = 0.5;
    window->start_playback();
    ASSERT_TRUE(pump_until([&] { return window->playback_frames_taken > 3 || !window->playing; },
                           10000));
    const QImage shown = window->canvas_picture.bitmap;
    const double time = window->canvas_picture.time;
    if (window->playing)
        window->toggle_playback();
    ASSERT_EQ(shown.format(), kPreviewImageFormat);

    std::unique_ptr<montage::PreviewSession> session;
    std::string error;
    ASSERT_TRUE(montage::open_realtime_preview(session, window->project, 960, 540, error, 0.5,
                                               montage::PreviewPace::paced))
        << error;
    montage::PreviewChunk chunk;
    do {
        ASSERT_EQ(montage::read_preview_frame(session, chunk, error), 0) << error;
    } while (!chunk.has_video || chunk.video_time < time - 0.001);
    montage::close_preview_session(session);
    ASSERT_NEAR(chunk.video_time, time, 0.001);
    ASSERT_EQ(shown.size(), QSize(chunk.width, chunk.height));
    int differing = 0;
    for (int y = 0; y < chunk.height; ++y)
        for (int x = 0; x < chunk.width; ++x) {
            const std::uint8_t* p = chunk.pixels.data() + (std::size_t(y) * chunk.width + x) * 4;
            differing += shown.pixel(x, y) != qRgb(p[0], p[1], p[2]);
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(PlaybackWindow, RealProjectPlaysToItsEndOnASoundDevice) {
    std::string why;
    if (!testing::use_private_pulse_server(&why))
        GTEST_SKIP() << "no PulseAudio server for the device test: " << why;
    window->worker_services = default_worker_services(false);
    std::string output;
    const double took = play_real_project(*window, output);
    ASSERT_NE(output, "null") << "the private server's sink was not found";
    // The end waits for the sound to be played out: a sink holding much more than a tenth of a
    // second would end it late.
    EXPECT_NEAR(took, 3.0, 0.5);
    EXPECT_NEAR(window->playhead, 3.0, 0.05);
}

} // namespace
} // namespace vemo::gui
