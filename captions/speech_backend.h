// The narrow seam between the recognition run and whisper.cpp with ggml: a loaded model, its
// decoding and result getters, the device list and the language table. The real implementation
// wraps whisper.cpp; tests put a fake in its place to play devices, log phrases and results.
// A model object is used by one thread at a time; loads must not overlap (the real backend
// serialises them itself, since whisper's log hook is process-wide).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vemo {

// One ggml device as the backend reports it.
struct BackendDevice {
    enum class Type { cpu, gpu, integrated_gpu, accelerator };
    Type type = Type::cpu;
    std::string description; // may be empty
    std::string name;        // may be empty
    std::uint64_t total_memory = 0;
};

// The whisper_full parameters the run sets; everything else keeps whisper's defaults.
struct DecodeParams {
    bool beam_search = false; // greedy otherwise
    int beam_size = 5;
    int threads = 1;
    bool translate = false;
    std::string language = "auto";
    bool detect_language = false;
    // Called from inside decode() on the calling thread; each may be empty.
    std::function<void(int percent)> on_progress;
    std::function<void(int new_segments)> on_new_segments;
    std::function<bool()> should_abort;
};

struct TokenInfo {
    int id = 0;
    std::int64_t t0 = 0; // hundredths of a second from the start of the decoded samples
    std::int64_t t1 = 0;
    std::string text;
    bool has_text = false; // false when whisper gave no text (null)
};

// One loaded model (whisper context). Segment and token times are in hundredths of a second
// from the start of the samples given to the last decode().
class SpeechModel {
public:
    virtual ~SpeechModel() = default;
    // whisper_full: 0 on success, else whisper's code.
    virtual int decode(const DecodeParams& params, const float* samples, int count) = 0;
    virtual int segment_count() = 0;
    virtual std::string segment_text(int i) = 0; // empty for null
    virtual std::int64_t segment_t0(int i) = 0;
    virtual std::int64_t segment_t1(int i) = 0;
    virtual int token_count(int segment) = 0;
    virtual TokenInfo token(int segment, int j) = 0;
    virtual int token_eot() = 0;
    virtual int full_lang_id() = 0;
    // whisper_pcm_to_mel and whisper_lang_auto_detect (offset 0): 0 / >= 0 on success.
    virtual int pcm_to_mel(const float* samples, int count, int threads) = 0;
    virtual int lang_auto_detect(int threads, float* probabilities) = 0;
    // whisper's n_audio_state: the width of the model's matrices, the measure of its work.
    virtual int audio_width() = 0;
};

class SpeechBackend {
public:
    virtual ~SpeechBackend() = default;
    virtual std::vector<BackendDevice> devices() = 0;
    // Loads a model; null when it cannot be loaded. Every log line whisper and ggml write during
    // the load goes to `log` (which may be empty); nothing is printed, then or later.
    virtual std::unique_ptr<SpeechModel> load(const std::string& utf8_path, bool use_gpu,
                                              int gpu_device,
                                              const std::function<void(const char*)>& log) = 0;
    virtual int lang_max_id() = 0;
    virtual const char* lang_str(int id) = 0; // null for an unknown id
};

// The whisper.cpp backend of this build; null when the build has no speech engine.
SpeechBackend* whisper_backend();

} // namespace vemo
