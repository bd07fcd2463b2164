// The Export page shows the project's export settings; the number edits are live only in the
// quality mode that uses them.
#include "montage/ui/window/montage_window.h"
#include "montage/ui/panels/trackbars_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace vemo::gui {
namespace {

void select(QWidget* control, int index) {
    auto* combo = qobject_cast<QComboBox*>(control);
    if (!combo)
        return;
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

} // namespace

void MontageWindow::refresh_export_page() {
    note_seam("refresh_export_page");
    const ExportSettings& s = project.export_settings;
    select(control(545), s.container);
    select(control(546), s.codec);
    select(control(547), s.quality);
    select(control(550), s.hardware);
    select(control(551), std::clamp(s.preset, 0, 8));
    select(control(552), s.profile);
    panel_fields::set_control_text(control(548), QString::number(s.crf));
    panel_fields::set_control_text(control(549), QString::number(s.bitrate));
    panel_fields::set_control_text(control(553),
                                   QString::fromStdU16String(project.export_output.u16string()));
    if (QWidget* crf = control(548))
        crf->setEnabled(s.quality == 0);
    if (QWidget* bitrate = control(549))
        bitrate->setEnabled(s.quality == 1);
}

} // namespace vemo::gui
