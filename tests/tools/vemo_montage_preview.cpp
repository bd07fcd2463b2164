// Plays a montage project file through the real-time preview as the editor does, without a
// window or a sound device: the chunks are written to files for checking by hand and in tests.
// Usage: vemo_montage_preview [--graph-out <file>] [--whole-graph-out <file>] <project.vemo>
//        <start> <W>x<H> <chunks> <folder>
// --graph-out writes the graph text of the first window played, --whole-graph-out the one graph
// of the whole timeline from <start> at the same size and rate (what the windows add up to).
// One line per chunk on standard output: "<k> <video_time|-> <w>x<h> <audio_time|-> <pairs>";
// <folder>/frame_<k>.rgba holds the frame, <folder>/audio.s16 every sample (s16le, 48 kHz
// stereo); a <folder> of "-" writes no files (for timing the preview alone). <chunks> 0 reads to
// the end. Exit 0, 1 on an open or read error (message on standard error), 2 for a usage error.
#include "engine/runtime/logger.h"
#include "montage/model/project_file.h"
#include "montage/render/preview_session.h"
#include "shell/number_format.h"

#include <QGuiApplication>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: vemo_montage_preview [--graph-out <file>] [--whole-graph-out <file>] <project.vemo> "
    "<start> <W>x<H> <chunks> <folder>\n";

template <typename T> bool parse_whole(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parse_box(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find('x');
    return x != std::string_view::npos && parse_whole(text.substr(0, x), width) &&
           parse_whole(text.substr(x + 1), height) && width > 0 && height > 0;
}

bool write_bytes(const std::filesystem::path& file, const void* data, std::size_t size,
                 std::ios::openmode mode) {
    std::ofstream out(file, std::ios::binary | mode);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    std::string graph_out;
    std::string whole_graph_out;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--graph-out" && i + 1 < argc) {
            graph_out = argv[++i];
            continue;
        }
        if (argument == "--whole-graph-out" && i + 1 < argc) {
            whole_graph_out = argv[++i];
            continue;
        }
        if (argument.substr(0, 2) == "--") {
            std::fputs(kUsage, stderr);
            return 2;
        }
        args.emplace_back(argument);
    }
    double start = 0;
    int width = 0;
    int height = 0;
    long chunks = 0;
    if (args.size() != 5 || !parse_whole(args[1], start) || !std::isfinite(start) ||
        !parse_box(args[2], width, height) || !parse_whole(args[3], chunks) || chunks < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Title drawing needs a GUI application; without a display it runs off screen. Qt sets the
    // user's locale, graph numbers need the C one.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    vemo::Logger::instance().min_level = static_cast<int>(vemo::LogLevel::warning);

    vemo::MontageProject project;
    std::string error;
    if (!vemo::load_project(args[0], project, error)) {
        std::fprintf(stderr, "vemo_montage_preview: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    const std::filesystem::path folder = args[4];
    const bool discard = args[4] == "-";
    std::error_code made;
    if (!discard)
        std::filesystem::create_directories(folder, made);
    if (made) {
        std::fprintf(stderr, "vemo_montage_preview: cannot create %s\n", folder.c_str());
        return 1;
    }

    std::unique_ptr<vemo::montage::PreviewSession> session;
    if (!whole_graph_out.empty()) {
        if (!vemo::montage::open_realtime_preview(session, project, width, height, error, start,
                                                  vemo::montage::PreviewPace::flat_out, 0)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const std::string& graph = vemo::montage::preview_graph_text(session);
        const bool written =
            write_bytes(whole_graph_out, graph.data(), graph.size(), std::ios::trunc);
        vemo::montage::close_preview_session(session);
        if (!written) {
            std::fprintf(stderr, "vemo_montage_preview: cannot write %s\n",
                         whole_graph_out.c_str());
            return 1;
        }
    }
    if (!vemo::montage::open_realtime_preview(session, project, width, height, error, start)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int status = 0;
    const std::string& graph = vemo::montage::preview_graph_text(session);
    if (!graph_out.empty() &&
        !write_bytes(graph_out, graph.data(), graph.size(), std::ios::trunc)) {
        std::fprintf(stderr, "vemo_montage_preview: cannot write %s\n", graph_out.c_str());
        status = 1;
    }
    const std::filesystem::path audio = folder / "audio.s16";
    if (status == 0 && !discard && !write_bytes(audio, "", 0, std::ios::trunc)) {
        std::fprintf(stderr, "vemo_montage_preview: cannot write %s\n", audio.c_str());
        status = 1;
    }
    vemo::montage::PreviewChunk chunk;
    for (long k = 0; status == 0 && (chunks == 0 || k < chunks); ++k) {
        const int result = vemo::montage::read_preview_frame(session, chunk, error);
        if (result == 1)
            break;
        if (result == 2) {
            std::fprintf(stderr, "%s\n", error.c_str());
            status = 1;
            break;
        }
        std::string video = "-";
        std::string sound = "-";
        char number[64];
        if (chunk.has_video) {
            std::snprintf(number, sizeof number, "%.6f", chunk.video_time);
            video = number;
        }
        if (chunk.has_audio) {
            std::snprintf(number, sizeof number, "%.6f", chunk.audio_time);
            sound = number;
        }
        std::printf("%ld %s %dx%d %s %zu\n", k, video.c_str(), chunk.width, chunk.height,
                    sound.c_str(), chunk.samples.size() / 2);
        if (discard)
            continue;
        const std::filesystem::path frame = folder / ("frame_" + std::to_string(k) + ".rgba");
        if ((chunk.has_video &&
             !write_bytes(frame, chunk.pixels.data(), chunk.pixels.size(), std::ios::trunc)) ||
            !write_bytes(audio, chunk.samples.data(), chunk.samples.size() * 2, std::ios::app)) {
            std::fprintf(stderr, "vemo_montage_preview: cannot write into %s\n", folder.c_str());
            status = 1;
        }
    }
    std::fflush(stdout);
    vemo::montage::close_preview_session(session);
    vemo::Logger::instance().flush();
    return status;
}
