// The picture the canvas shows (a preview frame or a playback frame) and what was measured
// while drawing it: the overlays' rectangles and the source and frame aspects. Plain data;
// user-interface thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace vemo::gui {

struct CanvasPicture {
    double time = -1.0;
    // The preview frame the canvas shows (also the playback frames): an empty image with
    // size 0 when there is none; message is shown instead when not empty.
    QImage bitmap; // kPreviewImageFormat, reused at equal size
    QSize size;
    QString message;
    bool blank = false;
    std::vector<QRect> overlay_rects;
    QRect overlay_rect;
    int overlay_index = -1;
    double source_aspect = 16.0 / 9.0;
    double frame_aspect = 16.0 / 9.0;
};

} // namespace vemo::gui
