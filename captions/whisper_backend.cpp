// The speech backend over whisper.cpp and ggml.
#include "captions/speech_backend.h"

#include "ggml-backend.h"
#include "whisper.h"

#include <exception>
#include <mutex>
#include <string_view>

namespace vemo {
namespace {

// whisper's log hook is process-wide: loads take this lock while the hook points at their scanner.
std::mutex& log_hook_mutex() {
    static std::mutex m;
    return m;
}

// A real callback that prints nothing: a null one would restore printing to standard error.
void silent_log(ggml_log_level, const char*, void*) {}

// State of one load, reached through the hook's user pointer. It lives on the stack of `load`, and
// `forward` borrows the caller's function, so the hook must be pointed elsewhere before that call
// returns.
struct LoadLog {
    const std::function<void(const char*)>* forward = nullptr;
    bool no_weights = false;
};

// Looks for one message in the loader's output, then passes the text on. The match depends on
// whisper's exact wording: if that wording changes, files without tensors are no longer caught.
void load_log(ggml_log_level, const char* text, void* user_data) {
    auto* log = static_cast<LoadLog*>(user_data);
    if (!log || !text)
        return;
    // whisper accepts a file without tensors as "an empty model for testing", which would then
    // decode with uninitialised weights; such a file does not count as a model.
    if (std::string_view(text).find("no tensors loaded from model file") != std::string_view::npos)
        log->no_weights = true;
    if (log->forward && *log->forward)
        (*log->forward)(text);
}

// Takes the hook mutex itself, so it must not be called by a thread that already holds it.
void silence_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard lock(log_hook_mutex());
        whisper_log_set(silent_log, nullptr);
    });
}

// The code a decode reports when whisper threw instead of returning one.
constexpr int decode_exception = -100;

class WhisperModel final : public SpeechModel {
public:
    // Takes ownership of `ctx`, which must not be null; the destructor frees it. Copying is
    // disabled because two owners would free it twice.
    explicit WhisperModel(whisper_context* ctx) : ctx_(ctx) {}
    ~WhisperModel() override { whisper_free(ctx_); }
    WhisperModel(const WhisperModel&) = delete;
    WhisperModel& operator=(const WhisperModel&) = delete;

    int decode(const DecodeParams& p, const float* samples, int count) override {
        whisper_full_params wp = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        // The defaults were built for greedy sampling and carry no usable beam size, so the
        // strategy and the size have to be set together.
        if (p.beam_search) {
            wp.strategy = WHISPER_SAMPLING_BEAM_SEARCH;
            wp.beam_search.beam_size = p.beam_size;
        }
        wp.n_threads = p.threads;
        wp.translate = p.translate;
        // Text from an earlier decode is not used as a prompt, so successive calls on one model do
        // not influence each other.
        wp.no_context = true;
        wp.single_segment = false;
        wp.print_special = false;
        wp.print_progress = false;
        wp.print_realtime = false;
        wp.print_timestamps = false;
        // Makes whisper fill the per-token times that `token` hands out as `t0` and `t1`.
        wp.token_timestamps = true;
        wp.suppress_blank = true;
        // Borrowed pointer: `p` has to stay alive and unchanged until whisper_full returns, which
        // holds because the call is synchronous.
        wp.language = p.language.c_str();
        wp.detect_language = p.detect_language;
        const DecodeParams* user = &p;
        // whisper's callbacks are plain C function pointers, so the lambdas capture nothing and
        // get the parameters through this pointer. The const is cast away just to fit `void*`;
        // each callback puts it back.
        void* ud = const_cast<DecodeParams*>(user);
        wp.new_segment_callback = [](whisper_context*, whisper_state*, int n_new, void* u) {
            const auto* params = static_cast<const DecodeParams*>(u);
            if (params->on_new_segments)
                params->on_new_segments(n_new);
        };
        wp.new_segment_callback_user_data = ud;
        wp.progress_callback = [](whisper_context*, whisper_state*, int percent, void* u) {
            const auto* params = static_cast<const DecodeParams*>(u);
            if (params->on_progress)
                params->on_progress(percent);
        };
        wp.progress_callback_user_data = ud;
        // Returning true asks whisper to stop; an empty `should_abort` means that the decode
        // cannot be interrupted.
        wp.abort_callback = [](void* u) {
            const auto* params = static_cast<const DecodeParams*>(u);
            return params->should_abort && params->should_abort();
        };
        wp.abort_callback_user_data = ud;
        // whisper reports most failures by code but lets a few C++ exceptions out (a vocabulary
        // lookup, an allocation); they count as a failed decode.
        try {
            return whisper_full(ctx_, wp, samples, count);
        } catch (const std::exception&) {
            return decode_exception;
        }
    }

    // The segment and token readers below look at the result of the latest decode, which the
    // context holds until the next one. Indexes go to whisper as they are, so they must stay below
    // the counts given here and by `token_count`.
    int segment_count() override { return whisper_full_n_segments(ctx_); }
    std::string segment_text(int i) override {
        const char* t = whisper_full_get_segment_text(ctx_, i);
        return t ? std::string(t) : std::string();
    }
    // whisper counts time in steps of 10 ms, so a value of 150 means 1.5 seconds.
    std::int64_t segment_t0(int i) override { return whisper_full_get_segment_t0(ctx_, i); }
    std::int64_t segment_t1(int i) override { return whisper_full_get_segment_t1(ctx_, i); }
    int token_count(int segment) override { return whisper_full_n_tokens(ctx_, segment); }
    TokenInfo token(int segment, int j) override {
        const whisper_token_data d = whisper_full_get_token_data(ctx_, segment, j);
        TokenInfo info;
        info.id = d.id;
        info.t0 = d.t0;
        info.t1 = d.t1;
        // `has_text` tells a token without text from one whose text is empty.
        if (const char* t = whisper_full_get_token_text(ctx_, segment, j)) {
            info.text = t;
            info.has_text = true;
        }
        return info;
    }
    int token_eot() override { return whisper_token_eot(ctx_); }
    int full_lang_id() override { return whisper_full_lang_id(ctx_); }
    // Stores the spectrogram in the context, where `lang_auto_detect` reads it from offset 0, so
    // this has to run first.
    int pcm_to_mel(const float* samples, int count, int threads) override {
        return whisper_pcm_to_mel(ctx_, samples, count, threads);
    }
    // `probabilities` needs room for `lang_max_id() + 1` floats, because language ids start at 0.
    int lang_auto_detect(int threads, float* probabilities) override {
        return whisper_lang_auto_detect(ctx_, 0, threads, probabilities);
    }
    int audio_width() override { return whisper_model_n_audio_state(ctx_); }

private:
    whisper_context* ctx_;
};

class WhisperBackend final : public SpeechBackend {
public:
    std::vector<BackendDevice> devices() override {
        silence_once();
        std::vector<BackendDevice> out;
        std::size_t count = 0;
        // ggml starts its back ends on the first question; the Vulkan one throws when
        // GGML_VK_VISIBLE_DEVICES names a device that does not exist.
        try {
            count = ggml_backend_dev_count();
        } catch (const std::exception&) {
            // A failed start of the back ends is reported as an empty device list rather than as
            // an error.
            return out;
        }
        for (std::size_t i = 0; i < count; ++i) {
            ggml_backend_dev_t dev = ggml_backend_dev_get(i);
            BackendDevice d;
            switch (ggml_backend_dev_type(dev)) {
            case GGML_BACKEND_DEVICE_TYPE_GPU:
                d.type = BackendDevice::Type::gpu;
                break;
            case GGML_BACKEND_DEVICE_TYPE_IGPU:
                d.type = BackendDevice::Type::integrated_gpu;
                break;
            case GGML_BACKEND_DEVICE_TYPE_CPU:
                d.type = BackendDevice::Type::cpu;
                break;
            default:
                d.type = BackendDevice::Type::accelerator;
                break;
            }
            // ggml may give no description or name; the field then keeps its default.
            if (const char* s = ggml_backend_dev_description(dev))
                d.description = s;
            if (const char* s = ggml_backend_dev_name(dev))
                d.name = s;
            std::size_t free = 0;
            std::size_t total = 0;
            ggml_backend_dev_memory(dev, &free, &total);
            d.total_memory = total;
            out.push_back(std::move(d));
        }
        return out;
    }

    std::unique_ptr<SpeechModel> load(const std::string& utf8_path, bool use_gpu, int gpu_device,
                                      const std::function<void(const char*)>& log) override {
        // Must stay ahead of the lock below: on the first call it takes the same mutex, which is
        // not recursive.
        silence_once();
        whisper_context_params cp = whisper_context_default_params();
        cp.use_gpu = use_gpu;
        cp.gpu_device = gpu_device;
        LoadLog scan;
        scan.forward = &log;
        whisper_context* ctx = nullptr;
        {
            std::lock_guard lock(log_hook_mutex());
            whisper_log_set(load_log, &scan);
            try {
                ctx = whisper_init_from_file_with_params(utf8_path.c_str(), cp);
            } catch (const std::exception&) {
                ctx = nullptr; // a damaged file can make the loader throw
            }
            // Put back on both the normal and the failed path, while the lock is still held,
            // because `scan` dies with this call.
            whisper_log_set(silent_log, nullptr);
        }
        if (!ctx)
            return nullptr;
        if (scan.no_weights) {
            // No WhisperModel owns the context yet, so it has to be freed by hand.
            whisper_free(ctx);
            return nullptr;
        }
        return std::make_unique<WhisperModel>(ctx);
    }

    int lang_max_id() override { return whisper_lang_max_id(); }
    const char* lang_str(int id) override { return whisper_lang_str(id); }
};

} // namespace

// The one backend object lives until the program ends; callers get a plain pointer and must not
// delete it.
SpeechBackend* whisper_backend() {
    static WhisperBackend backend;
    return &backend;
}

} // namespace vemo
