// The montage editor tool's layout read-out (--geometry): the frame regions, the rail rows and
// every control with an id, as
//   rect nav|canvas|timeline|panel x y w h
//   row <i> <kind> x y w h
//   control <id> x y w h <shown 0|1>
// in frame coordinates, after laying the frame out for its present size. User-interface thread
// only.
#pragma once

#include "montage/ui/window/montage_window.h"

#include <QRect>
#include <QWidget>

#include <cstdio>

namespace vemo::tools {

inline void print_layout_rect(std::FILE* out, const char* name, const QRect& r) {
    std::fprintf(out, "rect %s %d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height());
}

// Lays the window out again, then prints its geometry. Nothing without a frame.
inline void print_layout_geometry(vemo::gui::MontageWindow& window, std::FILE* out = stdout) {
    if (!window.window())
        return;
    window.relayout();
    print_layout_rect(out, "nav", window.nav_rect);
    print_layout_rect(out, "canvas", window.canvas_rect);
    print_layout_rect(out, "timeline", window.timeline_rect);
    print_layout_rect(out, "panel", window.page_panel_rect);
    for (std::size_t i = 0; i < window.nav_rows.size(); ++i) {
        const auto& row = window.nav_rows[i];
        std::fprintf(out, "row %zu %d %d %d %d %d\n", i, row.kind, row.row.x(), row.row.y(),
                     row.row.width(), row.row.height());
    }
    for (const auto& c : window.child_controls) {
        if (c.id == 0 || !c.widget)
            continue;
        const QRect g = c.widget->geometry();
        std::fprintf(out, "control %d %d %d %d %d %d\n", c.id, g.x(), g.y(), g.width(), g.height(),
                     c.widget->isVisible() ? 1 : 0);
    }
}

} // namespace vemo::tools
