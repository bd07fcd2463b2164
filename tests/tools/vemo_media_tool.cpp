// vemo_media_tool: the preview's readers from the command line.
//   details F              key=value lines of the file's details
//   frames F WxH T...      per time: T<TAB>time_s<TAB>WxH<TAB>key<TAB>seeks, or
//   T<TAB>error<TAB>text waveform F PPS         duration_s=, peaks=, then one peak a line play F
//   plays to the end at 640x360 on the null output: frames=, last=,
//                          position=, playing=
// Exit status: 0 done, 1 failed (the reason on stderr), 2 usage, 3 play did not end by the
// duration + 10 s.
#include "platform/audio_out.h"
#include "preview/clip_player.h"
#include "preview/media_details.h"
#include "preview/preview_source.h"
#include "preview/waveform.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace vemo::gui;

// Dispatches one subcommand to the matching preview reader and prints the result as plain lines
// that scripts can compare. main checks the command word with its argument count and calls
// details, frames, waveform or play, whose return value becomes the exit status. Text arguments go
// through parse, and a bad one leads to the usage text before any media file is opened. Exceptions
// from the readers are caught in main and reported as ordinary failures.
int usage() {
    std::fputs("usage: vemo_media_tool details F | frames F WxH T... | waveform F PPS | play F\n",
               stderr);
    return 2;
}

int fail(std::string_view text) {
    fmt::print(stderr, "{}\n", text);
    return 1;
}

// True only if the whole text was consumed. On false, out may still have changed: "12x" read as an
// int stores 12 before the leftover x is noticed, so callers must not use it then.
template <class T> bool parse(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// The flags are cast to int so that they print as 0 or 1 and not as true or false.
int details(const char* file) {
    const MediaDetails d = probe_media_details(file);
    fmt::print("path={}\nis_still={}\nhas_video={}\nhas_audio={}\nwidth={}\nheight={}\n"
               "duration_s={}\nvideo_duration_s={}\nfps={}\nbit_rate={}\nfile_size={}\n"
               "container={}\nvideo_codec={}\npixel_format={}\nbit_depth={}\naudio_codec={}\n"
               "sample_rate={}\nchannels={}\naudio_kbps={}\n",
               d.path.string(), int(d.is_still), int(d.has_video), int(d.has_audio), d.width,
               d.height, d.duration_s, d.video_duration_s, d.fps, d.bit_rate, d.file_size,
               d.container, d.video_codec, d.pixel_format, d.bit_depth, d.audio_codec,
               d.sample_rate, d.channels, d.audio_kbps);
    return 0;
}

// All times are parsed before the file is opened, so one bad time yields the usage text and no
// partial rows. Times are asked for in the order given, using one source throughout.
int frames(int argc, char** argv) {
    const std::string_view box = argv[3];
    const auto x = box.find('x');
    int w = 0, h = 0;
    if (x == std::string_view::npos || !parse(box.substr(0, x), w) || !parse(box.substr(x + 1), h))
        return usage();
    std::vector<double> times;
    for (int i = 4; i < argc; ++i) {
        double t = 0;
        if (!parse(std::string_view(argv[i]), t))
            return usage();
        times.push_back(t);
    }
    PreviewSource source;
    std::string error;
    if (!source.open(argv[2], error))
        return fail(error);
    PreviewFrame frame;
    // A time that cannot be read gets an error row and the loop goes on; the exit status stays 0.
    // Each row starts with the time as typed, argv[4 + i], so it can be matched to its request.
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (source.frame_at(times[i], w, h, frame, error))
            fmt::print("{}\t{:.6f}\t{}x{}\t{}\t{}\n", argv[4 + i], frame.time_s, frame.width,
                       frame.height, int(frame.key_frame), source.seek_count());
        else
            fmt::print("{}\terror\t{}\n", argv[4 + i], error);
    }
    return 0;
}

int waveform(const char* file, const char* pps_text) {
    int pps = 0;
    if (!parse(std::string_view(pps_text), pps))
        return usage();
    const Waveform w = extract_waveform(file, pps);
    fmt::print("duration_s={}\npeaks={}\n", w.duration_s, w.peaks.size());
    // Collects the peaks in one string and writes them with a single call.
    std::string out;
    for (const float peak : w.peaks)
        out += fmt::format("{:.6f}\n", peak);
    std::fputs(out.c_str(), stdout);
    return 0;
}

// Polls the player from this thread until it stops or the deadline passes. The count covers frames
// taken here, so a frame replaced between two polls would not be included.
int play(const char* file) {
    using namespace std::chrono_literals;
    ClipPlayer player([] { return vemo::platform::make_null_audio_out(); });
    std::string error;
    if (!player.open(file, error))
        return fail(error);
    player.set_output_size(640, 360);
    player.play();
    // The limit bounds the wait if playback never ends: a 5 s file gets 15 s. The steady clock
    // keeps changes to the system time from affecting it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(player.duration() + 10);
    PreviewFrame frame;
    int count = 0;
    // Stays -1 if no frame was ever taken.
    double last = -1;
    while (player.is_playing() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        if (player.take_frame(frame)) {
            ++count;
            last = frame.time_s;
        }
    }
    // A last frame can arrive after the loop's final take but before playback is seen to stop, so
    // one more take is needed.
    if (player.take_frame(frame)) {
        ++count;
        last = frame.time_s;
    }
    // Read once, so the printed value and the exit status cannot disagree.
    const bool playing = player.is_playing();
    fmt::print("frames={}\nlast={:.6f}\nposition={:.6f}\nplaying={}\n", count, last,
               player.position(), int(playing));
    return playing ? 3 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string_view command = argv[1];
    try {
        // argc includes the program and command names, so "details F" makes 3. A wrong count
        // matches no command and ends at the usage call below.
        if (command == "details" && argc == 3)
            return details(argv[2]);
        if (command == "frames" && argc >= 5)
            return frames(argc, argv);
        if (command == "waveform" && argc == 4)
            return waveform(argv[2], argv[3]);
        if (command == "play" && argc == 3)
            return play(argv[2]);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return usage();
}
