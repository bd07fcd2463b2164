// Translation of caption cues over real CTranslate2 and SentencePiece, on random-weight models
// made at test time (their output layer repeats one word piece, or ends at once).
#include "captions/translation.h"

#include "captions/blas_threads.h"
#include "montage/model/srt.h"
#include "testing/caption_models.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// The codes are copied into owned strings. Both the generated catalogue models and the empty/
// model are built from this same list, so every supported language is known to each of them.
std::vector<std::string> language_codes() {
    std::vector<std::string> codes;
    const auto [languages, count] = translation_languages();
    for (std::size_t i = 0; i < count; ++i)
        codes.emplace_back(languages[i].code);
    return codes;
}

// <run>/translation: hub/<repository>/resolve/main/ for both models, catalogue.tsv, and
// empty/ holding a shared model whose every translation decodes to empty text.
std::vector<testing::TestFileRow> empty_model_files;

// Builds the models on the first call and hands every later call the same path. An ASSERT inside
// the lambda leaves only the lambda, and call_once then counts the work as done. After a failed
// build the path therefore stays empty for the rest of the process, and nothing is retried.
const fs::path& translation_fixture() {
    static fs::path dir;
    static std::once_flag once;
    std::call_once(once, [] {
        const fs::path d = testing::run_folder() / "translation";
        std::string error;
        ASSERT_TRUE(testing::make_translation_models(d, language_codes(), error)) << error;
        // It carries the same id as the shared model in catalogue.tsv, so test_catalogue can swap
        // one set of file rows for the other without touching the model's own entry.
        testing::TestTranslationModel empty{"m2m100-418m",    "", "test/m2m100", true, 3,
                                            language_codes(), {}};
        ASSERT_TRUE(testing::write_random_translation_model(d / "empty", empty, true, error))
            << error;
        // The file rows are taken after the model is written and kept outside the function for
        // test_catalogue. They are filled only once translation_fixture() has run.
        empty_model_files = empty.files;
        // Set last, so a path that is not empty means both the catalogue models and empty/ were
        // made.
        dir = d;
    });
    return dir;
}

// The test catalogue; with `empty_shared` the shared model's files are those of empty/.
ModelCatalogue test_catalogue(bool empty_shared = false) {
    testing::TestCatalogue rows;
    std::string error;
    // This call to translation_fixture() also fills empty_model_files, which the branch below
    // reads.
    EXPECT_TRUE(testing::read_test_catalogue(translation_fixture() / "catalogue.tsv", rows, error))
        << error;
    if (empty_shared) {
        // The old rows go first. Otherwise the catalogue would list the files of both shared
        // models under one id, and the folder linked in by a test could match only one of the
        // sets.
        std::erase_if(rows.files, [](const auto& r) { return r.id == "m2m100-418m"; });
        rows.files.insert(rows.files.end(), empty_model_files.begin(), empty_model_files.end());
    }
    ModelCatalogue catalogue;
    // The order of the rows matters: translate_cues accepts a shared model only as the first
    // entry, and the tests below take translation[0] as the shared model and translation[1] as
    // opus-en-de.
    for (const auto& r : rows.translation)
        catalogue.add_translation(r.id, r.language,
                                  r.shared ? TranslationModelKind::shared
                                           : TranslationModelKind::dedicated,
                                  r.repository, r.compute_type);
    for (const auto& r : rows.files)
        catalogue.add_translation_file(r.id, r.name, r.size, r.sha256);
    return catalogue;
}

// The repository name holds a slash, so "test/m2m100" becomes two folder levels:
// hub/test/m2m100/resolve/main.
fs::path hub_model(const std::string& repository) {
    return translation_fixture() / "hub" / repository / "resolve" / "main";
}

// A models folder holding the named models (id -> source folder), linked in.
fs::path models_with(const std::vector<std::pair<std::string, fs::path>>& models) {
    // The links lead to the fixture folders that all tests share, so a test must not change files
    // through them. A test that damages a model works on a copy of its own.
    const fs::path folder = testing::scratch_folder("models");
    fs::create_directories(folder / "translate");
    for (const auto& [id, source] : models)
        fs::create_directory_symlink(source, folder / "translate" / id);
    return folder;
}

// Cue i starts at 2i seconds and lasts 1.5, so cue 3 runs from 6.0 to 7.5. The number at the end
// makes each text different. The same n gives the same cues, which lets tests call this again for
// the originals instead of keeping a copy.
std::vector<SpeechCue> make_cues(std::size_t n) {
    std::vector<SpeechCue> cues;
    for (std::size_t i = 0; i < n; ++i)
        cues.push_back({i * 2.0,
                        i * 2.0 + 1.5,
                        "the quick brown fox " + std::to_string(i),
                        {{i * 2.0, i * 2.0 + 0.5, "the"}}});
    return cues;
}

// What one call of translate() saw: the result, the error text, each progress value and the size
// of each batch, in the order they arrived.
struct TranslationRun {
    bool ok = false;
    std::string error;
    std::vector<int> progress;
    std::vector<std::size_t> batches;
};

// Runs translate_cues and records its callbacks. The on_batch callback refers to locals of this
// call, so it is good only until the call returns; the next translate() on the same models
// replaces it.
TranslationRun translate(TranslationModels& models, const std::string& source,
                         const std::string& target, std::vector<SpeechCue>& cues,
                         std::size_t cancel_in_batch = 0) {
    TranslationRun run;
    CancelToken cancel;
    models.on_batch = [&](std::size_t size) {
        run.batches.push_back(size);
        // The size is recorded before this test, so batches count from 1: a value of 2 cancels
        // from within the second batch's callback. The default 0 never matches, because the list
        // already holds at least one entry here.
        if (run.batches.size() == cancel_in_batch)
            cancel.cancel();
    };
    run.ok = translate_cues(
        models, source, target, cues, [&](int p) { run.progress.push_back(p); }, run.error,
        &cancel);
    return run;
}

// Each row stops at a different point of translate_cues or reaches the same refusal by another
// route. Order matters there: the target is checked before the source, and both before any model
// folder is looked at.
TEST(Translation, RoutesOrRefusesBeforeAnyModelRuns) {
    const ModelCatalogue catalogue = test_catalogue();
    const fs::path nothing = testing::scratch_folder("none");
    const fs::path dedicated_only = models_with({{"opus-en-de", hub_model("test/opus-en-de")}});
    struct Case {
        std::string source, target;
        fs::path folder;
        bool ok;
        std::string error;
        std::vector<int> progress;
    };
    // "JW" to "jv" succeeds with an empty models folder because the source code is mapped to "jv"
    // first and then equals the target. "fr" to "de" finds the dedicated German model installed,
    // but that model takes English only, hence its different message.
    const Case cases[] = {
        {"en", "xx", nothing, false, "the requested translation language is not supported", {}},
        {"haw",
         "de",
         nothing,
         false,
         "the spoken language is not supported by the translation model",
         {}},
        {"JW", "jv", nothing, true, "", {100}},
        {"de",
         "ja",
         nothing,
         false,
         "the translation model for the selected language is not downloaded",
         {}},
        {"en",
         "de",
         nothing,
         false,
         "the translation model for the selected language is not downloaded",
         {}},
        {"fr",
         "de",
         dedicated_only,
         false,
         "this language pair needs the shared translation model; the dedicated model only "
         "translates English",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        TranslationModels models(catalogue, c.folder);
        std::vector<SpeechCue> cues = make_cues(3);
        const TranslationRun run = translate(models, c.source, c.target, cues);
        EXPECT_EQ(run.ok, c.ok);
#ifdef VEMO_HAVE_CTRANSLATE2
        // Without the engine the last three rows stop at the engine check, before any model is
        // looked for, and carry its message instead. The result, the progress and the untouched
        // cues are the same in both builds.
        EXPECT_EQ(run.error, c.error);
#endif
        EXPECT_EQ(run.progress, c.progress);
        // Not one batch was started, so even the successful row got its result without a model.
        EXPECT_TRUE(run.batches.empty());
        EXPECT_EQ(cues[1].text, make_cues(3)[1].text);
    }

    // No cues: done at once, whatever the languages.
    TranslationModels models(catalogue, nothing);
    std::vector<SpeechCue> none;
    const TranslationRun run = translate(models, "xx", "yy", none);
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(run.error.empty());
    // Unlike a run whose source equals its target, an empty list does not even report 100.
    EXPECT_TRUE(run.progress.empty());
}

#ifdef VEMO_HAVE_CTRANSLATE2

// Works only for cues that came from make_cues and kept their order and number, since the
// originals are made again from the size alone. The times are compared exactly because translation
// must leave them as they are, not compute them again.
void expect_times_kept(const std::vector<SpeechCue>& cues) {
    const std::vector<SpeechCue> original = make_cues(cues.size());
    for (std::size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(cues[i].start, original[i].start);
        EXPECT_EQ(cues[i].end, original[i].end);
    }
}

// 33 cues fill two batches and leave one over, which covers both a full and a short batch.
TEST(Translation, SharedModelTranslatesInBatchesOfSixteen) {
    const ModelCatalogue catalogue = test_catalogue();
    TranslationModels models(catalogue, models_with({{"m2m100-418m", hub_model("test/m2m100")}}));
    std::vector<SpeechCue> cues = make_cues(33);
    const TranslationRun run = translate(models, "fr", "ja", cues);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.batches, (std::vector<std::size_t>{16, 16, 1}));
    // Each batch reports the finished share rounded down: 16 of 33 is 48, 32 of 33 is 96, 33 of 33
    // is 100. A completed run then reports 100 once more, so four values belong to three batches.
    EXPECT_EQ(run.progress, (std::vector<int>{48, 96, 100, 100}));
    const std::vector<SpeechCue> original = make_cues(33);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        EXPECT_FALSE(cues[i].text.empty());
        EXPECT_NE(cues[i].text, original[i].text);
        // The language token and the end token steer the model and must not reach the caption
        // text.
        EXPECT_EQ(cues[i].text.find("__ja__"), std::string::npos);
        EXPECT_EQ(cues[i].text.find("</s>"), std::string::npos);
        // The word timings belong to the recognised text, so a cue whose text was replaced must
        // lose them.
        EXPECT_TRUE(cues[i].words.empty());
    }
    expect_times_kept(cues);
}

// OpenBLAS, loaded with FFmpeg's dependencies as well as the translator's, works on the caller's
// thread alone until a translation hands it back its own threads.
TEST(Translation, BlasKeepsToOneThreadUntilATranslationRuns) {
    if (blas_thread_count() == 0) {
        GTEST_SKIP() << "OpenBLAS is not loaded";
    }
    // Sets a known starting state, since an earlier test in this process may already have run a
    // translation and released the threads.
    hold_blas_to_one_thread();
    EXPECT_EQ(blas_thread_count(), 1);
    const ModelCatalogue catalogue = test_catalogue();
    TranslationModels models(catalogue, models_with({{"m2m100-418m", hub_model("test/m2m100")}}));
    std::vector<SpeechCue> cues = make_cues(2);
    const TranslationRun run = translate(models, "fr", "ja", cues);
    ASSERT_TRUE(run.ok) << run.error;
    // A rise can be expected only where there is more than one processor and the environment does
    // not set OpenBLAS's thread count itself.
    if (std::thread::hardware_concurrency() > 1 && !std::getenv("OPENBLAS_NUM_THREADS")) {
        EXPECT_GT(blas_thread_count(), 1);
    }
    // Shows that the hold works again after a translation, and leaves the process at one thread
    // for the tests that follow.
    hold_blas_to_one_thread();
    EXPECT_EQ(blas_thread_count(), 1);
}

// All four threads use one TranslationModels object, so loading and translating must both stand up
// to simultaneous callers. They call translate_cues directly because translate() would have each
// thread overwrite the single on_batch callback.
TEST(Translation, ConcurrentRunsShareOneLoadedModel) {
    const ModelCatalogue catalogue = test_catalogue();
    TranslationModels models(catalogue,
                             models_with({{"m2m100-418m", hub_model("test/m2m100")},
                                          {"opus-en-de", hub_model("test/opus-en-de")}}));
    std::vector<std::vector<SpeechCue>> cues(4, make_cues(3));
    std::vector<std::string> errors(4);
    // Int rather than bool: vector<bool> packs its elements into shared words, so threads writing
    // different elements would race.
    std::vector<int> ok(4, 0);
    {
        // The jthreads join when this block ends, so the results below are read only after all
        // four runs are done.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                // Two runs on the shared model, two on the dedicated one, all loading at once.
                ok[i] = translate_cues(models, i % 2 ? "fr" : "en", "de", cues[i], {}, errors[i],
                                       nullptr);
            });
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ok[i]) << errors[i];
        EXPECT_NE(cues[i][0].text, make_cues(1)[0].text);
    }
    // Runs 0 and 2 go from English through the dedicated model, 1 and 3 from French through the
    // shared one. Equal input on the same model must give equal text, whichever thread loaded it.
    EXPECT_EQ(cues[0][2].text, cues[2][2].text);
    EXPECT_EQ(cues[1][2].text, cues[3][2].text);
}

// The cancel arrives as the second batch starts. That batch is still finished and stored, and the
// third never begins.
TEST(Translation, CancelDuringTheSecondBatchKeepsTwoBatches) {
    const ModelCatalogue catalogue = test_catalogue();
    TranslationModels models(catalogue, models_with({{"m2m100-418m", hub_model("test/m2m100")}}));
    std::vector<SpeechCue> cues = make_cues(40);
    const TranslationRun run = translate(models, "en", "fr", cues, 2);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, "translation was cancelled");
    EXPECT_EQ(run.batches, (std::vector<std::size_t>{16, 16}));
    // 16 of 40 is 40 and 32 of 40 is 80. A cancelled run has no closing 100.
    EXPECT_EQ(run.progress, (std::vector<int>{40, 80}));
    const std::vector<SpeechCue> original = make_cues(40);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(i);
        // Cues 0 to 31 are translated and have lost their words; cues 32 to 39 keep both text and
        // words. No cue may be left half changed.
        EXPECT_EQ(cues[i].text == original[i].text, i >= 32);
        EXPECT_EQ(cues[i].words.empty(), i < 32);
    }
    expect_times_kept(cues);
}

TEST(Translation, EmptyDecodeKeepsTheRecognisedTextAndWords) {
    // The catalogue has to describe the files of empty/, or the linked folder would not count as
    // the installed shared model.
    const ModelCatalogue catalogue = test_catalogue(true);
    TranslationModels models(catalogue,
                             models_with({{"m2m100-418m", translation_fixture() / "empty"}}));
    std::vector<SpeechCue> cues = make_cues(3);
    const TranslationRun run = translate(models, "de", "fr", cues);
    ASSERT_TRUE(run.ok) << run.error;
    // An empty decode is not an error: the batch counts as done and the run ends normally.
    EXPECT_EQ(run.progress, (std::vector<int>{100, 100}));
    const std::vector<SpeechCue> original = make_cues(3);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(cues[i].text, original[i].text);
        EXPECT_EQ(cues[i].words.size(), 1u);
    }
}

TEST(Translation, EnglishGoesToTheDedicatedInt8ModelEvenWithTheSharedOneInstalled) {
    // The shared model here only ever decodes to empty text, so a changed text proves the
    // dedicated model (stored with int8 weights) translated it.
    const ModelCatalogue catalogue = test_catalogue(true);
    TranslationModels models(catalogue,
                             models_with({{"m2m100-418m", translation_fixture() / "empty"},
                                          {"opus-en-de", hub_model("test/opus-en-de")}}));
    std::vector<SpeechCue> cues = make_cues(17);
    const TranslationRun run = translate(models, "en", "de", cues);
    ASSERT_TRUE(run.ok) << run.error;
    // With 17 cues the dedicated model is seen to use the same batch size of 16 as the shared one.
    EXPECT_EQ(run.batches, (std::vector<std::size_t>{16, 1}));
    const std::vector<SpeechCue> original = make_cues(17);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        EXPECT_FALSE(cues[i].text.empty());
        EXPECT_NE(cues[i].text, original[i].text);
    }
    expect_times_kept(cues);

    // Another pair into German needs the shared model: its empty decodes leave the texts.
    std::vector<SpeechCue> french = make_cues(2);
    const TranslationRun shared = translate(models, "fr", "de", french);
    ASSERT_TRUE(shared.ok) << shared.error;
    EXPECT_EQ(french[0].text, make_cues(2)[0].text);
}

// The tokenizer file is damaged, a run fails, and the file is then mended. The same
// TranslationModels object must go on failing with the first error, while a new object on the same
// folder loads the model.
TEST(Translation, FailedTokenizerLoadIsRememberedForTheObjectsLife) {
    const ModelCatalogue catalogue = test_catalogue();
    const fs::path folder = testing::scratch_folder("broken");
    const fs::path copy = translation_model_folder(catalogue.translation[0], folder);
    fs::create_directories(copy);
    // A real copy instead of a link, because the tokenizer is overwritten below and the fixture's
    // file must stay whole for other tests.
    fs::copy(hub_model("test/m2m100"), copy);
    const fs::path tokenizer = copy / "sentencepiece.bpe.model";
    const std::uintmax_t size = fs::file_size(tokenizer);
    testing::write_file(tokenizer, std::string(size, 'x')); // same size: counts as installed
    TranslationModels models(catalogue, folder);
    std::vector<SpeechCue> cues = make_cues(2);
    const std::string expected = "the shared translation tokenizer could not be loaded";
    EXPECT_FALSE(translate(models, "en", "fr", cues).ok);
    fs::copy_file(hub_model("test/m2m100") / "sentencepiece.bpe.model", tokenizer,
                  fs::copy_options::overwrite_existing);
    const TranslationRun again = translate(models, "en", "fr", cues);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, expected);
    EXPECT_TRUE(again.batches.empty());
    std::string error;
    // Loading directly gives the same remembered error, so the memory lies in the models object
    // and not in translate_cues.
    EXPECT_FALSE(load_shared_translator(models, error));
    EXPECT_EQ(error, expected);

    // A fresh set of records loads the mended model.
    TranslationModels fresh(catalogue, folder);
    EXPECT_TRUE(load_shared_translator(fresh, error)) << error;
    // The second call finds the model already loaded and must report success again.
    EXPECT_TRUE(load_shared_translator(fresh, error));
}

// A model that is not there, unlike one that fails to load, may be downloaded while the program
// runs. The same object must therefore look again: both loads fail first, then succeed once the
// folders appear.
TEST(Translation, MissingModelIsNotRememberedAndSpecialPiecesAreKnown) {
    const ModelCatalogue catalogue = test_catalogue();
    const fs::path folder = testing::scratch_folder("later");
    TranslationModels models(catalogue, folder);
    std::string error;
    EXPECT_FALSE(load_shared_translator(models, error));
    EXPECT_EQ(error, "the shared translation model is not downloaded");
    EXPECT_FALSE(load_dedicated_translator(models, catalogue.translation[1], error));
    EXPECT_EQ(error, "the dedicated translation model is not downloaded");
    fs::create_directories(folder / "translate");
    fs::create_directory_symlink(hub_model("test/m2m100"),
                                 translation_model_folder(catalogue.translation[0], folder));
    fs::create_directory_symlink(hub_model("test/opus-en-de"),
                                 translation_model_folder(catalogue.translation[1], folder));
    EXPECT_TRUE(load_shared_translator(models, error)) << error;
    EXPECT_TRUE(load_dedicated_translator(models, catalogue.translation[1], error)) << error;

    for (const char* piece : {"</s>", "<s>", "<pad>", "<unk>"})
        EXPECT_TRUE(is_special_piece(piece)) << piece;
    // The match is exact: a language token, other letter case, a trailing space or an empty piece
    // is not special.
    for (const char* piece : {"", "__de__", "\xE2\x96\x81the", "<S>", "</s> "})
        EXPECT_FALSE(is_special_piece(piece)) << piece;
}

#endif // VEMO_HAVE_CTRANSLATE2

#ifdef VEMO_TRANSLATE_TOOL

// The same times and texts as make_cues(n), written as SRT with numbers from 1. The first entry
// runs from 0 to 1.5 seconds.
std::string srt_of(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += std::to_string(i + 1) + "\n" + format_srt_time(i * 2.0) + " --> " +
                format_srt_time(i * 2.0 + 1.5) + "\nthe quick brown fox " + std::to_string(i) +
                "\n\n";
    return text;
}

TEST(Translation, ToolTranslatesAFileAndKeepsItsTimes) {
    const fs::path dir = testing::scratch_folder("tool");
    const fs::path data = dir / "data";
    fs::create_directories(data / "vemo");
    // The tool finds its models under vemo/models in the user's data folder, which the run below
    // points at this scratch folder.
    fs::create_directory_symlink(models_with({{"m2m100-418m", hub_model("test/m2m100")}}),
                                 data / "vemo" / "models");
    const fs::path in = testing::write_file(dir / "in.srt", srt_of(20));
    const fs::path out = dir / "out.srt";
    const std::string catalogue = (translation_fixture() / "catalogue.tsv").string();
    // Going through env sets XDG_DATA_HOME for the tool alone and leaves this process's
    // environment unchanged.
    const auto run = [&](std::vector<std::string> args, std::string& err) {
        std::vector<std::string> argv{"env", "XDG_DATA_HOME=" + data.string(), VEMO_TRANSLATE_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing::run_program(argv, nullptr, &err);
    };

    std::string err;
#ifdef VEMO_HAVE_CTRANSLATE2
    ASSERT_EQ(run({"--catalogue", catalogue, "en", "fr", in.string(), out.string()}, err), 0)
        << err;
    // 20 cues make batches of 16 and 4: 16 of 20 is 80, then 100, then the closing 100.
    EXPECT_EQ(err, "progress 80\nprogress 100\nprogress 100\n");
    std::vector<Title> before, after;
    std::string error;
    ASSERT_TRUE(import_srt(in, before, error)) << error;
    ASSERT_TRUE(import_srt(out, after, error)) << error;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].start, before[i].start);
        EXPECT_EQ(after[i].end, before[i].end);
        EXPECT_NE(after[i].text, before[i].text);
    }

    // A cancelled run exits with 1 but still writes its output. The earlier run had translated all
    // 20 cues, so an original text at index 16 shows that the file was written again.
    EXPECT_EQ(run({"--catalogue", catalogue, "--cancel-after-batches", "1", "en", "fr", in.string(),
                   out.string()},
                  err),
              1);
    EXPECT_EQ(err, "progress 80\ntranslation was cancelled\n");
    ASSERT_TRUE(import_srt(out, after, error)) << error;
    // Index 15 is the last cue of the finished first batch, 16 the first of the batch that never
    // ran.
    EXPECT_NE(after[15].text, before[15].text);
    EXPECT_EQ(after[16].text, before[16].text);
#else
    EXPECT_EQ(run({"--catalogue", catalogue, "en", "fr", in.string(), out.string()}, err), 1);
    EXPECT_EQ(err, "the translation engine is not available in this build\n");
#endif

    // Exit status 2 means a command line the tool cannot use, here a missing output path and a
    // count that is not a number. A valid command whose work fails, such as one with no input
    // file, gives 1.
    EXPECT_EQ(run({"en", "fr", in.string()}, err), 2);
    EXPECT_EQ(run({"--cancel-after-batches", "x", "en", "fr", in.string(), out.string()}, err), 2);
    EXPECT_EQ(
        run({"--catalogue", catalogue, "en", "fr", (dir / "none.srt").string(), out.string()}, err),
        1);
    EXPECT_FALSE(err.empty());
}

#endif // VEMO_TRANSLATE_TOOL

} // namespace
} // namespace vemo
