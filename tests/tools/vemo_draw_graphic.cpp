// vemo_draw_graphic <project.vemo> graphic|title <index> <seconds> <out.png>
// Paints one graphic or title of a project, as the export's pre-render paints it, at a timeline
// time onto a transparent frame of the project's size and writes it as a straight-alpha PNG.
// Exit 0 written; 1 the project does not load, the index is out of range or the PNG cannot be
// written; 2 usage.
#include "montage/graphics/graphic_drawing.h"
#include "montage/graphics/text_path.h"
#include "montage/model/graphic_animation.h"
#include "montage/model/keyframes.h"
#include "montage/model/project_file.h"
#include "shell/number_format.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: vemo_draw_graphic <project.vemo> graphic|title <index> <seconds> "
                         "<out.png>\n");
    return 2;
}

// Accepts the text only when strtoll used all of it, so "12x" and an empty string fail. A negative
// or overflowing number still parses, the latter clamped to the long long limits, and is left to
// the range check in main.
bool parse_index(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0';
}

// strtod also reads "inf" and "nan" and turns 1e999 into infinity; isfinite refuses all three, so
// the time arithmetic sees only real numbers.
bool parse_seconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

void paint_graphic(QPainter& p, const vemo::MontageProject& project, const vemo::Graphic& graphic,
                   double seconds) {
    // Animation time counts from the graphic's own start: at timeline second 5, a graphic that
    // starts at 3 is taken at 2. The value is negative before the start.
    const vemo::Graphic state = vemo::graphic_state_at(graphic, seconds - graphic.start);
    const double w = project.width, h = project.height;
    // Position and size are fractions of the frame, so x 0.25 in a 1920 wide project lands at
    // pixel 480.
    const QRectF box(state.x * w, state.y * h, state.width * w, state.height * h);
    QImage picture;
    if (state.kind == vemo::GraphicKind::picture && !state.image.empty())
        picture.load(QString::fromStdString(state.image.string()));
    // A picture that is missing or fails to load stays null and is passed as nullptr; the tool
    // does not fail for it.
    vemo::montage::draw_graphic(p, state, box, picture.isNull() ? nullptr : &picture, 1.0f);
}

void paint_title(QPainter& p, const vemo::MontageProject& project, const vemo::Title& title,
                 double seconds) {
    const vemo::TitleKeyframe state = vemo::title_state_at(title, seconds - title.start);
    const double w = project.width, h = project.height;
    // The frame-sized layout box centred on the title's anchor.
    const QRectF layout(state.pos_x * w - w / 2, state.pos_y * h - h / 2, w, h);
    const vemo::montage::TextFormat format = vemo::montage::centred_text_format();
    // QRgb keeps alpha in its top byte. The stored top byte is dropped and replaced with full
    // opacity: 0x00FF8000 becomes 0xFFFF8000.
    const QRgb colour = 0xFF000000u | (static_cast<std::uint32_t>(state.color) & 0xFFFFFFu);
    const std::vector<int> effects(state.effects.begin(), state.effects.end());
    vemo::montage::draw_text_path(
        p, QString::fromStdString(state.text), QString::fromStdString(state.font_face), 0,
        static_cast<float>(state.size), layout, &format, colour, effects, 1.0f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6)
        return usage();
    const std::string what = argv[2];
    long long index = 0;
    double seconds = 0;
    if ((what != "graphic" && what != "title") || !parse_index(argv[3], index) ||
        !parse_seconds(argv[4], seconds))
        return usage();
    // Qt reads this variable when the application object is built, so it has to be set first. A
    // value from the caller is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt is shown only the program name, so it cannot take any of the tool's own arguments out of
    // argv. It keeps a reference to this count, which must therefore outlive app.
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    vemo::gui::use_c_number_format();

    vemo::MontageProject project;
    std::string error;
    if (!vemo::load_project(argv[1], project, error)) {
        std::fprintf(stderr, "vemo_draw_graphic: %s\n", error.c_str());
        return 1;
    }
    const size_t count = what == "graphic" ? project.graphics.size() : project.titles.size();
    // Indexes are zero-based: with three titles 0 to 2 pass, and an empty list refuses every
    // index.
    if (index < 0 || static_cast<unsigned long long>(index) >= count) {
        std::fprintf(stderr, "vemo_draw_graphic: there is no %s %lld (the project has %zu)\n",
                     what.c_str(), index, count);
        return 1;
    }

    // At least one pixel each way, because a zero-sized QImage is null and cannot be painted on.
    QImage frame(std::max(1, project.width), std::max(1, project.height),
                 QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
        // The inner block ends the painter before the frame is converted and saved below.
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (what == "graphic")
            paint_graphic(p, project, project.graphics[static_cast<size_t>(index)], seconds);
        else
            paint_title(p, project, project.titles[static_cast<size_t>(index)], seconds);
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // encode leaves an existing PNG as it was. The conversion undoes the premultiplied alpha used
    // for painting.
    QSaveFile out(QString::fromLocal8Bit(argv[5]));
    if (!out.open(QIODevice::WriteOnly) ||
        !frame.convertToFormat(QImage::Format_ARGB32).save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "vemo_draw_graphic: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
