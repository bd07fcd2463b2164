// The preview-frame worker: one long-lived thread per editor that renders the newest requested
// still (the clip's frame framed, graded and with its video overlays) into the shared record and
// posts private event 10. The pixel helpers work on frames their caller holds; the worker loop
// touches the record only under its mutex.
#pragma once

#include "montage/render/rgba_frame.h"
#include "montage/ui/workers/state.h"

#include <QRect>
#include <QSize>

#include <memory>

namespace vemo::gui {

// How much larger than the canvas a frame is decoded: 1..4.
int preview_supersampling(bool fill, double zoom);
// The box a clip's frame is decoded into for a width x height canvas: the canvas times the
// supersampling, within the source's larger side (videos) or 4096, never below the canvas.
QSize preview_decode_box(int width, int height, bool fill, double zoom,
                         const MediaDetails& details);
// Blends the overlay at (x0, y0), turned by `degrees` about its centre, with its alpha times
// `opacity`, inside `clip` (and the picture). The picture's alpha is kept.
void blend_overlay(montage::RgbaFrame& picture, const PreviewFrame& overlay, int x0, int y0,
                   const QRect& clip, double opacity, double degrees);
// The format of the canvas's frames and the timeline's thumbnails: the one Qt's window surfaces
// use, so that drawing a frame at its own size copies it instead of converting every pixel.
inline constexpr QImage::Format kPreviewImageFormat = QImage::Format_RGB32;
// Copies RGBA rows into the image in kPreviewImageFormat (opaque), reusing it when its size and
// format match; false when the image cannot be made.
bool copy_into_preview_image(QImage& image, const std::uint8_t* pixels, int width, int height);
// The worker thread's body: serves requests until the record's stop. Never throws.
void run_preview_worker(std::shared_ptr<PreviewShared> shared,
                        std::function<std::unique_ptr<StillDecoder>()> open_decoder);

} // namespace vemo::gui
