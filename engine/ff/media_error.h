// The engine's exception for failed FFmpeg calls and failed validation: it carries the FFmpeg
// (negative errno) code and reads "{step}: {FFmpeg text} (code {code})".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vemo::ff {

class MediaError : public std::runtime_error {
public:
    MediaError(int code, std::string_view context);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// FFmpeg's text for an error code (at most 63 characters).
std::string ff_error_text(int code);

// The codes the engine uses for its own failures.
inline constexpr int invalid_argument_code = -22; // AVERROR(EINVAL)
inline constexpr int io_error_code = -5;          // AVERROR(EIO)

} // namespace vemo::ff
