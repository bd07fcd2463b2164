// The one painter of montage graphics: a shape, a picture (mask, draw-in wipe, shadow) or a line
// with arrow heads, with its text and text animations, in its animated state at one moment.
// Safe from any thread on the caller's own QPainter and values (a QGuiApplication must exist).
#pragma once

#include "montage/model/title_records.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace vemo::montage {

// Paints `state` (a graphic evaluated with graphic_state_at, so its draw_progress and
// state_time say where its draw-in and text animations are) into rect, in device pixels.
// picture is the loaded picture of a picture graphic (null draws no picture, the text still
// shows). scale is device pixels per project pixel (1 at project size). Rotation turns
// clockwise about rect's centre. The painter's transform, clip, opacity and hints are restored
// before return; its anti-aliasing is the caller's choice. Never throws.
void draw_graphic(QPainter& g, const vemo::Graphic& state, const QRectF& rect,
                  const QImage* picture, float scale);

} // namespace vemo::montage
