// A build without CTranslate2: the records exist, every translation run reports the engine missing.
#include "captions/translation.h"

namespace vemo {

// Empty but complete: TranslationModels creates and destroys these through `unique_ptr`, which
// does not work with a type that is only declared.
struct SharedTranslator {};
struct DedicatedTranslator {};

namespace {
constexpr const char* not_available = "the translation engine is not available in this build";
}

// Catalogue and folder are kept as usual, so callers can still ask for them without an engine.
TranslationModels::TranslationModels(const ModelCatalogue& catalogue, std::filesystem::path folder)
    : catalogue_(&catalogue), folder_(std::move(folder)),
      shared_(std::make_unique<SharedTranslator>()) {}

TranslationModels::~TranslationModels() = default;

// Behaves as in a build with the engine: one record per id, created under the lock, at an address
// that stays put.
DedicatedTranslator& TranslationModels::dedicated_translator(const std::string& id) {
    std::lock_guard lock(dedicated_mutex_);
    std::unique_ptr<DedicatedTranslator>& record = dedicated_[id];
    if (!record)
        record = std::make_unique<DedicatedTranslator>();
    return *record;
}

bool translation_engine_available() {
    return false;
}

// Fails before looking at the catalogue, so the message is the same whether or not a model is
// downloaded.
bool load_shared_translator(TranslationModels&, std::string& error) {
    error = not_available;
    return false;
}

bool load_dedicated_translator(TranslationModels&, const TranslationModelInfo&,
                               std::string& error) {
    error = not_available;
    return false;
}

// The cues stay as they were and `progress` is not called, even when the cue list is empty.
bool translate_with_shared_model(TranslationModels&, const std::string&, const std::string&,
                                 std::vector<SpeechCue>&, const TranslationProgress&,
                                 std::string& error, const CancelToken*) {
    error = not_available;
    return false;
}

bool translate_with_dedicated_model(TranslationModels&, const TranslationModelInfo&,
                                    std::vector<SpeechCue>&, const TranslationProgress&,
                                    std::string& error, const CancelToken*) {
    error = not_available;
    return false;
}

} // namespace vemo
