// Text drawn as glyph outlines with any mix of the ten text effects (shadow, outline, box, glow,
// neon, ...), for titles and for the text of graphics.
// Safe from any thread on the caller's own QPainter (a QGuiApplication must exist).
#pragma once

#include "montage/graphics/text_layout.h"

#include <QPainter>
#include <QRgb>

#include <vector>

namespace vemo::montage {

// TextEffect ids.
enum TextEffectId : int {
    kEffectShadow = 1,
    kEffectOutline = 2,
    kEffectBackgroundBox = 3,
    kEffectGlow = 4,
    kEffectOutlineShadow = 5,
    kEffectNeon = 6,
    kEffectThickOutline = 7,
    kEffectSoftShadow = 8,
    kEffectColourHighlight = 9,
};

// Draws `text` as outlines of the font family `family` (a stored name: resolved to the
// installed family; a name with no installed family draws nothing), style bits kFontBold /
// kFontItalic, em size in pixels, laid out in `layout` with `format` (null: top left, wrapped).
// colour is ARGB; every effect layer follows its alpha. effects is a list of TextEffect ids
// (only presence matters; others are ignored); sizes of effects are multiplied by
// max(scale, 0.2). The painter's transform and clip are used as they are; its render hints are
// restored. Never throws.
void draw_text_path(QPainter& g, const QString& text, const QString& family, int style,
                    float em_size, const QRectF& layout, const TextFormat* format, QRgb colour,
                    const std::vector<int>& effects, float scale);

// The same with a path already laid out (draw_graphic measures the text first).
void draw_text_effects(QPainter& g, const QPainterPath& text_path, QRgb colour,
                       const std::vector<int>& effects, float scale);

} // namespace vemo::montage
