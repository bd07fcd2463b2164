// The editor's colour dialog and its warning beep, each behind one seam of the window.
#include "montage/ui/montage_window.h"

#include <QApplication>
#include <QColorDialog>

namespace vemo::gui {

MontageWindow::ColourPicker MontageWindow::default_colour_picker() {
    return [](QWidget* owner, int initial_rgb, int& chosen_rgb) {
        const QColor colour = QColorDialog::getColor(
            QColor::fromRgb(static_cast<QRgb>(initial_rgb & 0xFFFFFF)), owner);
        if (!colour.isValid())
            return false;
        chosen_rgb = static_cast<int>(colour.rgb() & 0xFFFFFF);
        return true;
    };
}

void MontageWindow::beep() {
    ++beeps;
    QApplication::beep();
}

} // namespace vemo::gui
