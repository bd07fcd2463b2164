// Bounds a subtitle file must keep before it is burned in. The renderer lays out each cue in one
// go, with memory and time that grow faster than the cue's length and the depth of its override
// tags, and cannot be interrupted meanwhile; so a file past these bounds is refused up front.
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace vemo::ff {

inline constexpr std::uintmax_t kMaxBurnSubtitleBytes = 32u << 20; // the whole file
inline constexpr std::size_t kMaxBurnCueBytes = 64u << 10;         // one cue's text
inline constexpr int kMaxBurnOverrideDepth = 16; // brackets nested inside one override block

// Reads the file (SubRip, WebVTT or ASS/SSA, any of the character sets the burn-in reads) and
// throws std::runtime_error with a sentence naming the file, the line and the bound when the file,
// one cue (a block of lines up to a blank one; one event line for ASS/SSA) or the nesting inside
// one "{...}" override block is past its bound. A file that cannot be read passes: the burn-in
// then reports it in its own words.
void check_burn_subtitle_bounds(const std::filesystem::path& file);

} // namespace vemo::ff
