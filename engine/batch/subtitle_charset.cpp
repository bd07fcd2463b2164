#include "engine/batch/subtitle_charset.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <langinfo.h>
#include <vector>

namespace vemo {

namespace {

constexpr std::size_t window_size = 65536;

// A sequence cut off by the end of the window counts as valid: the file goes on past it.
bool looks_like_utf8(const std::vector<unsigned char>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = bytes[i];
        std::size_t followers = 0;
        if (lead < 0x80)
            followers = 0;
        else if ((lead & 0xE0) == 0xC0)
            followers = 1;
        else if ((lead & 0xF0) == 0xE0)
            followers = 2;
        else if ((lead & 0xF8) == 0xF0)
            followers = 3;
        else
            return false;
        for (std::size_t k = 1; k <= followers; ++k) {
            if (i + k >= bytes.size())
                return true;
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += followers + 1;
    }
    return true;
}

} // namespace

std::string legacy_charset_for(const std::string& locale_codeset) {
    std::string name;
    for (char c : locale_codeset)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // UTF-8 cannot be the answer for a text that is not UTF-8, and ASCII cannot read its high
    // bytes; Windows-1252 is what such subtitle files are most often written in.
    if (name.empty() || name == "utf8" || name == "ansix341968" || name == "ascii" ||
        name == "usascii")
        return "cp1252";
    return locale_codeset;
}

std::string detect_subtitle_charset(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::vector<unsigned char> bytes(window_size);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    if (bytes.empty())
        return {};
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return {};
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return "UTF-16LE";
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return "UTF-16BE";
    if (looks_like_utf8(bytes))
        return {};
    const char* codeset = nl_langinfo(CODESET);
    return legacy_charset_for(codeset ? codeset : "");
}

} // namespace vemo
