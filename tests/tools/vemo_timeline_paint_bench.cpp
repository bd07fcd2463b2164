// vemo_timeline_paint_bench: times the montage timeline's paint on a generated 2-hour project
// (300 clips with cached thumbnails and waveforms, 40 titles, 20 audio clips, music) at a given
// size, at zoom 1 and 15, still and while playing, and counts the heap allocations of a paint.
// Usage: vemo_timeline_paint_bench [--size WxH] [--paints N]
// Prints one line per case: "<case>: median <ms> ms, p90 <ms> ms, allocations <n> per paint".
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/timeline/paint.h"
#include "montage/ui/window/montage_window.h"
#include "shell/number_format.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Counts for the whole program and is never reset, so run_case works with differences. It is
// atomic because operator new can be called from any thread.
std::atomic<long long> g_allocations{0};

} // namespace

// Replaces the global operator for the whole program, Qt's calls to it included where the platform
// lets a program's own version take over. A size of 0 asks malloc for 1 byte, since malloc(0) may
// return null and that would be taken for a failure.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Every form of new that a default delete may free comes from malloc too, so the sanitizers see
// matching pairs (std::stable_sort takes its buffer with the nothrow form).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Counts like the throwing form but hands back malloc's null on failure, which a nothrow
    // caller has to test for.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
// Goes through the single-object form, so an array is counted once and not twice.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// All the delete forms end in free, to match the malloc above; none of them changes the count.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace vemo;
using namespace vemo::gui;

// Each clip uses seconds 1 to 25 of its 30-second source. 300 clips of 24 s make 7200 s, the two
// hours.
constexpr double kClipSeconds = 24;
constexpr double kSourceSeconds = 30;

// Builds everything from the loop counters, so each run measures the same project. The paths are
// only names here; fill_caches stores pictures and waveforms under them.
MontageProject bench_project() {
    MontageProject project;
    for (int i = 0; i < 300; ++i) {
        Clip clip;
        clip.source = "/bench/clip_" + std::to_string(i) + ".mp4";
        clip.in = 1;
        clip.out = 1 + kClipSeconds;
        clip.source_duration = kSourceSeconds;
        // True for i = 0, 7 and so on up to 294, which gives 43 clips a keyframe.
        if (i % 7 == 0)
            clip.keyframes.push_back({.time = 3});
        project.clips.push_back(clip);
    }
    // One slot for each boundary between neighbouring clips, 299 for 300 clips. The loop fills
    // every third, 100 in all, with types from 1 to 50.
    project.transitions.resize(project.clips.size() - 1);
    for (std::size_t j = 0; j < project.transitions.size(); j += 3)
        project.transitions[j].push_back({.type = 1 + static_cast<int>(j % 50), .duration = 0.75});
    for (int i = 0; i < 40; ++i) {
        Title title;
        title.kind = i % 2 ? TitleKind::subtitle : TitleKind::opening;
        title.text = "Title number " + std::to_string(i);
        // The last title starts at 39 * 180 = 7020 s, so all 40 are spread over the length of the
        // project.
        title.start = i * 180.0;
        title.end = title.start + 6;
        title.animations = {1 + i % 5};
        project.titles.push_back(title);
    }
    for (int i = 0; i < 20; ++i) {
        AudioClip a;
        a.source = "/bench/sound_" + std::to_string(i) + ".wav";
        // 120 s of sound every 360 s: the clips never overlap, and the last one ends at 6960 s.
        a.start = i * 360.0;
        a.out = 120;
        a.source_duration = 120;
        a.fade_in = 2;
        a.fade_out = 3;
        a.volume_keyframes = {
            {.time = 0, .volume = 1}, {.time = 60, .volume = 1.5}, {.time = 120, .volume = 0.5}};
        project.audio_clips.push_back(a);
    }
    project.audio.music = "/bench/music.mp3";
    normalise_project(project);
    return project;
}

Waveform waveform_of(double seconds, unsigned seed) {
    Waveform wf;
    wf.duration_s = seconds;
    // 40 peaks for each second: 1200 for a 30-second source, 288000 for the music's 7200 s.
    wf.peaks.resize(static_cast<std::size_t>(seconds * 40));
    for (std::size_t i = 0; i < wf.peaks.size(); ++i) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same peaks on every run.
        // Sixteen of the bits are scaled to the range 0.2 to 0.8.
        seed = seed * 1664525u + 1013904223u;
        wf.peaks[i] = 0.2f + 0.6f * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    }
    return wf;
}

// The caches are keyed by source path, so w.project must be filled before this runs.
void fill_caches(MontageWindow& w) {
    QImage picture(192, 108, QImage::Format_RGBX8888);
    picture.fill(QColor(90, 120, 160));
    for (const Clip& clip : w.project.clips) {
        // A picture every 250 ms: the paints here ask for whole seconds or more (zoom 1 shows
        // no thumbnails on 6-pixel clips; zoom 15 quantises to 30 s).
        auto& entries = w.thumbnail_cache[clip.source];
        // Both ends are included: 0 to 30000 ms in steps of 250 makes 121 pictures for each clip.
        for (int ms = 0; ms <= static_cast<int>(kSourceSeconds * 1000); ms += 250)
            entries[ms] = CachedThumbnail{picture, 192, 108, 0};
        w.waveform_cache[clip.source] = waveform_of(kSourceSeconds, 7);
    }
    for (const AudioClip& a : w.project.audio_clips)
        w.waveform_cache[a.source] = waveform_of(120, 11);
    w.waveform_cache[w.project.audio.music] = waveform_of(7200, 13);
}

// Times are in milliseconds; allocations is the mean for one paint.
struct Result {
    double median = 0, p90 = 0;
    long long allocations = 0;
};

// Sets the playback, zoom and scroll state itself, so that a case starts from the same view
// whatever ran before it. `paints` must be at least 1, because the median is read from `times`
// without a test for empty.
Result run_case(MontageWindow& w, QImage& image, double zoom, bool playing, int paints) {
    w.playing = playing;
    w.meter.has_audio = playing;
    w.meter.level = 0.6;
    w.playhead = 1800;
    // Back to zoom 1 and scroll 0 first, so that the zoom call below starts from the same place in
    // each case.
    w.timeline_room.timeline_zoom = 1;
    w.timeline_room.timeline_scroll = 0;
    w.timeline_room.set_timeline_zoom(zoom, 1790, 0.1);
    w.playing = playing; // timeline_room.set_timeline_zoom leaves it alone;
                         // timeline_room.set_playhead would stop it
    std::vector<double> times;
    long long allocations = 0;
    for (int n = 0; n < paints; ++n) {
        if (playing) {
            // Advances by one frame at 30 a second, so 60 paints play 2 s. The envelope is cut to
            // its newest 300 entries, which is 10 s at that rate.
            w.playhead += 1.0 / 30;
            w.meter.envelope.push_back({w.playhead, -0.4f, 0.5f});
            while (w.meter.envelope.size() > 300)
                w.meter.envelope.pop_front();
        }
        // The count is read outside the clock readings, and times.push_back comes after both, so
        // the bookkeeping is in neither figure.
        const long long before = g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner block destroys the painter before the clock stops, so ending the painting
            // is part of the time.
            QPainter painter(&image);
            paint_timeline(w.timeline_room, painter, image.size());
        }
        const auto end = std::chrono::steady_clock::now();
        allocations += g_allocations.load() - before;
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    Result r;
    // With 60 sorted times the median is times[30], the upper of the two middle ones, and p90 is
    // times[54].
    r.median = times[times.size() / 2];
    r.p90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    // Integer division drops the remainder: 7 allocations over 2 paints are reported as 3.
    r.allocations = allocations / std::max(paints, 1);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    int width = 1920, height = 260, paints = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2)
            continue;
        // atoi gives 0 for text that is no number, so such a count fails the test and ends in the
        // usage message.
        if (option == "--paints" && (paints = std::atoi(argv[i + 1])) > 0)
            continue;
        std::fprintf(stderr, "usage: vemo_timeline_paint_bench [--size WxH] [--paints N]\n");
        return 2;
    }
    if (width < 200 || height < 100) {
        std::fprintf(stderr, "vemo_timeline_paint_bench: size too small\n");
        return 2;
    }
    // Only the fonts are created and the window is never shown; paint_timeline draws straight into
    // the image.
    MontageWindow w(nullptr);
    w.create_fonts();
    w.timeline_rect = QRect(0, 0, width, height);
    w.project = bench_project();
    // The thumbnail worker is never fed files: every picture the paints ask for is cached.
    fill_caches(w);
    QImage image(width, height, QImage::Format_RGB32);
    std::printf("project: %.0f s, %zu clips, %zu titles, %zu audio clips, %dx%d, %d paints\n",
                vemo::project_duration(w.project), w.project.clips.size(), w.project.titles.size(),
                w.project.audio_clips.size(), width, height, paints);
    // One paint to warm the font caches.
    run_case(w, image, 1, false, 2);
    struct Case {
        const char* name;
        double zoom;
        bool playing;
    };
    for (const Case& c : {Case{"zoom 1 still", 1, false}, Case{"zoom 1 playing", 1, true},
                          Case{"zoom 15 still", 15, false}, Case{"zoom 15 playing", 15, true}}) {
        const Result r = run_case(w, image, c.zoom, c.playing, paints);
        std::printf("%s: median %.2f ms, p90 %.2f ms, allocations %lld per paint\n", c.name,
                    r.median, r.p90, r.allocations);
    }
    w.playing = false;
    return 0;
}
