#include "tests/e2e_media.h"
#include "tests/e2e_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using e2e::names_in;
using e2e::put_file;
using e2e::run_vemo;
using testing::ffprobe_value;
using testing::scratch_folder;

constexpr int width = 320;
constexpr int height = 240;
constexpr double fps = 25.0;
// The subtitle text sits in the bottom rows; everything above this line must stay untouched.
constexpr int text_band_top = 180;
constexpr int untouched_bottom = 168;

const std::vector<std::string> flat_blue = {"-f", "lavfi", "-i",
                                            "color=c=blue:size=320x240:rate=25:duration=2"};

// 2 s of flat blue, so any burnt-in pixel stands out from codec noise.
fs::path blue_clip() {
    std::vector<std::string> args = flat_blue;
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    return testing::ffmpeg_fixture("burn_blue.mp4", args);
}

// The same picture in MPEG-TS with its clock starting near 10 s, as broadcast captures do.
fs::path late_blue_clip() {
    std::vector<std::string> args = flat_blue;
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                             "-output_ts_offset", "10"});
    return testing::ffmpeg_fixture("burn_blue_late.ts", args);
}

const std::string one_cue = "1\n00:00:00,500 --> 00:00:01,500\nHELLO WORLD\n\n";

// Every decoded picture of a file as packed RGB rows, in decoding output order, none repeated or
// dropped to fit a frame rate.
std::vector<std::string> decode_frames(const fs::path& file) {
    std::string out;
    std::string err;
    const int status = testing::run_program(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-map", "0:v:0", "-fps_mode",
         "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        &out, &err);
    std::vector<std::string> frames;
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    if (status != 0 || out.size() % size != 0) {
        ADD_FAILURE() << "cannot decode " << file << " as " << width << "x" << height << ": "
                      << err;
        return frames;
    }
    for (std::size_t at = 0; at < out.size(); at += size)
        frames.push_back(out.substr(at, size));
    return frames;
}

// How two pictures differ over the rows [top, bottom): the mean absolute channel difference and
// the number of pixels whose channel differences add up to more than codec noise gives.
struct Difference {
    double mean = 0;
    int changed = 0;
};

Difference compare_rows(const std::string& a, const std::string& b, int top, int bottom) {
    Difference d;
    long long sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x) {
            int pixel = 0;
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3 + c;
                pixel +=
                    std::abs(static_cast<unsigned char>(a[at]) - static_cast<unsigned char>(b[at]));
            }
            sum += pixel;
            if (pixel > 96)
                ++d.changed;
        }
    d.mean = static_cast<double>(sum) / (3.0 * width * (bottom - top));
    return d;
}

// The one file a run left in its output folder.
fs::path only_output(const fs::path& folder) {
    const std::vector<std::string> names = names_in(folder);
    EXPECT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    return names.empty() ? fs::path() : folder / names.front();
}

// Checks a burnt video against its flat source: while the cue [from, to) (output seconds) is on,
// the text band differs and the rows above it do not; at every other time the whole picture is
// the source's. Frames within 0.1 s of a cue edge are not judged. `skipped` source frames lie
// before the output's first frame (a trimmed start).
void expect_burnt(const fs::path& output, const std::vector<std::string>& source, int skipped,
                  double from, double to, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(ffprobe_value(output, "stream=codec_name", "v:0"), "h264");
    const std::vector<std::string> frames = decode_frames(output);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames.size() + skipped, source.size()) << "the filter passes frames one for one";
    int with_text = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double t = static_cast<double>(i) / fps;
        const std::string& original = source[i + skipped];
        const Difference above = compare_rows(frames[i], original, 0, untouched_bottom);
        EXPECT_LT(above.mean, 1.5) << "frame " << i;
        EXPECT_EQ(above.changed, 0) << "frame " << i << ": nothing may be drawn above the text";
        const Difference band = compare_rows(frames[i], original, text_band_top, height);
        if (t >= from + 0.1 && t < to - 0.1) {
            EXPECT_GT(band.changed, 50) << "frame " << i << " at " << t << " s shows no text";
            ++with_text;
        } else if (t < from - 0.1 || t >= to + 0.1) {
            EXPECT_EQ(band.changed, 0) << "frame " << i << " at " << t << " s shows text";
            EXPECT_LT(band.mean, 1.5) << "frame " << i;
        }
    }
    EXPECT_GT(with_text, 0) << "no frame lies inside the cue";
}

// The burnt band of the middle frame, to compare the renderings of two runs.
std::string middle_band(const fs::path& output) {
    const std::vector<std::string> frames = decode_frames(output);
    if (frames.size() < 26)
        return {};
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    return frames[25].substr(text_band_top * row);
}

TEST(CliBurn, SrtCueIsDrawnOnlyInTheTextBandAndOnlyWhileShown) {
    struct Case {
        const char* name;
        fs::path source;
        std::vector<std::string> options;
        int skipped;     // source frames cut off the front
        double from, to; // the cue in output seconds
    };
    const Case cases[] = {
        {"plain", blue_clip(), {}, 0, 0.5, 1.5},
        // Cue times count from the start of the media, not from the container's clock.
        {"clock at 10 s", late_blue_clip(), {}, 0, 0.5, 1.5},
        // A trim keeps the cue on the source's timeline: it ends 0.5 s into the output.
        {"trimmed", blue_clip(), {"--start", "1"}, 25, 0.0, 0.5},
        // Copying cannot burn anything in; the task re-encodes.
        {"copy asked", blue_clip(), {"--vcodec", "copy"}, 0, 0.5, 1.5},
    };
    ASSERT_GT(std::stod(ffprobe_value(late_blue_clip(), "format=start_time")), 5.0);
    const fs::path dir = scratch_folder("burn");
    const fs::path cues = put_file(dir / "cues.srt", one_cue);
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = dir / ("out" + std::to_string(++n));
        std::vector<std::string> args = {"run",        "--task",      "subtitle-burn",
                                         "--subtitle", cues.string(), c.source.string(),
                                         "-o",         out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const e2e::Run run = run_vemo(args);
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
        const fs::path output = only_output(out);
        expect_burnt(output, decode_frames(c.source), c.skipped, c.from, c.to, c.name);
    }
}

TEST(CliBurn, AwkwardSubtitleFileNamesAreReadAsPlainNames) {
    // Each name would break, or add filters to, a filter description written as text. Beside
    // the injecting names lie the files their first part names, so text that is cut at the
    // injection would still find a file and run the injected filter.
    const std::vector<std::string> names = {
        "with space.srt",
        "it's.srt",
        "colon:name.srt",
        "back\\slash.srt",
        "[brackets].srt",
        "semi;colon.srt",
        "comma,name.srt",
        "all ' : \\ [ ] ; , together.srt",
        "cue.srt,negate",
        "cue.srt[x];[x]negate",
        "cue.srt:force_style=Fontsize=90",
        "quote'\\,negate,'.srt",
        "caf\xE9 latin-1.srt",
    };
    const fs::path dir = scratch_folder("names");
    put_file(dir / "subs" / "cue.srt", one_cue);
    put_file(dir / "subs" / "quote", one_cue);
    const fs::path clip = blue_clip();
    const std::vector<std::string> source = decode_frames(clip);
    int n = 0;
    for (const std::string& name : names) {
        const fs::path subtitle = put_file(dir / "subs" / name, one_cue);
        const fs::path out = dir / ("out" + std::to_string(++n));
        const e2e::Run run = run_vemo({"run", "--task", "subtitle-burn", "--subtitle",
                                       subtitle.string(), clip.string(), "-o", out.string()});
        EXPECT_EQ(run.status, 0) << name << "\n" << run.out << run.err;
        if (run.status != 0)
            continue;
        expect_burnt(only_output(out), source, 0, 0.5, 1.5, name);
    }
}

TEST(CliBurn, SubtitleFileEncodingsRenderTheSameText) {
    // "Café naïve Été" in the encodings a subtitle file may come in; each must burn the very
    // picture that the plain UTF-8 file gives.
    const std::string timing = "1\n00:00:00,500 --> 00:00:01,500\n";
    const std::string utf8 = timing + "Caf\xC3\xA9 na\xC3\xAFve \xC3\x89t\xC3\xA9\n\n";
    const std::string cp1252 = timing + "Caf\xE9 na\xEFve \xC9t\xE9\n\n";
    auto utf16 = [](const std::string& latin1, bool little_endian) {
        std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
        for (char ch : latin1) // Latin-1 letters are their own UTF-16 code units
            out += little_endian ? std::string({ch, '\0'}) : std::string({'\0', ch});
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf8-bom.srt", "\xEF\xBB\xBF" + utf8},
        {"windows-1252.srt", cp1252},
        {"utf16le.srt", utf16(cp1252, true)},
        {"utf16be.srt", utf16(cp1252, false)},
    };
    const fs::path dir = scratch_folder("charset");
    const fs::path clip = blue_clip();
    auto burn = [&](const std::string& name, const std::string& bytes) {
        const fs::path subtitle = put_file(dir / "subs" / name, bytes);
        const fs::path out = dir / ("out-" + name);
        const e2e::Run run = run_vemo({"run", "--task", "subtitle-burn", "--subtitle",
                                       subtitle.string(), clip.string(), "-o", out.string()});
        EXPECT_EQ(run.status, 0) << name << "\n" << run.out << run.err;
        return run.status == 0 ? middle_band(only_output(out)) : std::string();
    };
    const std::string expected = burn("utf8.srt", utf8);
    ASSERT_FALSE(expected.empty());
    const std::vector<std::string> source = decode_frames(clip);
    ASSERT_GT(source.size(), 25u);
    const std::string blank =
        source[25].substr(static_cast<std::size_t>(text_band_top) * width * 3);
    ASSERT_GT(compare_rows(expected, blank, 0, height - text_band_top).changed, 50);
    for (const Case& c : cases) {
        const std::string band = burn(c.name, c.bytes);
        ASSERT_EQ(band.size(), expected.size()) << c.name;
        const Difference d = compare_rows(band, expected, 0, height - text_band_top);
        EXPECT_EQ(d.changed, 0) << c.name << " is drawn differently from the UTF-8 text";
        EXPECT_LT(d.mean, 0.5) << c.name;
    }
}

TEST(CliBurn, WithoutAFileTheDefaultEmbeddedStreamIsBurnt) {
    // Two SubRip tracks: "eng" early and not default, "fra" late and default. The video is
    // MPEG-4 Part 2, so a copy would show in the codec.
    const fs::path dir = scratch_folder("embedded");
    const fs::path early = put_file(dir / "early.srt", "1\n00:00:00,200 --> 00:00:00,800\nEARLY\n");
    const fs::path late =
        put_file(dir / "late.srt", "1\n00:00:01,100 --> 00:00:01,800\nLATE TRACK\n");
    std::vector<std::string> args = flat_blue;
    args.insert(args.end(), {"-i",
                             early.string(),
                             "-i",
                             late.string(),
                             "-map",
                             "0:v",
                             "-map",
                             "1",
                             "-map",
                             "2",
                             "-c:v",
                             "mpeg4",
                             "-q:v",
                             "2",
                             "-c:s",
                             "srt",
                             "-metadata:s:s:0",
                             "language=eng",
                             "-metadata:s:s:1",
                             "language=fra",
                             "-disposition:s:0",
                             "0",
                             "-disposition:s:1",
                             "default"});
    const fs::path film = testing::ffmpeg_fixture("burn_two_tracks.mkv", args);
    ASSERT_EQ(ffprobe_value(film, "stream=codec_name", "s:1"), "subrip");

    const fs::path out = dir / "out";
    const e2e::Run run = run_vemo(
        {"run", "--task", "subtitle-burn", "--vcodec", "copy", film.string(), "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[ok]   burn_two_tracks.mkv -> burn_two_tracks.mkv  ("),
              std::string::npos)
        << run.out;
    // The extracted cue file is gone with the temporary.
    EXPECT_EQ(names_in(out), std::vector<std::string>{"burn_two_tracks.mkv"});
    expect_burnt(out / "burn_two_tracks.mkv", decode_frames(film), 0, 1.1, 1.8, "late track");
}

TEST(CliBurn, MissingOrUnreadableSubtitlesFailTheJobAndLeaveNothing) {
    const fs::path dir = scratch_folder("fail");
    const fs::path clip = e2e::place_copy(blue_clip(), dir / "in" / "blue.mp4");
    const fs::path missing = dir / "no such cues.srt";
    const fs::path garbage = put_file(dir / "garbage.srt", std::string(3000, '\x9c'));
    // A pipe nobody writes to would hold the run for ever; a folder is no file either.
    const fs::path pipe = dir / "cues.srt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> options;
        std::string failure; // the start of the result line, before the error code
    };
    const Case cases[] = {
        {{"--subtitle", missing.string()},
         "[fail] blue.mp4: subtitle file does not exist: '" + missing.string() + "': "},
        {{}, "[fail] blue.mp4: no subtitle stream in '" + clip.string() + "': "},
        {{"--subtitle", garbage.string()}, "[fail] blue.mp4: initialize the subtitle filter: "},
        {{"--subtitle", pipe.string()},
         "[fail] blue.mp4: subtitle file is not a regular file: '" + pipe.string() + "': "},
        {{"--subtitle", dir.string()},
         "[fail] blue.mp4: subtitle file is not a regular file: '" + dir.string() + "': "},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = dir / ("out" + std::to_string(++n));
        std::vector<std::string> args = {"run",         "--task", "subtitle-burn",
                                         clip.string(), "-o",     out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const e2e::Run run = run_vemo(args);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_TRUE(run.out.starts_with(c.failure)) << run.out;
        EXPECT_NE(run.out.find("\n0 succeeded, 1 failed, "), std::string::npos) << run.out;
        EXPECT_TRUE(!fs::exists(out) || names_in(out).empty())
            << ::testing::PrintToString(names_in(out));
    }
}

} // namespace
} // namespace vemo
