/*
 * Gives the application one dark look through a wrapped Fusion style and a fixed palette. The
 * style passes its queries on to Fusion except for one hint in right-to-left layouts. The palette
 * is filled in two passes, a common colour per role and then the disabled exceptions, and the
 * second has to come last.
 */
#include "shell/palette.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vemo::gui {

namespace {

// Fusion puts a small icon before the text of every dialog button; beside Arabic glyphs the
// "نعم" and "لا" of a question then run into their icons. Right to left the buttons carry their
// words alone.
class DialogButtonsStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the base style.
    explicit DialogButtonsStyle(QStyle* base) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // The direction is read on each query, so a later change of layout direction needs no new
        // style object.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons &&
            QGuiApplication::layoutDirection() == Qt::RightToLeft)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

QPalette dark_palette() {
    QPalette palette;
    const auto both = [&palette](QPalette::ColorRole role, const QColor& colour) {
        palette.setColor(QPalette::Active, role, colour);
        palette.setColor(QPalette::Inactive, role, colour);
        palette.setColor(QPalette::Disabled, role, colour);
    };
    both(QPalette::Window, kWindowBackground);
    both(QPalette::WindowText, kText);
    both(QPalette::Base, kInput);
    both(QPalette::AlternateBase, kList);
    both(QPalette::Text, kText);
    both(QPalette::PlaceholderText, kMutedText);
    both(QPalette::Button, kButtonFill);
    both(QPalette::ButtonText, kText);
    both(QPalette::BrightText, kWhite);
    both(QPalette::ToolTipBase, kPanel);
    both(QPalette::ToolTipText, kText);
    both(QPalette::Highlight, kAccent);
    both(QPalette::HighlightedText, kWhite);
    both(QPalette::Link, kAccentLight);
    both(QPalette::LinkVisited, kAccentLight);
    both(QPalette::Light, kButtonHot);
    both(QPalette::Midlight, kButtonBorder);
    both(QPalette::Mid, kBorder);
    both(QPalette::Dark, kList);
    both(QPalette::Shadow, kLog);
    // These overwrite the disabled colours that the calls above have just set.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, kMutedText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, kBorder);
    return palette;
}

void apply_dark_style() {
    // The cast also gives null for an application object without widget support.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return;
    // The application takes ownership of the new style. If Fusion cannot be created, the current
    // style stays and only the palette changes.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new DialogButtonsStyle(fusion));
    // Set after the style, because switching styles can reset the application's palette.
    QApplication::setPalette(dark_palette());
}

} // namespace vemo::gui
