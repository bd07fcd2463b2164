// Downloads of catalogue models from the model hub over HTTPS: each file streams into a ".part"
// beside its final name, is checked for its exact size and SHA-256 digest, and only then renamed
// over the final name, so a model file under its final name is always complete. Each call runs
// to its end on the calling thread and keeps no state; calls may run on several threads at once.
#pragma once

#include "captions/model_store.h"
#include "engine/runtime/cancel.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vemo {

struct ModelDownloadSettings {
    // "https://host[:port]" of the model hub, without a final slash.
    std::string hub_url = default_model_hub_url();
    // The hub accounts for catalogue rows whose repository id names none: the speech models'
    // repository is "<speech_account>/whisper.cpp", a translation model's
    // "<translation_account>/<model name>".
    std::string speech_account = default_speech_model_account();
    std::string translation_account = default_translation_model_account();
    // Trusted authorities in PEM; empty: the system's store.
    std::filesystem::path ca_file;
    std::chrono::milliseconds connect_timeout{20000};
    // The longest silence once connected before the download is given up.
    std::chrono::milliseconds stall_timeout{60000};
    // Where the models lie; empty: models_folder().
    std::filesystem::path folder;
    // The catalogue a translation model must belong to; null: the built-in one.
    const ModelCatalogue* catalogue = nullptr;

    static std::string default_model_hub_url();
    static std::string default_speech_model_account();
    static std::string default_translation_model_account();
};

// Bytes done and bytes in all; called on the downloading thread.
using ModelDownloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Fetches the speech model into the models folder. Returns false with one sentence in `error`
// (emptied first); a failure leaves no ".part" and never touches an existing final file. Progress
// reports bytes written against the catalogue size. `cancel` may be null.
bool download_speech_model(const SpeechModelInfo& model, const ModelDownloadProgress& progress,
                           const CancelToken* cancel, std::string& error,
                           const ModelDownloadSettings& settings = {});

// Fetches every file of the translation model that is not already present with its catalogue
// size; files finished before a failure stay. Progress reports the bytes of the whole model
// (present files included) against its total. Returns false with one sentence in `error`.
bool download_translation_model(const TranslationModelInfo* model,
                                const ModelDownloadProgress& progress, const CancelToken* cancel,
                                std::string& error, const ModelDownloadSettings& settings = {});

} // namespace vemo
