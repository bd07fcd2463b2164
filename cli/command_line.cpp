/*
 * Turns the program's arguments into a request to run, or into an exit status when there is
 * nothing to run. The scan reads the command word first, which sets a default task, then walks the
 * remaining arguments once from left to right, storing option values in the request and collecting
 * everything else as inputs. Values go through small parsers that return false on bad text, and
 * the first refusal ends the scan with status 2. Defaults that depend on the task are settled
 * after the walk, since options may come in any order.
 */
#include "cli/command_line.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace vemo {

namespace {

// This text is also a printf format: its one %s receives the version, and a literal percent sign
// added to it would have to be doubled.
constexpr const char* usage_text = R"(vemo %s - multi-threaded FFmpeg media engine

Usage:
  vemo <command> [options] <input...> -o <outdir>
  vemo run --task <name> [options] <input...> -o <outdir>

Commands:
  transcode   re-encode video (default task)
  audio       extract audio (default task)
  image       convert images (default task)
  run         any task selected with --task

Tasks (--task):
  transcode, compress, trim, resize, merge, rotate,
  audio-extract, audio-transcode, audio-volume, audio-trim, audio-merge,
  image-convert, image-compress, image-resize, frames,
  subtitle-extract, subtitle-burn, subtitle-sync, metadata-strip

Inputs may be files or directories (scanned recursively).

Video options:
  --vcodec <h264|hevc|av1|vp9|copy>     video codec (default h264)
  --acodec <aac|mp3|opus|flac|pcm_s16le|copy|none>
  --size <WxH>                          fit inside WxH, aspect preserved
  --crf <0..63>                         quality (default 23)
  --preset <0..8>                       0 fastest .. 8 slowest (default 5)
  --hw <auto|none|nvidia|amf|qsv>       hardware acceleration (default auto)
  --target-size <mb>                    smart compression target, fractions allowed
  --rotate <0|90|180|270>               display rotation (no re-encode)
  --flip <none|horizontal|vertical>
  --start <time>  --end <time>          SS, MM:SS or HH:MM:SS
  --no-faststart                        disable MP4 faststart

Audio options:
  --acodec <aac|mp3|opus|flac|pcm_s16le|copy>
  --rate <hz>  --channels <1..8>  --gain-db <db>  --bitrate <kbps>
  --start <time>  --end <time>

Image / frame options:
  --size <WxH>  --quality <1..100>  --format <jpg|png|webp|avif|tiff>
  --image-format <jpg|png|webp|avif|tiff>
  --frame-format <jpg|png|webp>  --interval <s>  --max-frames <n>

Subtitle options:
  --subtitle <file>  --offset <ms>  --sub-format <srt|ass|vtt>

Common:
  -o, --out <dir>   output directory (required)
  -j, --jobs <n>    concurrent files (default: CPU cores)
  --overwrite       replace existing outputs
  -v, --verbose     debug logging
  -q, --quiet       errors only
  -h, --help        this message
  --version         print the version
)";

// One row of a spelling table. Several rows may carry the same value, which is how aliases are
// made.
template <typename T> struct Word {
    const char* text;
    T value;
};

// Compares the whole text, case included, so "H264" does not match "h264". `out` is written only
// on a match, and the array size is deduced from the table, so adding a row needs no other change.
template <typename T, std::size_t N>
bool parse_word(const std::string& text, const Word<T> (&words)[N], T& out) {
    for (const Word<T>& w : words) {
        if (text == w.text) {
            out = w.value;
            return true;
        }
    }
    return false;
}

// strtod over the whole text, refusing out-of-range values as std::stod does.
std::optional<double> whole_double(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    // Three refusals: nothing was read, as with empty text; something is left over, as in "12x";
    // or the number does not fit a double. strtod also accepts "inf" and "nan", so callers that
    // need a finite number must test for it themselves.
    if (end == begin || *end != '\0' || errno == ERANGE)
        return std::nullopt;
    return value;
}

} // namespace

// Reads a whole decimal number and leaves `out` alone on failure. Base 10 is fixed, so "010" is
// ten and "0x10" is refused at the x.
bool parse_int(const std::string& text, int& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // Where long has 64 bits, 2147483648 is read without ERANGE and the comparison with INT_MAX
    // refuses it; where long has 32 bits, ERANGE does.
    if (end == begin || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parse_double(const std::string& text, double& out) {
    const std::optional<double> value = whole_double(text);
    if (!value)
        return false;
    out = *value;
    return true;
}

// Splits at the first lowercase x: "1280x720" gives 1280 and 720. In "1280x720x2" the second part
// is "720x2", which parse_int refuses, and a missing side fails as empty text. Zero is accepted
// for either side, and both outputs are written together or not at all.
bool parse_size(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find('x');
    if (text.empty() || x == std::string::npos)
        return false;
    int w = 0;
    int h = 0;
    if (!parse_int(text.substr(0, x), w) || !parse_int(text.substr(x + 1), h) || w < 0 || h < 0)
        return false;
    width = w;
    height = h;
    return true;
}

// Reads one to three fields separated by colons, the last being seconds. Unlike the other parsers
// here it sets its output to 0 at once, so a caller that wants to keep an old value on failure
// must pass a temporary.
bool parse_time(const std::string& text, std::int64_t& out_us) {
    out_us = 0;
    std::vector<double> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        // Without a further colon the length is npos, which makes substr take the rest of the
        // text. A leading, trailing or doubled colon produces an empty field and is refused.
        const std::string field =
            text.substr(from, colon == std::string::npos ? colon : colon - from);
        if (field.empty())
            return false;
        const std::optional<double> value = whole_double(field);
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused along with negative numbers.
        if (!value || !(*value >= 0))
            return false;
        fields.push_back(*value);
        if (fields.size() > 3)
            return false;
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    double seconds = 0;
    // Each step moves the earlier fields up by a factor of 60. For "1:02:03.5" the sum goes 1, 62,
    // 3723.5, which becomes 3723500000 microseconds. Fields are not limited to 59, so "90:00" is
    // ninety minutes.
    for (double f : fields)
        seconds = seconds * 60 + f;
    const double us = seconds * 1000000.0;
    // An infinite or enormous time has no 64-bit microsecond value.
    if (!(us < 9.2e18))
        return false;
    out_us = static_cast<std::int64_t>(us);
    return true;
}

// "h265" is accepted as another spelling of hevc, although the usage text does not list it.
bool parse_video_codec(const std::string& text, VideoCodec& out) {
    static const Word<VideoCodec> words[] = {
        {"h264", VideoCodec::h264}, {"hevc", VideoCodec::hevc}, {"h265", VideoCodec::hevc},
        {"av1", VideoCodec::av1},   {"vp9", VideoCodec::vp9},   {"copy", VideoCodec::copy}};
    return parse_word(text, words, out);
}

// "wav" selects 16-bit PCM, the same value as "pcm_s16le".
bool parse_audio_codec(const std::string& text, AudioCodec& out) {
    static const Word<AudioCodec> words[] = {{"aac", AudioCodec::aac},
                                             {"mp3", AudioCodec::mp3},
                                             {"opus", AudioCodec::opus},
                                             {"flac", AudioCodec::flac},
                                             {"pcm_s16le", AudioCodec::pcm_s16le},
                                             {"wav", AudioCodec::pcm_s16le},
                                             {"copy", AudioCodec::copy},
                                             {"none", AudioCodec::none}};
    return parse_word(text, words, out);
}

bool parse_hw_choice(const std::string& text, HwAccel& out) {
    static const Word<HwAccel> words[] = {{"none", HwAccel::none},     {"auto", HwAccel::automatic},
                                          {"nvidia", HwAccel::nvidia}, {"nvenc", HwAccel::nvidia},
                                          {"amf", HwAccel::amf},       {"qsv", HwAccel::qsv}};
    return parse_word(text, words, out);
}

// Because the text is looked up and not computed, only the quarter turns in the table pass: "45"
// is refused, and so is "090".
bool parse_rotation(const std::string& text, int& out) {
    static const Word<int> words[] = {
        {"0", 0}, {"none", 0}, {"90", 90}, {"180", 180}, {"270", 270}};
    return parse_word(text, words, out);
}

bool parse_flip(const std::string& text, Flip& out) {
    static const Word<Flip> words[] = {{"none", Flip::none},
                                       {"0", Flip::none},
                                       {"horizontal", Flip::horizontal},
                                       {"h", Flip::horizontal},
                                       {"vertical", Flip::vertical},
                                       {"v", Flip::vertical}};
    return parse_word(text, words, out);
}

// "ssa" and "webvtt" are aliases that end up as the ass and vtt values.
bool parse_subtitle_format(const std::string& text, SubtitleFormat& out) {
    static const Word<SubtitleFormat> words[] = {{"srt", SubtitleFormat::srt},
                                                 {"ass", SubtitleFormat::ass},
                                                 {"ssa", SubtitleFormat::ass},
                                                 {"vtt", SubtitleFormat::vtt},
                                                 {"webvtt", SubtitleFormat::vtt}};
    return parse_word(text, words, out);
}

// task_from_word marks an unknown word with a negative number; any other result is cast straight
// to the enumeration, so its numbers have to match the TaskKind values.
bool parse_task(const std::string& text, TaskKind& out) {
    const int task = task_from_word(text);
    if (task < 0)
        return false;
    out = static_cast<TaskKind>(task);
    return true;
}

void print_usage(std::FILE* out) {
    std::fprintf(out, usage_text, version_text);
}

// The result says whether to go on (`run`) and, if not, which status to exit with: 0 after help or
// version, 2 after a mistake. Help goes to `out` and complaints to `err`. When the scan stops
// early, the returned request holds whatever had been read up to then.
ScanOutcome scan_command_line(int argc, char** argv, std::FILE* out, std::FILE* err) {
    ScanOutcome outcome;
    auto stop = [&](int status) {
        outcome.run = false;
        outcome.status = status;
        return outcome;
    };
    // Calling the program without a command prints the help but still counts as a mistake, hence
    // status 2. The test also guards the read of argv[1] below.
    if (argc < 2) {
        print_usage(out);
        return stop(2);
    }

    ConsoleRequest& request = outcome.request;
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        print_usage(out);
        return stop(0);
    }
    if (command == "--version") {
        std::fprintf(out, "vemo %s\n", version_text);
        return stop(0);
    }
    // "run" begins as a transcode until --task says otherwise. --task is accepted after the other
    // commands too and replaces their default.
    if (command == "transcode" || command == "run") {
        request.task = TaskKind::transcode;
    } else if (command == "audio") {
        request.task = TaskKind::audio_extract;
    } else if (command == "image") {
        request.task = TaskKind::image_convert;
    } else {
        std::fprintf(err, "unknown command '%s'\n\n", command.c_str());
        print_usage(out);
        return stop(2);
    }

    ConvertOptions& o = request.options;
    bool video_codec_given = false;
    bool audio_codec_given = false;
    // Starts at 2 because argv[0] is the program and argv[1] the command. An option given twice
    // keeps its last value.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        // The value of an option is always the next argument, whatever it looks like.
        auto value = [&]() -> std::optional<std::string> {
            if (!has_value)
                return std::nullopt;
            // Advancing `i` here makes the loop skip the value, so it is not read again as an
            // option or an input. Calling this twice for one option would swallow the next
            // argument.
            return std::string(argv[++i]);
        };
        // Reads the value with `parse`; on refusal prints `message` (when not null) and fails.
        auto parsed = [&](auto parse, const char* message) {
            const std::optional<std::string> v = value();
            if (v && parse(*v))
                return true;
            if (message)
                std::fputs(message, err);
            return false;
        };

        if (arg == "-h" || arg == "--help") {
            print_usage(out);
            return stop(0);
        }
        if (arg == "-v" || arg == "--verbose") {
            request.log_level = 1;
        } else if (arg == "-q" || arg == "--quiet") {
            request.log_level = 4;
        } else if (arg == "--overwrite") {
            o.overwrite = true;
        } else if (arg == "--no-faststart") {
            o.faststart = false;
        } else if (arg == "-o" || arg == "--out") {
            const std::optional<std::string> v = value();
            if (!v) {
                std::fprintf(err, "missing value for %s\n", arg.c_str());
                return stop(2);
            }
            request.out_dir = *v;
        } else if (arg == "-j" || arg == "--jobs") {
            int n = 0;
            const std::optional<std::string> v = value();
            // `n` is a local, so a refused count leaves the limit in the request as it was. Zero
            // and negative counts are refused.
            if (!v || !parse_int(*v, n) || n < 1) {
                std::fprintf(err, "invalid value for %s\n", arg.c_str());
                return stop(2);
            }
            request.worker_limit = n;
        } else if (arg == "--format" || arg == "--image-format") {
            // The comma expression stores the text and yields true, so the only failure here is a
            // missing value. The format name is not checked at this point.
            if (!parsed([&](const std::string& v) { return o.output_format = v, true; }, nullptr))
                return stop(2);
        } else if (arg == "--frame-format") {
            if (!parsed([&](const std::string& v) { return o.frame_format = v, true; }, nullptr))
                return stop(2);
        } else if (arg == "--size") {
            int w = 0;
            int h = 0;
            if (!parsed([&](const std::string& v) { return parse_size(v, w, h); },
                        "invalid --size, expected WxH\n"))
                return stop(2);
            // The usage offers --size for frames too, so the pictures take it as well.
            o.width = o.image_width = o.frame_width = w;
            o.height = o.image_height = o.frame_height = h;
        } else if (arg == "--vcodec") {
            if (!parsed([&](const std::string& v) { return parse_video_codec(v, o.video_codec); },
                        "invalid --vcodec\n"))
                return stop(2);
            // Remembered separately because the stored codec cannot show whether the user asked
            // for it or it is simply the default; the rotate rule at the end needs to know.
            video_codec_given = true;
        } else if (arg == "--acodec") {
            if (!parsed([&](const std::string& v) { return parse_audio_codec(v, o.audio_codec); },
                        "invalid --acodec\n"))
                return stop(2);
            audio_codec_given = true;
        } else if (arg == "--hw") {
            if (!parsed([&](const std::string& v) { return parse_hw_choice(v, o.hw); },
                        "invalid --hw\n"))
                return stop(2);
        } else if (arg == "--crf" || arg == "--preset" || arg == "--quality" || arg == "--rate" ||
                   arg == "--channels" || arg == "--bitrate") {
            // Picks the field that the shared parse below writes to. The last branch stands for
            // --bitrate without testing for it, so an option added to the condition above needs
            // its own branch here, or its value would land in the audio bitrate.
            std::int32_t& field = arg == "--crf"        ? o.crf
                                  : arg == "--preset"   ? o.preset
                                  : arg == "--quality"  ? o.image_quality
                                  : arg == "--rate"     ? o.sample_rate
                                  : arg == "--channels" ? o.channels
                                                        : o.audio_bitrate_kbps;
            if (!parsed([&](const std::string& v) { return parse_int(v, field); }, nullptr))
                return stop(2);
        } else if (arg == "--gain-db") {
            if (!parsed([&](const std::string& v) { return parse_double(v, o.gain_db); }, nullptr))
                return stop(2);
        } else if (arg == "--task") {
            if (!parsed([&](const std::string& v) { return parse_task(v, request.task); },
                        "invalid --task\n"))
                return stop(2);
        } else if (arg == "--target-size") {
            auto accept = [&](const std::string& v) {
                double mb = 0;
                // "inf" and "nan" get through parse_double, so finiteness is tested here.
                // Fractions such as 7.5 pass, and so does 0.
                if (!parse_double(v, mb) || !std::isfinite(mb) || mb < 0)
                    return false;
                o.target_size_mb = mb;
                return true;
            };
            if (!parsed(accept, "invalid --target-size\n"))
                return stop(2);
        } else if (arg == "--start" || arg == "--end") {
            std::int64_t& field = arg == "--start" ? o.start_us : o.end_us;
            auto accept = [&](const std::string& v) {
                // parse_time clears its output even when it fails; the temporary keeps that from
                // reaching the request.
                std::int64_t us = 0;
                if (!parse_time(v, us))
                    return false;
                field = us;
                return true;
            };
            if (!parsed(accept, arg == "--start" ? "invalid --start\n" : "invalid --end\n"))
                return stop(2);
        } else if (arg == "--rotate") {
            if (!parsed([&](const std::string& v) { return parse_rotation(v, o.rotation); },
                        "invalid --rotate\n"))
                return stop(2);
        } else if (arg == "--flip") {
            if (!parsed([&](const std::string& v) { return parse_flip(v, o.flip); },
                        "invalid --flip\n"))
                return stop(2);
        } else if (arg == "--interval") {
            auto accept = [&](const std::string& v) {
                double s = 0;
                // Refuses zero, negative numbers and NaN in one test, since NaN is not greater
                // than 0.
                if (!parse_double(v, s) || !(s > 0))
                    return false;
                o.frame_interval_s = s;
                return true;
            };
            if (!parsed(accept, "invalid --interval\n"))
                return stop(2);
        } else if (arg == "--max-frames") {
            auto accept = [&](const std::string& v) {
                int n = 0;
                // Zero is accepted here, unlike for --jobs.
                if (!parse_int(v, n) || n < 0)
                    return false;
                o.max_frames = n;
                return true;
            };
            if (!parsed(accept, "invalid --max-frames\n"))
                return stop(2);
        } else if (arg == "--subtitle") {
            auto accept = [&](const std::string& v) { return o.subtitle.subtitle_file = v, true; };
            if (!parsed(accept, nullptr))
                return stop(2);
        } else if (arg == "--offset") {
            // Negative offsets work as in "--offset -250": the value is taken from the next
            // argument before the test for unknown options could see its dash.
            if (!parsed([&](const std::string& v) { return parse_int(v, o.subtitle.offset_ms); },
                        "invalid --offset\n"))
                return stop(2);
        } else if (arg == "--sub-format") {
            if (!parsed(
                    [&](const std::string& v) {
                        return parse_subtitle_format(v, o.subtitle.format);
                    },
                    "invalid --sub-format\n"))
                return stop(2);
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(err, "unknown option '%s'\n", arg.c_str());
            return stop(2);
        } else {
            // Inputs keep the order of the command line and may stand between options. Whether
            // they exist is not looked at here.
            request.inputs.emplace_back(arg);
        }
    }
    // A display rotation is a matrix on the stream: the pictures and the sound are copied
    // unless a codec is asked for.
    if (request.task == TaskKind::rotate) {
        if (!video_codec_given)
            o.video_codec = VideoCodec::copy;
        if (!audio_codec_given)
            o.audio_codec = AudioCodec::copy;
    }
    // Reaching this point means that the arguments were well formed. The scan itself does not
    // demand an input or an output directory.
    outcome.run = true;
    outcome.status = 0;
    return outcome;
}

} // namespace vemo
