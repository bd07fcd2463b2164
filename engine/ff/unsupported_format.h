// Recognises files of picture formats this build of FFmpeg cannot read, so that a failed opening
// can say so in a sentence instead of FFmpeg's "Invalid data". Reads the file's first bytes;
// safe from any thread; never throws except std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

namespace vemo::ff {

// The sentence for a file whose leading bytes name a format that cannot be read (HEIF and HEIC
// pictures, as recent phones take them); empty when the bytes name no such format or the file
// cannot be read.
std::string unsupported_format_note(const std::string& utf8_path);

// The same for bytes already read (at least the first box of an ISO media file).
std::string unsupported_format_note_for_bytes(std::string_view head);

} // namespace vemo::ff
