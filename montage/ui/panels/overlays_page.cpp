// The Video overlays page: the selected picture-in-picture video's timing and link typed in,
// and its size, place, opacity and volume shown on the sliders (which write them back).
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/commands/dispatch_items.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/trackbars_fields.h"
#include "montage/ui/timeline/refresh.h"
#include "shell/ui_text.h"

#include <QLabel>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

QString percent_label(int text_id, double percent) {
    return QString::fromStdString(
        fmt::format("{} - {:.0f}%", ui_text(text_id).toStdString(), percent));
}

} // namespace

using namespace panel_fields;

void MontageWindow::apply_overlay_fields() {
    if (!valid_row(project.video_overlays, sel_overlay))
        return;
    VideoOverlay& overlay = project.video_overlays[static_cast<std::size_t>(sel_overlay)];
    double v = 0;
    if (read_time(control(465), v))
        overlay.start = std::clamp(v, 0.0, std::max(0.0, project_duration(project)));
    if (read_time(control(466), v))
        overlay.in = std::max(v, 0.0);
    if (read_time(control(467), v))
        overlay.out = std::max(v, 0.0);
    fit_source_range(overlay.in, overlay.out, overlay.source_duration);
    normalise_project(project);
    refresh_overlay_list();
    on_project_changed();
    repaint_timeline(*this);
    request_preview_frame();
}

void MontageWindow::refresh_overlay_inspector() {
    repaint_timeline(*this);
    const bool ok = valid_row(project.video_overlays, sel_overlay);
    for (int id : {465, 466, 467, 583, 468, 469, 470, 471, 472, 473})
        enable(control(id), ok);
    enable(control(474), false);
    enable(control(464), ok);
    const auto caption = [this](int id) -> QLabel* {
        const ChildControl* c = child_control(id);
        return c ? c->label.data() : nullptr;
    };

    if (!ok) {
        for (int id : {465, 466, 467})
            set_text_unless_focused(control(id), QString());
        set_slider_value(control(468), 35);
        set_slider_value(control(469), 65);
        set_slider_value(control(470), 65);
        set_slider_value(control(471), 100);
        set_slider_value(control(472), 100);
        set_label_text(caption(471), percent_label(226, 100));
        set_label_text(caption(472), percent_label(215, 100));
        set_check(control(583), false);
        return;
    }

    const VideoOverlay& overlay = project.video_overlays[static_cast<std::size_t>(sel_overlay)];
    set_text_unless_focused(control(465), timecode_text(overlay.start));
    set_text_unless_focused(control(466), timecode_text(overlay.in));
    const double shown_out = overlay.out > overlay.in ? overlay.out : overlay.source_duration;
    set_text_unless_focused(control(467), shown_out > 0 ? timecode_text(shown_out) : QString());
    set_check(control(583), overlay.link.link_clip != 0);

    const double t = playhead - overlay.start;
    const OverlayKeyframe state = overlay_keyframe_at(overlay, t);
    set_slider_value(control(468), static_cast<int>(std::lround(state.width * 100)));
    set_slider_value(control(469), static_cast<int>(std::lround(state.x * 100)));
    set_slider_value(control(470), static_cast<int>(std::lround(state.y * 100)));
    set_slider_value(control(471), static_cast<int>(std::lround(state.opacity * 100)));
    set_slider_value(control(472), static_cast<int>(std::lround(overlay.volume * 100)));

    const double tolerance = half_frame(project.fps);
    const bool within = t >= -tolerance && t <= overlay_length(overlay) + tolerance;
    enable(control(473), within);
    enable(control(474), within && has_keyframe_near(overlay.keyframes, t, tolerance));
    set_label_text(caption(471), percent_label(226, state.opacity * 100));
    set_label_text(caption(472), percent_label(215, overlay.volume * 100));
}

void MontageWindow::remove_selected_overlays() {
    std::vector<int> rows;
    for (int row : effective_selection(multi_overlays, sel_overlay))
        if (valid_row(project.video_overlays, row))
            rows.push_back(row);
    if (rows.empty())
        return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        project.video_overlays.erase(project.video_overlays.begin() + *it);
    multi_overlays.clear();
    sel_overlay =
        project.video_overlays.empty()
            ? -1
            : std::clamp(rows.front(), 0, static_cast<int>(project.video_overlays.size()) - 1);
    on_project_changed();
    refresh_after_change();
    request_preview_frame();
}

} // namespace vemo::gui
