/*
 * Moves values between the side panel's controls and the code behind them: a number and a
 * control's text come in through get_window_text, decibels go out to a slider and its label.
 * Exceptions from parse_finite_double end here as a fallback.
 */
#include "montage/ui/controls/helpers.h"

#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "shell/ui_text.h"

#include <fmt/format.h>

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>
#include <stdexcept>

namespace vemo::gui {

double read_edit_number(const QWidget* edit, double fallback, double upper) {
    const QString text = get_window_text(edit);
    if (text.isEmpty())
        return fallback;
    double value = 0;
    try {
        value = parse_finite_double(text);
    } catch (const std::exception&) {
        return fallback;
    }
    // Finite values are clamped rather than refused: 0.01 or -3 gives 0.05, and anything above
    // upper gives upper.
    if (value > upper)
        return upper;
    return value < 0.05 ? 0.05 : value;
}

void set_db_slider(QSlider* slider, QLabel* label, double db) {
    if (slider && !slider->hasFocus()) {
        const QSignalBlocker quiet(slider);
        slider->setValue(static_cast<int>(std::lround(db * 10)));
    }
    if (label)
        label->setText(QString::fromStdString(fmt::format("{:.1f} dB", db)));
}

QString get_dialog_item_text(const QWidget* dialog, int item_id) {
    if (!dialog)
        return {};
    return get_window_text(dialog->findChild<QWidget*>(QString::number(item_id)));
}

QString dialog_filter_text(TextId text_id) {
    QString text = ui_text(text_id);
    // QString stores its length, so the embedded NULs do not cut the text short.
    text.replace(QLatin1Char('|'), QChar(u'\0'));
    text += QChar(u'\0');
    return text;
}

} // namespace vemo::gui
