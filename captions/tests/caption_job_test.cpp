// The caption job's pipeline over fakes for the mix-down, the recogniser and the translator: the
// titles it builds, the stages it announces, cancelling at each step, memory exhaustion and the
// debug files.
#include "captions/caption_job.h"

#include "engine/ops/wav_pcm16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <new>
#include <sstream>
#include <unistd.h>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Two seconds of loud tone between two quiet ones: one clear speech region from 1 s to 3 s.
bool write_speechy_mix(const fs::path& wav, double& seconds, std::string& error) {
    // Everything outside the loop's range stays zero, which gives the quiet first and last second.
    // The peak of 12000 out of 32767 lies near -9 dBFS, far above the -34 dB at which speech
    // starts, so the tone's edges are unambiguous.
    const int rate = 48000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate) * 4 * 2, 0);
    for (int i = rate; i < rate * 3; ++i) {
        auto v = static_cast<std::int16_t>(12000 * std::sin(i * 2 * M_PI * 220.0 / rate));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    seconds = 4.0;
    // The writer takes frames, not samples, hence the division by the two channels.
    return write_wav_pcm16(wav, rate, 2, samples.data(), samples.size() / 2, error);
}

// Runs the job body with fakes that record into this fixture. The lambdas from services() and
// events() capture `this`, so they must not outlive the test. Recorded values pile up over several
// runs in one test unless the test clears them.
struct CaptionJobPipeline : ::testing::Test {
    fs::path root;
    std::vector<int> stages;
    std::vector<std::pair<int, double>> progress;
    std::vector<std::string> live;
    SpeechOptions seen_options;
    int speech_threads = 0;
    bool translated = false;
    CancelToken mix_cancel, abort;
    // The first text has 79 characters: too long for one line of 42, short enough for two. The
    // second stays on one line. The times reappear unshaped in the debug log test.
    std::vector<SpeechCue> cues{{1.0,
                                 2.2,
                                 "hello there, this is a fairly long sentence that "
                                 "must be wrapped onto two lines",
                                 {}},
                                {2.4, 2.9, "bye", {}}};
    std::function<void(int stage)> at_stage; // runs inside the stage event

    void SetUp() override {
        // Process id and test name keep tests running side by side out of each other's folders.
        // Removing the folder first clears what an aborted run with the same id left, which would
        // upset the checks for an empty work root.
        root = fs::temp_directory_path() /
               ("caption_job_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    CaptionJobServices services() {
        CaptionJobServices s;
        s.mix = [this](const fs::path& wav, double& seconds, const CancelToken* cancel,
                       std::string& error, const std::function<void(double, double)>& p) {
            // Progress is reported before the token is looked at, so even a cancelled mix
            // announces itself once. The later call p(2, 4) is the one that must arrive as 500
            // thousandths at 2.0 s.
            p(0, 4);
            if (is_cancelled(cancel)) {
                error = "cancelled";
                return false;
            }
            p(2, 4);
            p(4, 4);
            return write_speechy_mix(wav, seconds, error);
        };
        s.recognise = [this](const fs::path& wav, const fs::path&, const SpeechOptions& o,
                             const std::function<void(int)>& p, const CancelToken* cancel,
                             SpeechResult& out, std::string& error) {
            // Kept so that a test can check after the run which options the job derived from its
            // request.
            seen_options = o;
            EXPECT_TRUE(fs::exists(wav));
            if (is_cancelled(cancel)) {
                error = "speech recognition was cancelled";
                return false;
            }
            // 10 percent of the 4 s mix has to come out as 100 thousandths at position 0.4.
            p(10);
            o.on_segment(99.0, std::string(71, 'x')); // beyond the audio: clamped
            p(100);
            // A copy, so translating or shaping one run's cues leaves the fixture's cues intact
            // for the next run.
            out.cues = cues;
            out.language = "fr";
            out.device = "CPU";
            return true;
        };
        s.translate = [this](const std::string& source, const std::string& target,
                             std::vector<SpeechCue>& c, const TranslationProgress& p,
                             std::string& error, const CancelToken* cancel) {
            // "fr" is what the recognising fake reported, although the job asked for "auto": the
            // translator must be given the detected language, not the requested one.
            EXPECT_EQ(source, "fr");
            EXPECT_EQ(target, "de");
            if (is_cancelled(cancel)) {
                error = "translation was cancelled";
                return false;
            }
            p(50);
            translated = true;
            // Only the text changes and the times stay, as the translator works on the cues in
            // place. The prefix lets a test tell translated titles from untranslated ones.
            for (auto& cue : c)
                cue.text = "übersetzt " + cue.text;
            return true;
        };
        return s;
    }
    CaptionJobEvents events() {
        CaptionJobEvents e;
        e.stage = [this](int s) {
            // Recorded before the hook runs, so a stage that gets cancelled from inside its own
            // event still appears in the list.
            stages.push_back(s);
            if (at_stage)
                at_stage(s);
        };
        e.progress = [this](int pm, double pos) { progress.emplace_back(pm, pos); };
        e.live_text = [this](const std::string& t) { live.push_back(t); };
        return e;
    }
    CaptionJobResult run(const std::string& target, CaptionJobServices s = {}) {
        // A missing mix stands for "no services given" and brings in the whole default set. A test
        // that replaces one service must therefore start from services() and change that, or its
        // replacement is overwritten here.
        if (!s.mix)
            s = services();
        CaptionJobRequest request;
        request.model_path = "/models/ggml-small.bin";
        request.target_language = target;
        request.gpu_index = 1;
        request.speech_threads = speech_threads;
        request.work_root = root;
        return run_caption_job_body(request, s, events(), &mix_cancel, &abort);
    }
    bool work_root_empty() const { return fs::is_empty(root); }
};

TEST_F(CaptionJobPipeline, TitlesAreBoxedSubtitlesWithWrappedLines) {
    auto result = run("");
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.titles.empty());
    // Collected over all titles, because a short one such as "bye" rightly has a single line; one
    // wrapped title is enough.
    bool wrapped = false;
    for (const Title& t : result.titles) {
        EXPECT_EQ(t.kind, TitleKind::subtitle);
        EXPECT_EQ(t.size, 48);
        EXPECT_EQ(t.effect, 3);
        EXPECT_LT(t.start, t.end);
        std::istringstream lines(t.text);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            // size() counts bytes, which equals characters here because the fixture's texts are
            // plain ASCII.
            EXPECT_LE(line.size(), 42u) << line;
            ++count;
        }
        wrapped = wrapped || count > 1;
        EXPECT_EQ(Title().pos_x, t.pos_x); // everything else stays default
        EXPECT_EQ(Title().color, t.color);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(work_root_empty()) << "the job's folder and WAV files must go";
}

TEST_F(CaptionJobPipeline, StagesFollowTheTargetLanguage) {
    struct Case {
        std::string target;
        std::vector<int> stages;
        bool engine_translates, translator_called;
    };
    // Stage 5 appears only when the separate translator runs. English needs none, since the
    // recogniser translates into it by itself, so "en" has the same stages as no target and
    // differs only in the translate option.
    for (const Case& c :
         {Case{"", {1, 2, 3, 4, 6}, false, false}, Case{"en", {1, 2, 3, 4, 6}, true, false},
          Case{"de", {1, 2, 3, 4, 5, 6}, false, true}}) {
        // All three runs share the fixture, so what the previous one recorded must go first.
        stages.clear();
        translated = false;
        auto result = run(c.target);
        EXPECT_EQ(result.error, "") << c.target;
        EXPECT_EQ(stages, c.stages) << c.target;
        EXPECT_EQ(seen_options.translate, c.engine_translates) << c.target;
        EXPECT_EQ(seen_options.language, "auto");
        EXPECT_EQ(seen_options.gpu_index, 1);
        EXPECT_EQ(seen_options.threads, 0); // the recogniser chooses
        EXPECT_EQ(translated, c.translator_called) << c.target;
        if (c.translator_called) {
            ASSERT_FALSE(result.titles.empty());
            // rfind with position 0 can match only at the very start, which makes this a test for
            // the prefix.
            EXPECT_EQ(result.titles[0].text.rfind("übersetzt", 0), 0u);
        }
    }
}

TEST_F(CaptionJobPipeline, AThreadCountReachesTheRecogniser) {
    speech_threads = 3;
    EXPECT_EQ(run("").error, "");
    EXPECT_EQ(seen_options.threads, 3);
}

TEST_F(CaptionJobPipeline, ProgressAndLiveTextReachTheCallbacks) {
    run("");
    // The fake reports one segment, and its 71 characters must arrive uncut.
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].size(), 71u);
    // The mix's halfway point, the engine's 10 % and the clamped segment end at the duration.
    EXPECT_NE(std::find(progress.begin(), progress.end(), std::pair<int, double>{500, 2.0}),
              progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), std::pair<int, double>{100, 0.4}),
              progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), std::pair<int, double>{1000, 4.0}),
              progress.end());
}

TEST_F(CaptionJobPipeline, CancelEndsWithThatStepsSentenceAndLeavesNoAudio) {
    struct Case {
        int at_stage;
        std::string target, error;
    };
    // Stage 0 means cancelled before the job begins. Stages 3 and 5 expect the sentences of the
    // recognising and translating fakes. At stage 4 the recogniser has already succeeded, so that
    // sentence has to come from the job itself.
    for (const Case& c : {Case{0, "", "cancelled"}, Case{3, "", "speech recognition was cancelled"},
                          Case{4, "", "cancelled"}, Case{5, "de", "translation was cancelled"}}) {
        stages.clear();
        // A cancelled token stays cancelled, so without these resets the later cases would stop
        // before reaching their own stage.
        mix_cancel.reset();
        abort.reset();
        if (c.at_stage == 0) {
            mix_cancel.cancel();
            abort.cancel();
            at_stage = nullptr;
        } else {
            at_stage = [this, c](int s) {
                // The tokens are set inside the stage event, before that stage's service is
                // called, so the service finds them already cancelled.
                if (s == c.at_stage) {
                    mix_cancel.cancel();
                    abort.cancel();
                }
            };
        }
        auto result = run(c.target);
        EXPECT_EQ(result.error, c.error) << c.at_stage;
        EXPECT_TRUE(result.titles.empty());
        EXPECT_TRUE(work_root_empty()) << c.at_stage;
    }
    at_stage = nullptr;
}

TEST_F(CaptionJobPipeline, FailuresCarryTheirSentences) {
    auto s = services();
    // The generic parameters accept whatever the job passes. The explicit bool is needed because a
    // body that only throws would otherwise deduce void, which does not fit the callback.
    s.recognise = [](auto&&...) -> bool { throw std::bad_alloc(); };
    auto result = run("", s);
    EXPECT_EQ(result.error, "not enough memory to turn the speech of this timeline into text");
    EXPECT_TRUE(work_root_empty());

    // Starting from a fresh set drops the throwing recogniser of the previous step.
    s = services();
    s.recognise = [](auto&&...) -> bool { throw std::runtime_error("model exploded"); };
    EXPECT_EQ(run("", s).error, "model exploded");

    s = services();
    s.mix = [](auto&&, auto&&, auto&&, std::string& error, auto&&) {
        error = "the project has no clips to listen to";
        return false;
    };
    EXPECT_EQ(run("", s).error, "the project has no clips to listen to");
    EXPECT_TRUE(work_root_empty());
}

TEST_F(CaptionJobPipeline, KeepSpeechWritesTheDebugLogAndCopies) {
    CaptionJobRequest request;
    request.work_root = root / "work";
    fs::create_directories(request.work_root);
    // Work and debug folders lie side by side, so the work folder can be checked for leftovers
    // while the debug copies remain.
    request.debug_folder = root / "debug";
    request.keep_speech = true;
    // Two runs show that the log is appended to and not replaced. The null tokens also cover a job
    // that cannot be cancelled.
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(run_caption_job_body(request, services(), events(), nullptr, nullptr).error, "");
    std::ifstream log(request.debug_folder / "log.txt");
    std::stringstream text;
    text << log.rdbuf();
    // The phrase times are those of the recognised cues, 2.2, 2.4 and 2.9, without the lead-in and
    // lead-out that shaping adds.
    const std::string one = "mix_seconds=4\nphrases=2 first_end=2.2 last_start=2.4 last_end=2.9 "
                            "language=fr\n";
    EXPECT_EQ(text.str(), one + one);
    EXPECT_TRUE(fs::exists(request.debug_folder / "mix.wav"));
    EXPECT_TRUE(fs::exists(request.debug_folder / "speech16k.wav"));
    EXPECT_TRUE(fs::is_empty(request.work_root));
}

TEST(CaptionJobLog, LineNamesLanguagePhrasesAndDevices) {
    SpeechResult r;
    r.language = "de";
    r.device = "CPU";
    // Default cues suffice, as the line reports just their number.
    r.cues.resize(3);
    EXPECT_EQ(caption_job_log_line(r, -1),
              "speech to text: language=de phrases=3 device=CPU (asked -1)");
}

} // namespace
} // namespace vemo
