// Speech to timed cues: one recognition run over a WAV file with a whisper.cpp model, on a GPU
// when one was chosen and works, else on the processor; and the GPU list for the device choice.
// recognize_speech runs on one job thread at a time per backend (model loads are serialised
// inside); list_gpus and default_gpu_index are safe from any thread. Failures return false with
// one English sentence in `error` (emptied first); nothing is thrown for bad input, apart from a
// file-system error other than "not found" while the model file is queried.
#pragma once

#include "captions/speech_backend.h"
#include "captions/speech_types.h"
#include "engine/runtime/cancel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vemo {

struct SpeechOptions {
    int threads = 0;        // 0 or less: chosen from the model (choose_speech_threads)
    bool translate = false; // whisper's own translation into English
    std::string language;   // whisper code; empty or "auto": detect
    std::function<void(double end_seconds, const std::string& text)> on_segment; // may be empty
    int gpu_index = -1; // -1 the processor; else the index of a GpuDevice
};

struct GpuDevice {
    int index = 0; // ordinal among ggml's GPU devices, the number whisper takes as gpu_device
    std::string name;
    std::uint64_t total_memory = 0;
    bool integrated = false;
};

// `progress` gets whole percents 0..99 during the run and 100 once after a successful one; it
// and `cancel` may be empty / null. `out` is cleared first and may hold partial cues on failure.
bool recognize_speech(const std::filesystem::path& wav, const std::filesystem::path& model,
                      const SpeechOptions& options, const std::function<void(int)>& progress,
                      const CancelToken* cancel, SpeechResult& out, std::string& error);

// The same run over another backend (tests pass a fake); a null backend means this build has
// no speech engine.
bool recognize_speech(SpeechBackend* backend, const std::filesystem::path& wav,
                      const std::filesystem::path& model, const SpeechOptions& options,
                      const std::function<void(int)>& progress, const CancelToken* cancel,
                      SpeechResult& out, std::string& error);

std::vector<GpuDevice> list_gpus();
std::vector<GpuDevice> list_gpus(SpeechBackend* backend);

// The first discrete device, else the first one; -1 for an empty list.
int default_gpu_index(const std::vector<GpuDevice>& devices);

// Probes for the Vulkan loader once per process; without it GGML_DISABLE_VULKAN=1 is set so ggml
// offers no Vulkan device. Thread-safe.
void ensure_vulkan();

// The same probe for a loader of another name (tests name one that is absent). Only the first
// probe of a process, of either form, takes effect.
void ensure_vulkan(const char* loader_name);

} // namespace vemo
