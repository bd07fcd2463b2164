// The recognition run over the real whisper.cpp with a random-weight model made at test time.
#include "captions/speech_recognition.h"

#include "engine/ops/wav_pcm16.h"
#include "testing/caption_models.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Samples are interleaved, and the writer takes frames rather than samples: 4410 stereo values are
// 2205 frames. The channel count must not be zero, as it divides the size.
fs::path write_samples(const std::string& name, int rate, int channels,
                       const std::vector<std::int16_t>& samples) {
    const fs::path file = testing::scratch_folder("speech") / name;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // caller still gets the path after a failure.
    EXPECT_TRUE(write_wav_pcm16(file, rate, channels, samples.data(),
                                samples.size() / static_cast<std::size_t>(channels), error))
        << error;
    return file;
}

// espeak-ng speech, `repeat` times the sentence with pauses, at 16 kHz mono or as asked.
fs::path speech_wav(const std::string& name, int repeat, int rate = 16000, int channels = 1) {
    const fs::path raw = testing::run_folder() / ("espeak-" + name + ".wav");
    std::string text;
    for (int i = 0; i < repeat; ++i)
        text += "The quick brown fox jumps over the lazy dog. Then it rests for a while. ";
    // The synthesised file is kept under its name alone, so a later call with the same name reuses
    // it even if `repeat` differs. Each length of text therefore needs a name of its own.
    if (!fs::exists(raw)) {
        EXPECT_EQ(testing::run_program({"espeak-ng", "-w", raw.string(), text}), 0);
    }
    return testing::ffmpeg_fixture(name, {"-i", raw.string(), "-ar", std::to_string(rate), "-ac",
                                          std::to_string(channels), "-c:a", "pcm_s16le"});
}

// Few threads: the machine is shared, and whisper's spinning workers suffer from crowding.
SpeechOptions two_threads() {
    SpeechOptions o;
    o.threads = 2;
    return o;
}

// Every case needs the real engine; a build without it says so.
class SpeechRecognition : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the cases below can rely on
    // a backend being there.
    void SetUp() override {
        if (!whisper_backend())
            GTEST_SKIP() << "the speech engine is not available in this build";
    }
};

// Everything one run reports, gathered so that a test can check it after the call. `progress`
// keeps the percentages in the order they arrived, which lets tests check both order and repeats.
struct Outcome {
    bool ok = false;
    std::string error;
    SpeechResult result;
    std::vector<int> progress;
};

// A null `cancel` runs without a token. The progress callback holds a reference to the local
// `run`, so it must not be called once recognize_speech has returned.
Outcome recognise(const fs::path& wav, const fs::path& model, SpeechOptions options = two_threads(),
                  const CancelToken* cancel = nullptr) {
    Outcome run;
    run.ok = recognize_speech(
        wav, model, options, [&](int p) { run.progress.push_back(p); }, cancel, run.result,
        run.error);
    return run;
}

TEST_F(SpeechRecognition, RefusalsBeforeTheModelLoads) {
    const fs::path model = testing::random_whisper_model();
    const fs::path dir = testing::scratch_folder("speech");
    struct Case {
        const char* name;
        fs::path wav;
        fs::path model;
        std::string error;
    };
    // Each case has a single fault, so the table does not fix which check comes first. At 16 kHz,
    // 1599 samples are one short of the 0.1 s minimum. The hand-made WAV header passes its length
    // of 48 explicitly, because a string built from the bare literal would end at the first zero
    // byte.
    const std::vector<Case> cases = {
        {"no model file", write_samples("a.wav", 16000, 1, std::vector<std::int16_t>(3200)),
         dir / "none.bin", "the speech model file is missing"},
        {"model is a folder", write_samples("a.wav", 16000, 1, std::vector<std::int16_t>(3200)),
         dir, "the speech model file is missing"},
        {"no WAV", dir / "none.wav", model, "cannot open the WAV file"},
        {"1599 samples", write_samples("s.wav", 16000, 1, std::vector<std::int16_t>(1599)), model,
         "the audio is too short to recognise"},
        // 0.05 s of 44.1 kHz stereo holds 4410 samples but only 800 once at 16 kHz mono.
        {"44.1 kHz stereo is resampled first",
         write_samples("r.wav", 44100, 2, std::vector<std::int16_t>(4410)), model,
         "the audio is too short to recognise"},
        {"zero channels",
         testing::write_file(dir / "z.wav",
                             std::string("RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\0\0\x80\x3e\0\0"
                                         "\0\0\0\0\0\0\x10\0data\x04\0\0\0\1\0\1\0",
                                         48)),
         model, "the audio is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = recognise(c.wav, c.model);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error, c.error);
        // No progress at all, not even 0, may be reported for a run that is refused.
        EXPECT_TRUE(run.progress.empty());
    }
}

TEST_F(SpeechRecognition, ModelWithoutWeightsCannotBeLoaded) {
#ifdef VEMO_WHISPER_TEST_MODELS
    const fs::path wav = write_samples("a.wav", 16000, 1, std::vector<std::int16_t>(3200));
    ::testing::internal::CaptureStderr();
    const Outcome run =
        recognise(wav, fs::path(VEMO_WHISPER_TEST_MODELS) / "for-tests-ggml-tiny.bin");
    // Reading the captured text also ends the capture, so it is done once, straight after the run.
    // An empty string shows that the engine's log lines do not reach stderr even when loading
    // fails.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(run.ok);
    // The message carries the file name without its folder.
    EXPECT_EQ(run.error, "the speech model could not be loaded (for-tests-ggml-tiny.bin)");
    // A file that is not a model at all.
    const Outcome junk = recognise(
        wav, testing::write_file(testing::scratch_folder("m") / "junk.bin", "not a model"));
    EXPECT_EQ(junk.error, "the speech model could not be loaded (junk.bin)");
#else
    GTEST_SKIP() << "no whisper.cpp test models in this build";
#endif
}

// The limit is inclusive: 1600 samples at 16 kHz are exactly 0.1 s, one sample more than the
// refused case above. Such a run succeeds with no cues and reports progress once, as 100.
TEST_F(SpeechRecognition, ExactlyOneTenthOfASecondRunsWithoutCues) {
    const Outcome run =
        recognise(write_samples("t.wav", 16000, 1, std::vector<std::int16_t>(1600, 100)),
                  testing::random_whisper_model());
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_TRUE(run.result.cues.empty());
    EXPECT_EQ(run.result.device, "CPU");
    EXPECT_EQ(run.progress, std::vector<int>{100});
}

TEST_F(SpeechRecognition, SpeechGivesCuesInsideTheAudioSilently) {
    // At 44.1 kHz stereo the audio has to be resampled and mixed down first, so wrong scaling
    // would show as cue times beyond the measured duration.
    const fs::path wav = speech_wav("speech441.wav", 2, 44100, 2);
    const double seconds = std::stod(testing::ffprobe_value(wav, "format=duration"));
    SpeechOptions options = two_threads();
    // Asks for the first GPU: where ggml offers none (a software device is offered only when
    // GGML_VK_VISIBLE_DEVICES names it), the processor does the work.
    options.gpu_index = 0;
    const std::vector<GpuDevice> gpus = list_gpus();
    std::vector<std::pair<double, std::string>> live;
    options.on_segment = [&](double end, const std::string& text) { live.emplace_back(end, text); };
    ::testing::internal::CaptureStderr();
    const Outcome run = recognise(wav, testing::random_whisper_model(), options);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.result.device, gpus.empty() ? "CPU" : gpus[0].name);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_EQ(std::count(run.progress.begin(), run.progress.end(), 100), 1);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    // Random weights give unpredictable text and perhaps no cues, so only rules that hold for
    // whatever comes out are checked: times in order, words within their cue, no empty text.
    for (const SpeechCue& cue : run.result.cues) {
        EXPECT_GE(cue.start, 0.0);
        EXPECT_LT(cue.start, cue.end);
        // The slack equals one step of whisper's timestamps, a hundredth of a second.
        EXPECT_LE(cue.end, seconds + 0.01);
        EXPECT_FALSE(cue.text.empty());
        for (const SpeechWord& w : cue.words) {
            EXPECT_GE(w.start, cue.start);
            EXPECT_LE(w.end, cue.end);
        }
    }
    for (const auto& [end, text] : live)
        EXPECT_LE(end, seconds + 30.0); // chunk-relative times are shifted by the chunk start
}

TEST_F(SpeechRecognition, CancelStopsARunWithinSeconds) {
    const fs::path wav = speech_wav("speech_long.wav", 8);
    CancelToken cancel;
    // The token is set from another thread while the run blocks this one. No fatal assertion may
    // come between here and the join, because destroying a joinable thread ends the process.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.cancel();
    });
    // The measured time also includes getting the model, as that argument is evaluated after this
    // point.
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome run = recognise(wav, testing::random_whisper_model(), two_threads(), &cancel);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stopper.join();
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, "speech recognition was cancelled");
    // The run stops at the flag instead of going through the rest of the audio; the room is for
    // a busy machine, and the progress below shows it never reached the end.
    EXPECT_LT(took, 30.0);
    EXPECT_TRUE(std::find(run.progress.begin(), run.progress.end(), 100) == run.progress.end());

    // A token that is set before the run starts must give the same error as one set midway.
    CancelToken early{true};
    const Outcome before = recognise(wav, testing::random_whisper_model(), two_threads(), &early);
    EXPECT_EQ(before.error, "speech recognition was cancelled");
}

TEST_F(SpeechRecognition, SixtySecondsDetectTheLanguageFirst) {
    const fs::path wav = speech_wav("speech_minute.wav", 14);
    // Detection over windows starts at 60 s of audio. The length depends on the synthesiser's
    // pace, so it is checked before the run.
    ASSERT_GE(std::stod(testing::ffprobe_value(wav, "format=duration")), 60.0);
    const Outcome run = recognise(wav, testing::random_whisper_model());
    ASSERT_TRUE(run.ok) << run.error;
    // With random weights the detected language is arbitrary, so only its presence can be tested.
    EXPECT_FALSE(run.result.language.empty()); // the windows' vote, kept for every chunk
}

} // namespace
} // namespace vemo
