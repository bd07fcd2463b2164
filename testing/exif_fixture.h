// Photographs carrying an EXIF orientation, as a turned phone or camera writes them: the ffmpeg
// tool makes the picture, then a minimal EXIF block naming only the orientation is spliced into
// it. Made once per kind per run; safe to call from several threads.
#pragma once

#include <filesystem>
#include <string>

namespace vemo::testing {

// The stored picture of every photograph here: 64x32, blue, with a red 16x8 block at its stored
// top-left corner.
inline constexpr int kExifPhotoWidth = 64;
inline constexpr int kExifPhotoHeight = 32;

// A photograph with the EXIF Orientation `orientation` (1 to 8; 0 writes no EXIF block), as
// "jpg" (an APP1 segment) or "webp" (an EXIF chunk in an extended file). Fails the calling test
// and returns an empty path when it cannot be made.
std::filesystem::path exif_photo(int orientation, const std::string& extension = "jpg");

} // namespace vemo::testing
