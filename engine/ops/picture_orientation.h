// Turning decoded pictures upright and laying transparent ones over white, on RGBA pictures
// (4 bytes a pixel, straight alpha). Stateless; safe on any thread for frames the caller owns.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace vemo::ff {

// The clockwise turn (0, 90, 180 or 270 degrees) that shows a picture upright, from the angle of
// FFmpeg's display matrix (av_display_rotation_get, counter-clockwise positive): a phone's
// portrait video stores -90 and needs a clockwise quarter turn. NaN counts as 0; the result is
// snapped to the nearest quarter turn.
int clockwise_turn_for(double display_angle);

// The clockwise turn the stream's display matrix asks for; 0 without a matrix.
int upright_turn(const AVStream* stream);

// Copies `source` into `target` turned clockwise by `degrees` (0, 90, 180, 270). Both are RGBA;
// `target` must already have the turned size (width and height exchanged for 90 and 270).
void turn_rgba(const AVFrame* source, AVFrame* target, int degrees);

// True when the picture's format carries alpha, or it is a palette picture whose palette has an
// entry that is not opaque.
bool has_transparency(const AVFrame* picture);

// Lays every pixel of an RGBA picture that is not opaque over white and makes it opaque.
void flatten_on_white(AVFrame* rgba);

} // namespace vemo::ff
