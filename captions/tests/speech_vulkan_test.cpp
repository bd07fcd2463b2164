// Recognition over ggml's Vulkan back end on a real device. Machines without a graphics card
// still have Mesa's software device ("llvmpipe"), which ggml offers only when
// GGML_VK_VISIBLE_DEVICES names it. Debian 12's llvmpipe crashes in ggml's fused shaders, so
// the cases also set GGML_VK_DISABLE_FUSION. ggml reads its environment once per process when it
// first starts its back ends, so every case runs in a process of its own: the transcription tool,
// or this test program started again for one test (a "threadsafe" death test).
#include "captions/caption_job.h"
#include "captions/speech_recognition.h"
#include "testing/caption_models.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// The Vulkan device types vulkaninfo reports ("PHYSICAL_DEVICE_TYPE_CPU", ...); empty when it
// finds no device or is not installed.
std::vector<std::string> vulkan_device_types() {
    std::string out;
    std::string err;
    std::vector<std::string> types;
    if (testing::run_program({"vulkaninfo", "--summary"}, &out, &err) != 0)
        return types;
    const std::regex line(R"(deviceType\s*=\s*(\S+))");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        types.push_back((*it)[1]);
    return types;
}

// Why the software-device cases cannot run here; empty when they can.
std::string why_no_vulkan_device() {
    if (!whisper_backend())
        return "the speech engine is not available in this build";
#ifndef VEMO_HAVE_SPEECH_VULKAN
    return "this build has no Vulkan back end for speech recognition";
#else
    if (vulkan_device_types().empty())
        return "vulkaninfo finds no Vulkan device";
    return {};
#endif
}

fs::path speech_wav() {
    const fs::path raw = testing::run_folder() / "espeak-vulkan.wav";
    if (!fs::exists(raw)) {
        EXPECT_EQ(testing::run_program({"espeak-ng", "-w", raw.string(),
                                        "The quick brown fox jumps over the lazy dog."}),
                  0);
    }
    return testing::ffmpeg_fixture(
        "speech-vulkan.wav", {"-i", raw.string(), "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le"});
}

struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

void name_the_software_device() {
    setenv("GGML_VK_VISIBLE_DEVICES", "0", 1);
    setenv("GGML_VK_DISABLE_FUSION", "1", 1);
}

// vemo_transcribe with the software device named (or without GGML_VK_VISIBLE_DEVICES when
// `visible` is false), started through env(1) so that this process's environment stays as it is.
ToolRun transcribe_tool(bool visible, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"env", "-u", "GGML_VK_VISIBLE_DEVICES",
                                     "GGML_VK_DISABLE_FUSION=1"};
    if (visible)
        argv.push_back("GGML_VK_VISIBLE_DEVICES=0");
    argv.push_back(VEMO_TRANSCRIBE_TOOL);
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun run;
    run.code = testing::run_program(argv, &run.out, &run.err);
    return run;
}

// The device name of a "--gpus" listing's first line.
std::string first_device_name(const std::string& listing) {
    std::smatch m;
    if (!std::regex_search(listing, m, std::regex("^0\t([^\t\n]+)\t")))
        return {};
    return m[1];
}

#ifdef VEMO_TRANSCRIBE_TOOL
TEST(SpeechVulkan, TheSoftwareDeviceIsListedOnlyWhenNamed) {
    if (const std::string why = why_no_vulkan_device(); !why.empty())
        GTEST_SKIP() << why;
    const ToolRun named = transcribe_tool(true, {"--gpus"});
    ASSERT_EQ(named.code, 0) << named.err;
    const std::regex listing("0\t([^\t\n]+)\t([0-9]+)\t([01])\ndefault=0\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(named.out, m, listing)) << named.out;
    EXPECT_NE(m[1], "GPU"); // the device's own description
    EXPECT_GT(std::stoull(m[2]), 0u);

    // ggml offers a device of the processor type only when it is named: with nothing but the
    // software device, the list is empty and the default is the processor.
    const std::vector<std::string> types = vulkan_device_types();
    if (std::all_of(types.begin(), types.end(),
                    [](const std::string& t) { return t == "PHYSICAL_DEVICE_TYPE_CPU"; })) {
        const ToolRun plain = transcribe_tool(false, {"--gpus"});
        EXPECT_EQ(plain.code, 0) << plain.err;
        EXPECT_EQ(plain.out, "default=-1\n");
    }
}

// The tool's device choice, given and by default: the listed device does the work and names
// itself.
TEST(SpeechVulkan, TheToolRecognisesOnTheChosenDevice) {
    if (const std::string why = why_no_vulkan_device(); !why.empty())
        GTEST_SKIP() << why;
    const std::string name = first_device_name(transcribe_tool(true, {"--gpus"}).out);
    ASSERT_FALSE(name.empty());
    const std::string model = testing::random_whisper_model().string();
    const std::string wav = speech_wav().string();
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "--device 0" : "the default device");
        std::vector<std::string> args;
        if (given)
            args = {"--device", "0"};
        args.insert(args.end(), {model, wav, "--language", "en"});
        const ToolRun run = transcribe_tool(true, args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err.rfind("language=en device=" + name + " cues=", 0), 0u) << run.err;
        if (!run.out.empty()) {
            EXPECT_EQ(run.out.rfind("\xEF\xBB\xBF"
                                    "1\r\n00:",
                                    0),
                      0u)
                << run.out;
        }
    }
}
#endif

// The checks of a child process (the death test's statement, which must end the process): each
// failure is a line on standard error and exit status 1.
class ChildChecks {
public:
    void expect(bool ok, const std::string& what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what.c_str());
            failed_ = true;
        }
    }
    // exit(), not _Exit(): the child's own test folder is removed on the way out.
    [[noreturn]] void finish() { std::exit(failed_ ? 1 : 0); }

private:
    bool failed_ = false;
};

SpeechResult recognise_in_child(ChildChecks& checks, int gpu_index, bool& ok) {
    SpeechOptions options;
    options.threads = 2;
    options.language = "en";
    options.gpu_index = gpu_index;
    SpeechResult result;
    std::string error;
    ok = recognize_speech(speech_wav(), testing::random_whisper_model(), options, {}, nullptr,
                          result, error);
    checks.expect(ok, "recognition failed: " + error);
    return result;
}

void expect_well_formed(ChildChecks& checks, const SpeechResult& result, double seconds) {
    for (const SpeechCue& cue : result.cues) {
        checks.expect(cue.start >= 0.0 && cue.start < cue.end && cue.end <= seconds + 0.01,
                      "cue times inside the audio");
        checks.expect(!cue.text.empty(), "cue text");
        for (const SpeechWord& w : cue.words)
            checks.expect(w.start >= cue.start && w.end <= cue.end, "word inside its cue");
    }
}

void recognise_on_the_software_device() {
    ChildChecks checks;
    name_the_software_device();
    const std::vector<GpuDevice> gpus = list_gpus();
    checks.expect(gpus.size() == 1, "one device listed");
    if (gpus.empty())
        checks.finish();
    checks.expect(gpus[0].index == 0 && !gpus[0].name.empty() && gpus[0].total_memory > 0,
                  "the device's index, description and memory");
    bool ok = false;
    const SpeechResult result = recognise_in_child(checks, 0, ok);
    checks.expect(result.device == gpus[0].name, "device \"" + result.device + "\"");
    checks.expect(result.language == "en", "language");
    checks.expect(caption_job_log_line(result, 0) ==
                      "speech to text: language=en phrases=" + std::to_string(result.cues.size()) +
                          " device=" + gpus[0].name + " (asked 0)",
                  "log line " + caption_job_log_line(result, 0));
    expect_well_formed(checks, result,
                       std::stod(testing::ffprobe_value(speech_wav(), "format=duration")));

    // A device index past the list: whisper finds no such GPU and the processor does the work.
    const SpeechResult past = recognise_in_child(checks, static_cast<int>(gpus.size()), ok);
    checks.expect(past.device == "CPU", "past the list: device \"" + past.device + "\"");
    expect_well_formed(checks, past,
                       std::stod(testing::ffprobe_value(speech_wav(), "format=duration")));
    checks.finish();
}

TEST(SpeechVulkan, RecognitionRunsOnTheSoftwareDevice) {
    if (const std::string why = why_no_vulkan_device(); !why.empty())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(recognise_on_the_software_device(), ::testing::ExitedWithCode(0), "");
}

// A Vulkan loader that cannot be loaded keeps ggml's Vulkan back end out: nothing is listed even
// with the device named, and a GPU choice runs on the processor.
void recognise_without_the_loader() {
    ChildChecks checks;
    ensure_vulkan("libvulkan-absent-for-tests.so.1");
    const char* disabled = std::getenv("GGML_DISABLE_VULKAN");
    checks.expect(disabled && std::string(disabled) == "1", "GGML_DISABLE_VULKAN=1");
    name_the_software_device();
    checks.expect(list_gpus().empty(), "no device listed");
    bool ok = false;
    const SpeechResult result = recognise_in_child(checks, 0, ok);
    checks.expect(result.device == "CPU", "device \"" + result.device + "\"");
    checks.finish();
}

TEST(SpeechVulkan, AMissingLoaderLeavesTheProcessor) {
    if (!whisper_backend())
        GTEST_SKIP() << "the speech engine is not available in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(recognise_without_the_loader(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vemo
