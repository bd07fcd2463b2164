// vemo_artist_draw [--colour] [--no-fade] [--size WxH] [--fps F] [--workers N] [-v]
//                  <picture> <out.mp4> [seconds]
// Draws the picture as an artist drawing video (1920x1080, 30 fps, graphite, faded background,
// 40 s unless told otherwise) and prints the number of strokes. Numbers are read without the
// locale; "nan" and "inf" pass on to the run's own rules. SIGINT and SIGTERM cancel the run.
// With -v it also prints, on standard error at the end, "memory: heap peak <bytes> bytes, <n>
// planes of <bytes> alive then": the most the program held on its heap at once and how many
// float planes of the drawing size were among it (for bench/artist.sh's memory goal).
// Exit status: 0 written, 1 failed or cancelled (the output is left as it was), 2 usage.
#include "artist/artist_video.h"
#include "engine/ff/ffmpeg_log.h"
#include "engine/runtime/logger.h"

#include <QGuiApplication>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- heap census: every operator new of the program goes through here ----
// Each block carries its size in front of it, so that every kind of delete can count it off.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);
std::atomic<std::size_t> live_bytes{0}, peak_bytes{0};
std::atomic<std::size_t> plane_bytes{0}; // 0 until the drawing size is known
std::atomic<std::size_t> live_planes{0}, planes_at_peak{0};

void* counted_new(std::size_t size) noexcept {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    const std::size_t plane = plane_bytes.load(std::memory_order_relaxed);
    const std::size_t planes = size == plane && plane > 0
                                   ? live_planes.fetch_add(1, std::memory_order_relaxed) + 1
                                   : live_planes.load(std::memory_order_relaxed);
    const std::size_t live = live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (live > peak && !peak_bytes.compare_exchange_weak(peak, live))
        ;
    if (live > peak)
        planes_at_peak.store(planes, std::memory_order_relaxed);
    return block + kBlockHeader;
}

void counted_delete(void* pointer) noexcept {
    if (!pointer)
        return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    const std::size_t plane = plane_bytes.load(std::memory_order_relaxed);
    if (size == plane && plane > 0)
        live_planes.fetch_sub(1, std::memory_order_relaxed);
    live_bytes.fetch_sub(size, std::memory_order_relaxed);
    std::free(block);
}

void* counted_new_or_throw(std::size_t size) {
    if (void* p = counted_new(size))
        return p;
    throw std::bad_alloc();
}

std::atomic<bool> interrupted{false};

extern "C" void on_signal(int) {
    interrupted.store(true);
}

int usage() {
    std::fputs("usage: vemo_artist_draw [--colour] [--no-fade] [--size WxH] [--fps F] "
               "[--workers N] [-v] <picture> <out.mp4> [seconds]\n",
               stderr);
    return 2;
}

template <typename T> bool parse_whole(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && last == end && !text.empty();
}

// from_chars reads "nan" and "inf" too; a leading '+' it does not, and neither do we.
bool parse_number(std::string_view text, double& value) {
    return parse_whole(text, value);
}

bool parse_size(std::string_view text, int& width, int& height) {
    const size_t x = text.find('x');
    return x != std::string_view::npos && parse_whole(text.substr(0, x), width) &&
           parse_whole(text.substr(x + 1), height) && width > 0 && height > 0;
}

} // namespace

void* operator new(std::size_t size) {
    return counted_new_or_throw(size);
}
void* operator new[](std::size_t size) {
    return counted_new_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_new(size);
}
void operator delete(void* p) noexcept {
    counted_delete(p);
}
void operator delete[](void* p) noexcept {
    counted_delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    counted_delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    counted_delete(p);
}

int main(int argc, char** argv) {
    vemo::montage::ArtistDrawingSettings settings;
    vemo::montage::ArtistRunOptions options;
    int width = 1920, height = 1080;
    double fps = 30;
    bool verbose = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--colour") {
            settings.coloured = true;
        } else if (arg == "--no-fade") {
            settings.fade_background = false;
        } else if (arg == "-v") {
            verbose = true;
        } else if (arg == "--size") {
            const char* text = value();
            if (!text || !parse_size(text, width, height))
                return usage();
        } else if (arg == "--fps") {
            const char* text = value();
            if (!text || !parse_number(text, fps))
                return usage();
        } else if (arg == "--workers") {
            const char* text = value();
            if (!text || !parse_whole(std::string_view(text), options.workers))
                return usage();
        } else if (arg.size() > 1 && arg[0] == '-' && positional.size() < 2) {
            return usage();
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() < 2 || positional.size() > 3)
        return usage();
    if (positional.size() == 3 && !parse_number(positional[2], settings.duration))
        return usage();

    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QGuiApplication application(qt_argc, qt_argv);

    vemo::Logger& logger = vemo::Logger::instance();
    if (verbose)
        logger.min_level.store(static_cast<int>(vemo::LogLevel::debug));
    // The encoders' banners are noise here; their warnings and errors are not.
    vemo::ff::init_ffmpeg_logging(verbose ? vemo::LogLevel::info : vemo::LogLevel::warning);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    plane_bytes.store(sizeof(float) * static_cast<std::size_t>(width) *
                      static_cast<std::size_t>(height));
    int status = 0;
    try {
        const uint64_t strokes = vemo::montage::write_artist_video(
            positional[0], width, height, fps, settings, positional[1],
            [](int64_t, int64_t) { return !interrupted.load(); }, options);
        std::printf("%llu\n", static_cast<unsigned long long>(strokes));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vemo_artist_draw: %s\n", error.what());
        status = 1;
    }
    logger.flush();
    if (verbose)
        std::fprintf(stderr, "memory: heap peak %zu bytes, %zu planes of %zu bytes alive then\n",
                     peak_bytes.load(), planes_at_peak.load(), plane_bytes.load());
    return status;
}
