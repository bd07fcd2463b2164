// What the Filters, Audio tracks and Video overlays pages share when they write controls and
// read them back: quiet setters (no control reports a change it did not get from the user, and
// a focused edit keeps what is being typed), time codes, and the source-range fit of an audio
// clip or overlay. User-interface thread only, except the pure fit_source_range.
#pragma once

#include "montage/ui/dialogs/file_dialogs.h"

#include <QString>

#include <filesystem>
#include <vector>

class QLabel;
class QWidget;

namespace vemo::gui::panel_fields {

template <typename T> bool valid_row(const std::vector<T>& list, int row) {
    return row >= 0 && static_cast<std::size_t>(row) < list.size();
}

// Whether a keyframe of the list lies within `tolerance` of t.
template <typename Keyframe>
bool has_keyframe_near(const std::vector<Keyframe>& list, double t, double tolerance) {
    for (const Keyframe& k : list)
        if (k.time - t <= tolerance && t - k.time <= tolerance)
            return true;
    return false;
}

// The edit's text read as seconds, minutes:seconds or hours:minutes:seconds; false, with `out`
// untouched, when it does not read.
bool read_time(const QWidget* edit, double& out);
void enable(QWidget* control, bool on);
void set_text_unless_focused(QWidget* edit, const QString& text);
void set_control_text(QWidget* edit, const QString& text);
void set_slider_value(QWidget* slider, int value);
void set_label_text(QLabel* label, const QString& text);
void set_check(QWidget* box, bool on);
// "hh:mm:ss.mmm".
QString timecode_text(double seconds);
// With a known source duration the range stays inside it and at least 0.05 s long (an out of
// 0 means the whole source); without one only an out point that was given keeps that length.
void fit_source_range(double& in, double& out, double source_duration);
std::filesystem::path path_from_text(const QString& text);
QString text_from_path(const std::filesystem::path& path);
// "text|patterns|text|patterns" as the interface texts write a dialog filter.
std::vector<FileFilter> filters_from_text(const QString& text);

} // namespace vemo::gui::panel_fields
