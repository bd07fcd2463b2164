// The edit pane's workers, caches and playback on real media and real threads; a decode seam
// holds the frame worker where ordering matters.
#include "preview/edit_pane.h"

#include "engine/runtime/logger.h"
#include "preview/tests/fixtures.h"
#include "testing/fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <string>
#include <vector>

namespace vemo::gui {
namespace {

using vemo::testing::ffmpeg_fixture;

// Makes a 64x48 h264 clip at 10 frames a second. Callers that share a name must ask for the same
// length, as the tests using ew-clip.mp4 do with 3 seconds.
std::filesystem::path small_clip(const std::string& name, double seconds) {
    return ffmpeg_fixture(name, {"-f", "lavfi", "-i",
                                 "testsrc2=size=64x48:rate=10:duration=" + std::to_string(seconds),
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// Collects log lines as "category: message" for as long as it lives. The sink holds a pointer to
// this object and Logger is one shared instance, so two of these must not overlap. The mutex lets
// lines arrive from worker threads while a test counts.
class Logs {
public:
    Logs() {
        Logger::instance().set_sink([this](LogLevel, std::string_view cat, std::string_view msg) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(cat) + ": " + std::string(msg));
        });
    }
    ~Logs() {
        // Flushing and then clearing the sink both happen before the members are destroyed, so no
        // line is written into a dead vector.
        Logger::instance().flush();
        Logger::instance().set_sink({});
    }
    int count(const std::string& part) {
        // The flush comes before the lock because the sink takes the same mutex; flushing with it
        // held could deadlock.
        Logger::instance().flush();
        std::lock_guard lock(mutex_);
        int n = 0;
        // Adds one for each matching line, however often the text occurs in it.
        for (const auto& l : lines_)
            n += l.find(part) != std::string::npos;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Lets the frame worker through one decode per permit and records what it decodes.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    int permits = 0;
    std::vector<std::pair<bool, int>> seen; // frame request?, time in ms
    void attach(EditPane& pane) {
        // Runs on the decoding thread, just before the decode, and blocks it there until the test
        // grants a permit.
        pane.shared()->before_decode = [this](bool frame, const std::filesystem::path&, double t) {
            std::unique_lock lock(mutex);
            // Recorded before the wait, so wait_seen(n) returns once the nth decode is held at the
            // gate, not when it has finished. Rounding to whole milliseconds, 1.5 to 1500, lets
            // the test compare exactly.
            seen.push_back({frame, static_cast<int>(std::lround(t * 1000))});
            // One condition variable serves both sides: this wakes a test in wait_seen, and allow
            // wakes the worker.
            cv.notify_all();
            cv.wait(lock, [&] { return permits > 0; });
            --permits;
        };
    }
    // A timeout is a fatal failure that leaves only this function; the calling test runs on.
    void wait_seen(std::size_t n) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= n; }));
    }
    // Permits add up and each decode uses one, so a large number simply opens the gate.
    void allow(int n) {
        std::lock_guard lock(mutex);
        permits += n;
        cv.notify_all();
    }
};

// Counts this process's threads from Linux's /proc, which has one entry per thread, skipping "."
// and "..". Gives 0 if the folder cannot be opened.
int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Runs this thread's event loop until done() holds or the time is up. It does not report a
// timeout, so callers check the state again afterwards.
void pump_until(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The hook keeps a reference to the counter, so the counter must outlive the pane that gets these
// hooks.
EditPaneHooks counting_hooks(int& repaints) {
    EditPaneHooks hooks;
    hooks.repaint = [&repaints] { ++repaints; };
    return hooks;
}

// The worker is held on the frame at 0 while three thumbnails queue up. One permit moves it to the
// thumbnail at 1000, where it is held again. The seek to 1.5 is then asked for after 2000 and 2500
// but must be decoded before them.
TEST(EditWorkers, FrameRequestOvertakesQueuedThumbnails) {
    const auto clip = small_clip("ew-clip.mp4", 3);
    EditClipboard clipboard;
    EditPane pane(clipboard, false);
    Gate gate;
    gate.attach(pane);
    pane.set_sources({clip}, nullptr);
    pane.start(); // asks for the frame at 0
    // Without this wait the thumbnails could be queued before the worker has picked up the first
    // frame.
    gate.wait_seen(1);
    pane.request_thumbnails({{0, 1000}, {0, 2000}, {0, 2500}});
    gate.allow(1);
    gate.wait_seen(2); // now decoding the first thumbnail
    pane.seek(1.5);
    gate.allow(100);
    pump_until([&] { return pane.thumbnails().size() == 3 && pane.has_frame(); });
    std::lock_guard lock(gate.mutex);
    // The thumbnail at 1000 had already started, so the seek does not displace it; only waiting
    // work is overtaken.
    const std::vector<std::pair<bool, int>> want = {
        {true, 0}, {false, 1000}, {true, 1500}, {false, 2000}, {false, 2500}};
    EXPECT_EQ(gate.seen, want);
    EXPECT_TRUE(pane.has_frame());
    EXPECT_FALSE(pane.thumbnails().use({0, 2000})->image.isNull());
}

TEST(EditWorkers, MediaCacheKeepsFourAndNeverRetriesAFailure) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(small_clip("ew-m" + std::to_string(i) + ".mp4", 0.5));
    EditMediaCache cache;
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(cache.get(files[i]), nullptr);
    // files[0] was just used, yet the fifth file still pushes it out: eviction goes by the order
    // of opening.
    ASSERT_NE(cache.get(files[0]), nullptr); // a hit does not reorder
    ASSERT_NE(cache.get(files[4]), nullptr);
    EXPECT_EQ(cache.open_paths(),
              (std::vector<std::filesystem::path>{files[1], files[2], files[3], files[4]}));
    // Four first opens plus files[4]; the hit on files[0] adds none.
    EXPECT_EQ(cache.opens(), 5);

    const auto bad = vemo::testing::write_file(vemo::testing::scratch_folder("ew") / "x.mp4", "x");
    EXPECT_EQ(cache.get(bad), nullptr);
    // A good clip now sits at the same path, so a null result shows that the failure is remembered
    // by path.
    std::filesystem::copy_file(files[0], bad, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(cache.get(bad), nullptr); // not retried even though it would open now
    // Still 5: neither call on the bad path counts as an open.
    EXPECT_EQ(cache.opens(), 5);
}

TEST(EditWorkers, ThumbnailCacheKeepsFirstPictureAndEvictsLeastUsed) {
    EditThumbCache cache;
    PreviewFrame red;
    red.width = 2;
    red.height = 1;
    // Two pixels of four bytes each: red, green, blue and an unused byte.
    red.pixels = {255, 0, 0, 0, 255, 0, 0, 0};
    PreviewFrame blue = red;
    blue.pixels = {0, 0, 255, 0, 0, 0, 255, 0};
    cache.insert({0, 0}, image_from_frame(red));
    // The second picture for a key is dropped, so the first one must still be there below.
    cache.insert({0, 0}, image_from_frame(blue));
    const QImage kept = cache.use({0, 0})->image;
    EXPECT_EQ(kept.format(), QImage::Format_RGBX8888);
    // qRgb is fully opaque, so the unused byte of 0 must not come out as transparency.
    EXPECT_EQ(kept.pixel(1, 0), qRgb(255, 0, 0));

    // A short pixel buffer is a time that cannot be decoded: kept as a null entry.
    PreviewFrame short_frame = red;
    // A 2x1 picture needs 8 bytes; 7 is one short.
    short_frame.pixels.resize(7);
    EXPECT_TRUE(image_from_frame(short_frame).isNull());

    // A missing key borrows the nearest picture of its own source only.
    EXPECT_EQ(cache.stand_in({0, 5})->image.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(cache.stand_in({1, 0}), nullptr);

    // With {0, 0} this makes 400 entries, the most the cache keeps. Null pictures take up places
    // like any other.
    for (int i = 1; i < 400; ++i)
        cache.insert({0, i}, {});
    cache.use({0, 0}); // drawn again: the oldest is now {0, 1}
    cache.insert({1, 0}, {});
    EXPECT_EQ(cache.size(), 400u);
    EXPECT_TRUE(cache.contains({0, 0}));
    EXPECT_FALSE(cache.contains({0, 1}));
    EXPECT_TRUE(cache.contains({1, 0}));
}

TEST(EditWorkers, QuietPeaksAreRaised) {
    struct Case {
        std::vector<float> in;
        std::vector<float> out;
    };
    // The first case is scaled so its top reaches 0.9: 0.9 / 0.25 = 3.6, and 0.1 * 3.6 = 0.36.
    // Peaks already at 0.6 stay as they are, silence must not divide by zero, and an empty list
    // stays empty.
    const std::vector<Case> cases = {
        {{0.25f, 0.1f, 0.0f}, {0.9f, 0.36f, 0.0f}},
        {{0.6f, 0.3f}, {0.6f, 0.3f}},
        {{0.0f, 0.0f}, {0.0f, 0.0f}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> peaks = c.in;
        normalise_peaks(peaks);
        ASSERT_EQ(peaks.size(), c.out.size());
        for (std::size_t i = 0; i < peaks.size(); ++i)
            EXPECT_NEAR(peaks[i], c.out[i], 1e-6);
    }
}

TEST(EditWorkers, WaveformsArriveAndAreRaised) {
    const auto quiet = ffmpeg_fixture(
        "ew-quiet.wav",
        {"-f", "lavfi", "-i", "aevalsrc=0.25*sin(2*PI*300*t):sample_rate=8000:duration=1"});
    EditClipboard clipboard;
    int repaints = 0;
    EditPane pane(clipboard, true, counting_hooks(repaints));
    pane.set_sources({quiet}, nullptr);
    pane.start();
    pump_until([&] { return !pane.sources()[0].peaks.empty(); });
    const auto& peaks = pane.sources()[0].peaks;
    // One second of sound gives about 40 peaks, or 25 ms for each.
    ASSERT_NEAR(static_cast<double>(peaks.size()), 40.0, 1.0);
    // The tone's amplitude is 0.25, so a top near 0.9 shows that the pane raised the peaks itself.
    EXPECT_NEAR(*std::max_element(peaks.begin(), peaks.end()), 0.9, 0.01);
    EXPECT_GT(repaints, 0);
}

TEST(EditWorkers, PaneDestroyedMidDecodeAndMidWaveformLeavesNothing) {
    // Long enough that the extraction is still running when the pane goes away.
    const auto long_tone = ffmpeg_fixture(
        "ew-long.m4a", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=240",
                        "-c:a", "aac", "-b:a", "48k"});
    const auto clip = small_clip("ew-clip.mp4", 3);
    // Taken after the fixtures are made and before the pane starts its workers, to compare with
    // the count at the end.
    const int threads_before = thread_count();
    int repaints = 0;
    // Declared outside the block because the hook still uses the gate while the pane is being
    // destroyed.
    Gate gate;
    std::thread release;
    {
        EditClipboard clipboard;
        EditPane pane(clipboard, false, counting_hooks(repaints));
        gate.attach(pane);
        pane.set_sources({clip, long_tone}, nullptr);
        pane.start();
        gate.wait_seen(1); // the frame worker is inside a decode
        // The permits must come from another thread, since the destructor blocks this one. The
        // delay gives the destructor time to begin while the decode is still held.
        release = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate.allow(100);
        });
        repaints = 0;
        // The destructor waits for the held decode and stops the extraction within a packet.
    }
    // Joined before the threads are counted, or this helper could be counted too.
    release.join();
    const int repaints_at_end = repaints;
    // Gives any event left over from the pane a chance to run; a late repaint would change the
    // counter.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(repaints, repaints_at_end);
    EXPECT_EQ(thread_count(), threads_before);
}

TEST(EditWorkers, SplitPlaysOnWithoutSeekAndFilesReopenAtInPoint) {
    const auto a = test::clip_5s();
    const auto b = small_clip("ew-b.mp4", 3);
    EditClipboard clipboard;
    EditPane pane(clipboard, false, {}, [] { return platform::make_null_audio_out(); });
    pane.set_sources({a, b}, nullptr);
    pane.start();
    // Each segment is source, in point, out point. The first two meet at 0.3 in the same file, so
    // playback can run straight across. The third is in another file and starts at 1.0, which
    // takes a new open and a seek.
    pane.set_segments_for_test({{0, 0.0, 0.3}, {0, 0.3, 0.6}, {1, 1.0, 1.3}});
    pane.run_command(EditCommand::play_pause);
    ASSERT_TRUE(pane.playing());
    pump_until([&] { return pane.playing_index() >= 1; });
    EXPECT_EQ(pane.player_seeks(), 1); // the split needed no seek
    EXPECT_EQ(pane.player_opens(), 1);
    pump_until([&] { return pane.playing_index() == 2; });
    EXPECT_EQ(pane.player_opens(), 2);
    EXPECT_EQ(pane.player_seeks(), 2);
    ASSERT_NE(pane.player(), nullptr);
    // The in point is 1.0; the small margin allows for a position just before it.
    EXPECT_GE(pane.player()->position(), 0.99);
    pump_until([&] { return !pane.playing(); });
    EXPECT_FALSE(pane.playing());
    // The playhead runs on the edited timeline, 0.3 + 0.3 + 0.3 = 0.9 s, not on a time within the
    // source file.
    EXPECT_NEAR(pane.playhead(), pane.total_duration(), 1e-9);
    // At the end, play starts again at 0.
    pane.run_command(EditCommand::play_pause);
    EXPECT_EQ(pane.playing_index(), 0);
    pane.run_command(EditCommand::stop);
    EXPECT_FALSE(pane.playing());
    EXPECT_EQ(pane.playhead(), 0.0);
}

TEST(EditWorkers, UnplayableAndUnreadableSourcesAreLogged) {
    // Created before the pane, so it catches the messages from opening and is destroyed after the
    // pane.
    Logs logs;
    const auto folder = vemo::testing::scratch_folder("ew-bad");
    const auto gone = folder / "gone.mp4";
    // A private copy, because the test deletes it and other tests use the shared clip.
    std::filesystem::copy_file(small_clip("ew-clip.mp4", 3), gone);
    const auto random =
        vemo::testing::write_file(folder / "random.mp4", std::string(4096, '\x5a') + "junk");
    EditClipboard clipboard;
    EditPane pane(clipboard, false, {}, [] { return platform::make_null_audio_out(); });
    pane.set_sources({gone, random, vemo::testing::clip_truncated_mp4()}, nullptr);
    pane.start();
    EXPECT_EQ(logs.count("edit: cannot open '"), 2);
    // Of the three sources only the good copy gets a segment.
    ASSERT_EQ(pane.segments().size(), 1u);
    // The file was readable when the pane started; play has to open it by path again and now
    // fails.
    std::filesystem::remove(gone);
    pane.run_command(EditCommand::play_pause);
    EXPECT_FALSE(pane.playing());
    EXPECT_EQ(logs.count("edit: playback failed: "), 1);
}

} // namespace
} // namespace vemo::gui
