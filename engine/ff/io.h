// Opening media files for reading and writing. Both throw MediaError naming the step and path.
#pragma once

#include "engine/ff/holders.h"

#include <string>

namespace vemo::ff {

// Opens the file and reads its stream information. Throws MediaError with "open input '<path>'"
// or "read stream info '<path>'"; nothing stays open on failure.
InputFormatPtr open_input(const std::string& utf8_path);

// Opens the byte stream of an allocated output context for writing; the OutputFormatPtr deleter
// closes it. Throws MediaError with "open output '<path>'".
void open_output_io(AVFormatContext* output, const std::string& utf8_path);

} // namespace vemo::ff
