// Reading the picture of an artist drawing with Qt's image readers and scaling it to the fitted
// size. Stateless functions; safe from any thread (the first call raises Qt's process-wide image
// allocation limit once).
#pragma once

#include "artist/drawing_state.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vemo::montage {

// Decodes the picture as shown (a JPEG's EXIF orientation applied). Throws std::runtime_error
// "could not open the picture" for a missing, empty or undecodable file or a picture of no pixels.
QImage open_picture(const std::filesystem::path& path);

// The picture stretched to width x height with smooth filtering and composed over the opaque
// 0xAARRGGBB `background`: width * height (red, green, blue) triples of 0..1, rows from the top.
// Edge pixels repeat the picture's own edge, so a flat picture keeps its exact colour. Throws
// std::runtime_error "could not read the picture" when the scaled picture cannot be made.
std::vector<PixelRgb> load_picture_pixels(const QImage& picture, int width, int height,
                                          uint32_t background);

} // namespace vemo::montage
