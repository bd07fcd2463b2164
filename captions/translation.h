// Translation of recognised caption cues on the processor (CTranslate2 and SentencePiece): the
// route to a dedicated English model or the shared multilingual one, and the loaded models kept
// for the rest of the process in one `TranslationModels` that the program makes once and hands
// down. Every function may be called from several threads; a model loads once under its record's
// lock, and a failed load stays failed for the object's life.
#pragma once

#include "captions/model_store.h"
#include "captions/speech_types.h"
#include "engine/runtime/cancel.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemo {

struct SharedTranslator;    // the shared model and its tokenizer
struct DedicatedTranslator; // one dedicated model and its two tokenizers

// The process-long model records over one catalogue and models folder; both must outlive it.
class TranslationModels {
public:
    explicit TranslationModels(const ModelCatalogue& catalogue = builtin_model_catalogue(),
                               std::filesystem::path folder = models_folder());
    ~TranslationModels();
    TranslationModels(const TranslationModels&) = delete;
    TranslationModels& operator=(const TranslationModels&) = delete;

    const ModelCatalogue& catalogue() const { return *catalogue_; }
    const std::filesystem::path& folder() const { return folder_; }

    SharedTranslator& shared_translator() { return *shared_; }
    // The record of a dedicated model, made on first use; its address stays valid.
    DedicatedTranslator& dedicated_translator(const std::string& id);

    // Called with the number of cues of each batch just before it is translated (tests watch
    // batching and cancel mid-run through it). Set it before translating.
    std::function<void(std::size_t)> on_batch;

private:
    const ModelCatalogue* catalogue_;
    std::filesystem::path folder_;
    std::unique_ptr<SharedTranslator> shared_;
    std::mutex dedicated_mutex_;
    std::map<std::string, std::unique_ptr<DedicatedTranslator>> dedicated_;
};

using TranslationProgress = std::function<void(int)>; // percent, 0..100

// Replaces the text of every cue by its translation from the recognised `source` language into
// `target` (a translation table code); times never change, and a cue whose translation is empty
// keeps its text and words. False with an English sentence in `error`; cues of batches finished
// before a failure or cancel keep their translations. `progress` and `cancel` may be empty/null.
bool translate_cues(TranslationModels& models, const std::string& source, const std::string& target,
                    std::vector<SpeechCue>& cues, const TranslationProgress& progress,
                    std::string& error, const CancelToken* cancel);

// The two runs behind translate_cues, for a mapped source code / a dedicated catalogue entry.
bool translate_with_shared_model(TranslationModels& models, const std::string& source,
                                 const std::string& target, std::vector<SpeechCue>& cues,
                                 const TranslationProgress& progress, std::string& error,
                                 const CancelToken* cancel);
bool translate_with_dedicated_model(TranslationModels& models, const TranslationModelInfo& entry,
                                    std::vector<SpeechCue>& cues,
                                    const TranslationProgress& progress, std::string& error,
                                    const CancelToken* cancel);

// True when the model is loaded, now or earlier; false with `error` set. A failed load is
// remembered; a model that is not downloaded is not.
bool load_shared_translator(TranslationModels& models, std::string& error);
bool load_dedicated_translator(TranslationModels& models, const TranslationModelInfo& entry,
                               std::string& error);

// "</s>", "<s>", "<pad>" and "<unk>": pieces that never belong to a translated text.
bool is_special_piece(const std::string& piece);

// False in a build without CTranslate2; translation then fails with a sentence saying so.
bool translation_engine_available();

} // namespace vemo
