// vemo_prerender <project.vemo> clipfx|graphic|graphic-seq|spin|trace|text <index> <fps>
// Runs one export pre-render writer on an item of a project in a fresh private run folder, as a
// graph build does, keeps the files and prints "path<TAB>rate<TAB>frames" (a single graphic
// frame reports rate 1 and 1 frame; a text file rate 0 and 0 frames). trace takes the title's
// first path-timing piece, a free path unless the title's path is centred.
// Exit 0 written; 1 an error (message on stderr); 2 usage; 3 the writer produced nothing.
#include "montage/graphics/prerender.h"
#include "montage/model/project_file.h"
#include "montage/model/timeline.h"
#include "montage/model/title_animation.h"
#include "shell/number_format.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vemo::montage;

// The command line is checked in full before Qt starts or the project is loaded. The kind word
// then decides both which project list the index refers to and which writer runs. Each writer
// returns the path of its output, and the sequence writers also hand back a rate. An empty path
// means that nothing was made, while an exception from a writer ends as an ordinary error message.
int usage() {
    std::fprintf(stderr, "usage: vemo_prerender <project.vemo> "
                         "clipfx|graphic|graphic-seq|spin|trace|text <index> <fps>\n");
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vemo_prerender: %s\n", message.c_str());
    return 1;
}

// Counts the .png entries directly inside the folder. The error_code overloads keep it from
// throwing: a folder that can't be opened gives 0, and an error part way gives the count so far.
long long frames_in(const fs::path& folder) {
    long long n = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        n += it->path().extension() == ".png" ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return usage();
    const std::string what = argv[2];
    char* end = nullptr;
    const long long index = std::strtoll(argv[3], &end, 10);
    // The first test catches text with no digits, the second catches a tail, as in "3x".
    if (end == argv[3] || *end != '\0')
        return usage();
    const double fps = std::strtod(argv[4], &end);
    if (end == argv[4] || *end != '\0' || !std::isfinite(fps))
        return usage();
    const bool known = what == "clipfx" || what == "graphic" || what == "graphic-seq" ||
                       what == "spin" || what == "trace" || what == "text";
    if (!known)
        return usage();
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first. A value already in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt is shown only the program name, so it doesn't take the tool's own arguments for Qt
    // options. QGuiApplication holds a reference to this count, so it must outlive app.
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    vemo::gui::use_c_number_format();

    vemo::MontageProject project;
    std::string error;
    if (!vemo::load_project(argv[1], project, error))
        return fail(error);
    // The kinds that match neither clips nor graphics are spin, trace and text, which all index
    // the titles.
    const size_t count = what == "clipfx"                             ? project.clips.size()
                         : what == "graphic" || what == "graphic-seq" ? project.graphics.size()
                                                                      : project.titles.size();
    // Indexes start at 0, so with 2 items index 2 is refused. A number too large for strtoll is
    // clamped to the largest long long and is refused here too.
    if (index < 0 || static_cast<unsigned long long>(index) >= count)
        return fail("there is no item " + std::to_string(index) + " (the project has " +
                    std::to_string(count) + ")");
    const size_t i = static_cast<size_t>(index);
    const int w = project.width, h = project.height;

    try {
        const fs::path run = make_prerender_run_folder();
        double rate = 0;
        fs::path out;
        long long frames = 0;
        if (what == "clipfx") {
            out = write_clipfx_sequence(run, project.clips[i].effects,
                                        vemo::clip_length_at(project, i), w, h, fps, 1, &rate);
        } else if (what == "graphic") {
            out = write_graphic_frame(run, project.graphics[i], w, h, 1);
            // This writer reports no rate, so the value to print is set by hand.
            rate = 1;
        } else if (what == "graphic-seq") {
            out = write_graphic_sequence(run, project.graphics[i], w, h, fps, 1, &rate);
        } else if (what == "spin") {
            out = write_title_spin_sequence(run, project.titles[i], w, h, fps, 1, &rate);
        } else if (what == "trace") {
            const vemo::Title& title = project.titles[i];
            const auto timing = vemo::title_path_timing(title);
            if (timing.empty())
                return fail("the title has no path timing");
            vemo::Title piece = title;
            // Path timing counts from the title's start, while a title's own times are on the
            // project's timeline. For a title at 10 with a first piece from 0 to 2, the copy runs
            // from 10 to 12. The project's title is left unchanged.
            piece.start = title.start + timing.front().start;
            piece.end = title.start + timing.front().end;
            out = write_title_trace_sequence(
                run, piece, w, h, fps, 1, timing.front().progress_at_start,
                timing.front().progress_per_second, !title.path_centered, &rate);
        } else {
            out = write_title_text_file(run, project.titles[i].text, 1);
        }
        // With nothing to keep, the run folder is removed. The error_code overload stops a failed
        // removal from throwing, which would turn exit status 3 into 1.
        if (out.empty()) {
            std::error_code ignored;
            fs::remove_all(run, ignored);
            std::fprintf(stderr, "vemo_prerender: nothing was produced\n");
            return 3;
        }
        frames = what == "text" ? 0 : frames_in(out);
        // Seventeen significant digits are enough for a reader to get back exactly the same
        // double.
        std::printf("%s\t%.17g\t%lld\n", out.string().c_str(), rate, frames);
        return 0;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
