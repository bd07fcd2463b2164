// The Video overlays page: the selected picture-in-picture video's timing and link typed in,
// and its size, place, opacity and volume shown on the sliders (which write them back).
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/room.h"
#include "montage/ui/panels/trackbars_fields.h"
#include "shell/ui_text.h"

#include <QLabel>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

// Rounds to a whole percentage, so 34.6 is shown as 35%; the value is expected already multiplied
// by 100.
QString percent_label(TextId text_id, double percent) {
    return QString::fromStdString(
        fmt::format("{} - {:.0f}%", ui_text(text_id).toStdString(), percent));
}

} // namespace

using namespace panel_fields;

// Each time is taken only when read_time accepts its field, so a rejected entry leaves the stored
// time as it was. Without a valid selected row nothing is written.
void PanelsRoom::apply_overlay_fields() {
    if (!valid_row(editor.project.video_overlays, editor.selection.overlay))
        return;
    VideoOverlay& overlay =
        editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
    double v = 0;
    // The inner max keeps the upper bound from falling below 0, because std::clamp needs its low
    // bound not to exceed its high one.
    if (read_time(host.control(kOverlayStartEdit), v))
        overlay.start = std::clamp(v, 0.0, std::max(0.0, project_duration(editor.project)));
    if (read_time(host.control(kOverlayInEdit), v))
        overlay.in = std::max(v, 0.0);
    if (read_time(host.control(kOverlayOutEdit), v))
        overlay.out = std::max(v, 0.0);
    // Runs only after both ends are stored, because it takes them as a pair with the source
    // length. The list, timeline and preview are refreshed last so that they read the corrected
    // times.
    fit_source_range(overlay.in, overlay.out, overlay.source_duration);
    normalise_project(editor.project);
    refresh_overlay_list();
    host.on_project_changed();
    repaint_timeline_view(*this);
    host.request_preview_frame();
}

void PanelsRoom::refresh_overlay_inspector() {
    repaint_timeline_view(*this);
    const bool ok = valid_row(editor.project.video_overlays, editor.selection.overlay);
    for (int id : {kOverlayStartEdit, kOverlayInEdit, kOverlayOutEdit, kOverlayLinkedCheck,
                   kOverlaySizeSlider, kOverlayXSlider, kOverlayYSlider, kOverlayOpacitySlider,
                   kOverlayVolumeSlider, kOverlayAddKeyframeButton})
        enable(host.control(id), ok);
    // Starts disabled and is enabled again only at the end, once a keyframe is found at the
    // playhead; the early return below therefore leaves it off.
    enable(host.control(kOverlayRemoveKeyframeButton), false);
    enable(host.control(kRemoveOverlayButton), ok);
    // The result is null when the control has no record or its label is gone, so callers pass on a
    // pointer that may be null.
    const auto caption = [this](int id) -> QLabel* {
        const ChildControl* c = host.child_control(id);
        return c ? c->label.data() : nullptr;
    };

    // With nothing selected the page falls back to fixed resting values instead of keeping those
    // of the last overlay.
    if (!ok) {
        for (int id : {kOverlayStartEdit, kOverlayInEdit, kOverlayOutEdit})
            set_text_unless_focused(host.control(id), QString());
        set_slider_value(host.control(kOverlaySizeSlider), 35);
        set_slider_value(host.control(kOverlayXSlider), 65);
        set_slider_value(host.control(kOverlayYSlider), 65);
        set_slider_value(host.control(kOverlayOpacitySlider), 100);
        set_slider_value(host.control(kOverlayVolumeSlider), 100);
        set_label_text(caption(kOverlayOpacitySlider), percent_label(TextId::opacity, 100));
        set_label_text(caption(kOverlayVolumeSlider), percent_label(TextId::volume, 100));
        set_check(host.control(kOverlayLinkedCheck), false);
        return;
    }

    const VideoOverlay& overlay =
        editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
    set_text_unless_focused(host.control(kOverlayStartEdit), timecode_text(overlay.start));
    set_text_unless_focused(host.control(kOverlayInEdit), timecode_text(overlay.in));
    // An out point not past the in point counts as no end of its own, so the source length is
    // shown: in 2, out 0 and source 10 show 10. If that is not positive either, the field stays
    // empty.
    const double shown_out = overlay.out > overlay.in ? overlay.out : overlay.source_duration;
    set_text_unless_focused(host.control(kOverlayOutEdit),
                            shown_out > 0 ? timecode_text(shown_out) : QString());
    set_check(host.control(kOverlayLinkedCheck), overlay.link.link_clip != 0);

    // Keyframe times count from the overlay's start: with the playhead at 12 and a start of 10, t
    // is 2. It is negative while the playhead is before the overlay.
    const double t = editor.playhead - overlay.start;
    const OverlayKeyframe state = overlay_keyframe_at(overlay, t);
    // Stored fractions become whole percentages. Rounding matters because a product such as
    // 28.9999 would be cut to 28 by a plain cast.
    set_slider_value(host.control(kOverlaySizeSlider),
                     static_cast<int>(std::lround(state.width * 100)));
    set_slider_value(host.control(kOverlayXSlider), static_cast<int>(std::lround(state.x * 100)));
    set_slider_value(host.control(kOverlayYSlider), static_cast<int>(std::lround(state.y * 100)));
    set_slider_value(host.control(kOverlayOpacitySlider),
                     static_cast<int>(std::lround(state.opacity * 100)));
    // Volume comes from the overlay itself and not from the keyframe state, so it does not change
    // as the playhead moves.
    set_slider_value(host.control(kOverlayVolumeSlider),
                     static_cast<int>(std::lround(overlay.volume * 100)));

    // Half a frame of slack at both ends lets a playhead that lands a rounding error outside the
    // overlay still count as on it. The same slack decides whether a keyframe is at the playhead.
    const double tolerance = half_frame(editor.project.fps);
    const bool within = t >= -tolerance && t <= overlay_length(overlay) + tolerance;
    enable(host.control(kOverlayAddKeyframeButton), within);
    enable(host.control(kOverlayRemoveKeyframeButton),
           within && has_keyframe_near(overlay.keyframes, t, tolerance));
    set_label_text(caption(kOverlayOpacitySlider),
                   percent_label(TextId::opacity, state.opacity * 100));
    set_label_text(caption(kOverlayVolumeSlider),
                   percent_label(TextId::volume, overlay.volume * 100));
}

// Rows come out of an ordered set, so they are ascending; the back-to-front erase and the choice
// of the next selection both depend on that.
void PanelsRoom::remove_selected_overlays() {
    std::vector<int> rows;
    for (int row : effective_selection(editor.selection.multi_overlays, editor.selection.overlay))
        if (valid_row(editor.project.video_overlays, row))
            rows.push_back(row);
    if (rows.empty())
        return;
    // Erasing from the back keeps the remaining row numbers true. With rows 1 and 3, removing 1
    // first would make 3 point at what used to be row 4.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        editor.project.video_overlays.erase(editor.project.video_overlays.begin() + *it);
    editor.selection.multi_overlays.clear();
    // Selects whatever moved into the first removed row: taking 1 and 3 out of five selects 1,
    // while taking out only row 4 clamps to 3, the new last row.
    editor.selection.overlay =
        editor.project.video_overlays.empty()
            ? -1
            : std::clamp(rows.front(), 0,
                         static_cast<int>(editor.project.video_overlays.size()) - 1);
    host.on_project_changed();
    refresh_after_change();
    host.request_preview_frame();
}

} // namespace vemo::gui
