// Outside views of what the console program wrote, for the end-to-end tests: file bytes, pictures
// decoded by the ffmpeg tool, MP4 box order. Every helper runs its own ffmpeg or ffprobe process
// and shares nothing, so tests may call them from any thread.
#pragma once

#include "testing/fixtures.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vemo::e2e {

// A copy of a fixture under the name a test wants, parents created.
inline std::filesystem::path place_copy(const std::filesystem::path& fixture,
                                        const std::filesystem::path& target) {
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(fixture, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

// Writes the bytes to the file, parents created.
inline std::filesystem::path put_file(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    return testing::write_file(file, bytes);
}

// The whole file; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when no file or folder under `folder` carries the temporary-output infix.
inline bool no_temporaries(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".vemo-tmp") != std::string::npos)
            return false;
    return true;
}

// One picture as RGBA bytes, rows top-down without padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    int channel(int x, int y, int c) const {
        return static_cast<unsigned char>(rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c]);
    }
};

// The first picture of `file` as the ffmpeg tool shows it (display matrix applied), after the
// optional filter (e.g. "select=eq(n\\,75)" for the 76th frame). Empty when ffmpeg fails.
inline Picture decode_picture(const std::filesystem::path& file, const std::string& filter = "") {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-i", file.string()};
    if (!filter.empty())
        argv.insert(argv.end(), {"-vf", filter});
    // PAM carries its size in its header, so rotated pictures need no separate probe.
    argv.insert(argv.end(),
                {"-frames:v", "1", "-pix_fmt", "rgba", "-c:v", "pam", "-f", "image2pipe", "-"});
    std::string out;
    if (testing::run_program(argv, &out) != 0)
        return {};
    const std::size_t end = out.find("ENDHDR\n");
    if (!out.starts_with("P7\n") || end == std::string::npos)
        return {};
    Picture picture;
    const std::string header = out.substr(0, end);
    auto number_after = [&](const std::string& key) {
        const std::size_t at = header.find(key);
        return at == std::string::npos ? 0 : std::atoi(header.c_str() + at + key.size());
    };
    picture.width = number_after("WIDTH ");
    picture.height = number_after("HEIGHT ");
    picture.rgba = out.substr(end + 7);
    if (number_after("DEPTH ") != 4 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        return {};
    return picture;
}

// Mean absolute difference of the colour channels of two pictures of the same size; a large
// number when the sizes differ.
inline double mean_difference(const Picture& a, const Picture& b) {
    if (a.empty() || a.width != b.width || a.height != b.height)
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a.channel(x, y, c) - b.channel(x, y, c));
    return sum / (3.0 * a.width * a.height);
}

// The types of the top-level boxes of an MP4 or MOV file, in file order.
inline std::vector<std::string> top_level_boxes(const std::filesystem::path& file) {
    const std::string bytes = file_bytes(file);
    std::vector<std::string> types;
    std::size_t at = 0;
    auto big_endian = [&](std::size_t from, int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[from + i]);
        return value;
    };
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = big_endian(at, 4);
        types.push_back(bytes.substr(at + 4, 4));
        if (size == 1 && at + 16 <= bytes.size())
            size = big_endian(at + 8, 8);
        else if (size == 0)
            size = bytes.size() - at;
        if (size < 8)
            break;
        at += size;
    }
    return types;
}

} // namespace vemo::e2e
