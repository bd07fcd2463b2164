// MontageWindow::layout: places the frame regions, the rail rows, the header strip, the
// timeline and the current page's controls for the frame's present size, mirrored once for
// right-to-left reading (the toolkit mirrors layouts, never explicit geometry), and keeps the
// Shapes and images page's scroll bar.
#include "montage/ui/layout/frame.h"
#include "montage/ui/layout/move.h"
#include "montage/ui/layout/pages.h"
#include "montage/ui/window/frame.h"
#include "montage/ui/window/montage_window.h"
#include "shell/draw.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <array>
#include <numeric>

namespace vemo::gui {

namespace {

QScrollBar* ensure_side_scroll_bar(MontageWindow& w, QWidget& frame) {
    if (auto* bar = qobject_cast<QScrollBar*>(w.side_scroll_bar.data()))
        return bar;
    auto* bar = new QScrollBar(Qt::Vertical, &frame);
    bar->setObjectName(QStringLiteral("side-scroll"));
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setVisible(false);
    w.side_scroll_bar = bar;
    QObject::connect(bar, &QScrollBar::valueChanged, &frame, [&w](int value) {
        int& position = w.page_scroll_position();
        if (w.closing || value == position)
            return;
        position = value;
        w.relayout();
    });
    return bar;
}

} // namespace

int& MontageWindow::page_scroll_position() {
    return page == kShapesPage ? panels_room.side_scroll_pos : panels_room.form_scroll_pos;
}

int MontageWindow::page_scroll_limit() const {
    return page == kShapesPage ? side_scroll_max : form_scroll_max;
}

void MontageWindow::place_filters_panel() {
    QWidget* button = filters_button.data();
    QWidget* panel = panels_room.filters_panel.data();
    if (!button || !panel)
        return;
    const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
    QRect work = work_area_override;
    if (work.isEmpty()) {
        QScreen* screen = button->screen() ? button->screen() : QGuiApplication::primaryScreen();
        work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    }
    const QRect r =
        layout_filters_panel_rect(on_screen, work, scale_dip(320, dpi), dpi, ui_is_rtl());
    // Placed without activation: the panel is a tool window and keeps the frame active.
    panel->setAttribute(Qt::WA_ShowWithoutActivating, true);
    panel->setGeometry(r);
}

PageControls MontageWindow::page_controls() const {
    return {dpi,
            page,
            panels_room.title_tab,
            panels_room.graphic_tab,
            [this](int id) { return child_control(id); },
            export_stage_label.data(),
            export_remaining_label.data()};
}

int MontageWindow::layout_side_panel(const QRect& area, int scroll, bool place) {
    const int content = layout_shapes_page(page_controls(), area, scroll, place);
    // A test may ask for taller content than the page has, to drive the scroll bar.
    return std::max(content, side_panel_height_seam);
}

void MontageWindow::relayout() {
    layout();
}

void MontageWindow::layout() {
    QWidget* frame = frame_.data();
    if (!frame)
        return;
    const bool rtl = ui_is_rtl();
    const QSize size = frame->size();

    timeline_room.update_track_lane_heights();
    const auto& extra = timeline_room.timeline_row_state->extra;
    const int natural = dip(266) + std::accumulate(extra.begin(), extra.end(), 0);

    // The scroll bar takes its width from the client area, at the trailing side (the left edge
    // right to left), as a window's own vertical scroll bar does.
    QScrollBar* bar = ensure_side_scroll_bar(*this, *frame);
    const int bar_width = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    bool bar_shown = false;
    int content_height = 0;
    int& scroll = page_scroll_position();
    FrameLayout planned; // left to right, client x from 0
    // Room beside a toolbar button's text for its rounded frame.
    constexpr int kToolbarTextPadDip = 16;
    std::array<int, 5> toolbar_text{};
    for (int i = 0; i < 5; ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(control(kToolbarIds[i])))
            toolbar_text[i] = QFontMetrics(button->font()).horizontalAdvance(button->text()) +
                              dip(kToolbarTextPadDip);
    QRect inner;
    // The page is measured without the bar and, when it is taller than its panel, again with
    // the bar's width taken from the client area.
    for (int pass = 0; pass < 2; ++pass) {
        const int client_width = std::max(0, size.width() - (bar_shown ? bar_width : 0));
        planned = compute_frame_layout(QSize(client_width, size.height()), page, false, dpi,
                                       natural, toolbar_text);
        inner = planned.page_inner;
        if (page == kShapesPage)
            content_height = layout_side_panel(inner, scroll, false);
        else
            content_height = layout_page_controls(page_controls(), page, inner, scroll,
                                                  ControlPlacer{0, client_width, rtl}, false);
        const int visible = std::max(1, inner.height());
        const bool taller = content_height > visible;
        if (taller == bar_shown)
            break;
        bar_shown = taller;
    }
    const int client_left = rtl && bar_shown ? bar_width : 0;
    const int client_width = std::max(0, size.width() - (bar_shown ? bar_width : 0));
    const ControlPlacer placer{client_left, client_width, rtl};

    nav_rect = placer.to_frame(planned.nav);
    canvas_rect = placer.to_frame(planned.canvas);
    timeline_rect = placer.to_frame(planned.timeline);
    page_panel_rect = placer.to_frame(planned.page_panel);
    page_inner_rect = placer.to_frame(planned.page_inner);
    time_label_rect = placer.to_frame(planned.time_label);
    nav_rows.clear();
    for (const NavRowPlace& r : planned.nav_rows)
        nav_rows.push_back({placer.to_frame(r.row), r.kind, r.page, r.label_text_id, r.glyph});
    if (nav_hover >= static_cast<int>(nav_rows.size()))
        nav_hover = -1;

    placer.place(canvas, planned.canvas);
    // Undo, Set In, Play, Set Out, Redo from the leading edge: mirroring runs them from the right.
    for (std::size_t i = 0; i < kToolbarIds.size(); ++i)
        placer.place(control(kToolbarIds[i]), planned.toolbar[i]);
    placer.place(time_label, planned.time_label);
    placer.place(timeline, planned.timeline);

    const int visible = std::max(1, inner.height());
    const int scroll_max = std::max(0, content_height - visible);
    (page == kShapesPage ? side_scroll_max : form_scroll_max) = scroll_max;
    scroll = std::clamp(scroll, 0, scroll_max);
    if (page == kShapesPage)
        layout_side_panel(page_inner_rect, scroll, true);
    else
        layout_page_controls(page_controls(), page, inner, scroll, placer, true);
    {
        const QSignalBlocker quiet(bar);
        // Scroll positions run to content height less the page, as in a window's own bar.
        bar->setRange(0, scroll_max);
        bar->setPageStep(visible);
        bar->setSingleStep(dip(48));
        bar->setValue(scroll);
    }
    const int bar_x = rtl ? 0 : size.width() - bar_width;
    move_control(bar, bar_x, 0, bar_width, size.height());
    if (bar->isVisible() != (scroll_max > 0))
        bar->setVisible(scroll_max > 0);
    if (bar->isVisible())
        bar->raise();

    if (panels_room.filters_open && panels_room.filters_panel &&
        panels_room.filters_panel->isVisible())
        place_filters_panel();

    if (captions_room.model_picker_shown)
        captions_room.layout_model_picker();
    panels_room.update_time_label();
    frame->update();
}

} // namespace vemo::gui
