// The model catalogues (speech models for whisper.cpp, translation models for CTranslate2), the
// 100 translation languages, the models folder and the presence checks. Catalogues are
// immutable after construction, so every function here is safe from any thread; presence checks
// read file sizes afresh on each call and never fail (a failed query counts as not installed).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace vemo {

struct SpeechModelInfo {
    std::string name; // catalogue key, lower case
    std::string file; // file name inside the models folder
    std::uint64_t size = 0;
    std::string sha256;     // 64 lowercase hex digits; empty when not known (verification fails)
    std::string repository; // "account/name" on the model hub; empty when the account is not known
};

struct ModelFile {
    const char* name;
    std::uint64_t size;
    const char* sha256; // empty when not known (verification fails)
};

enum class TranslationModelKind : std::int32_t { shared = 0, dedicated = 1 };

struct TranslationModelInfo {
    const char* id;       // key and folder name
    const char* language; // target of a dedicated model; "" for the shared one
    TranslationModelKind kind;
    std::uint64_t total_bytes;
    const char* repository; // "account/name"; "" when the account is not known
    const ModelFile* files;
    std::size_t file_count;
    std::int32_t compute_type; // CTranslate2: 3 int8, 2 float32
    const char* model_name;    // the name part of the repository id, always known
};

struct TranslationLanguage {
    const char* code;
    const char* native_name; // UTF-8
};

// A set of both catalogues. The built-in one is a program-lifetime constant; tests build their
// own. Row 0 of `translation` is the shared model. Owns the texts its rows point to, so it moves
// but does not copy.
class ModelCatalogue {
public:
    ModelCatalogue() = default;
    ModelCatalogue(ModelCatalogue&&) = default;
    ModelCatalogue& operator=(ModelCatalogue&&) = default;
    ModelCatalogue(const ModelCatalogue&) = delete;
    ModelCatalogue& operator=(const ModelCatalogue&) = delete;

    std::vector<SpeechModelInfo> speech;
    std::vector<TranslationModelInfo> translation;

    // Builders for catalogues read from elsewhere: the texts are copied into the catalogue.
    void add_speech(SpeechModelInfo info) { speech.push_back(std::move(info)); }
    void add_translation(const std::string& id, const std::string& language,
                         TranslationModelKind kind, const std::string& repository,
                         std::int32_t compute_type);
    // Appends a file to the translation model `id`; false when there is no such model.
    bool add_translation_file(const std::string& id, const std::string& name, std::uint64_t size,
                              const std::string& sha256);

private:
    const char* keep(const std::string& text);
    std::deque<std::string> texts_;
    std::deque<std::vector<ModelFile>> files_; // per translation row, same order
};

const ModelCatalogue& builtin_model_catalogue();

// $XDG_DATA_HOME (or ~/.local/share) / "vemo" / "models"; without either, the per-user private
// temporary folder / "vemo" / "models"; empty when none of them is usable. Not created here.
std::filesystem::path models_folder();

// Pointer to the first of the five built-in speech models and their count.
std::pair<const SpeechModelInfo*, std::size_t> speech_model_catalogue();

const SpeechModelInfo*
find_speech_model(const std::string& name,
                  const ModelCatalogue& catalogue = builtin_model_catalogue());
std::filesystem::path speech_model_path(const SpeechModelInfo& model,
                                        const std::filesystem::path& folder = models_folder());
// The file exists (links followed) with exactly the catalogue size; the digest is not checked.
bool speech_model_installed(const SpeechModelInfo& model,
                            const std::filesystem::path& folder = models_folder());

std::filesystem::path
translation_model_folder(const TranslationModelInfo& model,
                         const std::filesystem::path& folder = models_folder());
// The dedicated model for the language, else row 0 (the shared model); never null.
const TranslationModelInfo&
find_translation_model(const std::string& language,
                       const ModelCatalogue& catalogue = builtin_model_catalogue());
// Every file of the catalogue entry with the model's id is present with its exact size.
bool translation_model_installed(const TranslationModelInfo* model,
                                 const std::filesystem::path& folder = models_folder(),
                                 const ModelCatalogue& catalogue = builtin_model_catalogue());

std::pair<const TranslationLanguage*, std::size_t> translation_languages();
bool is_translation_language(const std::string& code);
// The table code for a language code of speech recognition ("JW" -> "jv"), or "".
std::string translation_language_for(const std::string& code);

} // namespace vemo
