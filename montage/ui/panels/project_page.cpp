// The Project page: the name, frame size and rate typed into it become the project (within the
// page's own bounds, then the project's), and the page shows the project back with the template
// that matches its size and rate.
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/panels/project_templates.h"
#include "montage/ui/panels/room.h"
#include "montage/ui/panels/trackbars_fields.h"
#include "shell/utf8_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

// Combo row of the first template of this size and rate; 0 ("Custom") when none matches.
int matching_template(const MontageProject& project) {
    const auto templates = project_templates();
    for (std::size_t i = 0; i < templates.size(); ++i)
        if (templates[i].width == project.width && templates[i].height == project.height &&
            std::fabs(templates[i].fps - project.fps) < 0.001)
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace

void PanelsRoom::apply_project_fields() {
    host.note_seam("apply_project_fields");
    if (const QString name = get_window_text(host.control(kProjectNameEdit)); !name.isEmpty())
        editor.project.name = to_utf8(name);
    editor.project.width = std::clamp(
        parse_int_or(get_window_text(host.control(kProjectWidthEdit)), editor.project.width), 16,
        8192);
    editor.project.height = std::clamp(
        parse_int_or(get_window_text(host.control(kProjectHeightEdit)), editor.project.height), 16,
        8192);
    editor.project.fps = std::clamp(
        parse_double_or(get_window_text(host.control(kProjectFrameRateEdit)), editor.project.fps),
        1.0, 240.0);
    normalise_project(editor.project);

    refresh_project_page();
    refresh_clip_list();
    update_time_label();
    host.update_window_title();
    host.request_preview_frame();
}

void PanelsRoom::refresh_project_page() {
    host.note_seam("refresh_project_page");
    panel_fields::set_control_text(host.control(kProjectNameEdit), from_utf8(editor.project.name));
    panel_fields::set_control_text(host.control(kProjectWidthEdit),
                                   QString::number(editor.project.width));
    panel_fields::set_control_text(host.control(kProjectHeightEdit),
                                   QString::number(editor.project.height));
    panel_fields::set_control_text(host.control(kProjectFrameRateEdit),
                                   QString::number(editor.project.fps, 'f', 2));
    if (auto* duration = qobject_cast<QLabel*>(host.control(kProjectDurationLabel)))
        duration->setText(
            QString::fromStdString(format_timecode(project_duration(editor.project), true)));
    if (auto* combo = qobject_cast<QComboBox*>(host.control(kTemplateList))) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(matching_template(editor.project));
    }
}

} // namespace vemo::gui
