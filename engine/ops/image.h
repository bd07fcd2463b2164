// Image conversion: the first picture of an image (or of any file with a video stream) written
// upright, resized and re-encoded as a single JPEG, PNG, WebP, BMP, TIFF or AVIF picture. A call
// shares nothing but the (thread-safe) tracker, so several calls may run at once.
#pragma once

#include "engine/runtime/progress_tracker.h"

#include <cstdint>
#include <filesystem>

namespace vemo::ff {

struct ImageJobSettings {
    std::int32_t width = 0; // <= 0: from the other side and the picture's aspect
    std::int32_t height = 0;
    std::int32_t quality = 85; // 1..100 after clamping
};

struct ImageFormat {
    const char* encoder;  // FFmpeg encoder name
    bool quality_applies; // the quality setting is a quality, not a compression level
    bool global_header;   // the muxer needs the encoder's global header (AVIF)
};

// By the path's extension, lower-cased: .jpg/.jpeg, .png, .webp, .bmp, .tif/.tiff, .avif.
// Throws MediaError (EINVAL) "unsupported image extension '<ext>'" for any other.
ImageFormat resolve_image_format(const std::filesystem::path& output);

// Decodes the first picture of `input` and writes it to `output` in the format of the output's
// extension; the file written is exactly the one named (a "%" in the name is no pattern).
// Progress counts 0 to 1 on the tracker's entry. Not cancellable: one picture is done in one go.
// Throws MediaError (no picture stream, undecodable or truncated input, unsupported extension,
// no codec or muxer, FFmpeg failures), std::bad_alloc, and std::invalid_argument for a null
// tracker; `output` may hold a partial file on a throw, which the caller removes.
void convert_image(const std::filesystem::path& input, const std::filesystem::path& output,
                   const ImageJobSettings& settings, ProgressTracker* tracker, int entry);

} // namespace vemo::ff
