// One speech-to-text job from the mixed timeline to subtitle titles.
#include "captions/caption_job.h"

#include "captions/caption_shaping.h"
#include "captions/speech_regions.h"
#include "engine/ops/wav_pcm16.h"
#include "engine/ops/wav_resample.h"
#include "engine/runtime/logger.h"
#include "montage/model/vocabulary.h"
#include "platform/folders.h"
#include "platform/run_folders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace vemo {
namespace fs = std::filesystem;

namespace {

constexpr int kSubtitleSize = 48;
constexpr int kBackgroundBoxEffect = 3;
// Shared by make_job_folder and remove_stale_caption_job_folders: the sweep looks for what was
// made under this prefix.
constexpr const char* kJobFolderPrefix = "vemo_speech-";

// A fresh folder of this job only (mode 0700), so two editors never share "mix.wav" and nobody
// else can plant a link where the job writes.
// In the temporary folder the name carries this run's id and lock, so a killed run's WAV files
// can be told apart and swept at the next start.
fs::path make_job_folder(const fs::path& root) {
    if (root.empty()) {
        try {
            return platform::make_run_temp_folder(kJobFolderPrefix);
        } catch (const std::runtime_error&) {
            throw std::runtime_error("the temporary folder for the speech audio could not be made");
        }
    }
    fs::path base = root;
    if (base.empty())
        throw std::runtime_error("no temporary folder is available for the speech audio");
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern holds the
    // real folder name afterwards.
    std::string pattern = (base / "vemo_speech-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("the temporary folder for the speech audio could not be made");
    return fs::path(pattern);
}

// Debug numbers are written with a point whatever the user's locale.
std::ostringstream debug_stream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// The request's own folder wins; otherwise it is a folder under the user's private one. Without
// either this throws on both paths: temp_directory_path may throw itself, and if it does not, the
// error below is thrown.
fs::path debug_folder_of(const CaptionJobRequest& request) {
    if (!request.debug_folder.empty())
        return request.debug_folder;
    fs::path user = platform::user_temp_folder();
    if (user.empty()) {
        // The standard library's own words for a temporary folder it cannot find, when it can't.
        fs::path temp = fs::temp_directory_path();
        throw fs::filesystem_error("the private temporary folder is not usable", temp,
                                   std::make_error_code(std::errc::permission_denied));
    }
    return user / "vemo_speech_debug";
}

// A log that cannot be created or written is passed over in silence, but debug_folder_of can
// throw, and during run_steps that ends the job with its message. The file is opened in append
// mode, so lines of successive jobs follow each other.
void append_debug(const CaptionJobRequest& request, const std::string& line) {
    fs::path folder = debug_folder_of(request);
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ofstream out(folder / "log.txt", std::ios::app | std::ios::binary);
    out << line;
}

void emit_stage(const CaptionJobEvents& events, int stage) {
    if (events.stage)
        events.stage(stage);
}

void emit_progress(const CaptionJobEvents& events, int per_mille, double position) {
    if (events.progress)
        events.progress(std::clamp(per_mille, 0, 1000), position);
}

// Steps 3 to 14 of the job; false ends it with `error` set.
bool run_steps(const CaptionJobRequest& request, const CaptionJobServices& services,
               const CaptionJobEvents& events, const CancelToken* mix_cancel,
               const CancelToken* abort, const fs::path& mix_path, const fs::path& speech_path,
               CaptionJobResult& result) {
    auto aborted = [abort] { return is_cancelled(abort); };
    std::string& error = result.error;

    double mix_seconds = 0;
    // An empty std::function would throw bad_function_call when called, so each service is tested
    // first and its absence gets a message of its own.
    if (!services.mix) {
        error = "the timeline audio cannot be mixed in this build";
        return false;
    }
    // The mix-down is handed mix_cancel; abort is first looked at after the conversion. Progress
    // is the share of the total: 30 of 120 seconds gives 250 per mille, and an unknown total stays
    // at 0.
    if (!services.mix(mix_path, mix_seconds, mix_cancel, error, [&](double done, double total) {
            emit_progress(events, total > 0 ? static_cast<int>(done * 1000 / total) : 0, done);
        })) {
        if (error.empty())
            error = "the timeline audio could not be mixed";
        return false;
    }

    emit_stage(events, kCaptionConverting);
    if (request.keep_speech) {
        auto line = debug_stream();
        line << "mix_seconds=" << mix_seconds << "\n";
        append_debug(request, line.str());
    }

    // Kept to the end of the job: the recogniser is given the WAV file, but the speech regions are
    // detected from this buffer.
    std::vector<std::int16_t> mono;
    {
        std::vector<std::int16_t> samples;
        int rate = 0, channels = 0;
        if (!read_wav_pcm16(mix_path, samples, rate, channels, error))
            return false;
        // Guards the division below, which turns interleaved samples into frames: 96000 stereo
        // samples are 48000 frames.
        if (channels <= 0) {
            error = "the mixed audio has no channels";
            return false;
        }
        if (!resample_pcm16(samples.data(), samples.size() / static_cast<std::size_t>(channels),
                            rate, channels, 16000, mono, error))
            return false;
    } // the 48 kHz samples go here
    if (!write_wav_pcm16(speech_path, 16000, 1, mono.data(), mono.size(), error))
        return false;
    if (aborted()) {
        error = "cancelled";
        return false;
    }
    emit_stage(events, kCaptionLoading);

    const double duration = static_cast<double>(mono.size()) / 16000.0;
    // Progress or a segment may come first; the exchange lets just the first of them announce the
    // stage. The flag is shared because both callbacks hold a copy of announce, and the copies
    // must see the same one.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    auto announce = [reported, &events] {
        if (!reported->exchange(true))
            emit_stage(events, kCaptionRecognising);
    };
    auto on_progress = [announce, &events, duration](int p) {
        announce();
        const int a = std::clamp(p, 0, 100);
        emit_progress(events, a * 10, a * duration / 100.0);
    };
    SpeechOptions options;
    options.threads = request.speech_threads;
    // English is made by the recogniser itself, which is why the translation step further down
    // skips "en".
    options.translate = request.target_language == "en";
    options.language = "auto";
    options.gpu_index = request.gpu_index;
    options.on_segment = [announce, &events, duration](double end, const std::string& text) {
        announce();
        if (!text.empty() && events.live_text)
            events.live_text(text);
        // Holds a segment end that passes the audio within it. With 120 seconds of audio an end of
        // 30 gives 250 per mille at position 30; an empty recording reports 0 instead of dividing
        // by zero.
        const double c = std::clamp(end, 0.0, std::max(duration, 0.0));
        emit_progress(events, duration > 0 ? static_cast<int>(c * 1000 / duration) : 0, c);
    };
    SpeechResult speech;
    if (!services.recognise) {
        error = "speech recognition is not available in this build";
        return false;
    }
    if (!services.recognise(speech_path, request.model_path, options, on_progress, abort, speech,
                            error)) {
        if (error.empty())
            error = "the speech could not be recognised";
        return false;
    }

    if (request.keep_speech) {
        auto line = debug_stream();
        line << "phrases=" << speech.cues.size();
        if (!speech.cues.empty())
            line << " first_end=" << speech.cues.front().end
                 << " last_start=" << speech.cues.back().start
                 << " last_end=" << speech.cues.back().end;
        line << " language=" << speech.language << "\n";
        append_debug(request, line.str());
    }
    if (Logger::instance().enabled(LogLevel::info))
        Logger::instance().log(LogLevel::info, "montage",
                               caption_job_log_line(speech, request.gpu_index));

    const std::string& target = request.target_language;
    if (!target.empty() && target != "en") {
        emit_stage(events, kCaptionTranslating);
        if (!services.translate) {
            error = "translation is not available in this build";
            return false;
        }
        // The cues are translated in place, so everything after this works on the new text. The
        // language the recogniser reported is the source.
        if (!services.translate(
                speech.language, target, speech.cues,
                [&events](int p) {
                    if (events.progress)
                        events.progress(std::clamp(p, 0, 100) * 10, -1.0);
                },
                error, abort)) {
            if (error.empty())
                error = "the subtitles could not be translated";
            return false;
        }
    }
    if (aborted()) {
        error = "cancelled";
        return false;
    }

    emit_stage(events, kCaptionPlacing);
    const CaptionStyle style = caption_job_style();
    const auto regions = detect_speech_regions(mono.data(), mono.size(), 16000, 1, style);
    std::vector<SpeechCue> cues = speech.cues;
    if (cues_need_retiming(cues, regions))
        cues = retime_cues_to_regions(cues, regions);
    for (const CaptionCue& caption : build_caption_cues(cues, regions, style)) {
        auto lines = wrap_caption_text(caption.text, style.max_line_chars);
        if (!lines.empty())
            result.titles.push_back(make_caption_title(lines, caption.start, caption.end));
    }
    return true;
}

} // namespace

// max_lines times max_line_chars, 2 x 42 = 84 characters, is what build_caption_cues aims to fit
// into one caption. run_steps wraps lines with the same 42, and because both read it from this
// style, one change here keeps them in step.
CaptionStyle caption_job_style() {
    CaptionStyle style;
    style.speech_start_db = -34.0;
    style.speech_continue_db = -42.0;
    style.min_speech_seconds = 0.25;
    style.max_pause_seconds = 0.45;
    style.frame_seconds = 0.02;
    style.max_line_chars = 42;
    style.max_lines = 2;
    style.min_cue_seconds = 0.9;
    style.max_cue_seconds = 7.0;
    style.reading_chars_per_second = 20.0;
    style.min_gap_seconds = 0.08;
    style.lead_in_seconds = 0.08;
    style.lead_out_seconds = 0.25;
    style.snap_to_speech = true;
    style.snap_seconds = 0.6;
    return style;
}

Title make_caption_title(const std::vector<std::string>& lines, double start, double end) {
    Title title;
    title.kind = TitleKind::subtitle;
    title.text.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            title.text += '\n';
        title.text += lines[i];
    }
    title.size = kSubtitleSize;
    title.start = start;
    title.end = end;
    title.effect = kBackgroundBoxEffect;
    return title;
}

// Puts the device the result names beside the index that was asked for, so a difference between
// them shows in the log.
std::string caption_job_log_line(const SpeechResult& result, int gpu_index) {
    return "speech to text: language=" + result.language +
           " phrases=" + std::to_string(result.cues.size()) + " device=" + result.device +
           " (asked " + std::to_string(gpu_index) + ")";
}

// Counts on the run id and lock that make_job_folder gives to folders in the temporary folder;
// those it makes under work_root with mkdtemp carry neither.
void remove_stale_caption_job_folders() {
    const int removed = platform::remove_stale_run_folders(kJobFolderPrefix);
    if (removed > 0)
        log_info("captions", "Removed {} speech folders that ended runs left behind", removed);
}

// Once the folder exists, success and failure both lead to the clean-up at the end: run_steps
// reports ordinary failures by returning false, and whatever it throws becomes an error text.
// Titles gathered before a failure are dropped, so the caller does not get half a list; a full
// list may still be empty when nothing was said.
CaptionJobResult run_caption_job_body(const CaptionJobRequest& request,
                                      const CaptionJobServices& services,
                                      const CaptionJobEvents& events, const CancelToken* mix_cancel,
                                      const CancelToken* abort) {
    CaptionJobResult result;
    fs::path folder;
    try {
        // Nothing needs cleaning up yet if this fails, so it returns at once, before any stage is
        // announced.
        folder = make_job_folder(request.work_root);
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }
    const fs::path mix_path = folder / "mix.wav";
    const fs::path speech_path = folder / "speech16k.wav";

    emit_stage(events, kCaptionMixing);
    try {
        if (!run_steps(request, services, events, mix_cancel, abort, mix_path, speech_path, result))
            result.titles.clear();
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it and pass
        // on the library's bare wording.
        result.titles.clear();
        result.error = "not enough memory to turn the speech of this timeline into text";
    } catch (const std::exception& e) {
        result.titles.clear();
        result.error = e.what();
    } catch (...) {
        result.titles.clear();
        result.error = "the speech could not be turned into text";
    }

    std::error_code ec;
    // Has to come before the removal below, and runs after a failure too, when one of the files
    // may not exist: copy_file then sets ec and the loop goes on.
    if (request.keep_speech) {
        try {
            fs::path debug = debug_folder_of(request);
            fs::create_directories(debug, ec);
            for (const char* name : {"mix.wav", "speech16k.wav"})
                fs::copy_file(folder / name, debug / name, fs::copy_options::overwrite_existing,
                              ec);
        } catch (...) {
            // Debug copies are a convenience; the job's outcome stands without them.
        }
    }
    // The error_code overloads do not throw on file system errors, so a file that will not go away
    // cannot change the outcome.
    fs::remove(mix_path, ec);
    fs::remove(speech_path, ec);
    fs::remove_all(folder, ec);
    return result;
}

} // namespace vemo
