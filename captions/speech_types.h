// Records of speech recognition and caption shaping: recognised cues with word timings, speech
// regions, the caption tuning values and shaped captions. Plain values; no thread rule beyond
// that of std::vector and std::string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemo {

// Times are seconds from the start of the audio.
struct SpeechWord {
    double start = 0.0;
    double end = 0.0;
    std::string text; // UTF-8
};

struct SpeechCue {
    double start = 0.0;
    double end = 0.0;
    std::string text; // UTF-8
    std::vector<SpeechWord> words;
};

struct SpeechResult {
    std::vector<SpeechCue> cues; // in the order whisper produced them, chunk after chunk
    std::string language;        // the run's language code; empty when none became known
    std::string device;          // "CPU", the GPU's name, or "GPU"
};

struct SpeechRegion {
    double start = 0.0;
    double end = 0.0;
};

// One set of values is used everywhere; the defaults are that set.
struct CaptionStyle {
    double speech_start_db = -34.0;    // dBFS at or above which speech starts
    double speech_continue_db = -42.0; // dBFS at or above which speech goes on
    double min_speech_seconds = 0.25;
    double max_pause_seconds = 0.45;
    double frame_seconds = 0.02;
    std::uint64_t max_line_chars = 42;
    std::uint64_t max_lines = 2;
    double min_cue_seconds = 0.9;
    double max_cue_seconds = 7.0;
    double reading_chars_per_second = 20.0;
    double min_gap_seconds = 0.08;
    double lead_in_seconds = 0.08;
    double lead_out_seconds = 0.25;
    bool snap_to_speech = true;
    double snap_seconds = 0.6;
};

struct CaptionCue {
    double start = 0.0;
    double end = 0.0;
    std::string text; // words separated by single spaces, not yet wrapped
};

} // namespace vemo
