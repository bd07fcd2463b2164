// Writes a montage project's whole sound to a WAV file as the caption job does.
// Usage: vemo_montage_mixdown [--cancel-after <s>] <project.vemo> <out.wav>
// "progress <done> <total>" lines go to standard error, "seconds=<n>" to standard output.
// Exit 0 when the file is written, 1 with the message on standard error, 2 for a usage error.
#include "engine/runtime/logger.h"
#include "montage/model/output_target.h"
#include "montage/model/project_file.h"
#include "montage/render/timeline_audio.h"
#include "shell/number_format.h"
#include "tests/tools/cancel_timer.h"

#include <QGuiApplication>

#include <charconv>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: vemo_montage_mixdown [--cancel-after <s>] <project.vemo> <out.wav>\n";

using vemo::tools::CancelTimer;

} // namespace

int main(int argc, char** argv) {
    double cancel_after = -1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--cancel-after" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), cancel_after);
            if (error != std::errc() || end != value.data() + value.size() ||
                !(cancel_after >= 0)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            continue;
        }
        if (argument.substr(0, 2) == "--") {
            std::fputs(kUsage, stderr);
            return 2;
        }
        files.emplace_back(argument);
    }
    if (files.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    vemo::Logger::instance().min_level = static_cast<int>(vemo::LogLevel::warning);

    vemo::MontageProject project;
    std::string error;
    if (!vemo::load_project(files[0], project, error)) {
        std::fprintf(stderr, "vemo_montage_mixdown: %s: %s\n", files[0].c_str(), error.c_str());
        return 1;
    }
    // As the export: the project file and its media are never written over.
    if (const std::string refused = vemo::output_target_error(project, files[1]);
        !refused.empty()) {
        std::fprintf(stderr, "%s\n", refused.c_str());
        return 1;
    }
    vemo::CancelToken cancel;
    double seconds = 0;
    bool ok = false;
    {
        std::optional<CancelTimer> timer;
        if (cancel_after >= 0)
            timer.emplace(cancel, cancel_after);
        ok = vemo::montage::write_timeline_audio_wav(
            project, files[1], seconds, &cancel, error, [](double done, double total) {
                std::fprintf(stderr, "progress %.6f %.6f\n", done, total);
            });
    }
    vemo::Logger::instance().flush();
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("seconds=%.6f\n", seconds);
    return 0;
}
