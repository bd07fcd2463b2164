/*
 * Chooses which installed model translates a list of caption cues and hands the cues to it.
 * Requests that need no model or cannot be served end first, and only after them is OpenBLAS
 * released from its single thread. English goes to the dedicated model for the target when that is
 * installed; whatever remains goes to the shared one. A refusal returns false with the reason in
 * error.
 */
#include "captions/translation.h"

#include "captions/blas_threads.h"

namespace vemo {

bool is_special_piece(const std::string& piece) {
    return piece == "</s>" || piece == "<s>" || piece == "<pad>" || piece == "<unk>";
}

bool translate_cues(TranslationModels& models, const std::string& source, const std::string& target,
                    std::vector<SpeechCue>& cues, const TranslationProgress& progress,
                    std::string& error, const CancelToken* cancel) {
    error.clear();
    if (cues.empty())
        return true;
    if (!is_translation_language(target)) {
        error = "the requested translation language is not supported";
        return false;
    }
    const std::string mapped = translation_language_for(source);
    if (mapped.empty()) {
        error = "the spoken language is not supported by the translation model";
        return false;
    }
    // Compared after mapping, so "JW" to "jv" ends here with the cues untouched.
    if (mapped == target) {
        if (progress)
            progress(100);
        return true;
    }
    if (!translation_engine_available()) {
        error = "the translation engine is not available in this build";
        return false;
    }
    // The translator's matrix products are OpenBLAS's, held to one thread until now.
    let_blas_use_its_threads();
    const ModelCatalogue& catalogue = models.catalogue();
    const TranslationModelInfo& entry = find_translation_model(target, catalogue);
    const bool dedicated_ready = entry.kind == TranslationModelKind::dedicated &&
                                 translation_model_installed(&entry, models.folder(), catalogue);
    // The shared model is recognised only as the catalogue's first entry; the test for an empty
    // list must come before front().
    const bool shared_ready =
        !catalogue.translation.empty() &&
        catalogue.translation.front().kind == TranslationModelKind::shared &&
        translation_model_installed(&catalogue.translation.front(), models.folder(), catalogue);
    if (dedicated_ready && mapped == "en")
        return translate_with_dedicated_model(models, entry, cues, progress, error, cancel);
    if (shared_ready)
        return translate_with_shared_model(models, mapped, target, cues, progress, error, cancel);
    // A ready dedicated model gets here only when the source is not English.
    error = dedicated_ready ? "this language pair needs the shared translation model; the "
                              "dedicated model only translates English"
                            : "the translation model for the selected language is not downloaded";
    return false;
}

} // namespace vemo
