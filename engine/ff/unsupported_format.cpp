/*
 * Looks for HEIF brands in the "ftyp" box at the head of a file and answers with a sentence for
 * the user, or with an empty string when there is nothing to say. The path version reads up to 256
 * bytes and leaves the decision to the bytes version.
 */
#include "engine/ff/unsupported_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace vemo::ff {

namespace {

using namespace std::string_view_literals;

// An ISO media file opens with its "ftyp" box: size, "ftyp", major brand, minor version, then
// compatible brands, four bytes each.
constexpr std::size_t kBrandSize = 4;
constexpr std::size_t kMajorBrandAt = 8;
constexpr std::size_t kCompatibleBrandsAt = 16;
constexpr std::size_t kHeadSize = 256;

// FFmpeg 5.1's MP4 reader cannot read HEIF's picture items. AVIF files list "mif1" too, and
// those it reads.
constexpr std::array heif_brands = {"heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv,
                                    "hevx"sv, "hevm"sv, "hevs"sv, "mif1"sv, "msf1"sv};
constexpr std::array readable_brands = {"avif"sv, "avis"sv};

// Needs at least four bytes. The cast to unsigned char keeps bytes above 0x7F from being
// sign-extended over the higher ones.
std::uint32_t big_endian_32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

} // namespace

std::string unsupported_format_note_for_bytes(std::string_view head) {
    if (head.size() < kCompatibleBrandsAt || head.substr(4, 4) != "ftyp")
        return {};
    // The stated size is raised to 16, so the major brand is looked at even when the size is 0 or
    // 1, and cut to the bytes at hand. A size of 24 gives brands at 8, 16 and 20.
    const std::size_t box_end = std::min<std::size_t>(
        std::max<std::uint32_t>(big_endian_32(head), kCompatibleBrandsAt), head.size());
    bool heif = false;
    // The first step goes from 8 to 16, over the minor version at 12, which is no brand.
    for (std::size_t at = kMajorBrandAt; at + kBrandSize <= box_end;
         at = at == kMajorBrandAt ? kCompatibleBrandsAt : at + kBrandSize) {
        const std::string_view brand = head.substr(at, kBrandSize);
        // A readable brand settles the matter even after a HEIF one: "mif1" followed by "avif"
        // gives no note.
        if (std::find(readable_brands.begin(), readable_brands.end(), brand) !=
            readable_brands.end())
            return {};
        if (std::find(heif_brands.begin(), heif_brands.end(), brand) != heif_brands.end())
            heif = true;
    }
    if (!heif)
        return {};
    return "HEIF/HEIC pictures cannot be read by this build; save the picture as JPEG or PNG "
           "first";
}

std::string unsupported_format_note(const std::string& utf8_path) {
    std::ifstream file(utf8_path, std::ios::binary);
    if (!file)
        return {};
    std::string head(kHeadSize, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer ends the read early; only the bytes that arrived are kept.
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return unsupported_format_note_for_bytes(head);
}

} // namespace vemo::ff
