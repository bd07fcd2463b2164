// The translation runs over CTranslate2 and SentencePiece.
#include "captions/translation.h"

#include <ctranslate2/translator.h>
#include <sentencepiece_processor.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vemo {

// One mutex covers the load. A non-null `translator` means that the load finished, because it is
// stored only after the tokenizer has been read. The shared run uses both pointers without the
// lock, so code that resets or replaces them after a load would pull them from under a running
// translation.
struct SharedTranslator {
    std::mutex mutex;
    std::unique_ptr<ctranslate2::Translator> translator;
    std::unique_ptr<sentencepiece::SentencePieceProcessor> tokenizer;
    bool load_failed = false;
    std::string load_error;
};

// The mutex here is held for the load and then again for the length of a run, so two runs on one
// dedicated model take turns while runs on different models do not wait for each other. Source and
// target text have separate tokenizers, read from two files.
struct DedicatedTranslator {
    std::mutex mutex;
    std::unique_ptr<ctranslate2::Translator> translator;
    std::unique_ptr<sentencepiece::SentencePieceProcessor> source_tokenizer;
    std::unique_ptr<sentencepiece::SentencePieceProcessor> target_tokenizer;
    bool load_failed = false;
    std::string load_error;
};

// Nothing is loaded here; the shared record starts empty and is filled by the first run that needs
// it. The catalogue is kept as a pointer, not copied.
TranslationModels::TranslationModels(const ModelCatalogue& catalogue, std::filesystem::path folder)
    : catalogue_(&catalogue), folder_(std::move(folder)),
      shared_(std::make_unique<SharedTranslator>()) {}

// Defaulted here and not in the header, because destroying the `unique_ptr` members needs the
// complete record types, which the header only forward-declares.
TranslationModels::~TranslationModels() = default;

// The lock covers the map lookup and not the model load, so a slow load of one model does not hold
// up lookups of another. Records live on the heap and are not erased while the object lives, which
// keeps the returned reference good after the lock is released.
DedicatedTranslator& TranslationModels::dedicated_translator(const std::string& id) {
    std::lock_guard lock(dedicated_mutex_);
    // operator[] inserts a null pointer for an id seen for the first time, and the test below
    // turns it into a record.
    std::unique_ptr<DedicatedTranslator>& record = dedicated_[id];
    if (!record)
        record = std::make_unique<DedicatedTranslator>();
    return *record;
}

bool translation_engine_available() {
    return true;
}

namespace {

// Cues per translate call, and also the grain of cancelling and progress: 40 cues run as batches
// of 16, 16 and 8.
constexpr std::size_t batch_size = 16;

// Reads the whole file into memory and hands the bytes to SentencePiece. A file that cannot be
// opened, is empty, fails while being read or does not parse gives false, without saying which.
bool load_sentencepiece_model(sentencepiece::SentencePieceProcessor& processor,
                              const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses around the first iterator matter: without them this line would declare
    // a function instead of a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || in.bad())
        return false;
    return processor.LoadFromSerializedProto(bytes).ok();
}

std::unique_ptr<ctranslate2::Translator> make_translator(const std::filesystem::path& folder,
                                                         std::int32_t compute_type) {
    // Without an int8 matrix product in this build, int8 weights are dequantised at load.
    auto type = static_cast<ctranslate2::ComputeType>(compute_type);
    if (type == ctranslate2::ComputeType::INT8 &&
        !ctranslate2::mayiuse_int8(ctranslate2::Device::CPU))
        type = ctranslate2::ComputeType::FLOAT32;
    // One CPU translator on device index 0. The constructor throws when the model folder cannot be
    // used, and both load functions rely on that to record a failed load.
    return std::make_unique<ctranslate2::Translator>(folder.string(), ctranslate2::Device::CPU,
                                                     type, std::vector<int>{0}, false,
                                                     ctranslate2::ReplicaPoolConfig{});
}

// Turns output pieces back into text, leaving out special pieces and the one piece named by
// `drop`. A missing tokenizer or a failed decode gives an empty string, which the batch loop
// treats as "keep the original text", so a decode failure does not end the run.
std::string decode(const sentencepiece::SentencePieceProcessor* tokenizer,
                   const std::vector<std::string>& pieces, const std::string& drop) {
    if (!tokenizer)
        return {};
    std::vector<std::string> kept;
    for (const std::string& piece : pieces)
        if (!is_special_piece(piece) && piece != drop)
            kept.push_back(piece);
    std::string text;
    if (!tokenizer->Decode(kept, &text).ok())
        return {};
    return text;
}

// The target language token is passed as the piece to drop, since the result begins with the
// prefix that was forced on the decoder.
std::string detokenize_shared(SharedTranslator& record, const std::vector<std::string>& pieces,
                              const std::string& target_token) {
    return decode(record.tokenizer.get(), pieces, target_token);
}

std::string detokenize_dedicated(DedicatedTranslator& record,
                                 const std::vector<std::string>& pieces) {
    return decode(record.target_tokenizer.get(), pieces, std::string());
}

// Both runs decode with the same settings. The length limit counts output tokens per cue, so a
// runaway decode ends at 256 tokens.
ctranslate2::TranslationOptions translation_options() {
    ctranslate2::TranslationOptions options;
    options.beam_size = 4;
    options.max_decoding_length = 256;
    return options;
}

// The batch loop both runs share. `encode` makes a cue's source tokens (false: not tokenized),
// `translate` one translate_batch call, `detokenize` the text of a result's tokens.
template <typename Encode, typename Translate, typename Detokenize>
bool run_batches(TranslationModels& models, std::vector<SpeechCue>& cues,
                 const TranslationProgress& progress, std::string& error, const CancelToken* cancel,
                 Encode encode, Translate translate, Detokenize detokenize) {
    // With no cues the loop is skipped, so the division by `n` below is not reached, and the run
    // reports 100 percent and succeeds.
    const std::size_t n = cues.size();
    try {
        for (std::size_t b = 0; b < n; b += batch_size) {
            const std::size_t e = std::min(b + batch_size, n);
            // Cancel is looked at once per batch, before any work on it. A batch already handed to
            // the translator runs to its end, and a cancel that arrives during the last batch has
            // no effect.
            if (is_cancelled(cancel)) {
                error = "translation was cancelled";
                return false;
            }
            std::vector<std::vector<std::string>> sources;
            sources.reserve(e - b);
            // The whole batch is tokenized before anything is translated, so one cue that fails
            // here leaves its batch untouched, while earlier batches keep their new texts.
            for (std::size_t i = b; i < e; ++i) {
                std::vector<std::string> source;
                if (!encode(cues[i].text, source)) {
                    error = "a phrase could not be tokenized for translation";
                    return false;
                }
                sources.push_back(std::move(source));
            }
            if (models.on_batch)
                models.on_batch(e - b);
            const std::vector<ctranslate2::TranslationResult> results = translate(sources);
            // Results are matched to cues by position, so a different count would put texts on the
            // wrong cues. The throw is caught below and becomes the error sentence.
            if (results.size() != sources.size())
                throw std::runtime_error("the translator returned too few results");
            // Texts are replaced only once the whole batch has translated.
            std::vector<std::string> texts;
            for (const ctranslate2::TranslationResult& result : results) {
                if (result.hypotheses.empty())
                    throw std::runtime_error("a translation has no hypothesis");
                texts.push_back(detokenize(result.hypotheses.front()));
            }
            for (std::size_t i = b; i < e; ++i) {
                if (texts[i - b].empty())
                    continue;
                cues[i].text = std::move(texts[i - b]);
                // The word list belongs to the recognised text and no longer fits the translated
                // one.
                cues[i].words.clear();
            }
            if (progress)
                progress(static_cast<int>(e * 100 / n));
        }
    } catch (const std::exception& ex) {
        error = std::string("the text could not be translated: ") + ex.what();
        return false;
    }
    if (progress)
        progress(100);
    return true;
}

bool encode_pieces(sentencepiece::SentencePieceProcessor& tokenizer, const std::string& text,
                   std::vector<std::string>& pieces) {
    return tokenizer.Encode(text, &pieces).ok();
}

} // namespace

// The lock is held for the entire load, so a second thread waits and then finds the translator set
// or the failure recorded.
bool load_shared_translator(TranslationModels& models, std::string& error) {
    SharedTranslator& record = models.shared_translator();
    std::lock_guard lock(record.mutex);
    if (record.translator)
        return true;
    if (record.load_failed) {
        error = record.load_error;
        return false;
    }
    const ModelCatalogue& catalogue = models.catalogue();
    // The shared model has to be the first row of the catalogue. The empty test comes first
    // because front() on an empty list is undefined.
    if (catalogue.translation.empty() ||
        catalogue.translation.front().kind != TranslationModelKind::shared ||
        !translation_model_installed(&catalogue.translation.front(), models.folder(), catalogue)) {
        error = "the shared translation model is not downloaded";
        return false;
    }
    const std::filesystem::path folder =
        translation_model_folder(catalogue.translation.front(), models.folder());
    try {
        auto tokenizer = std::make_unique<sentencepiece::SentencePieceProcessor>();
        if (!load_sentencepiece_model(*tokenizer, folder / "sentencepiece.bpe.model")) {
            record.load_failed = true;
            record.load_error = "the shared translation tokenizer could not be loaded";
            error = record.load_error;
            return false;
        }
        // This call can throw, so it comes before the tokenizer is handed over. If it throws,
        // `translator` stays null and the handler below marks the record as failed.
        record.translator = make_translator(folder, 3);
        record.tokenizer = std::move(tokenizer);
        return true;
    } catch (const std::exception& ex) {
        record.load_failed = true;
        record.load_error =
            std::string("the shared translation model could not be loaded: ") + ex.what();
        error = record.load_error;
        return false;
    }
}

bool load_dedicated_translator(TranslationModels& models, const TranslationModelInfo& entry,
                               std::string& error) {
    DedicatedTranslator& record = models.dedicated_translator(entry.id);
    std::lock_guard lock(record.mutex);
    if (record.translator)
        return true;
    if (record.load_failed) {
        error = record.load_error;
        return false;
    }
    const ModelCatalogue& catalogue = models.catalogue();
    // The caller's entry serves only to name the model. Folder and compute type come from the
    // catalogue row with the same id, so an entry whose id is not listed counts as not downloaded,
    // even if its other fields are filled in.
    const TranslationModelInfo* known = nullptr;
    for (const TranslationModelInfo& row : catalogue.translation)
        if (std::string(row.id) == entry.id)
            known = &row;
    if (!known || !translation_model_installed(known, models.folder(), catalogue)) {
        error = "the dedicated translation model is not downloaded";
        return false;
    }
    const std::filesystem::path folder = translation_model_folder(*known, models.folder());
    try {
        auto source = std::make_unique<sentencepiece::SentencePieceProcessor>();
        auto target = std::make_unique<sentencepiece::SentencePieceProcessor>();
        if (!load_sentencepiece_model(*source, folder / "source.spm") ||
            !load_sentencepiece_model(*target, folder / "target.spm")) {
            record.load_failed = true;
            record.load_error = "the translation tokenizer could not be loaded";
            error = record.load_error;
            return false;
        }
        // As in the shared load, the step that may throw comes first, and the two tokenizers
        // follow by moves that cannot fail. A set `translator` therefore implies both tokenizers
        // once the lock is released.
        record.translator = make_translator(folder, known->compute_type);
        record.source_tokenizer = std::move(source);
        record.target_tokenizer = std::move(target);
        return true;
    } catch (const std::exception& ex) {
        record.load_failed = true;
        record.load_error =
            std::string("the dedicated translation model could not be loaded: ") + ex.what();
        error = record.load_error;
        return false;
    }
}

bool translate_with_shared_model(TranslationModels& models, const std::string& source,
                                 const std::string& target, std::vector<SpeechCue>& cues,
                                 const TranslationProgress& progress, std::string& error,
                                 const CancelToken* cancel) {
    if (!load_shared_translator(models, error))
        return false;
    // Once loaded the record never changes, and the translator and tokenizer are safe to share.
    SharedTranslator& record = models.shared_translator();
    // Languages are written as tokens of the form "__en__". A source cue becomes "__en__", its
    // pieces, then "</s>".
    const std::string source_token = "__" + source + "__";
    const std::string target_token = "__" + target + "__";
    const ctranslate2::TranslationOptions options = translation_options();
    return run_batches(
        models, cues, progress, error, cancel,
        [&](const std::string& text, std::vector<std::string>& out) {
            // Encoding goes into a separate list because SentencePiece replaces the contents of
            // its output, which would wipe a language token placed there beforehand.
            std::vector<std::string> pieces;
            if (!encode_pieces(*record.tokenizer, text, pieces))
                return false;
            out.push_back(source_token);
            out.insert(out.end(), pieces.begin(), pieces.end());
            out.push_back("</s>");
            return true;
        },
        [&](const std::vector<std::vector<std::string>>& sources) {
            // One prefix per source, each holding just the target token; it forces the first
            // output token and so selects the language. The 0 in the call below tells CTranslate2
            // not to split the batch further.
            const std::vector<std::vector<std::string>> prefixes(sources.size(), {target_token});
            return record.translator->translate_batch(sources, prefixes, options, 0,
                                                      ctranslate2::BatchType::Examples);
        },
        [&](const std::vector<std::string>& tokens) {
            return detokenize_shared(record, tokens, target_token);
        });
}

bool translate_with_dedicated_model(TranslationModels& models, const TranslationModelInfo& entry,
                                    std::vector<SpeechCue>& cues,
                                    const TranslationProgress& progress, std::string& error,
                                    const CancelToken* cancel) {
    if (!load_dedicated_translator(models, entry, error))
        return false;
    DedicatedTranslator& record = models.dedicated_translator(entry.id);
    // The load function has taken and released this same mutex by now. It is not recursive, so
    // taking it before that call would deadlock.
    std::lock_guard lock(record.mutex);
    const ctranslate2::TranslationOptions options = translation_options();
    return run_batches(
        models, cues, progress, error, cancel,
        [&](const std::string& text, std::vector<std::string>& out) {
            // The model has a fixed language pair, so no language tokens are added and the pieces
            // can go straight into `out`, followed by the end marker.
            if (!encode_pieces(*record.source_tokenizer, text, out))
                return false;
            out.push_back("</s>");
            return true;
        },
        [&](const std::vector<std::vector<std::string>>& sources) {
            return record.translator->translate_batch(sources, options, 0,
                                                      ctranslate2::BatchType::Examples);
        },
        [&](const std::vector<std::string>& tokens) {
            return detokenize_dedicated(record, tokens);
        });
}

} // namespace vemo
