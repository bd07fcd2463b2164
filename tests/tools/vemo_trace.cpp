// vemo_trace picture <file> <detail 0..1> <w> <h>
// vemo_trace title <project.vemo> <index>
// Traces a picture's edges (for a frame of w x h) or a project title's glyph outlines and prints
// "points strokes", then the stroke starts on one line, then "x y" per point.
// Exit 0 traced; 1 an error (message on stderr); 2 usage; 3 nothing traced.
#include "montage/graphics/picture_trace.h"
#include "montage/graphics/title_trace.h"
#include "montage/model/project_file.h"
#include "shell/number_format.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: vemo_trace picture <file> <detail> <w> <h>\n"
                         "       vemo_trace title <project.vemo> <index>\n");
    return 2;
}

// The whole text must be one number: "12" passes, "12x" and "" fail. Callers check the range
// themselves, since strtoll clamps a number too large for long long instead of rejecting it.
bool parse_int(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string what = argv[1];
    // argc counts the program name and the mode word too, so picture's four operands make 6 and
    // title's two make 4.
    if (!((what == "picture" && argc == 6) || (what == "title" && argc == 4)))
        return usage();
    double detail = 0;
    long long w = 0, h = 0, index = 0;
    if (what == "picture") {
        char* end = nullptr;
        detail = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !parse_int(argv[4], w) || !parse_int(argv[5], h) ||
            w > 100000 || h > 100000)
            return usage();
    } else if (!parse_int(argv[3], index)) {
        return usage();
    }
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // has to be set before that. A value already in the environment wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt sees just the program name and leaves the tool's own arguments alone. It keeps a
    // reference to this count, so the variable must outlive app.
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    vemo::gui::use_c_number_format();

    std::vector<vemo::Point> points;
    std::vector<std::size_t> starts;
    size_t strokes = 0;
    if (what == "picture") {
        if (!vemo::montage::trace_picture_edges(argv[2], detail, int(w), int(h), points, starts)) {
            std::fprintf(stderr, "vemo_trace: no edges were found\n");
            return 3;
        }
        // A picture's starts leave out the first stroke, so 2 starts are reported as 3 strokes.
        strokes = starts.size() + 1;
    } else {
        vemo::MontageProject project;
        std::string error;
        if (!vemo::load_project(argv[2], project, error)) {
            std::fprintf(stderr, "vemo_trace: %s\n", error.c_str());
            return 1;
        }
        if (index < 0 || static_cast<unsigned long long>(index) >= project.titles.size()) {
            std::fprintf(stderr, "vemo_trace: there is no title %lld (the project has %zu)\n",
                         index, project.titles.size());
            return 1;
        }
        if (!vemo::montage::trace_title_text(project.titles[size_t(index)], points, starts)) {
            std::fprintf(stderr, "vemo_trace: the title has no outline\n");
            return 3;
        }
        // A title's starts count every outline, so nothing is added here.
        strokes = starts.size();
    }
    std::printf("%zu %zu\n", points.size(), strokes);
    for (size_t i = 0; i < starts.size(); ++i)
        std::printf(i == 0 ? "%zu" : " %zu", starts[i]);
    // Printed even when there are no starts, so the points begin on the third line in every case.
    std::printf("\n");
    for (const vemo::Point& p : points)
        std::printf("%.9g %.9g\n", p.x, p.y);
    return 0;
}
