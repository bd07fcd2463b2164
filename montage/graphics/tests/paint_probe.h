// Test helpers: transparent canvases and pixel probes.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

namespace vemo::montage::testing {

inline QImage transparent_canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Straight (unpremultiplied) colour of one pixel.
inline QColor pixel(const QImage& image, int x, int y) {
    const QRgb value = image.pixel(x, y);
    return QColor::fromRgba(
        image.format() == QImage::Format_ARGB32_Premultiplied ? qUnpremultiply(value) : value);
}

inline int alpha_at(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// Pixels inside r whose alpha exceeds the threshold.
inline int ink_in(const QImage& image, const QRect& r, int threshold = 8) {
    int n = 0;
    const QRect area = r.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += alpha_at(image, x, y) > threshold ? 1 : 0;
    return n;
}

// The box of every pixel whose alpha exceeds the threshold; empty when none.
inline QRect ink_box(const QImage& image, int threshold = 8) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (alpha_at(image, x, y) > threshold)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace vemo::montage::testing
