// The converter window's push buttons, painted by the window's design: four kinds (normal,
// primary, danger, toolbar), hover and focus states and an icon glyph. User-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QFont>

namespace vemo::gui {

enum class ButtonKind { Normal = 0, Primary = 1, Danger = 2, Toolbar = 3 };

struct ButtonInfo {
    ButtonKind kind = ButtonKind::Normal;
    char32_t icon = 0; // a code point of the design's icon set, 0 for none
    bool icon_only = false;
};

class OwnerButton : public QAbstractButton {
    Q_OBJECT
public:
    OwnerButton(QWidget* parent, int control_id, ButtonInfo info);

    int control_id() const { return control_id_; }
    const ButtonInfo& info() const { return info_; }
    // The hover bit: set while the pointer is over the button.
    bool hot() const { return hot_; }
    // The caption font (the icon is drawn as a path of icon_pixels).
    void set_fonts(const QFont& caption, int icon_pixels);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int control_id_;
    ButtonInfo info_;
    bool hot_ = false;
    QFont caption_font_;
    int icon_pixels_ = 15;
};

} // namespace vemo::gui
