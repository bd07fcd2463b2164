/*
 * Small independent helpers that turn editor values into display texts and positions, read the
 * text of a widget, darken a dialog and rotate a point. They keep no state between calls; the
 * names and notes are looked up through the interface texts each time they are asked for.
 */
#include "montage/ui/controls/frame_helpers.h"

#include "montage/model/vocabulary.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

constexpr int kFirstNamedKind = 22, kLastKind = 44;

// The Arabic names of the kinds that have no interface text.
constexpr const char* kArabicNames[] = {
    "ظهور فوري",
    "طفو من الأسفل",
    "طفو من الأعلى",
    "ارتداد للدخول",
    "تمدد أفقي",
    "تمدد عمودي",
    "انقلاب للدخول",
    "مسح من الأعلى",
    "نمو ودوران للدخول",
    "تمايل",
    "تنفّس",
    "شفافية",
    "موجة",
    "نبض لوني",
    "اختفاء فوري",
    "طفو للأعلى",
    "طفو للأسفل",
    "ارتداد للخروج",
    "انكماش أفقي",
    "انكماش عمودي",
    "انقلاب للخروج",
    "مسح من الأسفل للخروج",
    "نمو ودوران للخروج",
};
// Kind 22 reads entry 0 and kind 44 entry 22, so the table needs 44 - 22 + 1 = 23 names in the
// order of the kinds. A changed range without matching names stops the build.
static_assert(std::size(kArabicNames) == kLastKind - kFirstNamedKind + 1);

} // namespace

QString enum_display_name(int kind) {
    if (kind < 0 || kind > kLastKind)
        return ui_text(TextId::no_animation);
    if (kind == 0)
        return ui_text(TextId::no_animation);
    if (kind < kFirstNamedKind)
        // Kinds 1 (Fade in) .. 21 (Spin out) are consecutive texts.
        return ui_text(text_id_after(TextId::fade_in_animation, kind - 1));
    // From kind 22 on, Arabic comes from the table above and every other language shares the
    // model's own display name.
    if (ui_language() == kArabicLanguage)
        return QString::fromUtf8(kArabicNames[kind - kFirstNamedKind]);
    return from_utf8(graphic_animation_display_name(kind));
}

std::int64_t whole_megabytes(std::int64_t bytes) {
    // Adding half a megabyte rounds to the nearest: 1,499,999 bytes give 1 and 1,500,000 give 2,
    // in units of a million bytes.
    return (bytes + 500000) / 1000000;
}

// No code or English gives an empty note whatever the other arguments are; the size matters only
// for a dedicated model.
QString translation_model_note(std::string_view code, bool dedicated, std::int64_t size_bytes) {
    if (code.empty() || code == "en")
        return {};
    if (!dedicated)
        return ui_text(TextId::shared_model_used);
    return ui_text(TextId::dedicated_model_size)
        .replace(QStringLiteral("{size}"), QString::number(whole_megabytes(size_bytes)));
}

QString filters_button_text(int checked) {
    return QStringLiteral("%1 (%2)").arg(ui_text(TextId::filters)).arg(checked);
}

QString log_line_text(const QString& line) {
    QString out = line;
    // Each character is replaced on its own, so a CR LF pair becomes two spaces and the length
    // stays the same.
    out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QString colour_button_text(bool custom_colour) {
    return effect_text(custom_colour ? 41 : 40);
}

// One notch is 120 units and moves 48 DIP. At 144 DPI the step is 72, so a delta of -120 takes
// position 100 to 172, while a delta of 60 counts as no notch. A negative maximum is treated as 0,
// which keeps the clamp's bounds in order.
int side_scroll_after_wheel(int position, int maximum, int wheel_delta, int dpi) {
    const int step = static_cast<int>(std::lround(48.0 * dpi / 96.0));
    const int notches = wheel_delta / 120; // truncated toward zero
    return std::clamp(position - step * notches, 0, std::max(0, maximum));
}

// Tries the known widget kinds in turn; a widget of another kind falls through to its window
// title, and null gives an empty text.
QString get_window_text(const QWidget* w) {
    if (!w)
        return {};
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return line->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(w))
        return rich->toPlainText();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
        // A drop-down list without a selection shows the text it was given as its caption.
        if (combo->currentIndex() < 0 && !combo->isEditable())
            return combo->placeholderText();
        return combo->currentText();
    }
    return w->windowTitle();
}

void apply_dark_dialog_theme(QWidget* dialog) {
    if (!dialog)
        return;
    dialog->setPalette(dark_palette());
    const QPalette fields = [] {
        QPalette p = dark_palette();
        p.setColor(QPalette::Base, QColor(43, 47, 53));
        p.setColor(QPalette::Button, QColor(43, 47, 53));
        p.setColor(QPalette::Text, QColor(232, 234, 237));
        p.setColor(QPalette::ButtonText, QColor(232, 234, 237));
        return p;
    }();
    // Visits direct children only, so it has to run after the fields are made, and a field nested
    // in a container does not get the lighter field colours from here.
    for (QObject* child : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && (qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                  qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)))
            w->setPalette(fields);
    }
}

QPoint rotate_about_rect_centre(QPoint p, const QRect& r, double degrees) {
    // A turn this small returns the point untouched, without going through the trigonometry and
    // rounding.
    if (std::abs(degrees) < 0.001)
        return p;
    // Centre of the rectangle with an exclusive right and bottom edge.
    const double cx = (r.left() + r.left() + r.width()) / 2.0;
    const double cy = (r.top() + r.top() + r.height()) / 2.0;
    // The negation makes positive `degrees` turn the point counter-clockwise on screen: in a 100
    // by 100 rectangle at the origin, (100, 50) turned by 90 has dx = 50 and dy = 0 and lands on
    // (50, 0), the middle of the top edge.
    const double a = -degrees * M_PI / 180.0; // clockwise on a y-down screen is positive
    const double dx = p.x() - cx, dy = p.y() - cy;
    const double x = cx + dx * std::cos(a) - dy * std::sin(a);
    const double y = cy + dx * std::sin(a) + dy * std::cos(a);
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

} // namespace vemo::gui
