/*
 * Builds small JPEG and WebP photographs whose EXIF block names an orientation. The ffmpeg fixture
 * helper encodes one plain picture per extension, and the byte helpers then splice a hand-made
 * TIFF block into a copy of it, as an APP1 segment or as a RIFF chunk. Finished paths are kept in
 * a map under a mutex, so a repeated request for the same orientation and extension returns the
 * same file.
 */
#include "testing/exif_fixture.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

namespace vemo::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Appends the low `bytes` bytes, lowest first: 0x0112 in two bytes becomes 12 01.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// JPEG segment lengths are big-endian, unlike the TIFF data inside: 34 becomes 00 22.
void put_be16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// A little-endian TIFF header with one IFD holding only the orientation.
std::string exif_tiff(int orientation) {
    std::string tiff = "II";
    put_le(tiff, 42, 2);
    // The offset counts from the "II" mark: 2 + 2 + 4 bytes of header make 8.
    put_le(tiff, 8, 4); // the first IFD follows the header
    put_le(tiff, 1, 2); // one entry
    put_le(tiff, kOrientationTag, 2);
    put_le(tiff, kShortType, 2);
    put_le(tiff, 1, 4);                                       // one value
    put_le(tiff, static_cast<std::uint32_t>(orientation), 2); // held in the entry itself
    // The value field is four bytes wide, so a two-byte SHORT is followed by two bytes of filling.
    put_le(tiff, 0, 2);
    put_le(tiff, 0, 4); // no next IFD
    return tiff;
}

// The APP1 segment goes right after the start-of-image marker, where cameras put it.
std::string with_jpeg_exif(const std::string& jpeg, int orientation) {
    // The explicit length 6 keeps the two NUL bytes, which a plain C string conversion would drop.
    const std::string body = std::string("Exif\0\0", 6) + exif_tiff(orientation);
    std::string segment = "\xFF\xE1";
    // The length counts its own two bytes but not the FF E1 marker: 6 + 26 bytes of body give 34.
    put_be16(segment, static_cast<std::uint32_t>(body.size() + 2));
    return jpeg.substr(0, 2) + segment + body + jpeg.substr(2);
}

// A simple WebP file ("RIFF" size "WEBP" then its one image chunk) made extended: a VP8X chunk
// announcing EXIF, the image chunk, then the EXIF chunk.
std::string with_webp_exif(const std::string& webp, int orientation) {
    constexpr std::uint8_t kExifFlag = 0x08;
    std::string chunks = "VP8X";
    put_le(chunks, 10, 4);
    chunks.push_back(static_cast<char>(kExifFlag));
    chunks.append(3, '\0');
    // VP8X stores each dimension minus one in 24 bits, so 64x32 is written as 63 and 31.
    put_le(chunks, kExifPhotoWidth - 1, 3);
    put_le(chunks, kExifPhotoHeight - 1, 3);
    // Skips "RIFF", the size and "WEBP", 4 bytes each, leaving the image chunk with its own
    // header.
    chunks += webp.substr(12);
    const std::string tiff = exif_tiff(orientation);
    chunks += "EXIF";
    put_le(chunks, static_cast<std::uint32_t>(tiff.size()), 4);
    chunks += tiff;
    // RIFF chunks start at even offsets; the padding byte is not counted in the chunk's size.
    if (tiff.size() % 2)
        chunks.push_back('\0');
    std::string file = "RIFF";
    // The RIFF size covers "WEBP" and the chunks, but not the first eight bytes of the file.
    put_le(file, static_cast<std::uint32_t>(4 + chunks.size()), 4);
    return file + "WEBP" + chunks;
}

} // namespace

fs::path exif_photo(int orientation, const std::string& extension) {
    static std::mutex mutex;
    static std::map<std::pair<int, std::string>, fs::path> made;
    // Held until the file is written, so a second thread asking for the same photograph waits for
    // the complete file.
    std::lock_guard lock(mutex);
    if (auto it = made.find({orientation, extension}); it != made.end())
        return it->second;
    const std::string size =
        std::to_string(kExifPhotoWidth) + "x" + std::to_string(kExifPhotoHeight);
    std::vector<std::string> args = {
        "-f",        "lavfi",
        "-i",        "color=c=blue:s=" + size + ",drawbox=x=0:y=0:w=16:h=8:c=red:t=fill",
        "-frames:v", "1"};
    if (extension == "webp")
        args.insert(args.end(), {"-c:v", "libwebp", "-lossless", "1"});
    // The name leaves out the orientation, so all orientations of one extension share a single
    // encode.
    const fs::path plain = ffmpeg_fixture("exif_plain." + extension, args);
    // ffmpeg_fixture has already failed the test. Nothing is recorded here, so a later call tries
    // again.
    if (plain.empty())
        return {};
    std::ifstream in(plain, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const bool webp = extension == "webp";
    // with_webp_exif cuts a fixed 12-byte header, which makes sense for a RIFF file alone.
    if (webp && bytes.compare(0, 4, "RIFF") != 0) {
        ADD_FAILURE() << "the ffmpeg tool wrote no plain WebP file";
        return {};
    }
    const fs::path target =
        run_folder() / ("exif_" + std::to_string(orientation) + "." + extension);
    const std::string photo = orientation == 0 ? bytes
                              : webp           ? with_webp_exif(bytes, orientation)
                                               : with_jpeg_exif(bytes, orientation);
    write_file(target, photo);
    made.emplace(std::make_pair(orientation, extension), target);
    return target;
}

} // namespace vemo::testing
