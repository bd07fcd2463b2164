// The Export page shows the project's export settings; the number edits are live only in the
// quality mode that uses them.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/panels/room.h"
#include "montage/ui/panels/trackbars_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace vemo::gui {
namespace {

// Copies the project's export settings into the page's controls, in that direction only. Combo
// boxes are set with their signals blocked, so showing a value is not taken for a user's choice,
// and an index outside the entries clears the selection. A control that is missing or is no combo
// box is skipped.
void select(QWidget* control, int index) {
    auto* combo = qobject_cast<QComboBox*>(control);
    if (!combo)
        return;
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

} // namespace

void PanelsRoom::refresh_export_page() {
    host.note_seam("refresh_export_page");
    const ExportSettings& s = editor.project.export_settings;
    select(host.control(kContainerCombo), s.container);
    select(host.control(kVideoCodecCombo), s.codec);
    select(host.control(kQualityModeCombo), s.quality);
    select(host.control(kHardwareCombo), s.hardware);
    // An out-of-range preset goes to the nearer end, so 12 asks for index 8, whereas the other
    // settings would show no selection.
    select(host.control(kPresetCombo), std::clamp(s.preset, 0, 8));
    select(host.control(kExportProfileCombo), s.profile);
    panel_fields::set_control_text(host.control(kCrfEdit), QString::number(s.crf));
    panel_fields::set_control_text(host.control(kBitrateEdit), QString::number(s.bitrate));
    panel_fields::set_control_text(
        host.control(kOutputFileEdit),
        QString::fromStdU16String(editor.project.export_output.u16string()));
    // Quality 0 enables this edit and 1 the bitrate edit; any other value disables both.
    if (QWidget* crf = host.control(kCrfEdit))
        crf->setEnabled(s.quality == 0);
    if (QWidget* bitrate = host.control(kBitrateEdit))
        bitrate->setEnabled(s.quality == 1);
}

} // namespace vemo::gui
