// Set-up shared by the encoders of single pictures (frame extraction and image conversion): the
// pixel-format choice, JPEG's full colour range and the quality mapping of each picture encoder.
// Stateless; safe on any thread for codec contexts the caller owns.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <initializer_list>
#include <string_view>

namespace vemo::ff {

// The first of `wanted` that the encoder publishes; the encoder's first published format when
// none of them is; `fallback` when the encoder publishes no list.
AVPixelFormat choose_pixel_format(const AVCodec* encoder,
                                  std::initializer_list<AVPixelFormat> wanted,
                                  AVPixelFormat fallback);

// "mjpeg" encoding planar 8-bit YUV must be told the data is full (JPEG) range.
bool needs_full_range(std::string_view encoder_name, AVPixelFormat format);

int clamp_quality(int quality); // 1..100

// Fixed quality scale 31 (q = 1) .. 2 (q = 100), as a lambda value.
int jpeg_global_quality(int quality);
void set_jpeg_quality(AVCodecContext* encoder, int quality);
// libaom's constant-quality value: 0 (q = 100) .. 63 (q = 1).
int avif_crf(int quality);
// zlib level 0..9; a field of the codec context, not a private option of the PNG encoder.
void set_png_compression(AVCodecContext* encoder, int quality);
// Sets a private option of an allocated, not yet opened encoder. Throws MediaError naming the
// option when the encoder refuses it.
void set_private_option(AVCodecContext* encoder, const char* name, long long value);

} // namespace vemo::ff
