/*
 * Computes the frame in one pass from top to bottom: canvas, toolbar, timeline and page panel each
 * start where the one above ended, so a change in one height moves all below it. Fixed sizes are
 * DIP scaled by `dpi`, while the client size, natural timeline height and text widths arrive in
 * pixels. The rail's rows come from a table, and mirroring runs last because the earlier steps
 * build on unmirrored positions.
 */
#include "montage/ui/layout/frame.h"

#include "shell/draw.h"
#include "shell/text_id.h"

#include <algorithm>

namespace vemo::gui {

namespace {

struct RailRow {
    int kind, page;
    TextId text_id;
    char32_t glyph;
    int height;
};

// Listed in screen order, heights in DIP. Rows that open no page carry page -1.
constexpr RailRow kRailRows[] = {
    {kNavNewRow, -1, TextId::new_project, 0xE710, 32},
    {kNavOpenRow, -1, TextId::open, 0xE838, 32},
    {kNavSaveRow, -1, TextId::save, 0xE74E, 32},
    {kNavSaveAsRow, -1, TextId::save_as, 0xE792, 32},
    {kNavPageRow, 0, TextId::project, 0xE8F1, 38},
    {kNavPageRow, 1, TextId::timeline, 0xE81C, 38},
    {kNavPageRow, 2, TextId::transitions, 0xE8AB, 38},
    {kNavPageRow, 3, TextId::titles, 0xE8D2, 38},
    {kNavPageRow, 4, TextId::shapes_and_images, 0xE8D2, 38},
    {kNavPageRow, 5, TextId::filters, 0xE71C, 38},
    {kNavPageRow, 6, TextId::audio_tracks, 0xE189, 38},
    {kNavPageRow, 7, TextId::video_overlays, 0xE8D2, 38},
    {kNavPageRow, 8, TextId::export_page, 0xE898, 38},
};

// Least widths in DIP, in the same order as kToolbarIds.
constexpr int kToolbarWidths[5] = {76, 102, 74, 102, 76};

} // namespace

FrameLayout compute_frame_layout(QSize client, int page, bool rtl, int dpi,
                                 int natural_timeline_height,
                                 const std::array<int, 5>& toolbar_text_widths) {
    const auto d = [dpi](int n) { return scale_dip(n, dpi); };
    const int w = client.width(), h = client.height();
    const int margin = d(14);
    FrameLayout out;

    // Everything is placed left to right first; right to left mirrors each rectangle once.
    out.nav = QRect(margin, margin, d(212), std::max(0, h - 2 * margin));
    const int work_left = out.nav.x() + out.nav.width() + d(10);
    // At 96 DPI a 1280 wide client gives work_left 14 + 212 + 10 = 236 and a work width of 1280 -
    // 14 - 236 = 1030.
    const int work_width = std::max(d(360), w - margin - work_left);

    // The canvas aims at 16:9 within 170 to 360 DIP, but a third of the client height wins: 800
    // high gives 266, not 360.
    const int canvas_height = std::min(h / 3, std::clamp(work_width * 9 / 16, d(170), d(360)));
    out.canvas = QRect(work_left, margin, work_width, canvas_height);

    const int bar_top = out.canvas.y() + canvas_height + d(8);
    const int bar_height = d(32), gap = d(6);
    std::array<int, 5> widths{};
    int bar_total = 4 * gap;
    for (int i = 0; i < 5; ++i) {
        widths[i] = std::max(d(kToolbarWidths[i]), toolbar_text_widths[i]);
        bar_total += widths[i];
    }
    // Centres the buttons; a row too wide for the work area starts at its left edge, since
    // centring would push it into the rail.
    int x = bar_total <= work_width ? work_left + (work_width - bar_total) / 2 : work_left;
    for (int i = 0; i < 5; ++i) {
        out.toolbar[i] = QRect(x, bar_top, widths[i], bar_height);
        x += widths[i] + gap;
    }
    const int label_width = std::clamp(work_width / 5, d(100), d(230));
    out.time_label = QRect(work_left + work_width - label_width, bar_top, label_width, bar_height);

    const int timeline_top = bar_top + bar_height + d(8);
    // What timeline and page panel share: whatever height the timeline does not take goes to the
    // panel.
    const int room = h - timeline_top - d(10) - margin;
    int timeline_height;
    // The subtracted amount is the height kept for the panel. With a room of 448, pages 3 and 4
    // get a timeline of 128, page 8 falls back to the minimum of 96, and the others get 298,
    // leaving the panel 150.
    if (page == 3 || page == 4)
        timeline_height = std::max(room - d(320), d(96));
    else if (page == 8)
        timeline_height = std::max(room - d(470), d(96));
    else
        timeline_height = std::max(d(266), room - d(150));
    // Never taller than its rows need; the panel moves up and gains the difference.
    timeline_height = std::min(timeline_height, natural_timeline_height);
    out.timeline = QRect(work_left, timeline_top, work_width, timeline_height);

    const int panel_top = timeline_top + timeline_height + d(10);
    out.page_panel = QRect(work_left, panel_top, work_width, std::max(0, h - margin - panel_top));
    out.page_inner =
        QRect(work_left + d(18), panel_top + d(46), std::max(0, work_width - 2 * d(18)),
              std::max(0, out.page_panel.height() - d(46) - d(14)));

    int row_top = out.nav.y() + d(78);
    for (const RailRow& r : kRailRows) {
        const int row_height = d(r.height);
        out.nav_rows.push_back({QRect(out.nav.x() + d(8), row_top,
                                      std::max(0, out.nav.width() - 2 * d(8)), row_height),
                                r.kind, r.page, r.text_id, r.glyph});
        // The extra gap sets the page rows apart from the four rows above them.
        row_top += row_height + (r.kind == kNavSaveAsRow ? d(14) : 0);
    }

    if (rtl) {
        // Keeps the size and swaps the side distances: a rail at x 14, 212 wide, moves to 1280 -
        // 14 - 212 = 1054.
        const auto mirror = [w](QRect& r) { r.moveLeft(w - r.x() - r.width()); };
        for (QRect* r : {&out.nav, &out.canvas, &out.timeline, &out.page_panel, &out.page_inner,
                         &out.time_label})
            mirror(*r);
        // Only positions change; the array order still matches kToolbarIds.
        for (QRect& r : out.toolbar)
            mirror(r);
        for (NavRowPlace& r : out.nav_rows)
            mirror(r.row);
    }
    return out;
}

} // namespace vemo::gui
