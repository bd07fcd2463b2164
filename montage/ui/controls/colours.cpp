/*
 * Gives a control its dark look by rewriting its palette, or by a style sheet in the case of a
 * progress bar. The entry function takes the first rule that matches: progress bars by class, then
 * particular ids, then input-like classes, then labels, buttons and sliders; a control that
 * matches none is left unchanged. The palette rules share one helper that fills the active,
 * inactive and disabled colour groups alike.
 */
#include "montage/ui/controls/colours.h"

#include "shell/palette.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

namespace vemo::gui {
namespace {

// These repeat numbers from control_ids.h, which is not included here. Including it would make
// names such as kTimeLabel ambiguous in apply_control_colours, since both would be visible in
// vemo::gui.
constexpr int kTimeLabel = 407, kClipList = 413, kTransitionList = 475, kTitleList = 480,
              kExportLog = 559, kStatusLabel = 560, kShapeGallery = 566;

// Background role `role` := background, the text roles := text (muted when disabled).
void set_colours(QWidget& w, QPalette::ColorRole role, const QColor& background,
                 const QColor& text) {
    // Starting from the current palette keeps the roles that are not set below.
    QPalette p = w.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor& t = group == QPalette::Disabled ? kMutedText : text;
        p.setColor(group, role, background);
        if (role == QPalette::Base)
            p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::Text, t);
        p.setColor(group, QPalette::WindowText, t);
        p.setColor(group, QPalette::ButtonText, t);
        p.setColor(group, QPalette::Highlight, kAccent);
        p.setColor(group, QPalette::HighlightedText, kWhite);
    }
    w.setPalette(p);
}

} // namespace

void apply_control_colours(QWidget& control, int id) {
    if (auto* bar = qobject_cast<QProgressBar*>(&control)) {
        // A flat chunk: the style's own bar has gradients.
        bar->setTextVisible(false);
        bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: #2B2F35; }"
                                          "QProgressBar::chunk { background: #2F81F7; }"));
        return;
    }
    // The ids are tested before the classes because a Qt list view is also a QAbstractScrollArea
    // and would otherwise get kInput.
    if (id == kClipList || id == kTransitionList || id == kTitleList || id == kShapeGallery) {
        set_colours(control, QPalette::Base, kList, kText);
        return;
    }
    if (id == kExportLog) {
        set_colours(control, QPalette::Base, kLog, kText);
        return;
    }
    if (id == kTimeLabel) {
        set_colours(control, QPalette::Window, kWindowBackground, kText);
        // A plain widget does not fill itself from its palette unless this is on, so the colour
        // would not show.
        control.setAutoFillBackground(true);
        return;
    }
    if (id == kStatusLabel) {
        // A repeated call therefore returns the line to its normal text colour, even if a warning
        // was showing.
        apply_status_colour(control, false);
        return;
    }
    if (qobject_cast<QLineEdit*>(&control) || qobject_cast<QAbstractSpinBox*>(&control) ||
        qobject_cast<QComboBox*>(&control) || qobject_cast<QAbstractScrollArea*>(&control)) {
        // Edits, combos, other lists and multi-line edits.
        set_colours(control, QPalette::Base, kInput, kText);
        // set_colours leaves the Button role alone, but a style may draw a closed combo's face
        // with it.
        if (qobject_cast<QComboBox*>(&control)) {
            QPalette p = control.palette();
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setColor(group, QPalette::Button, kInput);
            control.setPalette(p);
        }
        return;
    }
    if (qobject_cast<QLabel*>(&control) || qobject_cast<QAbstractButton*>(&control) ||
        qobject_cast<QAbstractSlider*>(&control)) {
        // Labels, check boxes and sliders sit on the panel with a transparent background.
        set_colours(control, QPalette::Window, kPanel, kText);
        QPalette p = control.palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::Button, kButtonFill);
        control.setPalette(p);
    }
}

void apply_status_colour(QWidget& status_label, bool warning) {
    set_colours(status_label, QPalette::Window, kPanel, warning ? kFailure : kText);
}

} // namespace vemo::gui
