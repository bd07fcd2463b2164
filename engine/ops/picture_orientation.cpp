/*
 * Works directly on the bytes of packed four-byte pixels: turning moves each pixel as one 32-bit
 * word, while flattening blends its three colour bytes by the fourth. Rows are reached through the
 * line size, since they may be padded beyond the picture's width.
 */
#include "engine/ops/picture_orientation.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace vemo::ff {

namespace {
std::uint32_t* pixel_row(AVFrame* frame, int row) {
    return reinterpret_cast<std::uint32_t*>(frame->data[0] +
                                            std::ptrdiff_t{row} * frame->linesize[0]);
}
const std::uint32_t* pixel_row(const AVFrame* frame, int row) {
    return reinterpret_cast<const std::uint32_t*>(frame->data[0] +
                                                  std::ptrdiff_t{row} * frame->linesize[0]);
}
} // namespace

void orient_rgba(const AVFrame* source, AVFrame* target, Orientation orientation) {
    const int w = source->width;
    const int h = source->height;
    for (int i = 0; i < h; ++i) {
        const std::uint32_t* in = pixel_row(source, i);
        // The column a stored pixel takes once the picture is mirrored.
        const auto column = [&](int j) { return orientation.mirror ? w - 1 - j : j; };
        switch (orientation.turn) {
        // With a 3x2 source and no mirroring, the top left pixel goes to row 0, column 1 of the
        // 2x3 target, its top right corner; mirrored, it goes to row 2, column 1.
        case 90:
            for (int j = 0; j < w; ++j)
                pixel_row(target, column(j))[h - 1 - i] = in[j];
            break;
        case 180: {
            std::uint32_t* out = pixel_row(target, h - 1 - i);
            for (int j = 0; j < w; ++j)
                out[w - 1 - column(j)] = in[j];
            break;
        }
        case 270:
            for (int j = 0; j < w; ++j)
                pixel_row(target, w - 1 - column(j))[i] = in[j];
            break;
        default: {
            std::uint32_t* out = pixel_row(target, i);
            if (!orientation.mirror) {
                // Copies the pixels only, not a whole line size, because source and target may be
                // padded differently.
                std::memcpy(out, in, std::size_t(w) * 4);
                break;
            }
            for (int j = 0; j < w; ++j)
                out[column(j)] = in[j];
            break;
        }
        }
    }
}

bool has_transparency(const AVFrame* picture) {
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
    if (!desc)
        return false;
    // Decided by the format alone, so a fully opaque RGBA picture also gives true.
    if (desc->flags & AV_PIX_FMT_FLAG_ALPHA)
        return true;
    if (!(desc->flags & AV_PIX_FMT_FLAG_PAL) || !picture->data[1])
        return false;
    // FFmpeg keeps palettes as 256 native-endian 0xAARRGGBB words.
    std::uint32_t entries[256];
    std::memcpy(entries, picture->data[1], sizeof entries);
    for (const std::uint32_t entry : entries) {
        // An entry counts even when no pixel uses it.
        if ((entry >> 24) != 0xFF)
            return true;
    }
    return false;
}

void flatten_on_white(AVFrame* rgba) {
    for (int row = 0; row < rgba->height; ++row) {
        std::uint8_t* p = rgba->data[0] + std::ptrdiff_t{row} * rgba->linesize[0];
        for (int col = 0; col < rgba->width; ++col, p += 4) {
            const int a = p[3];
            // Skipping changes no colour, as the formula returns p[c] for a = 255. For a = 128 and
            // a colour of 100 it gives (128 * -155 + 65152) / 255 = 177. The sum stays positive,
            // so the division rounds down.
            if (a == 255)
                continue;
            // Rounded a * c + (255 - a) * 255 over 255; 65152 = 255 * 255 + 127.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>((a * (p[c] - 255) + 65152) / 255);
            p[3] = 255;
        }
    }
}

} // namespace vemo::ff
