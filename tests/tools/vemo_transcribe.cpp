// vemo_transcribe [--device cpu|<index>] <model> <media> [--language xx] [--threads n]:
// recognises the speech of a file and prints the captions as SubRip, shaped as the caption job
// shapes them. A .wav file goes to the speech engine as it is; other media is decoded to a 16 kHz
// mono 16-bit WAV first. The device is the processor or a GPU index of the device list, by
// default the one the model picker offers first; the threads are whisper's, by default chosen
// from the model as the caption job chooses them. Standard error gets "language=<code>
// device=<name> cues=<n>".
// vemo_transcribe --gpus prints the device list, one "<index>\t<name>\t<total memory in
// bytes>\t<integrated 0|1>" line per device, then "default=<index>".
// Exit 0 done, 1 failed (a sentence on standard error), 2 usage.
#include "captions/caption_shaping.h"
#include "captions/speech_recognition.h"
#include "captions/speech_regions.h"
#include "engine/ff/media_error.h"
#include "engine/ops/audio_task.h"
#include "engine/ops/wav_pcm16.h"
#include "engine/ops/wav_resample.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/progress_tracker.h"
#include "montage/model/srt.h"
#include "montage/model/vocabulary.h"
#include "platform/folders.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

int usage() {
    std::fputs("usage: vemo_transcribe [--device cpu|<index>] <model> <media> [--language xx]"
               " [--threads n]\n"
               "       vemo_transcribe --gpus\n",
               stderr);
    return 2;
}

int fail(const std::string& sentence) {
    std::fprintf(stderr, "%s\n", sentence.c_str());
    return 1;
}

bool is_wav(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".wav";
}

// The 16 kHz mono samples the captions are timed against, as the caption job has them.
bool speech_samples(const fs::path& wav, std::vector<std::int16_t>& out, std::string& error) {
    std::vector<std::int16_t> samples;
    int rate = 0;
    int channels = 0;
    if (!vemo::read_wav_pcm16(wav, samples, rate, channels, error))
        return false;
    if (rate == 16000 && channels == 1) {
        out = std::move(samples);
        return true;
    }
    if (rate < 1 || channels < 1) {
        error = "the audio is empty";
        return false;
    }
    return vemo::resample_pcm16(samples.data(), samples.size() / static_cast<std::size_t>(channels),
                                rate, channels, 16000, out, error);
}

int print_gpus() {
    const std::vector<vemo::GpuDevice> gpus = vemo::list_gpus();
    for (const vemo::GpuDevice& g : gpus)
        std::printf("%d\t%s\t%llu\t%d\n", g.index, g.name.c_str(),
                    static_cast<unsigned long long>(g.total_memory), g.integrated ? 1 : 0);
    std::printf("default=%d\n", vemo::default_gpu_index(gpus));
    return 0;
}

// "cpu" is the processor (-1); otherwise a device index of 0 or more.
bool parse_device(const std::string& text, int& index) {
    if (text == "cpu") {
        index = -1;
        return true;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, index);
    return ec == std::errc() && ptr == end && index >= 0;
}

// A thread count of 1 or more.
bool parse_threads(const std::string& text, int& threads) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, threads);
    return ec == std::errc() && ptr == end && threads >= 1;
}

int run(const fs::path& model, const fs::path& media, const std::string& language, int gpu_index,
        int threads) {
    vemo::platform::TempFolder temp("vemo-transcribe-");
    fs::path wav = media;
    if (!is_wav(media)) {
        wav = temp.path() / "speech16k.wav";
        vemo::ff::AudioJobSettings settings;
        settings.codec = vemo::AudioCodec::pcm_s16le;
        settings.sample_rate = 16000;
        settings.channels = 1;
        vemo::ProgressTracker tracker;
        const int entry = tracker.add(media.filename().string(), 0);
        try {
            vemo::ff::transcode_audio(media, wav, settings, &tracker, entry);
        } catch (const std::exception& e) {
            return fail(std::string("cannot decode the audio: ") + e.what());
        }
    }

    vemo::SpeechOptions options;
    options.language = language;
    options.gpu_index = gpu_index;
    options.threads = threads;
    vemo::SpeechResult result;
    std::string error;
    if (!vemo::recognize_speech(wav, model, options, {}, nullptr, result, error))
        return fail(error);

    std::vector<std::int16_t> samples;
    if (!speech_samples(wav, samples, error))
        return fail(error);
    const vemo::CaptionStyle style;
    const std::vector<vemo::SpeechRegion> regions =
        vemo::detect_speech_regions(samples.data(), samples.size(), 16000, 1, style);
    std::vector<vemo::SpeechCue> cues = result.cues;
    if (vemo::cues_need_retiming(cues, regions))
        cues = vemo::retime_cues_to_regions(cues, regions);
    std::vector<vemo::Title> titles;
    for (const vemo::CaptionCue& caption : vemo::build_caption_cues(cues, regions, style)) {
        const std::vector<std::string> lines = vemo::wrap_caption_text(caption.text, 42);
        if (lines.empty())
            continue;
        vemo::Title& title = titles.emplace_back();
        title.kind = vemo::TitleKind::subtitle;
        title.size = 48;
        title.effect = vemo::TextEffect::box;
        title.start = caption.start;
        title.end = caption.end;
        title.text.clear();
        for (const std::string& line : lines)
            title.text += (title.text.empty() ? "" : "\n") + line;
    }

    if (!titles.empty()) {
        const fs::path srt = temp.path() / "captions.srt";
        if (!vemo::export_srt(titles, srt, error))
            return fail(error);
        std::ifstream in(srt, std::ios::binary);
        std::cout << in.rdbuf();
        std::cout.flush();
    }
    std::fprintf(stderr, "language=%s device=%s cues=%zu\n", result.language.c_str(),
                 result.device.c_str(), result.cues.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Standard error carries the result line and failures only; warnings still pass.
    vemo::Logger::instance().min_level = static_cast<int>(vemo::LogLevel::warning);
    if (args.size() == 1 && args[0] == "--gpus")
        return print_gpus();
    std::string language;
    std::vector<std::string> paths;
    bool device_given = false;
    int gpu_index = -1;
    int threads = 0;
    if (args.size() >= 2 && args[0] == "--device") {
        if (!parse_device(args[1], gpu_index))
            return usage();
        device_given = true;
        args.erase(args.begin(), args.begin() + 2);
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--language") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return usage();
            language = args[++i];
        } else if (args[i] == "--threads") {
            if (i + 1 >= args.size() || !parse_threads(args[i + 1], threads))
                return usage();
            ++i;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usage();
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2)
        return usage();
    try {
        if (!device_given)
            gpu_index = vemo::default_gpu_index(vemo::list_gpus());
        return run(paths[0], paths[1], language, gpu_index, threads);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
