// The waveform and thumbnail workers: their lower priority, what is queued once, failures logged
// and retried (or marked), the thumbnail being decoded not asked again, the decoder limit, the
// cache limit, and the window going away during a long waveform.
#include "montage/ui/tests/support/workers_fakes.h"
#include "montage/ui/workers/preview.h"
#include "montage/ui/workers/thumbnail.h"
#include "testing/fixtures.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace vemo::gui {
namespace {

using namespace testing_workers;

// Drives a MontageWindow with a fake waveform extractor and fake decoders to check what its
// background workers queue, cache, log and drop. Requests start on the test thread, the fakes run
// on worker threads, and answers return as Qt user events that Target hands to the window while
// the test pumps. This struct is shared by both sides, the list behind the mutex and the flags
// atomic. One test swaps in the real services, and another checks the nice values of plain
// threads.
struct WaveLog {
    std::mutex mutex;
    std::vector<std::string> asked;
    std::atomic<bool> endless{false}; // runs until its stop flag
    std::atomic<bool> running{false};
};

#ifdef __linux__
// The background threads give way by ten nice steps from where they were, never beyond 19 and
// never to a higher priority; decoder threads they start inherit it; other threads keep theirs.
TEST(WorkersPriority, BackgroundThreadsAreNicerAndTheirChildrenToo) {
    const int main_before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // With the test itself at nice 0 the three rounds expect 10, 15 and 19, the last one because
    // 15 + 10 is cut to the limit.
    for (const int start : {0, 5, 15}) {
        // -100 lies outside the nice range of -20 to 19, so a thread that returned early fails the
        // comparison of `after`.
        int after = -100, child = -100;
        // Each round needs a fresh thread, since an unprivileged thread that has become nicer
        // cannot normally go back. On Linux the nice value belongs to the thread, which is why
        // gettid() is passed rather than the process id.
        std::thread([&] {
            const auto self = static_cast<id_t>(gettid());
            // Starting below the test's own nice value would mean raising priority, which needs
            // privileges, hence the max.
            if (setpriority(PRIO_PROCESS, self, std::max(start, main_before)) != 0)
                return;
            lower_background_priority();
            after = getpriority(PRIO_PROCESS, self);
            std::thread([&] {
                child = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            }).join();
        }).join();
        EXPECT_EQ(after, std::min(std::max(start, main_before) + 10, 19)) << start;
        EXPECT_EQ(child, after) << start;
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), main_before);
}
#endif

// Fixture that builds the window with its log, mailbox and fake services before each test. It
// keeps shared ownership of both logs, so they can be read after the window has gone.
class TimelineWorkers : public ::testing::Test {
protected:
    struct Target : QObject {
        // Points at the fixture's `raw`, not at the window, so clearing `raw` is enough to stop
        // events being forwarded to a deleted window.
        MontageWindow** window = nullptr;
        int events = 0;
        bool event(QEvent* e) override {
            if (e->type() > QEvent::User && e->type() <= QEvent::MaxUser) {
                // Counted before the window check, so an event that arrives after the window's
                // deletion still shows up in the count.
                ++events;
                if (window && *window)
                    (*window)->window_proc(e);
                return true;
            }
            return QObject::event(e);
        }
    };
    void SetUp() override {
        window = std::make_unique<MontageWindow>(nullptr);
        raw = window.get();
        target.window = &raw;
        // Worker messages posted to this mailbox arrive at Target::event, which passes them on to
        // window_proc.
        window->mailbox = platform::Mailbox(&target);
        log_edit = new QPlainTextEdit;
        window->export_log = log_edit;
        window->worker_services.open_decoder = fake_decoders(decoders);
        // The lambda holds its own shared_ptr to the log, so a worker still inside it after the
        // window is destroyed does not touch freed memory.
        window->worker_services.extract_waveform = [w = waves](const std::filesystem::path& path,
                                                               int per_second,
                                                               const CancelToken* stop) {
            {
                // The lock ends before the loop below; held through an endless run, it would block
                // asked() on the test thread.
                std::lock_guard lock(w->mutex);
                w->asked.push_back(path.string());
            }
            w->running = true;
            while (w->endless) {
                // Polled about every millisecond. A cancelled run leaves by exception, so
                // `running` stays true in that case.
                if (is_cancelled(stop))
                    throw std::runtime_error("cancelled");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            w->running = false;
            if (path.string().find("bad") != std::string::npos)
                throw std::runtime_error("decode waveform audio: invalid data");
            Waveform result;
            result.duration_s = 2.0;
            // Two seconds of peaks: at 40 per second that makes the 80 entries the queueing test
            // expects.
            result.peaks.assign(static_cast<std::size_t>(2 * per_second), 0.5f);
            return result;
        };
    }
    void TearDown() override {
        // The window goes before the log widget because it holds a plain pointer to it. A test
        // that has already reset the window passes through here without effect.
        window.reset();
        raw = nullptr;
        delete log_edit;
    }
    std::vector<std::string> asked() {
        // Returns a copy made under the lock, as a worker may be appending at the same time.
        std::lock_guard lock(waves->mutex);
        return waves->asked;
    }
    std::shared_ptr<WaveLog> waves = std::make_shared<WaveLog>();
    std::shared_ptr<DecoderLog> decoders = std::make_shared<DecoderLog>();
    QPlainTextEdit* log_edit = nullptr;
    Target target;
    MontageWindow* raw = nullptr;
    // Declared last and so destroyed first, while the target its mailbox refers to still exists.
    std::unique_ptr<MontageWindow> window;
};

TEST_F(TimelineWorkers, OverlaysAloneRequestNoWaveforms) {
    VideoOverlay overlay;
    overlay.source = "/media/pip.mp4";
    window->project.video_overlays.push_back(overlay);
    window->request_waveforms();
    // A thread object that is not joinable shows that no worker was started at all.
    EXPECT_FALSE(window->waveform.thread.joinable());
}

TEST_F(TimelineWorkers, SourcesAreQueuedOnceAndFailuresRetriedAfterTheNextChange) {
    window->project = project_of({"/media/a.mp4", "/media/bad.mp4"});
    AudioClip music;
    music.source = "/media/song.mp3";
    // The song appears twice here, and the music line below repeats the first clip, so five
    // references should shrink to three requests.
    window->project.audio_clips = {music, music};
    window->project.audio.music = "/media/a.mp4";
    window->request_waveforms();
    ASSERT_TRUE(pump_until([&] {
        // Two cached waveforms (a.mp4 and song.mp3) plus the logged failure account for all three
        // requests, so the list of asked paths is complete when it is compared.
        return window->waveform_cache.size() == 2 && log_edit->toPlainText().contains("bad.mp4");
    }));
    EXPECT_EQ(asked(),
              (std::vector<std::string>{"/media/a.mp4", "/media/bad.mp4", "/media/song.mp3"}));
    EXPECT_EQ(window->waveform_cache.at("/media/a.mp4").peaks.size(), 80u);
    EXPECT_TRUE(log_edit->toPlainText().contains(
        "Cannot decode waveform for bad.mp4: decode waveform audio: invalid data"));

    window->request_waveforms(); // as after the next change
    ASSERT_TRUE(pump_until([&] { return asked().size() == 4; }));
    // Pumps on after the fourth request so that an unwanted fifth would have time to appear.
    pump_for(30);
    EXPECT_EQ(asked().back(), "/media/bad.mp4"); // only the failed one again
    EXPECT_EQ(asked().size(), 4u);
}

TEST_F(TimelineWorkers, DeletedDuringALongWaveformWithoutWaiting) {
    waves->endless = true;
    window->project = project_of({"/media/long.mp4"});
    window->request_waveforms();
    // Waits until the extractor is really running; deleting earlier could hit a worker that had
    // not begun.
    ASSERT_TRUE(pump_until([&] { return waves->running.load(); }));
    QElapsedTimer clock;
    clock.start();
    window.reset();
    raw = nullptr;
    // The waveform never ends: a destructor that waited for it would not return at all. The
    // bound only leaves room for a busy machine.
    EXPECT_LT(clock.elapsed(), 10000);
    pump_for(30);
    // The abandoned worker must post nothing, even when its cancelled extraction ends after the
    // deletion.
    EXPECT_EQ(target.events, 0);
}

TEST_F(TimelineWorkers, ThumbnailRequestsSkipWhatIsCachedFailedOrInWork) {
    window->request_thumbnails({});
    EXPECT_FALSE(window->thumbnail.thread.joinable());

    // Set before the request, so the decoder stops with the 1000 ms thumbnail in work while the
    // second request is made.
    decoders->hold = true;
    window->request_thumbnails({{"/media/a.mp4", 1000}});
    ASSERT_TRUE(pump_until([&] { return decoders->waiting == 1; }));
    // The one in work, a duplicate and an empty path are not queued.
    window->request_thumbnails(
        {{"/media/a.mp4", 1000}, {"/media/a.mp4", 2000}, {"/media/a.mp4", 2000}, {"", 5}});
    {
        auto* shared = window->thumbnail_shared.get();
        std::lock_guard lock(shared->mutex);
        // Of the four entries just the first 2000 ms one remains.
        ASSERT_EQ(shared->requests.size(), 1u);
        EXPECT_EQ(shared->requests.front().time_ms, 2000);
    }
    decoders->hold = false;
    ASSERT_TRUE(pump_until([&] {
        auto found = window->thumbnail_cache.find("/media/a.mp4");
        return found != window->thumbnail_cache.end() && found->second.size() == 2;
    }));
    const CachedThumbnail& t = window->thumbnail_cache.at("/media/a.mp4").at(2000);
    EXPECT_EQ(t.width, 192); // 16:9 source inside 192 x 108
    EXPECT_EQ(t.height, 108);
    EXPECT_EQ(t.bitmap.format(), kPreviewImageFormat);
    EXPECT_EQ(t.stamp, window->thumbnail_stamp);

    // A source that fails while it has thumbnails is not marked; one without is, logged once.
    decoders->fail_decode = true;
    window->request_thumbnails({{"/media/a.mp4", 3000}, {"/media/b.mp4", 0}});
    ASSERT_TRUE(pump_until([&] { return window->thumbnail_failed.count("/media/b.mp4") > 0; }));
    pump_for(20);
    EXPECT_EQ(window->thumbnail_failed.count("/media/a.mp4"), 0u);
    EXPECT_EQ(log_edit->toPlainText().count("Cannot create timeline thumbnails for b.mp4"), 1);
    // A different time of the same source is refused too: the failure mark belongs to the path,
    // not to one thumbnail.
    window->request_thumbnails({{"/media/b.mp4", 10}});
    auto* shared = window->thumbnail_shared.get();
    std::lock_guard lock(shared->mutex);
    EXPECT_TRUE(shared->requests.empty());
}

TEST_F(TimelineWorkers, AFifthSourceClosesTheLeastRecentlyUsedDecoder) {
    for (const char* path : {"/m/1.mp4", "/m/2.mp4", "/m/3.mp4", "/m/4.mp4", "/m/1.mp4", "/m/5.mp4",
                             "/m/1.mp4", "/m/2.mp4"}) {
        const std::size_t before = decoders->decoded.size();
        // The count of decodes so far serves as the time, so a repeated path asks for a new
        // thumbnail (1.mp4 at 0, 4 and 6) and cannot be answered from the cache.
        window->request_thumbnails({{path, static_cast<std::int64_t>(before)}});
        // Waiting for each decode before the next request fixes the order in which the decoders
        // are used.
        ASSERT_TRUE(pump_until([&] {
            std::lock_guard lock(decoders->mutex);
            return decoders->decoded.size() > before;
        }));
    }
    pump_for(20);
    std::lock_guard lock(decoders->mutex);
    // 1 stays (used again), 2 was the least recently used when 5 came, so it is opened again.
    EXPECT_EQ(decoders->opened, (std::vector<std::string>{"/m/1.mp4", "/m/2.mp4", "/m/3.mp4",
                                                          "/m/4.mp4", "/m/5.mp4", "/m/2.mp4"}));
    // Eight decodes take six openings. Source 5 pushes out 2, and reopening 2 pushes out 3, which
    // leaves 4, 5, 1 and 2 open.
    EXPECT_EQ(decoders->alive, 4);
}

TEST_F(TimelineWorkers, TheCacheKeepsSixHundredDroppingTheLeastRecentlyStamped) {
    window->request_thumbnails({{"/m/seed.mp4", 0}});
    ASSERT_TRUE(pump_until([&] { return !window->thumbnail_cache.empty(); }));
    auto* shared = window->thumbnail_shared.get();
    {
        std::lock_guard lock(shared->mutex);
        // 600 results with the seed make 601, one over the limit, so exactly one entry has to go.
        for (int i = 0; i < 600; ++i) {
            ThumbnailResult r;
            r.path = i < 300 ? "/m/x.mp4" : "/m/y.mp4";
            r.time_ms = i;
            r.width = 2;
            r.height = 1;
            r.pixels.assign(8, 9);
            shared->results.push_back(r);
        }
    }
    // The margin of 1000 keeps the seed newest even if each of the 600 results takes a new stamp.
    window->thumbnail_cache.at("/m/seed.mp4").at(0).stamp = ++window->thumbnail_stamp + 1000;
    // Called directly, so the injected results are taken in without a worker's event.
    window->on_thumbnails_ready();
    std::size_t total = 0;
    for (const auto& [path, times] : window->thumbnail_cache)
        total += times.size();
    EXPECT_EQ(total, 600u);
    // The seed was drawn last (newest stamp); the first result is the least recently used.
    EXPECT_EQ(window->thumbnail_cache.at("/m/seed.mp4").size(), 1u);
    EXPECT_EQ(window->thumbnail_cache.at("/m/x.mp4").count(0), 0u);
    EXPECT_EQ(window->thumbnail_cache.at("/m/x.mp4").count(1), 1u);
}

TEST_F(TimelineWorkers, RealWaveformAndThumbnailFromMediaMadeHere) {
    // Replaces the fakes from SetUp before the first request, so real decoding runs.
    window->worker_services = default_worker_services(true);
    const auto clip = vemo::testing::clip_mp4();
    window->project = project_of({clip});
    window->request_waveforms();
    window->request_thumbnails({{clip, 500}});
    ASSERT_TRUE(pump_until(
        [&] { return window->waveform_cache.count(clip) && window->thumbnail_cache.count(clip); }));
    const Waveform& w = window->waveform_cache.at(clip);
    EXPECT_NEAR(w.duration_s, 2.0, 0.1);
    // 2 s at 40 peaks per second, with room for a stream slightly longer or shorter than its
    // nominal length.
    EXPECT_NEAR(static_cast<double>(w.peaks.size()), 80, 3);
    const CachedThumbnail& t = window->thumbnail_cache.at(clip).at(500);
    EXPECT_EQ(t.height, 108);
    EXPECT_EQ(t.width, 144); // 320 x 240 inside 192 x 108
}

} // namespace
} // namespace vemo::gui
