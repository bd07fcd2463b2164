// How many threads a speech recognition run gives whisper. The work of a decode grows with the
// model's width (its audio state): ggml splits each matrix product over the threads and meets
// them at a barrier after every operation, so a narrow model gains nothing from many threads
// and loses to the waiting. A pure function, safe from any thread.
#pragma once

namespace vemo {

// The most threads the automatic choice gives: whisper.cpp's own command line starts 4, and
// wider models barely gain beyond it while the rest of the machine loses them.
inline constexpr int kMostAutomaticSpeechThreads = 4;
// Model width that keeps one thread busy between two barriers; the tiny model (384) gets 4.
inline constexpr int kSpeechWidthPerThread = 96;

// `wanted` above 0 is used as asked; 0 or less chooses from `model_width` (whisper's
// n_audio_state) and `hardware_threads` (0 meaning unknown), one thread kept for the rest of the
// program. Always at least 1.
int choose_speech_threads(int wanted, int model_width, unsigned hardware_threads);

} // namespace vemo
