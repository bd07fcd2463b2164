// Quiet control setters and the source-range fit of the side panels (see trackbars_fields.h).
#include "montage/ui/panels/trackbars_fields.h"

#include "montage/model/project_file.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/frame_helpers.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>

namespace vemo::gui::panel_fields {

// Helpers for filling and reading panel controls, with no state of their own. The setters ignore a
// null or unsuitable widget and block the signals of editable controls, so filling a panel does
// not look like user input. Other functions convert times, paths and filter lists to and from
// text, and fit_source_range keeps a clip's in and out points usable. read_time writes its result
// only on success.
bool read_time(const QWidget* edit, double& out) {
    if (!edit)
        return false;
    double value = 0;
    if (!parse_number_wide(get_window_text(edit).toStdString(), value))
        return false;
    out = value;
    return true;
}

void enable(QWidget* control, bool on) {
    if (control && control->isEnabled() != on)
        control->setEnabled(on);
}

void set_control_text(QWidget* edit, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        // Equal text is left alone, since setting it again would reset the cursor.
        if (line->text() != text) {
            const QSignalBlocker quiet(line);
            line->setText(text);
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        if (plain->toPlainText() != text) {
            const QSignalBlocker quiet(plain);
            plain->setPlainText(text);
        }
    }
}

void set_text_unless_focused(QWidget* edit, const QString& text) {
    if (edit && !edit->hasFocus())
        set_control_text(edit, text);
}

void set_slider_value(QWidget* slider, int value) {
    if (auto* s = qobject_cast<QAbstractSlider*>(slider)) {
        const QSignalBlocker quiet(s);
        s->setValue(value);
    }
}

void set_label_text(QLabel* label, const QString& text) {
    if (label && label->text() != text)
        label->setText(text);
}

void set_check(QWidget* box, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(box)) {
        const QSignalBlocker quiet(b);
        b->setChecked(on);
    }
}

QString timecode_text(double seconds) {
    return QString::fromStdString(format_timecode(seconds, true));
}

// Brings in and out inside the source and at least 0.05 s apart. An out of 0 or less means the
// end: for a 10 s source, in 12 and out 0 become 9.95 and 10. With no known duration only a
// positive out is adjusted.
void fit_source_range(double& in, double& out, double source_duration) {
    const double d = source_duration;
    if (d > 0) {
        // A source shorter than 0.05 s lowers the gap to its own length, which keeps the upper
        // limit for `in` from going negative.
        const double m = std::min(d, 0.05);
        in = std::min(std::max(in, 0.0), d - m);
        const double o = out > 0 ? out : d;
        out = o > d ? d : std::max(o, in + m);
    } else if (out > 0) {
        out = std::max(out, in + 0.05);
    }
}

std::filesystem::path path_from_text(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

QString text_from_path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::vector<FileFilter> filters_from_text(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('|'));
    std::vector<FileFilter> filters;
    // Takes name and pattern in pairs; an unpaired last part is dropped, and text without a
    // separator gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

} // namespace vemo::gui::panel_fields
