// The recognition run's own decisions (GPU fall-backs, language pinning and detection windows,
// beam retries, progress) over a fake backend that plays devices, log phrases and results.
#include "captions/speech_recognition.h"
#include "captions/speech_threads.h"

#include "engine/ops/wav_pcm16.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// What one decode call was given, noted by FakeModel::decode. `count` is in samples, and `gpu`
// tells how the model was loaded, not where the run believes it works.
struct Decode {
    std::string language;
    bool beam;
    int count;
    bool gpu;
    int threads;
};

// Declared early because the two classes need each other: the model keeps a reference to the
// backend, and the backend creates models. The model methods that use the backend's fields are
// defined after both.
class FakeBackend;

// Made anew by each load. It writes its records into the backend, which the test owns, so they
// outlive the model and add up over a fall-back. The backend must outlive its models.
class FakeModel final : public SpeechModel {
public:
    FakeModel(FakeBackend& backend, bool gpu) : backend_(backend), gpu_(gpu) {}
    int decode(const DecodeParams& p, const float* samples, int count) override;
    int segment_count() override { return cues_ ? 1 : 0; }
    std::string segment_text(int) override { return " words here"; }
    // In hundredths of a second from the chunk start, so a chunk at 28 s gives a cue from 28.1 to
    // 29.5.
    std::int64_t segment_t0(int) override { return 10; }
    std::int64_t segment_t1(int) override { return 150; }
    int token_count(int) override { return 0; }
    TokenInfo token(int, int) override { return {}; }
    int token_eot() override { return 50257; }
    int full_lang_id() override;
    int pcm_to_mel(const float*, int count, int) override;
    int lang_auto_detect(int, float* probabilities) override;
    int audio_width() override;

private:
    FakeBackend& backend_;
    bool gpu_;
    // Set by the latest decode that was not aborted, so a beam retry can turn an empty result into
    // one segment.
    bool cues_ = false;
};

// Plays the engine for one run. The fields up to `cancel_in_detection` are set by a test
// beforehand, and the vectors and counter after them record what the run asked for. Records are
// never cleared here, so each run that is checked gets a fresh backend.
class FakeBackend final : public SpeechBackend {
public:
    std::vector<BackendDevice> device_list;
    bool gpu_load_fails = false;
    // Sent to the log callback during a GPU load that succeeds. The run learns from such lines
    // whether the GPU is really in use, as the load result alone does not tell.
    std::vector<std::string> gpu_log = {"whisper_backend_init_gpu: using Vulkan0 backend"};
    // Returned by decode on a model loaded for the GPU. Zero is success, and another value appears
    // as the code in the run's error unless a fall-back follows.
    int gpu_decode_code = 0;
    int cpu_decode_code = 0;
    bool greedy_gives_cues = true;
    bool beam_gives_cues = true;
    // An index into the codes in lang_str. It differs from `detected_id` so that a test can tell a
    // language taken from a decode from one voted for over the detection windows.
    int spoken_id = 2;   // "de"
    int detected_id = 3; // "es"
    int width = 384;     // the tiny model's
    CancelToken* cancel_in_detection = nullptr;

    std::vector<std::pair<bool, int>> loads; // use_gpu, device
    std::vector<Decode> decodes;
    int mel_windows = 0;
    std::vector<int> detection_threads;

    std::vector<BackendDevice> devices() override { return device_list; }
    // The attempt is recorded before it can fail, so failed GPU loads show up in `loads` as well.
    // A null result stands for a failed load.
    std::unique_ptr<SpeechModel> load(const std::string&, bool use_gpu, int device,
                                      const std::function<void(const char*)>& log) override {
        loads.emplace_back(use_gpu, device);
        log("whisper_init_with_params_no_state: loading a model now");
        if (use_gpu && gpu_load_fails)
            return nullptr;
        if (use_gpu)
            for (const std::string& line : gpu_log)
                log(line.c_str());
        return std::make_unique<FakeModel>(*this, use_gpu);
    }
    int lang_max_id() override { return 99; }
    // Only ids 0 to 3 have a code. Others give null, even those below the 99 that lang_max_id
    // reports.
    const char* lang_str(int id) override {
        static const char* codes[] = {"en", "zh", "de", "es"};
        return id >= 0 && id < 4 ? codes[id] : nullptr;
    }
};

// The call is recorded first, so an aborted decode counts too. The abort check comes before
// `cues_` changes, which leaves the earlier segments in place. The callbacks are called without a
// null check, so the run has to supply them.
int FakeModel::decode(const DecodeParams& p, const float*, int count) {
    backend_.decodes.push_back({p.language, p.beam_search, count, gpu_, p.threads});
    // Each decode goes through the full range, as whisper does, so the run must turn several such
    // ranges into one rising count.
    for (int percent : {0, 50, 100})
        p.on_progress(percent);
    if (p.should_abort())
        return 5;
    cues_ = p.beam_search ? backend_.beam_gives_cues : backend_.greedy_gives_cues;
    // `cues_` is already set here, so a callback that reads the segments finds the new one. The
    // return code comes later, which means a failing decode has still announced a segment.
    if (cues_)
        p.on_new_segments(1);
    return gpu_ ? backend_.gpu_decode_code : backend_.cpu_decode_code;
}
int FakeModel::full_lang_id() {
    return backend_.spoken_id;
}
int FakeModel::pcm_to_mel(const float*, int count, int threads) {
    // A detection window is 30 s long: 30 x 16000 samples.
    EXPECT_EQ(count, 480000);
    ++backend_.mel_windows;
    backend_.detection_threads.push_back(threads);
    return 0;
}
int FakeModel::audio_width() {
    return backend_.width;
}
int FakeModel::lang_auto_detect(int threads, float* probabilities) {
    backend_.detection_threads.push_back(threads);
    // Sets the token while detection is under way, so the run has to notice it before the first
    // decode.
    if (backend_.cancel_in_detection)
        backend_.cancel_in_detection->cancel();
    // The caller's array must reach at least index `detected_id`. The other entries are left as
    // they were.
    probabilities[backend_.detected_id] = 0.9f;
    return backend_.detected_id;
}

// 16 kHz mono: silence with a -20 dB tone between `from` and `to` seconds.
fs::path tone_wav(double seconds, double from, double to) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * 16000));
    // Equal `from` and `to` leave the file silent, and the size check stops a tone that would run
    // past the end. The amplitude 3276 is a tenth of full scale, hence -20 dB, and 0.2 radians a
    // sample is about 509 Hz.
    for (std::size_t i = static_cast<std::size_t>(from * 16000);
         i < static_cast<std::size_t>(to * 16000) && i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(3276 * std::sin(double(i) * 0.2));
    const fs::path file = testing::scratch_folder("fake") / "tone.wav";
    std::string error;
    EXPECT_TRUE(write_wav_pcm16(file, 16000, 1, s.data(), s.size(), error)) << error;
    return file;
}

// Written once for the whole process. FakeBackend ignores the path and the content, but the run
// refuses a model file that does not exist.
fs::path model_file() {
    static const fs::path file =
        testing::write_file(testing::scratch_folder("fake") / "model.bin", "fake");
    return file;
}

struct Outcome {
    bool ok;
    std::string error;
    SpeechResult result;
    std::vector<int> progress;
};

Outcome run(FakeBackend& backend, const fs::path& wav, SpeechOptions options = {},
            const CancelToken* cancel = nullptr) {
    Outcome o;
    o.ok = recognize_speech(
        &backend, wav, model_file(), options, [&](int p) { o.progress.push_back(p); }, cancel,
        o.result, o.error);
    return o;
}

TEST(SpeechRunFake, GpuAttemptsAndFallBacks) {
    const fs::path wav = tone_wav(5, 1, 4);
    // The processor comes first so that a place in this list differs from a GPU index: index 1 is
    // the Radeon, third in the list. The integrated GPU has an empty first name, which brings out
    // the fall-back to "Vulkan0".
    const std::vector<BackendDevice> devices = {
        {BackendDevice::Type::cpu, "CPU", "CPU", 0},
        {BackendDevice::Type::integrated_gpu, "", "Vulkan0", 1 << 30},
        {BackendDevice::Type::gpu, "Radeon", "Vulkan1", 8ull << 30},
    };
    struct Case {
        const char* name;
        int gpu_index;
        bool load_fails;
        std::vector<std::string> log;
        int gpu_code;
        int cpu_code;
        bool ok;
        std::string device;
        std::string error;
        std::vector<std::pair<bool, int>> loads;
    };
    // A failed GPU load leads to a second load, {false, 0}. Without the "using" phrase the loaded
    // model counts as a processor run, so one load is enough. Code 7 from a working GPU repeats
    // the run on the processor. After a "failed to initialize" line the same code is final,
    // because the processor had already done the work.
    const std::vector<Case> cases = {
        {"GPU used",
         1,
         false,
         {"whisper_backend_init_gpu: using Vulkan1 backend"},
         0,
         0,
         true,
         "Radeon",
         "",
         {{true, 1}}},
        {"name from ggml's name",
         0,
         false,
         {"whisper_backend_init_gpu: using Vulkan0 backend"},
         0,
         0,
         true,
         "Vulkan0",
         "",
         {{true, 0}}},
        {"no such device",
         5,
         false,
         {"whisper_backend_init_gpu: using Vulkan5 backend"},
         0,
         0,
         true,
         "GPU",
         "",
         {{true, 5}}},
        {"GPU load fails: processor", 1, true, {}, 0, 0, true, "CPU", "", {{true, 1}, {false, 0}}},
        {"no 'using' phrase: a processor run", 1, false, {}, 0, 0, true, "CPU", "", {{true, 1}}},
        {"short phrase is ignored",
         1,
         false,
         {"whisper_backend_init_gpu: usin"},
         0,
         0,
         true,
         "CPU",
         "",
         {{true, 1}}},
        {"GPU run fails: whole run again on the processor",
         1,
         false,
         {"whisper_backend_init_gpu: using Vulkan1 backend"},
         7,
         0,
         true,
         "CPU",
         "",
         {{true, 1}, {false, 0}}},
        {"GPU failed to start and the run fails",
         1,
         false,
         {"whisper_backend_init_gpu: using Vulkan1 backend",
          "whisper_backend_init_gpu: failed to initialize Vulkan1"},
         7,
         0,
         false,
         "CPU",
         "the speech model could not process the audio (code 7)",
         {{true, 1}}},
        {"processor run fails",
         -1,
         false,
         {},
         0,
         3,
         false,
         "CPU",
         "the speech model could not process the audio (code 3)",
         {{false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        backend.device_list = devices;
        backend.gpu_load_fails = c.load_fails;
        backend.gpu_log = c.log;
        backend.gpu_decode_code = c.gpu_code;
        backend.cpu_decode_code = c.cpu_code;
        SpeechOptions options;
        options.gpu_index = c.gpu_index;
        const Outcome o = run(backend, wav, options);
        EXPECT_EQ(o.ok, c.ok);
        EXPECT_EQ(o.error, c.error);
        // The device is filled in for failed runs too, so it is compared in each case.
        EXPECT_EQ(o.result.device, c.device);
        EXPECT_EQ(backend.loads, c.loads);
    }
    FakeBackend none;
    // The model file stands in for the audio: it exists, but its four bytes hold no WAV header.
    EXPECT_FALSE(run(none, model_file()).ok); // not a WAV
}

TEST(SpeechRunFake, ListAndDefaultGpu) {
    FakeBackend backend;
    backend.device_list = {{BackendDevice::Type::cpu, "CPU", "CPU", 0},
                           {BackendDevice::Type::integrated_gpu, "", "", 5},
                           {BackendDevice::Type::accelerator, "NPU", "NPU", 0},
                           {BackendDevice::Type::gpu, "Discrete", "Vulkan1", 9}};
    // Processors and accelerators are left out, and the index counts GPUs only: "Discrete" is
    // fourth in the list but has index 1. When both names are empty, "GPU" is used.
    const std::vector<GpuDevice> gpus = list_gpus(&backend);
    ASSERT_EQ(gpus.size(), 2u);
    EXPECT_EQ(gpus[0].index, 0);
    EXPECT_EQ(gpus[0].name, "GPU");
    EXPECT_TRUE(gpus[0].integrated);
    EXPECT_EQ(gpus[1].index, 1);
    EXPECT_EQ(gpus[1].name, "Discrete");
    EXPECT_EQ(gpus[1].total_memory, 9u);
    EXPECT_TRUE(list_gpus(nullptr).empty());

    GpuDevice integrated{0, "i", 0, true};
    GpuDevice discrete{1, "d", 0, false};
    // A discrete GPU wins although the integrated one is listed first. With no GPU the answer is
    // -1, the index that also asks for a processor run.
    EXPECT_EQ(default_gpu_index({integrated, discrete}), 1);
    EXPECT_EQ(default_gpu_index({integrated}), 0);
    EXPECT_EQ(default_gpu_index({}), -1);
}

TEST(SpeechRunFake, LanguageIsPinnedAfterTheFirstChunkWithCues) {
    const fs::path wav = tone_wav(45, 0, 45); // speech throughout: chunks [0, 28] and [28, 45]
    FakeBackend backend;
    const Outcome o = run(backend, wav);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(backend.mel_windows, 0); // under a minute: whisper detects in the first chunk
    ASSERT_EQ(backend.decodes.size(), 2u);
    EXPECT_EQ(backend.decodes[0].language, "auto");
    // The second chunk gets the language the model reported after the first decode, so the chunks
    // of one file cannot drift into different languages.
    EXPECT_EQ(backend.decodes[1].language, "de");
    EXPECT_EQ(o.result.language, "de");
    ASSERT_EQ(o.result.cues.size(), 2u);
    EXPECT_DOUBLE_EQ(o.result.cues[1].start, 28.1);
    EXPECT_EQ(o.result.cues[1].text, "words here");

    SpeechOptions french;
    french.language = "fr";
    FakeBackend given;
    const Outcome f = run(given, wav, french);
    ASSERT_TRUE(f.ok);
    for (const Decode& d : given.decodes)
        EXPECT_EQ(d.language, "fr");
    // The fake still reports "de" as spoken, so this shows that the language asked for is kept
    // over the model's own finding.
    EXPECT_EQ(f.result.language, "fr");
}

TEST(SpeechRunFake, AMinuteOfAudioVotesOverDetectionWindows) {
    FakeBackend backend;
    const Outcome o = run(backend, tone_wav(60, 0, 0)); // no speech regions: 7 windows
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(backend.mel_windows, 7);
    // The vote gives "es" before the first decode, and the decodes' own "de" does not replace it.
    EXPECT_EQ(o.result.language, "es");
    for (const Decode& d : backend.decodes)
        EXPECT_EQ(d.language, "es");

    FakeBackend speech;
    ASSERT_TRUE(run(speech, tone_wav(60, 0, 60)).ok); // one region: one window from its start
    EXPECT_EQ(speech.mel_windows, 1);

    FakeBackend shorter;
    // The limit is inclusive: 60 s uses detection windows, 59.9 s leaves detection to the first
    // decode.
    ASSERT_TRUE(run(shorter, tone_wav(59.9, 0, 0)).ok);
    EXPECT_EQ(shorter.mel_windows, 0);

    CancelToken cancel;
    FakeBackend cancelled;
    cancelled.cancel_in_detection = &cancel;
    const Outcome c = run(cancelled, tone_wav(60, 0, 0), {}, &cancel);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error, "speech recognition was cancelled");
    EXPECT_TRUE(cancelled.decodes.empty());
}

TEST(SpeechRunFake, BeamRetryNeedsTwoSecondsOfSpeech) {
    // The tone starts at 1.0, so the ends 3.0 and 2.9 give 2.0 s and 1.9 s of speech. Exactly two
    // seconds is enough for a retry.
    for (const auto& [speech_end, retried] : {std::pair{3.0, true}, std::pair{2.9, false}}) {
        SCOPED_TRACE(speech_end);
        FakeBackend backend;
        backend.greedy_gives_cues = false;
        const Outcome o = run(backend, tone_wav(10, 1.0, speech_end));
        ASSERT_TRUE(o.ok) << o.error;
        // Ten seconds make one chunk, so a second decode can only be the retry.
        ASSERT_EQ(backend.decodes.size(), retried ? 2u : 1u);
        EXPECT_FALSE(backend.decodes[0].beam);
        if (retried) {
            EXPECT_TRUE(backend.decodes[1].beam);
            EXPECT_EQ(o.result.cues.size(), 1u);
        }
        // Progress never falls (the retry restarts whisper's own count) and ends at 100 once.
        EXPECT_TRUE(std::is_sorted(o.progress.begin(), o.progress.end()));
        EXPECT_EQ(std::count(o.progress.begin(), o.progress.end(), 100), 1);
        EXPECT_EQ(o.progress.back(), 100);
    }
}

TEST(SpeechRunFake, CancelDuringADecode) {
    // The token is set before the run begins, so it must end before any model is loaded.
    CancelToken cancel{true};
    FakeBackend backend;
    const Outcome early = run(backend, tone_wav(5, 1, 4), {}, &cancel);
    EXPECT_EQ(early.error, "speech recognition was cancelled");
    EXPECT_TRUE(backend.loads.empty());
}

// Every decode and the language detection use one count: the one asked for, else the one the
// loaded model's width gives.
TEST(SpeechRunFake, ThreadsFollowTheModelUnlessAsked) {
    // May be 0 where the platform cannot tell. The same value goes into the expected count below.
    const unsigned hardware = std::thread::hardware_concurrency();
    // Zero means no count was asked for, so the model's width decides. In the last pair the 3
    // asked for applies instead.
    for (const auto& [wanted, width] : {std::pair{0, 32}, std::pair{0, 384}, std::pair{3, 32}}) {
        SCOPED_TRACE(std::to_string(wanted) + " asked, width " + std::to_string(width));
        FakeBackend backend;
        backend.width = width;
        backend.greedy_gives_cues = false; // a beam retry decodes too
        SpeechOptions options;
        options.threads = wanted;
        // More than a minute of audio, so that detection windows run as well as decodes.
        const Outcome o = run(backend, tone_wav(62, 1, 61), options);
        ASSERT_TRUE(o.ok) << o.error;
        // Computed with the production function, so this test checks that the right inputs reach
        // it and that its result reaches each call, not the number itself.
        const int expected = choose_speech_threads(wanted, width, hardware);
        // Without these two checks the loops below would pass on empty records.
        ASSERT_FALSE(backend.decodes.empty());
        ASSERT_FALSE(backend.detection_threads.empty());
        for (const Decode& d : backend.decodes)
            EXPECT_EQ(d.threads, expected);
        for (int t : backend.detection_threads)
            EXPECT_EQ(t, expected);
    }
}

TEST(SpeechRunFake, NoEngineInThisBuild) {
    SpeechResult out;
    // An old value left by the caller must be cleared even when the run is refused at once. The
    // empty progress callback and the null token are accepted here too.
    out.device = "stale";
    std::string error;
    EXPECT_FALSE(
        recognize_speech(nullptr, tone_wav(5, 1, 4), model_file(), {}, {}, nullptr, out, error));
    EXPECT_EQ(error, "the speech engine is not available in this build");
    EXPECT_TRUE(out.device.empty());
}

} // namespace
} // namespace vemo
