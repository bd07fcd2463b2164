// A drop-down list in the window's dark design: the style paints the box, then the arrow area is
// painted over in the input colour with a thin chevron. User-interface thread only.
#pragma once

#include <QComboBox>

namespace vemo::gui {

class ThemedCombo : public QComboBox {
    Q_OBJECT
public:
    ThemedCombo(QWidget* parent, int control_id);
    int control_id() const { return control_id_; }

    // The arrow area in widget pixels: the right 22 (at most the widget's width).
    QRect arrow_area() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int control_id_;
};

} // namespace vemo::gui
