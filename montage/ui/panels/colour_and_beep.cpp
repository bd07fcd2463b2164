// The editor's colour dialog and its warning beep, each behind one seam of the editor.
#include "montage/ui/dialogs/dialog_memory.h"
#include "montage/ui/panels/room.h"

#include <QApplication>
#include <QColorDialog>

#include <algorithm>

namespace vemo::gui {

// Lends the caller's colour list to Qt's colour dialog, whose custom colours are shared by the
// whole application, and puts the previous ones back once the modal call returns. The room hands
// this function out as its default picker, and its warning beep counts itself before it sounds.
bool pick_colour_with_custom_list(QWidget* owner, int initial_rgb, int& chosen_rgb,
                                  CustomColours& custom) {
    const int count = std::min(QColorDialog::customCount(), static_cast<int>(custom.size()));
    CustomColours before{};
    for (int i = 0; i < count; ++i) {
        before[static_cast<std::size_t>(i)] =
            static_cast<int>(QColorDialog::customColor(i).rgb() & 0xFFFFFF);
        QColorDialog::setCustomColor(
            i, QColor::fromRgb(static_cast<QRgb>(custom[static_cast<std::size_t>(i)] & 0xFFFFFF)));
    }
    const QColor colour =
        QColorDialog::getColor(QColor::fromRgb(static_cast<QRgb>(initial_rgb & 0xFFFFFF)), owner);
    // The edited list is read back before the old one returns to the dialog, and before the
    // validity test, so a cancelled dialog still updates custom while chosen_rgb stays untouched.
    for (int i = 0; i < count; ++i) {
        custom[static_cast<std::size_t>(i)] =
            static_cast<int>(QColorDialog::customColor(i).rgb() & 0xFFFFFF);
        QColorDialog::setCustomColor(
            i, QColor::fromRgb(static_cast<QRgb>(before[static_cast<std::size_t>(i)])));
    }
    if (!colour.isValid())
        return false;
    chosen_rgb = static_cast<int>(colour.rgb() & 0xFFFFFF);
    return true;
}

PanelsRoom::ColourPicker PanelsRoom::default_colour_picker() {
    return pick_colour_with_custom_list;
}

void PanelsRoom::beep() {
    ++beeps;
    QApplication::beep();
}

} // namespace vemo::gui
