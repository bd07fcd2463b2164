/*
 * Checks the catalogues of speech and translation models, the lookups by name and language, and
 * the rules by which a model on disk counts as installed. Lookups and installed checks use the
 * built-in catalogue unless a test passes one of its own, and both ways are covered. Installed
 * checks run over files that have the right name and size but hold only zeros. The later tests
 * build catalogues at run time, directly or from tab-separated rows, and the last one changes
 * environment variables to see where the models folder goes.
 */
#include "captions/model_store.h"

#include "testing/caption_models.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Makes a file of the wanted length without writing its contents, so files as large as real models
// cost little time or disk where the file system supports holes. An existing file is emptied first
// and then resized. The bytes read as zeros, so this suits checks that look at the size and not at
// the digest.
void sparse_file(const fs::path& file, std::uint64_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, size);
}

// Pins the size and the order of the built-in tables. A change to them has to be matched here,
// including the entries that are read by position.
TEST(ModelStore, BuiltInCatalogues) {
    const auto [speech, count] = speech_model_catalogue();
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(speech[4].name, "large-v3-turbo");
    const auto& translation = builtin_model_catalogue().translation;
    ASSERT_EQ(translation.size(), 13u);
    std::size_t files = 0;
    for (const TranslationModelInfo& m : translation) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < m.file_count; ++i)
            sum += m.files[i].size;
        // The stored total must equal the sum over the files, since the two are separate values
        // that can drift apart when one file entry is edited.
        EXPECT_EQ(sum, m.total_bytes) << m.id;
        files += m.file_count;
    }
    EXPECT_EQ(files, 64u);
    EXPECT_STREQ(translation[5].model_name, "gct-opus-mt-tc-big-en-pt-ct2");
    EXPECT_EQ(translation[7].compute_type, 2);
    const auto [languages, n] = translation_languages();
    EXPECT_EQ(n, 100u);
    EXPECT_STREQ(languages[99].code, "zu");
}

TEST(ModelStore, Lookups) {
    // Names must match exactly: neither a capital letter nor a trailing space is forgiven.
    EXPECT_EQ(find_speech_model("Tiny"), nullptr);
    EXPECT_EQ(find_speech_model("tiny "), nullptr);
    ASSERT_NE(find_speech_model("large-v3-turbo"), nullptr);
    // The result points at the table entry itself and is no copy.
    EXPECT_EQ(find_speech_model("large-v3-turbo"), speech_model_catalogue().first + 4);

    // A language with a dedicated model gets that one; other input gets the shared model,
    // including the empty string. "FR" also lands there, because the language is compared with its
    // case.
    const std::map<std::string, std::string> models = {
        {"fr", "opus-en-fr"},  {"vi", "opus-en-vi"}, {"en", "m2m100-418m"},
        {"ja", "m2m100-418m"}, {"", "m2m100-418m"},  {"FR", "m2m100-418m"}};
    for (const auto& [language, id] : models)
        EXPECT_STREQ(find_translation_model(language).id, id.c_str()) << language;

    // This mapping ignores case and translates some codes, such as "JW" to "jv" and "NN" to "no".
    // An empty result means that there is no translation language for the code. "jww" shows that
    // the whole code must match and not just its start.
    const std::map<std::string, std::string> codes = {{"JW", "jv"}, {"NN", "no"}, {"EN", "en"},
                                                      {"haw", ""},  {"la", ""},   {"Ceb", "ceb"},
                                                      {"jww", ""}};
    for (const auto& [code, expected] : codes)
        EXPECT_EQ(translation_language_for(code), expected) << code;
    // Unlike the mapping above, this test is case-sensitive and expects a code that is already in
    // its final form.
    EXPECT_FALSE(is_translation_language("EN"));
    EXPECT_TRUE(is_translation_language("ceb"));
    EXPECT_TRUE(is_translation_language("ilo"));
    EXPECT_FALSE(is_translation_language(""));
}

TEST(ModelStore, SpeechModelInstalledOnlyWithTheExactSize) {
    const fs::path folder = testing::scratch_folder("models");
    const SpeechModelInfo& tiny = *find_speech_model("tiny");
    EXPECT_EQ(speech_model_path(tiny, folder), folder / "ggml-tiny.bin");
    EXPECT_FALSE(speech_model_installed(tiny, folder));
    // One byte too few, one too many, then exact. The exact size comes last on purpose, because
    // the link made below needs a file of the right size to point at.
    for (std::int64_t delta : {-1, 1, 0}) {
        sparse_file(folder / tiny.file, tiny.size + delta);
        EXPECT_EQ(speech_model_installed(tiny, folder), delta == 0) << delta;
    }
    // A link to a file of the right size counts; a folder of that name does not.
    const fs::path other = testing::scratch_folder("models");
    fs::create_symlink(folder / tiny.file, other / tiny.file);
    EXPECT_TRUE(speech_model_installed(tiny, other));
    fs::create_directories(other / "ggml-base.bin");
    EXPECT_FALSE(speech_model_installed(*find_speech_model("base"), other));
}

TEST(ModelStore, TranslationModelInstalledNeedsEveryFile) {
    const fs::path folder = testing::scratch_folder("models");
    const TranslationModelInfo& de = find_translation_model("de");
    const fs::path dir = translation_model_folder(de, folder);
    EXPECT_EQ(dir, folder / "translate" / "opus-en-de");
    EXPECT_FALSE(translation_model_installed(&de, folder));
    // Creates all files but "target.spm" with their catalogue sizes, so that a single missing file
    // is the sole reason for the answer that follows.
    for (std::size_t i = 0; i < de.file_count; ++i)
        if (std::strcmp(de.files[i].name, "target.spm") != 0)
            sparse_file(dir / de.files[i].name, de.files[i].size);
    EXPECT_FALSE(translation_model_installed(&de, folder)); // no target.spm
    // This size and the 233 used below are those of the built-in entry and have to follow it when
    // it changes.
    sparse_file(dir / "target.spm", 796845);
    EXPECT_TRUE(translation_model_installed(&de, folder));
    // One byte less than the catalogue says, so having all the names is not enough; each size must
    // fit too.
    sparse_file(dir / "config.json", 232);
    EXPECT_FALSE(translation_model_installed(&de, folder));
    // Puts the right size back, so the folder is complete again for the checks that follow.
    sparse_file(dir / "config.json", 233);

    // An entry that is not in the catalogue is never installed, even over a full folder.
    TranslationModelInfo copy = de;
    copy.id = "opus-en-xx";
    fs::create_directories(translation_model_folder(copy, folder));
    EXPECT_FALSE(translation_model_installed(&copy, folder));
    EXPECT_FALSE(translation_model_installed(nullptr, folder));
}

TEST(ModelStore, CatalogueBuiltAtTestTime) {
    ModelCatalogue catalogue;
    catalogue.add_speech({"tiny", "t.bin", 3, "", "test/whisper.cpp"});
    // An empty language together with the shared kind makes this the model for languages that have
    // none of their own.
    catalogue.add_translation("shared-x", "", TranslationModelKind::shared, "acc/shared", 3);
    catalogue.add_translation("ded-fr", "fr", TranslationModelKind::dedicated, "acc/fr", 2);
    EXPECT_TRUE(catalogue.add_translation_file("ded-fr", "model.bin", 5, ""));
    EXPECT_TRUE(catalogue.add_translation_file("ded-fr", "config.json", 2, ""));
    // Files can be added only to a model that is already in the catalogue; an unknown id is
    // reported by the return value.
    EXPECT_FALSE(catalogue.add_translation_file("nope", "model.bin", 5, ""));
    // The lookups below run on the moved catalogue, because the names in its entries are C strings
    // that must still point at living text after the move.
    ModelCatalogue moved = std::move(catalogue);

    const fs::path folder = testing::scratch_folder("models");
    EXPECT_EQ(find_speech_model("tiny", moved)->repository, "test/whisper.cpp");
    const TranslationModelInfo& fr = find_translation_model("fr", moved);
    EXPECT_STREQ(fr.id, "ded-fr");
    // The model name is the part of the repository after the slash: "acc/fr" gives "fr".
    EXPECT_STREQ(fr.model_name, "fr");
    // Adding files keeps the total up to date: 5 + 2 = 7.
    EXPECT_EQ(fr.total_bytes, 7u);
    EXPECT_STREQ(find_translation_model("de", moved).id, "shared-x");
    // With one of two files present the model is not installed; the second one completes it. The
    // empty digests play no part, since just names and sizes are looked at.
    sparse_file(translation_model_folder(fr, folder) / "model.bin", 5);
    EXPECT_FALSE(translation_model_installed(&fr, folder, moved));
    sparse_file(translation_model_folder(fr, folder) / "config.json", 2);
    EXPECT_TRUE(translation_model_installed(&fr, folder, moved));
}

// Turns the rows of the test file into a catalogue. The translation rows must go in before the
// file rows, because a file is refused while its model is unknown. EXPECT is used and not ASSERT,
// which would need a function that returns nothing.
ModelCatalogue to_catalogue(const testing::TestCatalogue& rows) {
    ModelCatalogue catalogue;
    for (const auto& r : rows.speech)
        catalogue.add_speech({r.name, r.file, r.size, r.sha256, r.repository});
    for (const auto& r : rows.translation)
        catalogue.add_translation(r.id, r.language,
                                  r.shared ? TranslationModelKind::shared
                                           : TranslationModelKind::dedicated,
                                  r.repository, r.compute_type);
    for (const auto& r : rows.files)
        EXPECT_TRUE(catalogue.add_translation_file(r.id, r.name, r.size, r.sha256));
    return catalogue;
}

TEST(ModelStore, TestCatalogueFromTabSeparatedLines) {
    const fs::path dir = testing::scratch_folder("catalogue");
    std::string error;
    ASSERT_TRUE(testing::make_caption_models(dir, error)) << error;
    testing::TestCatalogue rows;
    ASSERT_TRUE(testing::read_test_catalogue(dir / "catalogue.tsv", rows, error)) << error;
    // Adds a shared model with an empty language and a file with an empty digest, then writes and
    // reads everything again, so empty fields have to survive the round trip.
    rows.translation.push_back({"tiny-mt", "", true, "test/mt", 3});
    rows.files.push_back({"tiny-mt", "model.bin", 4, ""});
    ASSERT_TRUE(testing::write_test_catalogue(dir / "all.tsv", rows, error));
    ASSERT_TRUE(testing::read_test_catalogue(dir / "all.tsv", rows, error)) << error;
    const ModelCatalogue catalogue = to_catalogue(rows);

    const SpeechModelInfo* tiny = find_speech_model("tiny", catalogue);
    ASSERT_NE(tiny, nullptr);
    // A SHA-256 digest is 32 bytes, written as 64 hexadecimal digits.
    EXPECT_EQ(tiny->sha256.size(), 64u);
    // The test hub keeps its files under the same path as the download address, so its
    // "resolve/main" folder can serve directly as a models folder.
    EXPECT_TRUE(speech_model_installed(*tiny, dir / "hub" / tiny->repository / "resolve" / "main"));
    EXPECT_FALSE(speech_model_installed(*tiny, dir));
    EXPECT_STREQ(find_translation_model("fr", catalogue).id, "tiny-mt");
    EXPECT_EQ(find_translation_model("fr", catalogue).total_bytes, 4u);

    // In turn: a size that is not a number, a kind that is neither of the known ones, a file row
    // without its digest field, and an unknown row type.
    for (const char* bad : {"speech\ttiny\tt.bin\tbig\tx\ty\n", "translation\ta\t\tboth\tr\t3\n",
                            "file\ta\tb\t1\n", "model\tx\n"}) {
        testing::write_file(dir / "bad.tsv", std::string("# comment\n\n") + bad);
        EXPECT_FALSE(testing::read_test_catalogue(dir / "bad.tsv", rows, error)) << bad;
        EXPECT_EQ(error, "the catalogue line 3 is not valid");
    }
}

// The folder follows XDG_DATA_HOME, then HOME; without both it is the per-user private
// temporary folder, never the shared one.
TEST(ModelStore, ModelsFolder) {
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    const char* old_home = std::getenv("HOME");
    // Copied at once, because the text behind a getenv() pointer may be gone after setenv(). The
    // old pointers are used later just to tell whether a variable was set.
    const std::string saved_xdg = old_xdg ? old_xdg : "";
    const std::string saved_home = old_home ? old_home : "";

    setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(models_folder(), fs::path("/data/x/vemo/models"));
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(models_folder(), fs::path("/home/u/.local/share/vemo/models"));
    unsetenv("HOME");
    const fs::path fallback = models_folder();
    EXPECT_EQ(fallback.filename(), "models");
    // Two levels above "models" must be a folder of its own and not the temporary folder itself.
    // The next line checks that its name begins with "vemo-"; rfind with position 0 matches only
    // at the start.
    EXPECT_NE(fallback.parent_path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(fallback.parent_path().parent_path().filename().string().rfind("vemo-", 0), 0u);

    // A variable that was not set is removed again and not set to an empty text. The checks above
    // do not end the test when they fail, so this clean-up still runs and later tests see the old
    // environment.
    old_xdg ? setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

} // namespace
} // namespace vemo
