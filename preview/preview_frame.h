// The picture record that the clip player and the still-frame source hand to the panes: RGBA
// bytes ready to be wrapped in a QImage. A plain value; no thread rules of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace vemo::gui {

struct PreviewFrame {
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes, R G B A, rows top-down, unpadded
    std::int32_t width = 0;
    std::int32_t height = 0;
    double time_s = 0.0;    // seconds from the file's start
    bool key_frame = false; // set by the still-frame source only
};

} // namespace vemo::gui
