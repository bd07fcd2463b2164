// Where the audio is cut for whisper (in the middle of silences, chunks of 10 to 28 s), the cues
// of one decoded chunk with word timings, and the cleanup of whisper's typical artefacts (sound
// annotations, looping phrases). Pure functions apart from the model getters that
// collect_region_cues reads; safe from any thread for distinct models. Nothing here fails.
#pragma once

#include "captions/speech_backend.h"
#include "captions/speech_types.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

// Chunks covering [0, total_seconds] without gaps; empty when total_seconds is not positive.
// `regions` in time order.
std::vector<SpeechRegion> plan_speech_chunks(const std::vector<SpeechRegion>& regions,
                                             double total_seconds);

// Appends the cues of the model's last decode of `chunk` to out.cues; returns how many.
std::size_t collect_region_cues(SpeechModel& model, const SpeechRegion& chunk, SpeechResult& out);

// The text holds nothing but annotations of non-speech sound ("[Music]", "(applause)", notes).
bool is_non_speech_text(std::string_view text);

// Every ASCII-letter run of the text is a known non-speech word.
bool words_are_non_speech(std::string_view text);

// The text with looping repetitions collapsed to one copy, or the text unchanged.
std::string collapse_repeated_phrases(std::string_view text);

// The text without space, tab, LF, VT, FF and CR at both ends.
std::string_view trim_speech_text(std::string_view text);

} // namespace vemo
