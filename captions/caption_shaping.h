// Caption shaping: cleaning, snapping, splitting and timing cues into captions, and the balanced
// line wrapper. Characters are UTF-8 characters (bytes that are not continuation bytes). Pure
// functions; safe from any thread. Nothing here fails.
#pragma once

#include "captions/speech_types.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

std::vector<CaptionCue> build_caption_cues(const std::vector<SpeechCue>& cues,
                                           const std::vector<SpeechRegion>& regions,
                                           const CaptionStyle& style);

// Lines of at most `max_chars_per_line` characters where words allow, balanced in length; a
// longer word stands alone, unbroken.
std::vector<std::string> wrap_caption_text(const std::string& text, std::size_t max_chars_per_line);

// Runs of space, tab, LF and CR become one space; runs at both ends vanish.
std::string collapse_whitespace(std::string_view text);

// The pieces between spaces (U+0020 only), empty pieces skipped.
std::vector<std::string> split_words(const std::string& text);

// UTF-8 characters of a text: bytes that are not continuation bytes.
std::size_t utf8_length(std::string_view text);

} // namespace vemo
