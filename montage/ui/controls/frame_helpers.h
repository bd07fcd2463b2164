// Small pure helpers of the montage editor frame: display names of graphic animations, the
// translation-model note, the Filters button text, the export log line, the colour button text,
// side-panel wheel scrolling, reading a control's text, the dark dialog theme and rotating a
// point about a rectangle's centre. Safe from any thread except get_window_text and
// apply_dark_dialog_theme (user-interface thread).
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <string_view>

class QWidget;

namespace vemo::gui {

// The name of a graphic animation kind in the current language; "None" (TextId::no_animation) for a
// kind outside 0..44.
QString enum_display_name(int kind);

// Bytes in whole decimal megabytes, rounded half up: (bytes + 500000) / 1000000.
std::int64_t whole_megabytes(std::int64_t bytes);

// The note under the translation target: empty for no language or "en"; dedicated_model_size
// with the model's size for a dedicated model, else shared_model_used.
QString translation_model_note(std::string_view language_code, bool dedicated,
                               std::int64_t size_bytes);

// "Filters (n)".
QString filters_button_text(int checked);

// A log line as the export log shows it: every CR and LF becomes a space.
QString log_line_text(const QString& line);

// The colour button of the slide and live-effects dialogs: "Custom colour" or "Theme colour".
QString colour_button_text(bool custom_colour);

// The side panel's scroll position after a wheel turn: 48 DIP per whole notch of 120 (half
// notches do nothing), clamped to 0..maximum.
int side_scroll_after_wheel(int position, int maximum, int wheel_delta, int dpi);

// The text of a label, button, line or text edit, or the title of any other widget; empty for
// null.
QString get_window_text(const QWidget* widget);

// Dark colours for an in-memory dialog and its edits and drop lists. Nothing for null.
void apply_dark_dialog_theme(QWidget* dialog);

// The point turned by -degrees about the rectangle's centre (positive degrees turn clockwise on
// screen); unchanged when |degrees| < 0.001.
QPoint rotate_about_rect_centre(QPoint p, const QRect& r, double degrees);

} // namespace vemo::gui
