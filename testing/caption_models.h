// Test-only speech models: a whisper.cpp model file with random weights made at test time (the
// ggml layout of whisper.cpp's models/convert-pt-to-ggml.py, tiny states, one layer), and the
// tab-separated test catalogue that describes such models. Safe from several threads; the
// fixture is made once per test program run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vemo::testing {

// Writes the random model (fixed seed: the same bytes every time). False with a sentence in
// `error` when the file cannot be written.
bool write_random_whisper_model(const std::filesystem::path& file, std::string& error);

// The random model, made once per run in run_folder(); fails the calling test when it cannot.
std::filesystem::path random_whisper_model();

// Lowercase hexadecimal SHA-256 of a file (the sha256sum tool); empty when it cannot be read.
std::string sha256_of_file(const std::filesystem::path& file);

// Rows of a test catalogue, one per line, fields separated by tabs:
//   speech      name file size sha256 repository
//   translation id language shared|dedicated repository compute_type
//   file        id name size sha256
struct TestSpeechRow {
    std::string name, file;
    std::uint64_t size = 0;
    std::string sha256, repository;
};
struct TestTranslationRow {
    std::string id, language;
    bool shared = false;
    std::string repository;
    int compute_type = 3;
};
struct TestFileRow {
    std::string id, name;
    std::uint64_t size = 0;
    std::string sha256;
};
struct TestCatalogue {
    std::vector<TestSpeechRow> speech;
    std::vector<TestTranslationRow> translation;
    std::vector<TestFileRow> files;
};

// False with a sentence naming the line when a line is malformed or the file cannot be read.
bool read_test_catalogue(const std::filesystem::path& file, TestCatalogue& out, std::string& error);
bool write_test_catalogue(const std::filesystem::path& file, const TestCatalogue& catalogue,
                          std::string& error);

// A model hub on disk: <dir>/hub/test/whisper.cpp/resolve/main/ggml-tiny.bin (the random model)
// and <dir>/catalogue.tsv naming it "tiny" with its size, SHA-256 and repository
// "test/whisper.cpp".
bool make_caption_models(const std::filesystem::path& dir, std::string& error);

} // namespace vemo::testing

namespace vemo::testing {

// Random-weight translation models in CTranslate2's layout (a one-layer Transformer of 16
// states) with SentencePiece tokenizers trained by spm_train: the shared "m2m100-418m" (hub
// repository "test/m2m100", files model.bin, config.json, sentencepiece.bpe.model,
// shared_vocabulary.json, a "__xx__" token per translation language; float32 weights) and the
// dedicated "opus-en-de" ("test/opus-en-de", source.spm and target.spm in place of the
// tokenizer; int8 weights). The output layer's bias makes every translation repeat one word
// piece; with `empty_output` it ends at once, so every translation decodes to empty text.
struct TestTranslationModel {
    std::string id, language, repository;
    bool shared = false;
    int compute_type = 3;
    std::vector<std::string> language_codes; // a "__xx__" token each (shared model)
    std::vector<TestFileRow> files;          // filled by the writer
};
bool write_random_translation_model(const std::filesystem::path& folder,
                                    TestTranslationModel& model, bool empty_output,
                                    std::string& error);

// Writes both translation models into <dir>/hub/<repository>/resolve/main/ and appends their
// catalogue lines to <dir>/catalogue.tsv (made when missing); the shared model gets a token for
// each of `language_codes`. False with a sentence in `error`.
bool make_translation_models(const std::filesystem::path& dir,
                             const std::vector<std::string>& language_codes, std::string& error);

} // namespace vemo::testing
