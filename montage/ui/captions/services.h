// captions/: speech to text in the editor: its services, the model picker, the model downloads,
// the caption job's window side and the subtitle file commands.
//
// What the editor's speech-to-text commands work with, handed in by whoever makes the editor:
// the model catalogue and folder, the hub and its trusted authorities, the GPU list, the mix-down,
// the recogniser and the translator, and the boxes and the folder opener. The defaults are the
// program's real ones; tests replace single members. User-interface thread only (the job and
// download threads receive copies of what they use).
#pragma once

#include "captions/caption_job.h"
#include "captions/model_download.h"
#include "captions/model_store.h"
#include "captions/speech_recognition.h"
#include "engine/runtime/cancel.h"
#include "montage/model/montage_project.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QWidget;

namespace vemo::gui {

enum class BoxIcon { information, warning, error };

struct CaptionServices {
    // Null: the built-in catalogue. Must outlive the editor.
    const ModelCatalogue* catalogue = nullptr;
    // Empty: models_folder().
    std::filesystem::path folder;
    // Hub, accounts and trusted authorities of the downloads (its folder and catalogue are
    // filled from the two members above when a download starts).
    ModelDownloadSettings download;
    std::function<std::vector<GpuDevice>()> list_gpus;
    std::function<bool(const MontageProject& project, const std::filesystem::path& wav,
                       double& seconds, const CancelToken* cancel, std::string& error,
                       const std::function<void(double, double)>& progress)>
        mix;
    decltype(CaptionJobServices::recognise) recognise;
    // translate_cues over the translation models of this catalogue and folder.
    std::function<bool(const ModelCatalogue& catalogue, const std::filesystem::path& folder,
                       const std::string& source, const std::string& target,
                       std::vector<SpeechCue>& cues, const TranslationProgress& progress,
                       std::string& error, const CancelToken* cancel)>
        translate;
    // Where each job makes its own working folder; empty: the temporary folder.
    std::filesystem::path work_root;
    // The debug copies (VEMO_KEEP_SPEECH); empty: <user temp>/vemo_speech_debug.
    std::filesystem::path debug_folder;
    // An information, warning or error box with one OK button.
    std::function<void(QWidget* owner, BoxIcon icon, const QString& caption, const QString& text)>
        message_box;
    // Hands the folder to the desktop; false when no program took it.
    std::function<bool(const std::filesystem::path& folder)> open_folder;
    // Runs a thread body; the default starts a std::thread. Tests make it fail.
    std::function<std::thread(std::function<void()>)> start_thread;

    const ModelCatalogue& catalogue_ref() const {
        return catalogue ? *catalogue : builtin_model_catalogue();
    }
    std::filesystem::path models_dir() const { return folder.empty() ? models_folder() : folder; }
};

CaptionServices default_caption_services();

} // namespace vemo::gui
