// Energy-based speech regions of 16-bit audio, and the fallback that lays cues with broken
// times into those regions. Pure functions; safe from any thread. Nothing here fails.
#pragma once

#include "captions/speech_types.h"

#include <cstdint>
#include <vector>

namespace vemo {

// Regions in time order, never overlapping; none for null samples, no frames, or a rate or
// channel count below 1. `samples` are interleaved.
std::vector<SpeechRegion> detect_speech_regions(const std::int16_t* samples, std::uint64_t frames,
                                                int rate, int channels, const CaptionStyle& style);

// Whether whisper's cue times look broken (all at 0, repeated or going back).
bool cues_need_retiming(const std::vector<SpeechCue>& cues,
                        const std::vector<SpeechRegion>& regions);

// The same cues in the same order, with times (and word times) laid into the regions in order.
std::vector<SpeechCue> retime_cues_to_regions(const std::vector<SpeechCue>& cues,
                                              const std::vector<SpeechRegion>& regions);

} // namespace vemo
