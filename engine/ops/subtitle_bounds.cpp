#include "engine/ops/subtitle_bounds.h"

#include "engine/runtime/text.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vemo::ff {

namespace fs = std::filesystem;

namespace {

// How far into the file the ASS section headers are looked for.
constexpr std::size_t kHeaderWindow = 4096;

// One byte per character unit: a UTF-16 file keeps its ASCII (all the structure the checks look
// at) and counts every other unit as one byte; other files stay as they are.
std::string narrow_units(std::string bytes) {
    const bool little = bytes.starts_with("\xFF\xFE");
    const bool big = bytes.starts_with("\xFE\xFF");
    if (!little && !big)
        return bytes;
    std::string narrow;
    narrow.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const char low = little ? bytes[i] : bytes[i + 1];
        const char high = little ? bytes[i + 1] : bytes[i];
        narrow += high == 0 ? low : 'x';
    }
    return narrow;
}

bool looks_like_ass(std::string_view text) {
    const std::string_view head = text.substr(0, kHeaderWindow);
    return head.find("[Script Info]") != std::string_view::npos ||
           head.find("[Events]") != std::string_view::npos ||
           head.find("[V4+ Styles]") != std::string_view::npos;
}

class BoundsCheck {
public:
    explicit BoundsCheck(const fs::path& file) : name_(display_path(file)) {}

    void scan(std::string_view text) {
        const bool per_line = looks_like_ass(text);
        std::size_t cue_bytes = 0;
        std::size_t cue_line = 0;
        std::size_t line_number = 0;
        for (std::size_t from = 0; from <= text.size();) {
            std::size_t end = text.find('\n', from);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(from, end - from);
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            ++line_number;
            check_overrides(line, line_number);
            from = end + 1;
            if (per_line || line.empty())
                cue_bytes = 0;
            if (line.empty())
                continue;
            if (cue_bytes == 0)
                cue_line = line_number;
            cue_bytes += line.size();
            if (cue_bytes > kMaxBurnCueBytes)
                fail(fmt::format("has a cue of more than {} bytes at line {}", kMaxBurnCueBytes,
                                 cue_line),
                     fmt::format("cues longer than {} bytes are not burned in", kMaxBurnCueBytes));
        }
    }

private:
    // Brackets nested inside one "{...}" block: the renderer follows them recursively (a "\t"
    // inside a "\t"). A block ends at its "}" whatever is still open, as it does for the renderer.
    void check_overrides(std::string_view line, std::size_t line_number) const {
        int depth = 0; // 0 outside a block, 1 inside, one more per open bracket
        for (const char c : line) {
            if (c == '{' && depth == 0) {
                depth = 1;
            } else if (c == '}') {
                depth = 0;
            } else if (depth > 0 && c == '(') {
                if (++depth - 1 > kMaxBurnOverrideDepth)
                    fail(fmt::format("nests override tags more than {} deep at line {}",
                                     kMaxBurnOverrideDepth, line_number),
                         "such cues are not burned in");
            } else if (depth > 1 && c == ')') {
                --depth;
            }
        }
    }

    [[noreturn]] void fail(const std::string& what, const std::string& bound) const {
        throw std::runtime_error("the subtitle file '" + name_ + "' " + what + "; " + bound);
    }

    std::string name_;
};

} // namespace

void check_burn_subtitle_bounds(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec)
        return;
    if (size > kMaxBurnSubtitleBytes)
        throw std::runtime_error(fmt::format(
            "the subtitle file '{}' is {} bytes; files larger than {} bytes are not burned in",
            display_path(file), size, kMaxBurnSubtitleBytes));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    const std::string text = narrow_units(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    BoundsCheck(file).scan(text);
}

} // namespace vemo::ff
