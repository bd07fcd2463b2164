// Reading a picture file by the bytes of its path. Qt takes file names as text, so a name that
// is not valid UTF-8 would reach the system with U+FFFD in place of its bytes; the file is read
// through the standard library instead and decoded from memory. Safe from any thread.
#pragma once

#include <QImage>

#include <filesystem>

namespace vemo::montage {

// The picture as shown (a JPEG's EXIF orientation applied), or a null image when the file cannot
// be read or decoded. Never throws except std::bad_alloc.
QImage read_picture_file(const std::filesystem::path& file);

} // namespace vemo::montage
