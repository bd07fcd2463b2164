// Exports a montage project file as the editor's Export page does, with the project's own
// export settings. For checking exports by hand, in scripts and in the benchmark.
// Usage: vemo_montage_export [--graph-out <file>] [--cancel-after <s>] <project.vemo> <output>
// Log lines, "stage <n> <done>/<total>" and "progress <fraction>" go to standard error; the
// failure or cancel message comes last. Exit status 0 when the file is written, 1 when the
// project cannot be loaded or the export fails or is cancelled, 2 for a usage error.
#include "engine/runtime/logger.h"
#include "montage/graphics/run_folder.h"
#include "montage/model/project_file.h"
#include "montage/render/montage_export.h"
#include "shell/number_format.h"
#include "tests/tools/cancel_timer.h"

#include <QGuiApplication>

#include <charconv>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: vemo_montage_export [--graph-out <file>] "
                               "[--cancel-after <s>] <project.vemo> <output>\n";

using vemo::tools::CancelTimer;

} // namespace

int main(int argc, char** argv) {
    vemo::montage::remove_stale_prerender_run_folders();
    std::string graph_out;
    double cancel_after = -1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if ((argument == "--graph-out" || argument == "--cancel-after") && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (argument == "--graph-out") {
                graph_out = value;
                continue;
            }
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
    if (files.size() != 2 || graph_out == files[1]) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The painters of titles, effects and graphics need a GUI application; without a display
    // they paint off screen. Qt sets the user's locale, graph numbers need the C one.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    vemo::gui::use_c_number_format();

    // The callbacks print the run's lines; the logger keeps only warnings.
    vemo::Logger::instance().min_level = static_cast<int>(vemo::LogLevel::warning);

    vemo::MontageProject project;
    std::string error;
    if (!vemo::load_project(files[0], project, error)) {
        std::fprintf(stderr, "vemo_montage_export: %s: %s\n", files[0].c_str(), error.c_str());
        return 1;
    }

    vemo::montage::ExportCallbacks callbacks;
    callbacks.log_line = [](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    callbacks.stage = [](vemo::montage::ExportStage stage, int done, int total) {
        std::fprintf(stderr, "stage %d %d/%d\n", static_cast<int>(stage), done, total);
    };
    callbacks.progress = [](double fraction, double) {
        std::fprintf(stderr, "progress %.3f\n", fraction);
    };
    bool graph_written = true;
    if (!graph_out.empty())
        callbacks.graph_text = [&graph_out, &graph_written](const std::string& text) {
            std::ofstream out(graph_out, std::ios::binary | std::ios::trunc);
            out << text;
            graph_written = static_cast<bool>(out);
        };

    vemo::CancelToken cancel;
    vemo::montage::ExportResult result;
    {
        std::optional<CancelTimer> timer;
        if (cancel_after >= 0)
            timer.emplace(cancel, cancel_after);
        result = vemo::montage::run_montage_export(project, files[1], project.export_settings,
                                                   callbacks, &cancel);
    }
    vemo::Logger::instance().flush();
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return 1;
    }
    if (!graph_written) {
        std::fprintf(stderr, "vemo_montage_export: cannot write %s\n", graph_out.c_str());
        return 1;
    }
    return 0;
}
