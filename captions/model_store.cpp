/*
 * Works out where model files belong on disk and whether they are complete, by comparing each
 * file's size with its catalogue row. Translation rows hold raw pointers into texts and file lists
 * owned by the same ModelCatalogue, so a row is added first and its files afterwards, by id. The
 * built-in catalogue is created on first use and serves as the default for the lookups. The path
 * functions only compute names and create nothing.
 */
#include "captions/model_store.h"

#include "platform/folders.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace vemo {

ModelCatalogue make_builtin_model_catalogue(); // model_catalogue_data.cpp

namespace fs = std::filesystem;

// A deque leaves its existing strings in place when it grows, so the returned pointer stays valid
// as long as the catalogue keeps its texts. In a vector, growth would move short strings and leave
// dangling pointers.
const char* ModelCatalogue::keep(const std::string& text) {
    return texts_.emplace_back(text).c_str();
}

void ModelCatalogue::add_translation(const std::string& id, const std::string& language,
                                     TranslationModelKind kind, const std::string& repository,
                                     std::int32_t compute_type) {
    // "account/name" yields "name"; a repository without a slash is taken whole as the model name.
    const std::size_t slash = repository.find('/');
    const std::string model_name =
        slash == std::string::npos ? repository : repository.substr(slash + 1);
    std::vector<ModelFile>& files = files_.emplace_back();
    translation.push_back({keep(id), keep(language), kind, 0, keep(repository), files.data(), 0,
                           compute_type, keep(model_name)});
}

bool ModelCatalogue::add_translation_file(const std::string& id, const std::string& name,
                                          std::uint64_t size, const std::string& sha256) {
    // `translation` is public and can hold rows that have no list in files_, so both sizes bound
    // the index.
    for (std::size_t i = 0; i < translation.size() && i < files_.size(); ++i) {
        TranslationModelInfo& model = translation[i];
        if (id != model.id)
            continue;
        std::vector<ModelFile>& files = files_[i];
        files.push_back({keep(name), size, keep(sha256)});
        // The push may have moved the list to new memory, so the row's pointer and count are taken
        // again after each file.
        model.files = files.data();
        model.file_count = files.size();
        model.total_bytes += size;
        return true;
    }
    return false;
}

const ModelCatalogue& builtin_model_catalogue() {
    static const ModelCatalogue catalogue = make_builtin_model_catalogue();
    return catalogue;
}

fs::path models_folder() {
    const fs::path data = platform::local_app_data_folder();
    if (!data.empty())
        return data / "vemo" / "models";
    // A private per-user folder, never the shared temporary folder: another user could plant a
    // file there of exactly the size the presence check accepts.
    const fs::path temp = platform::user_temp_folder();
    if (!temp.empty())
        return temp / "vemo" / "models";
    // An empty path makes the presence checks answer false.
    return {};
}

std::pair<const SpeechModelInfo*, std::size_t> speech_model_catalogue() {
    const auto& speech = builtin_model_catalogue().speech;
    return {speech.data(), speech.size()};
}

const SpeechModelInfo* find_speech_model(const std::string& name, const ModelCatalogue& catalogue) {
    for (const SpeechModelInfo& model : catalogue.speech)
        if (model.name == name)
            return &model;
    return nullptr;
}

fs::path speech_model_path(const SpeechModelInfo& model, const fs::path& folder) {
    return folder / model.file;
}

namespace {

bool has_size(const fs::path& file, std::uint64_t size) {
    // The error_code form reports a missing file without throwing. The error is tested first
    // because the size returned on failure is no real size.
    std::error_code ec;
    const std::uintmax_t actual = fs::file_size(file, ec);
    return !ec && actual == size;
}

} // namespace

// Without the test for an empty folder, the path would be relative and be looked up in the working
// directory.
bool speech_model_installed(const SpeechModelInfo& model, const fs::path& folder) {
    return !folder.empty() && has_size(speech_model_path(model, folder), model.size);
}

fs::path translation_model_folder(const TranslationModelInfo& model, const fs::path& folder) {
    return folder / "translate" / model.id;
}

const TranslationModelInfo& find_translation_model(const std::string& language,
                                                   const ModelCatalogue& catalogue) {
    for (const TranslationModelInfo& model : catalogue.translation)
        if (model.kind == TranslationModelKind::dedicated && language == model.language)
            return model;
    // front() needs at least one row, so the catalogue passed in must not be empty.
    return catalogue.translation.front();
}

bool translation_model_installed(const TranslationModelInfo* model, const fs::path& folder,
                                 const ModelCatalogue& catalogue) {
    if (!model || folder.empty())
        return false;
    // The file list comes from the catalogue entry with the same id, not from the caller's row.
    const auto entry = std::find_if(
        catalogue.translation.begin(), catalogue.translation.end(),
        [&](const TranslationModelInfo& m) { return std::strcmp(m.id, model->id) == 0; });
    if (entry == catalogue.translation.end())
        return false;
    const fs::path dir = translation_model_folder(*model, folder);
    for (std::size_t i = 0; i < entry->file_count; ++i)
        if (!has_size(dir / entry->files[i].name, entry->files[i].size))
            return false;
    return true;
}

bool is_translation_language(const std::string& code) {
    const auto [rows, count] = translation_languages();
    return std::any_of(rows, rows + count,
                       [&](const TranslationLanguage& l) { return code == l.code; });
}

std::string translation_language_for(const std::string& code) {
    std::string lower = code;
    // Only ASCII capitals change, independent of the locale. "JW" becomes "jw" and then "jv", the
    // standard code for Javanese, where whisper uses "jw".
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    if (lower == "jw")
        lower = "jv";
    else if (lower == "nn")
        lower = "no";
    return is_translation_language(lower) ? lower : std::string();
}

} // namespace vemo
