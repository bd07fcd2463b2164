// The body of one speech-to-text job: mix the timeline down, convert it to 16 kHz mono, recognise
// it, optionally translate it, shape and time the cues and build one subtitle title per cue.
// Free of any window: the mix-down, the recogniser and the translator are handed in, and every
// stage, progress step and recognised text reaches the caller through callbacks, all called on
// the job's own thread. Runs to its end on the calling thread; never throws.
#pragma once

#include "captions/speech_recognition.h"
#include "captions/speech_types.h"
#include "captions/translation.h"
#include "engine/runtime/cancel.h"
#include "montage/model/title_records.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vemo {

// The stages a job announces, in order (stage 5 only with a translation).
enum CaptionStage : int {
    kCaptionMixing = 1,
    kCaptionConverting = 2,
    kCaptionLoading = 3,
    kCaptionRecognising = 4,
    kCaptionTranslating = 5,
    kCaptionPlacing = 6,
};

struct CaptionJobServices {
    // Writes the timeline's sound as a WAV file; false with `error` ("cancelled" when cancelled).
    std::function<bool(const std::filesystem::path& wav, double& seconds, const CancelToken* cancel,
                       std::string& error,
                       const std::function<void(double done, double total)>& progress)>
        mix;
    // recognize_speech's contract.
    std::function<bool(const std::filesystem::path& wav, const std::filesystem::path& model,
                       const SpeechOptions& options, const std::function<void(int)>& progress,
                       const CancelToken* cancel, SpeechResult& out, std::string& error)>
        recognise;
    // translate_cues' contract without the model records.
    std::function<bool(const std::string& source, const std::string& target,
                       std::vector<SpeechCue>& cues, const TranslationProgress& progress,
                       std::string& error, const CancelToken* cancel)>
        translate;
};

struct CaptionJobEvents {
    std::function<void(int stage)> stage;
    // Per mille within the stage (clamped to 0..1000) and the audio position reached in
    // seconds, -1 when the step has none.
    std::function<void(int per_mille, double position)> progress;
    // The text of the latest recognised segment (never empty).
    std::function<void(const std::string& text)> live_text;
};

struct CaptionJobRequest {
    std::filesystem::path model_path;
    // Empty: no translation; "en": the recogniser translates; else a translation table code.
    std::string target_language;
    int gpu_index = -1;
    // whisper's threads; 0: chosen from the model (choose_speech_threads).
    int speech_threads = 0;
    // The folder the job's own working folder is made in (a fresh private folder, removed at
    // the end); empty: the process's temporary folder.
    std::filesystem::path work_root;
    // Where the WAV copies and "log.txt" go when `keep_speech` is set; empty: <user temp>/
    // vemo_speech_debug.
    std::filesystem::path debug_folder;
    bool keep_speech = false;
};

struct CaptionJobResult {
    std::vector<Title> titles;
    std::string error; // empty when none
};

// The shaping values of every caption job, and the width lines are wrapped to.
CaptionStyle caption_job_style();

// The title made for one caption: a subtitle of size 48 with the background box.
Title make_caption_title(const std::vector<std::string>& lines, double start, double end);

// Removes the working folders that killed or crashed jobs of this user left in the temporary
// folder (their run's lock is free); a live run's and another user's stay. Never throws.
void remove_stale_caption_job_folders();

// Runs the job. `mix_cancel` is polled by the mix-down, `abort` by the job itself, the
// recogniser and the translator; either may be null.
CaptionJobResult run_caption_job_body(const CaptionJobRequest& request,
                                      const CaptionJobServices& services,
                                      const CaptionJobEvents& events, const CancelToken* mix_cancel,
                                      const CancelToken* abort);

// "speech to text: language=… phrases=… device=… (asked …)", logged by the job once recognised.
std::string caption_job_log_line(const SpeechResult& result, int gpu_index);

} // namespace vemo
