// The Project page's ready-made frame sizes and rates and the captions its Template combo shows
// for them (also the export profile captions). Constant table; the captions follow the current
// interface language. Safe from any thread.
#pragma once

#include <QString>

#include <span>

namespace vemo::gui {

struct ProjectTemplate {
    const char16_t* name;
    int width;
    int height;
    int fps;
};

// The 46 templates; Template combo row i (1..46) stands for entry i - 1, row 0 is "Custom".
std::span<const ProjectTemplate> project_templates();

// The Template combo's caption of row 0..46: "Custom" for 0 (and for rows outside the table);
// else "<name>  <w> × <h>  <fps> fps" kept left-to-right, then its descriptor words.
QString project_template_label(int index);
// The Project page's template caption under the name the window's combo code uses.
QString export_profile_label(int profile);

// Appends " · " and the montage text `descriptor` + 63 (2 vertical, 3 square, 4..9 quality
// words, 10 cinema, 11 smooth motion, 12 Instagram post).
void append_preset_part(QString& label, int descriptor);

} // namespace vemo::gui
