// The editor's ordinary drop-down list combo, drawn flat and dark: the input-coloured face, its
// text, and the arrow area (the rightmost 22 DIP, all of a narrower combo; the leftmost in a
// right-to-left combo) with a chevron; the drop list dark as well. Also the chevron and arrow
// painters the other owner-drawn controls share. User-interface thread only.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QPainter>
#include <QRect>

namespace vemo::gui {

// A 1-pixel chevron pointing down with half-width `half`, centred at (cx, cy): from
// (cx - half, cy - half/2) to (cx, cy + half/2) to (cx + half, cy - half/2), end point excluded.
// `mirrored` draws it from the right, so it is the exact mirror image of the unmirrored one.
void draw_chevron(QPainter& painter, int cx, int cy, int half, const QColor& colour,
                  bool mirrored = false);

// The arrow area of a combo with client rectangle `client` at `dpi`: its rightmost 22 DIP, all of
// it when narrower; on the left side when `right_to_left`.
QRect combo_arrow_area(const QRect& client, int dpi, bool right_to_left);
// Paints that area: input colour, a border-coloured line down its inner edge, a chevron.
void paint_combo_arrow(QPainter& painter, const QRect& client, int dpi, bool right_to_left);

class DarkCombo : public QComboBox {
public:
    explicit DarkCombo(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

} // namespace vemo::gui
