// layout/: where everything of the editor stands: the frame regions, each side-panel page's
// placements, the Shapes and images page's own layout and mirroring for right-to-left reading.
//
// Where the montage editor's frame regions stand for a client size: navigation rail and its rows,
// preview canvas, toolbar row with its five buttons and the time label, timeline, page panel and
// the page's inner rectangle, mirrored once for right-to-left reading. Pure; any thread.
#pragma once

#include "montage/ui/controls/control_ids.h"
#include "shell/text_id.h"

#include <QRect>
#include <QSize>

#include <array>
#include <vector>

namespace vemo::gui {

struct NavRowPlace {
    QRect row;
    int kind = kNavNewRow; // NavRowKind
    int page = -1;
    TextId label_text_id{};
    char32_t glyph = 0;
};

struct FrameLayout {
    QRect nav, canvas, timeline, page_panel, page_inner, time_label;
    // Undo, Set In, Play, Set Out, Redo, in that order (their control ids: 405 403 402 404 406).
    std::array<QRect, 5> toolbar;
    std::vector<NavRowPlace> nav_rows;
};

inline constexpr std::array<int, 5> kToolbarIds = {kUndoButton, kSetInButton, kPlayButton,
                                                   kSetOutButton, kRedoButton};

// `natural_timeline_height` is the timeline's height with every row at its own size (266 DIP
// plus the rows' extra height), in pixels. `toolbar_text_widths` are the widths (pixels) the
// toolbar buttons' texts need in the installed font: a button narrower than its text widens.
FrameLayout compute_frame_layout(QSize client, int page, bool rtl, int dpi,
                                 int natural_timeline_height,
                                 const std::array<int, 5>& toolbar_text_widths = {});

} // namespace vemo::gui
