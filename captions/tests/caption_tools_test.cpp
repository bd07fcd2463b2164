// The captions' developer tools, run from outside as a user runs them.
#include "captions/speech_backend.h"
#include "testing/caption_models.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

#if defined(VEMO_TRANSCRIBE_TOOL) && defined(VEMO_MAKE_CAPTION_MODELS_TOOL)

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Why a case that recognises speech cannot run here; empty where it can.
std::string without_speech_engine() {
    return whisper_backend() ? "" : "the speech engine is not available in this build";
}

TEST(CaptionTools, MakeCaptionModelsWritesAHubAndItsCatalogue) {
    const fs::path dir = testing::scratch_folder("hub");
    ASSERT_EQ(testing::run_program({VEMO_MAKE_CAPTION_MODELS_TOOL, dir.string()}), 0);
    const fs::path model = dir / "hub/test/whisper.cpp/resolve/main/ggml-tiny.bin";
    ASSERT_TRUE(fs::is_regular_file(model));
    testing::TestCatalogue catalogue;
    std::string error;
    ASSERT_TRUE(testing::read_test_catalogue(dir / "catalogue.tsv", catalogue, error)) << error;
    ASSERT_EQ(catalogue.speech.size(), 1u);
    const testing::TestSpeechRow& row = catalogue.speech[0];
    EXPECT_EQ(row.name, "tiny");
    EXPECT_EQ(row.file, "ggml-tiny.bin");
    EXPECT_EQ(row.size, fs::file_size(model));
    EXPECT_EQ(row.sha256, testing::sha256_of_file(model));
    EXPECT_EQ(row.repository, "test/whisper.cpp");
    // The same seed gives the same bytes as the in-process fixture.
    EXPECT_EQ(row.sha256, testing::sha256_of_file(testing::random_whisper_model()));

    std::string err;
    EXPECT_EQ(testing::run_program({VEMO_MAKE_CAPTION_MODELS_TOOL}, nullptr, &err), 2);
    EXPECT_EQ(testing::run_program({VEMO_MAKE_CAPTION_MODELS_TOOL, "/proc/no/such"}, nullptr, &err),
              1);
    EXPECT_FALSE(err.empty());
}

TEST(CaptionTools, TranscribeUsageAndFailures) {
    const fs::path model = testing::random_whisper_model();
    std::string out, err;
    EXPECT_EQ(testing::run_program({VEMO_TRANSCRIBE_TOOL, model.string()}, &out, &err), 2);
    EXPECT_EQ(testing::run_program({VEMO_TRANSCRIBE_TOOL, model.string(), "a.wav", "--language"},
                                   &out, &err),
              2);
    EXPECT_EQ(testing::run_program({VEMO_TRANSCRIBE_TOOL, model.string(), "a.wav", "--bogus"}, &out,
                                   &err),
              2);
    const fs::path missing = testing::scratch_folder("tool") / "none.wav";
    EXPECT_EQ(
        testing::run_program({VEMO_TRANSCRIBE_TOOL, model.string(), missing.string()}, &out, &err),
        1);
#ifdef VEMO_HAVE_WHISPER
    EXPECT_EQ(err, "cannot open the WAV file\n");
#else
    EXPECT_EQ(err, "the speech engine is not available in this build\n");
#endif
    EXPECT_EQ(out, "");
    for (const char* bad : {"0", "-2", "two", ""})
        EXPECT_EQ(testing::run_program(
                      {VEMO_TRANSCRIBE_TOOL, model.string(), missing.string(), "--threads", bad},
                      &out, &err),
                  2)
            << bad;
}

// Other media is decoded first. 0.1 s passes the length check but is too short for a chunk: no
// cues, nothing printed.
TEST(CaptionTools, TranscribeDecodesOtherMedia) {
    if (const std::string why = without_speech_engine(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path media = testing::ffmpeg_fixture(
        "tone_tenth.mka", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=16000:duration=0.1",
                           "-c:a", "pcm_s16le"});
    std::string out, err;
    ASSERT_EQ(testing::run_program({VEMO_TRANSCRIBE_TOOL, testing::random_whisper_model().string(),
                                    media.string(), "--language", "en"},
                                   &out, &err),
              0)
        << err;
    EXPECT_EQ(err, "language=en device=CPU cues=0\n");
    EXPECT_EQ(out, "");
}

// Runs a program with its output thrown away and returns the most threads it had at once, as
// seen by polling /proc; -1 when it did not exit with 0.
int peak_threads_of(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    int peak = 0;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        int now = 0;
        std::error_code ec;
        for (fs::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec))
            ++now;
        peak = std::max(peak, now);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

// whisper's workers are the only threads the count changes: asked for 3, the run has two more
// threads than asked for 1 at its peak, and the automatic choice gives the tests' narrow model
// a single one.
TEST(CaptionTools, TranscribeHonoursTheThreadCount) {
    if (const std::string why = without_speech_engine(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path media = testing::ffmpeg_fixture(
        "tone_three.wav", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=16000:duration=3",
                           "-c:a", "pcm_s16le"});
    const std::string model = testing::random_whisper_model().string();
    auto peak = [&](std::vector<std::string> extra) {
        std::vector<std::string> argv = {VEMO_TRANSCRIBE_TOOL, "--device",   "cpu", model,
                                         media.string(),       "--language", "en"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return peak_threads_of(argv);
    };
    const int one = peak({"--threads", "1"});
    const int three = peak({"--threads", "3"});
    const int automatic = peak({});
    ASSERT_GT(one, 0);
    EXPECT_EQ(three, one + 2);
    EXPECT_EQ(automatic, one);
}

// With cues, standard output is the SubRip text of the shaped captions. The tests' narrow
// model runs on a single thread, which keeps this quick.
TEST(CaptionTools, TranscribePrintsSubRip) {
    if (const std::string why = without_speech_engine(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path media = testing::ffmpeg_fixture(
        "tone_half.mp3", {"-f", "lavfi", "-i", "sine=frequency=300:duration=0.5", "-ac", "2"});
    std::string out, err;
    ASSERT_EQ(testing::run_program({VEMO_TRANSCRIBE_TOOL, testing::random_whisper_model().string(),
                                    media.string(), "--language", "en"},
                                   &out, &err),
              0)
        << err;
    ASSERT_EQ(err.rfind("language=en device=CPU cues=", 0), 0u) << err;
    if (err == "language=en device=CPU cues=0\n")
        EXPECT_EQ(out, "");
    else
        EXPECT_EQ(out.rfind("\xEF\xBB\xBF"
                            "1\r\n00:00:00,000 --> ",
                            0),
                  0u)
            << out;
}

} // namespace
} // namespace vemo

#endif
