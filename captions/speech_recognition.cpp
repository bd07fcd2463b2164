/*
 * Reads a WAV file, brings it to 16 kHz mono, loads a whisper model and decodes the audio chunk by
 * chunk into cues. The prepared samples exist in two forms: 16-bit for finding speech, float for
 * the model. recognize_speech owns the load and the fallback from GPU to processor, and
 * run_whisper does one complete pass with the loaded model. The model's callbacks reach the caller
 * through a WhisperRunContext, which shifts times and percents from one chunk to the whole file.
 * The Vulkan probe has to come before the backend lists devices or loads a model.
 */
#include "captions/speech_recognition.h"

#include "captions/speech_chunks.h"
#include "captions/speech_regions.h"
#include "captions/speech_threads.h"
#include "engine/ops/wav_pcm16.h"
#include "engine/ops/wav_resample.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vemo {
namespace {

namespace fs = std::filesystem;

constexpr int speech_rate = 16000;
constexpr std::size_t shortest_samples = 1600;    // 0.1 s
constexpr std::size_t window_samples = 480000;    // 30 s, whisper's window
// Must stay at least window_samples: detect_spoken_language subtracts one window from the length
// in unsigned arithmetic.
constexpr std::size_t detection_minimum = 960000; // 60 s
constexpr double beam_retry_speech_seconds = 2.0;

const char* const cancelled_text = "speech recognition was cancelled";
// The system's Vulkan loader; ggml's Vulkan back end cannot start without it.
const char* const vulkan_loader_name = "libvulkan.so.1";

struct GpuInitFlags {
    bool gpu_used = false;
    bool gpu_failed = false;
};

// whisper names the device it starts for a context in these phrases; they are how the run
// tells whether a GPU load really took.
void scan_whisper_log(const char* text, GpuInitFlags* flags) {
    if (!text || !flags)
        return;
    const std::string_view line(text);
    // The shorter of the two phrases below has 31 characters, so a line of 30 or fewer can hold
    // neither.
    if (line.size() <= 30)
        return;
    if (line.find("whisper_backend_init_gpu: using") != std::string_view::npos)
        flags->gpu_used = true;
    if (line.find("whisper_backend_init_gpu: failed") != std::string_view::npos)
        flags->gpu_failed = true;
}

// What the whisper callbacks see; lives on the stack of run_whisper for the whole run.
struct WhisperRunContext {
    const std::function<void(int)>* progress = nullptr;
    const CancelToken* cancel = nullptr;
    const SpeechOptions* options = nullptr;
    double region_start = 0.0;
    double region_seconds = 0.0;
    double total_seconds = 0.0;
    // Progress only ever rises: a chunk decoded a second time (beam retry) restarts whisper's
    // own count at 0, which must not show as the bar going back.
    int last_reported = -1;
};

// Maps a percent of the current chunk to a percent of the whole audio. With 100 s in total and a
// 25 s chunk starting at 20 s, 40 percent gives 40 * 25 / 100 + 20 = 30 s, reported as 30.
void on_whisper_progress(int percent, WhisperRunContext* run) {
    if (!run || !run->progress || !*run->progress)
        return;
    double p = std::clamp(percent, 0, 100);
    if (run->total_seconds > 0)
        p = (p * run->region_seconds / 100.0 + run->region_start) * 100.0 / run->total_seconds;
    // Held at 99 because recognize_speech sends 100 itself once the run has succeeded.
    const int value = std::clamp(static_cast<int>(p), 0, 99);
    if (value <= run->last_reported)
        return;
    run->last_reported = value;
    (*run->progress)(value);
}

// Passes on the segments just added, which are the last new_segments of the model's list. A beam
// retry shares these callbacks, so on_segment can hear about the same stretch of audio twice.
void on_whisper_segment(SpeechModel& model, int new_segments, WhisperRunContext* run) {
    if (!run || !run->options || !run->options->on_segment)
        return;
    const int n = model.segment_count();
    for (int i = std::max(0, n - new_segments); i < n; ++i) {
        const std::string raw = model.segment_text(i);
        std::string text(trim_speech_text(raw));
        // A sound annotation is sent as empty text instead of being dropped, so the listener still
        // learns how far decoding has come.
        if (is_non_speech_text(text))
            text.clear();
        // Segment times are hundredths of a second counted from the chunk's start: 250 in a chunk
        // that begins at 20 s is 22.5 s.
        const double end = static_cast<double>(model.segment_t1(i)) / 100.0 + run->region_start;
        run->options->on_segment(end, text);
    }
}

bool on_whisper_abort(const WhisperRunContext* run) {
    return run && is_cancelled(run->cancel);
}

std::string language_code_for_id(SpeechBackend& backend, int id) {
    if (id < 0)
        return {};
    const char* code = backend.lang_str(id);
    return code ? std::string(code) : std::string();
}

// Adds up the language probabilities of up to seven 30 s windows spread over the audio and takes
// the language with the highest sum, so one odd passage does not decide. Empty means undecided,
// which covers short audio, failed windows and cancellation; the caller checks the token to tell
// the last one apart.
std::string detect_spoken_language(SpeechModel& model, SpeechBackend& backend,
                                   const std::vector<float>& samples,
                                   const std::vector<SpeechRegion>& regions, int threads,
                                   const CancelToken* cancel) {
    const std::size_t n = samples.size();
    if (n < detection_minimum)
        return {};
    std::vector<std::size_t> starts;
    for (std::size_t j = 1; j <= 13; j += 2) {
        if (regions.empty()) {
            // Without regions the windows start at odd fourteenths of the usable range, from 1/14
            // to 13/14, which keeps them off both ends.
            starts.push_back(j * (n - window_samples) / 14);
            continue;
        }
        const std::size_t count = regions.size();
        // Picks regions at the same fractions of the list: 28 regions give indices 2, 6, 10 and so
        // on up to 26. A short list yields the same index several times.
        const std::size_t k = std::min(count - 1, j * count / 14);
        const auto start = static_cast<std::size_t>(std::max(regions[k].start, 0.0) * speech_rate);
        // Drops a repeated region and one that starts within 30 s of the last window taken, so a
        // single region gives a single window.
        if (!starts.empty() && start < starts.back() + window_samples)
            continue;
        // Moves a late start back so that a full window of samples can still be read.
        starts.push_back(std::min(start, n - window_samples));
    }

    const int max_id = backend.lang_max_id();
    if (max_id < 0)
        return {};
    // Language ids run from 0 to max_id inclusive, hence one slot more than max_id.
    std::vector<double> sums(static_cast<std::size_t>(max_id) + 1, 0.0);
    std::vector<float> probabilities(sums.size(), 0.0f);
    int counted = 0;
    for (std::size_t start : starts) {
        if (is_cancelled(cancel))
            return {};
        // A window that fails here or in the detection below is left out of the sums and does not
        // end the search.
        if (model.pcm_to_mel(samples.data() + start, static_cast<int>(window_samples), threads) !=
            0)
            continue;
        std::fill(probabilities.begin(), probabilities.end(), 0.0f);
        if (model.lang_auto_detect(threads, probabilities.data()) < 0)
            continue;
        for (std::size_t i = 0; i < sums.size(); ++i)
            sums[i] += probabilities[i];
        ++counted;
    }
    // Without this check the all-zero sums would make id 0 the winner.
    if (counted == 0)
        return {};
    const auto best = std::max_element(sums.begin(), sums.end()) - sums.begin();
    return language_code_for_id(backend, static_cast<int>(best));
}

// Seconds of detected speech that fall within the chunk. For a chunk of 10 to 20 s, regions of 8
// to 12 and 18 to 25 count 2 s each, 4 s in all; a region outside it counts 0.
double speech_inside(const SpeechRegion& chunk, const std::vector<SpeechRegion>& regions) {
    double sum = 0.0;
    for (const SpeechRegion& r : regions)
        sum += std::max(0.0, std::min(chunk.end, r.end) - std::max(chunk.start, r.start));
    return sum;
}

// One pass over all chunks. Returns 0 on success, even when no cue was found, and otherwise the
// model's own code, or -1 with `error` set when cancelled during language detection.
int run_whisper(SpeechModel& model, SpeechBackend& backend, const std::vector<float>& samples,
                const std::vector<std::int16_t>& pcm, const SpeechOptions& options,
                const std::function<void(int)>& progress, const CancelToken* cancel,
                SpeechResult& out, std::string& error) {
    // A second pass after a failed GPU run gets the same `out`, so the partial cues of the first
    // must go.
    out.cues.clear();
    out.language.clear();

    DecodeParams params;
    params.threads = choose_speech_threads(options.threads, model.audio_width(),
                                           std::thread::hardware_concurrency());
    params.translate = options.translate;
    const std::vector<SpeechRegion> regions =
        detect_speech_regions(pcm.data(), pcm.size(), speech_rate, 1, CaptionStyle{});

    // Stays empty while the language is unknown; the chunk loop fills it from the first chunk that
    // yields cues.
    std::string language;
    if (!options.language.empty() && options.language != "auto") {
        language = options.language;
        params.language = language;
    } else {
        const std::string detected =
            detect_spoken_language(model, backend, samples, regions, params.threads, cancel);
        if (is_cancelled(cancel)) {
            error = cancelled_text;
            return -1;
        }
        params.language = detected.empty() ? "auto" : detected;
        if (!detected.empty()) {
            language = detected;
            params.detect_language = false;
        }
    }

    // The callbacks below hold references to this object and to the model, so params and its
    // copies must not be used after this function returns.
    WhisperRunContext run;
    run.progress = &progress;
    run.cancel = cancel;
    run.options = &options;
    run.total_seconds = static_cast<double>(samples.size()) / speech_rate;
    params.on_progress = [&run](int percent) { on_whisper_progress(percent, &run); };
    params.on_new_segments = [&model, &run](int n_new) { on_whisper_segment(model, n_new, &run); };
    params.should_abort = [&run] { return on_whisper_abort(&run); };

    for (const SpeechRegion& chunk : plan_speech_chunks(regions, run.total_seconds)) {
        const auto first = static_cast<std::uint64_t>(chunk.start * speech_rate);
        // The upper bound keeps a chunk end that lies past the last sample from reading beyond the
        // buffer.
        const auto last = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(chunk.end * speech_rate), samples.size());
        // Written as a sum so that the unsigned values cannot wrap; it also guarantees that last -
        // first below is positive.
        if (last <= first + shortest_samples)
            continue;
        // Set before decode, because the callbacks run during it and need the offset of this
        // chunk.
        run.region_start = chunk.start;
        run.region_seconds = chunk.end - chunk.start;
        const float* data = samples.data() + first;
        const int count = static_cast<int>(last - first);
        int code = model.decode(params, data, count);
        if (code != 0)
            return code;
        std::size_t added = collect_region_cues(model, chunk, out);
        // Two seconds or more of detected speech without a single cue suggests a failed decode, so
        // the chunk is tried once more with beam search. Nothing was added the first time, so the
        // retry cannot duplicate cues.
        if (added == 0 && speech_inside(chunk, regions) >= beam_retry_speech_seconds) {
            // Works on a copy, so the following chunks go back to the normal search.
            DecodeParams beam = params;
            beam.beam_search = true;
            beam.beam_size = 5;
            code = model.decode(beam, data, count);
            if (code != 0)
                return code;
            added = collect_region_cues(model, chunk, out);
        }
        // Fixes the language after the first chunk with cues, so later chunks are not detected
        // anew and cannot switch language midway.
        if (language.empty() && added > 0) {
            const std::string found = language_code_for_id(backend, model.full_lang_id());
            if (!found.empty()) {
                language = found;
                params.language = found;
                params.detect_language = false;
            }
        }
    }
    out.language = language;
    return 0;
}

} // namespace

void ensure_vulkan() {
    ensure_vulkan(vulkan_loader_name);
}

// The other form calls this one, so both share the one flag. Threads arriving during the first
// probe wait in call_once until it is done, and so do not go on before the variable is set.
void ensure_vulkan(const char* loader_name) {
    static std::once_flag once;
    std::call_once(once, [loader_name] {
        // The loader stays loaded for the life of the process.
        if (!dlopen(loader_name, RTLD_NOW | RTLD_LOCAL))
            setenv("GGML_DISABLE_VULKAN", "1", 1);
    });
}

std::vector<GpuDevice> list_gpus() {
    return list_gpus(whisper_backend());
}

std::vector<GpuDevice> list_gpus(SpeechBackend* backend) {
    ensure_vulkan();
    std::vector<GpuDevice> gpus;
    if (!backend)
        return gpus;
    for (const BackendDevice& d : backend->devices()) {
        if (d.type != BackendDevice::Type::gpu && d.type != BackendDevice::Type::integrated_gpu)
            continue;
        GpuDevice g;
        // Counts only the devices kept, so a processor entry in the backend's list does not shift
        // the numbers: processor, integrated, discrete become integrated 0 and discrete 1.
        g.index = static_cast<int>(gpus.size());
        g.name = !d.description.empty() ? d.description : !d.name.empty() ? d.name : "GPU";
        g.total_memory = d.total_memory;
        g.integrated = d.type == BackendDevice::Type::integrated_gpu;
        gpus.push_back(std::move(g));
    }
    return gpus;
}

// With an integrated device 0 and a discrete device 1 the answer is 1; with only the integrated
// one it is 0.
int default_gpu_index(const std::vector<GpuDevice>& devices) {
    for (const GpuDevice& d : devices)
        if (!d.integrated)
            return d.index;
    return devices.empty() ? -1 : devices.front().index;
}

bool recognize_speech(const fs::path& wav, const fs::path& model, const SpeechOptions& options,
                      const std::function<void(int)>& progress, const CancelToken* cancel,
                      SpeechResult& out, std::string& error) {
    return recognize_speech(whisper_backend(), wav, model, options, progress, cancel, out, error);
}

bool recognize_speech(SpeechBackend* backend, const fs::path& wav, const fs::path& model,
                      const SpeechOptions& options, const std::function<void(int)>& progress,
                      const CancelToken* cancel, SpeechResult& out, std::string& error) {
    error.clear();
    out = SpeechResult{};
    if (!backend) {
        error = "the speech engine is not available in this build";
        return false;
    }
    // status() reports a missing file as not_found and throws for every other failure.
    if (!fs::is_regular_file(fs::status(model))) {
        error = "the speech model file is missing";
        return false;
    }

    std::vector<std::int16_t> pcm;
    int rate = 0;
    int channels = 0;
    if (!read_wav_pcm16(wav, pcm, rate, channels, error))
        return false;
    if (pcm.empty() || rate < 1 || channels < 1) {
        error = "the audio is empty";
        return false;
    }
    if (rate != speech_rate || channels != 1) {
        std::vector<std::int16_t> mono;
        // The size is divided by the channel count because the resampler is given frames, not
        // single samples.
        if (!resample_pcm16(pcm.data(), pcm.size() / static_cast<std::size_t>(channels), rate,
                            channels, speech_rate, mono, error))
            return false;
        pcm = std::move(mono);
    }
    if (pcm.size() < shortest_samples) {
        error = "the audio is too short to recognise";
        return false;
    }
    std::vector<float> samples(pcm.size());
    // Scales to the range from -1 up to just below 1: -32768 becomes -1.0 and 16384 becomes 0.5.
    // The 16-bit samples are kept for the speech detection in run_whisper.
    std::transform(pcm.begin(), pcm.end(), samples.begin(),
                   [](std::int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); });
    if (is_cancelled(cancel)) {
        error = cancelled_text;
        return false;
    }

    ensure_vulkan();
    bool use_gpu = options.gpu_index >= 0;
    const std::string model_path = model.string();
    // Runs at most twice: each path that repeats the loop first turns use_gpu off, and a pass
    // without the GPU always returns.
    for (;;) {
        // New for each pass, so what the log said about the GPU load does not colour the one on
        // the processor.
        GpuInitFlags flags;
        std::unique_ptr<SpeechModel> loaded =
            backend->load(model_path, use_gpu, use_gpu ? options.gpu_index : 0,
                          [&flags](const char* line) { scan_whisper_log(line, &flags); });
        if (!loaded) {
            if (use_gpu) {
                use_gpu = false;
                continue;
            }
            error = "the speech model could not be loaded (" + model.filename().string() + ")";
            return false;
        }
        // A load can succeed without the GPU that was asked for, so the log has to name a device
        // in use and report no failure.
        const bool gpu_ok = use_gpu && flags.gpu_used && !flags.gpu_failed;
        out.device = "CPU";
        if (gpu_ok) {
            out.device = "GPU";
            for (const GpuDevice& g : list_gpus(backend))
                if (g.index == options.gpu_index && g.name != "CPU")
                    out.device = g.name;
        }
        const int code =
            run_whisper(*loaded, *backend, samples, pcm, options, progress, cancel, out, error);
        // Frees the model before a further pass loads another, so two are not held in memory at
        // once.
        loaded.reset();
        if (code == 0) {
            if (progress)
                progress(100);
            return true;
        }
        // Checked before the fallback, so that a cancelled GPU run is not started again on the
        // processor.
        if (is_cancelled(cancel)) {
            error = cancelled_text;
            return false;
        }
        // The pass already ran without the GPU, so repeating it on the processor would gain
        // nothing.
        if (!gpu_ok) {
            if (error.empty())
                error = "the speech model could not process the audio (code " +
                        std::to_string(code) + ")";
            return false;
        }
        error.clear();
        use_gpu = false;
    }
}

} // namespace vemo
