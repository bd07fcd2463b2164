// vemo_write_slide [--picture F] [--effects 1,5] [--strength N] [--speed N] [--color RRGGBB]
//                  [--cancel-at N] [--still S] <theme 0..15> <w> <h> <fps> <seconds> <out>
// Writes a slide video (MP4), or with --still the frame the video shows at S seconds as PNG.
// --color gives the effects a custom colour; --cancel-at N cancels after N frames.
// Exit 0 written; 1 an error (message on stderr); 2 usage; 3 nothing produced.
#include "engine/ff/ffmpeg_log.h"
#include "montage/graphics/slide_video.h"
#include "shell/number_format.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace vemo::montage;

int usage() {
    std::fprintf(stderr,
                 "usage: vemo_write_slide [--picture F] [--effects 1,5] [--strength N] "
                 "[--speed N] [--color RRGGBB] [--cancel-at N] [--still S] <theme 0..15> <w> "
                 "<h> <fps> <seconds> <out>\n");
    return 2;
}

// The base applies to the whole text: with base 16, "ff8000" gives 16744448, while with the
// default base 10 it fails at the first letter.
bool parse_int(const char* text, long long& out, int base = 10) {
    char* end = nullptr;
    out = std::strtoll(text, &end, base);
    return end != text && *end == '\0';
}

// The finite check turns away "nan" and "inf", which strtod accepts, and also "1e999", which
// overflows to infinity.
bool parse_double(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

// Appends to ids, so a repeated --effects adds to the earlier list. "1,5" gives 1 and 5; "1,,5"
// fails on its empty part, and an empty text fails because no id was read.
bool parse_ids(const char* text, std::vector<std::int32_t>& ids) {
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        long long id = 0;
        if (!parse_int(part.c_str(), id) || id < 0 || id > 30)
            return false;
        ids.push_back(static_cast<std::int32_t>(id));
    }
    return !ids.empty();
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path picture;
    vemo::LiveEffectsChoice effects;
    std::optional<long long> cancel_at;
    std::optional<double> still;
    int a = 1;
    // Options are read in name and value pairs and must come before the positional arguments. The
    // loop stops at the first argument without "--", which leaves a at the theme.
    for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; a += 2) {
        if (a + 1 >= argc)
            return usage();
        const std::string option = argv[a];
        const char* value = argv[a + 1];
        long long n = 0;
        double s = 0;
        if (option == "--picture") {
            picture = value;
        } else if (option == "--effects") {
            if (!parse_ids(value, effects.ids))
                return usage();
        } else if (option == "--strength" && parse_int(value, n)) {
            effects.strength = static_cast<std::int32_t>(n);
        } else if (option == "--speed" && parse_int(value, n)) {
            effects.speed = static_cast<std::int32_t>(n);
        } else if (option == "--color" && std::strlen(value) == 6 && parse_int(value, n, 16)) {
            // Six hexadecimal digits fill at most 24 bits, so the narrowing to 32 bits loses
            // nothing.
            effects.custom_color = true;
            effects.color = static_cast<std::int32_t>(n);
        } else if (option == "--cancel-at" && parse_int(value, n)) {
            cancel_at = n;
        } else if (option == "--still" && parse_double(value, s)) {
            still = s;
        } else {
            // A known option with a bad value also ends up here, because the parsing is part of
            // each condition above: "--speed x" matches no branch.
            return usage();
        }
    }
    if (argc - a != 6)
        return usage();
    long long theme = 0, w = 0, h = 0;
    double fps = 0, seconds = 0;
    // Each number is parsed before its range is tested, and the limits on theme, w and h make the
    // later conversions to int exact. For fps and seconds this checks just that they are finite
    // numbers.
    if (!parse_int(argv[a], theme) || theme < 0 || theme > 15 || !parse_int(argv[a + 1], w) ||
        !parse_int(argv[a + 2], h) || w < 1 || h < 1 || w > 16384 || h > 16384 ||
        !parse_double(argv[a + 3], fps) || !parse_double(argv[a + 4], seconds))
        return usage();
    const std::filesystem::path out = argv[a + 5];

    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    // On Unix the application's constructor adopts the locale of the environment, so the number
    // format is set after it, not before.
    vemo::gui::use_c_number_format();
    // The encoder's statistics are not the tool's output; its warnings and errors are.
    vemo::ff::init_ffmpeg_logging(vemo::LogLevel::warning);

    try {
        const SlideTheme& chosen = slide_theme(static_cast<int>(theme));
        // A still returns from inside this branch, so --cancel-at has no effect together with
        // --still.
        if (still) {
            const QImage frame =
                slide_video_frame(chosen, picture, int(w), int(h), fps, seconds, effects, *still);
            if (frame.isNull()) {
                std::fprintf(stderr, "vemo_write_slide: nothing was drawn\n");
                return 3;
            }
            // The format is named outright, so the extension of the output path does not decide
            // it.
            if (!frame.save(QString::fromStdString(out.string()), "PNG")) {
                std::fprintf(stderr, "vemo_write_slide: cannot write %s\n", out.c_str());
                return 1;
            }
            return 0;
        }
        SlideProgress progress;
        // Without --cancel-at the callback stays empty. With 10, it returns true while done is 0
        // to 9 and false from 10 on, which asks the writer to stop.
        if (cancel_at)
            progress = [&](std::int64_t done, std::int64_t) { return done < *cancel_at; };
        write_slide_video(chosen, picture, int(w), int(h), fps, seconds, out, effects, progress);
        std::error_code error;
        // The writer's call gives no result to test, so the file on disk decides between exit 0
        // and 3. The error_code overload makes a missing path read as false instead of throwing.
        if (!std::filesystem::is_regular_file(out, error)) {
            std::fprintf(stderr, "vemo_write_slide: nothing was produced\n");
            return 3;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vemo_write_slide: %s\n", e.what());
        return 1;
    }
}
