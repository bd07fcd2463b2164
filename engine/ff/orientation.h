// How a picture is shown upright: read from a display matrix (a phone video's stream, or a
// photograph's EXIF orientation), the size a stream is shown at (its pixel aspect and its turn
// applied), and the EXIF orientation of a single picture taken as its stream's display matrix
// when the file is opened. Stateless; safe from any thread.
#pragma once

#include "engine/ff/orientation_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace vemo::ff {

using DisplayMatrix = std::array<std::int32_t, 9>;

// The clockwise turn (0, 90, 180 or 270 degrees) that shows a picture upright, from the angle of
// FFmpeg's display matrix (av_display_rotation_get, counter-clockwise positive): a phone's
// portrait video stores -90 and needs a clockwise quarter turn. NaN counts as 0; the result is
// snapped to the nearest quarter turn.
int clockwise_turn_for(double display_angle);

// The orientation a display matrix asks for; upright for null or a degenerate matrix.
Orientation orientation_of(const std::int32_t* matrix);

// The display matrix that asks for `orientation` (the inverse of orientation_of).
DisplayMatrix display_matrix_for(Orientation orientation);

// The orientation of an EXIF Orientation value (1 to 8); upright for any other value.
Orientation exif_orientation(int value);

// The orientation a decoded picture carries: its display matrix (the JPEG decoder turns the EXIF
// orientation into one), else its "Orientation" metadata (the WebP decoder's EXIF tags); null
// when it carries neither.
std::optional<Orientation> frame_orientation(const AVFrame* frame);

// The orientation the stream's display matrix asks for; upright without one.
Orientation stream_orientation(const AVStream* stream);

// The stream's pixel aspect (the stream's, else its codec parameters'); 1:1 when neither is a
// positive ratio.
AVRational stream_pixel_aspect(const AVStream* stream);

struct ShownSize {
    int width = 0;
    int height = 0;
    bool operator==(const ShownSize&) const = default;
};

// The size at which a stored picture of width x height is shown: the width stretched by the
// pixel aspect (to the nearest pixel), then both sides exchanged for a quarter turn. Zero sides
// stay zero.
ShownSize shown_size(int width, int height, AVRational pixel_aspect, Orientation orientation);

// The same for a video stream, from its coded size, pixel aspect and display matrix.
ShownSize stream_shown_size(const AVStream* stream);

// For an input that is one JPEG or WebP picture without a display matrix of its own: decodes the
// picture once more, at the smallest size the decoder offers, from a second opening of `url`,
// and attaches its EXIF orientation to the stream as a display matrix, so that everything which
// turns a phone's video upright turns the photograph too. Anything that fails leaves the input
// as it is.
void adopt_picture_orientation(AVFormatContext* input, const std::string& url);

} // namespace vemo::ff
