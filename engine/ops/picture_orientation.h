// Turning decoded pictures upright and laying transparent ones over white, on RGBA pictures
// (4 bytes a pixel, straight alpha). Stateless; safe on any thread for frames the caller owns.
#pragma once

#include "engine/ff/orientation.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace vemo::ff {

// Copies `source` into `target` as `orientation` shows it: mirrored left to right, then turned
// clockwise. Both are RGBA; `target` must already have the shown size (width and height
// exchanged for a turn of 90 or 270).
void orient_rgba(const AVFrame* source, AVFrame* target, Orientation orientation);

// True when the picture's format carries alpha, or it is a palette picture whose palette has an
// entry that is not opaque.
bool has_transparency(const AVFrame* picture);

// Lays every pixel of an RGBA picture that is not opaque over white and makes it opaque.
void flatten_on_white(AVFrame* rgba);

} // namespace vemo::ff
