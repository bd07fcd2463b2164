/*
 * Exports small projects to real files and measures the results with ffmpeg and ffprobe, so that
 * titles, overlays and placed sounds are checked where a viewer would meet them. Two generated
 * fixtures, a silent gray clip and a short tone, feed a shared project builder whose result the
 * tests vary. The sync test instead builds a graph and pulls pictures and samples straight from
 * it. The last test points TMPDIR at a folder of its own before any build starts, then checks
 * after success, cancellation and two kinds of failure that nothing remains there.
 */
#include "engine/runtime/logger.h"
#include "montage/model/project_file.h"
#include "montage/model/vocabulary.h"
#include "montage/render/montage_export.h"
#include "montage/render/tests/montage_output.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

// The source is flat gray and has no sound stream, so a bright or dark pixel, or a sample above
// the noise, must come from another layer of the project.
fs::path gray_clip() {
    return testing::ffmpeg_fixture(
        "lx_gray.mp4", {"-f", "lavfi", "-i", "color=c=gray:s=320x180:r=25:d=2.5", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// "-ac 2" gives both channels the same sine, so a later mixdown to mono keeps the tone.
fs::path tone_wav() {
    return testing::ffmpeg_fixture("lx_tone.wav",
                                   {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=0.8", "-ac", "2"});
}

// Mute is on, yet the tests below still expect the tone from 1.5 s: the sound of placed audio
// clips does not depend on that switch. Fades are zero so that the onset is not softened.
MontageProject layered_project() {
    MontageProject project;
    project.width = 320;
    project.height = 180;
    project.fps = 25;
    project.audio.mute = true;
    project.audio.fade_in = project.audio.fade_out = 0;
    Clip clip;
    clip.source = gray_clip();
    project.clips.push_back(clip);
    AudioClip sound;
    sound.source = tone_wav();
    sound.start = 1.5;
    project.audio_clips.push_back(sound);
    Title lower;
    lower.kind = TitleKind::lower_third;
    // The '%' is deliberate content: it is special to FFmpeg's text expansion, so a title holding
    // one must get through the graph intact.
    lower.text = "50% off";
    lower.size = 20;
    lower.end = 2;
    project.titles.push_back(lower);
    VideoOverlay overlay;
    overlay.source = testing::clip_mp4(); // with sound of its own
    overlay.width = 0.3;
    overlay.volume = 0.5;
    project.video_overlays.push_back(overlay);
    return project;
}

// Takes the speed end of the preset scale and keeps to software encoders, so the result does not
// depend on the machine's GPU.
ExportSettings fast(int container, int codec) {
    ExportSettings settings;
    settings.container = container;
    settings.codec = codec;
    settings.hardware = HardwareEncoder::software;
    settings.preset = 0;
    return settings;
}

// "-ac 1" makes ffmpeg mix the channels into one, so an index into the result is a sample time:
// index / 48000 seconds. Raw f32le bytes are copied straight into floats, four per sample.
std::vector<float> decoded_left(const fs::path& file) {
    std::string raw;
    testing::run_program({"ffmpeg", "-v", "error", "-i", file.native(), "-map", "0:a", "-ac", "1",
                          "-ar", "48000", "-f", "f32le", "-"},
                         &raw);
    std::vector<float> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

// Everything a project holds in one export: sound formats per container, the audio clip's lead
// within one AAC frame, and the tail padded to whole frames.
TEST(LayeredExport, SoundTitlesAndOverlaysInMp4AndWebm) {
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    const fs::path folder = testing::scratch_folder("layered");
    MontageProject project = layered_project();
    project.video_overlays[0].volume = 0; // the lead is read from the audio clip alone
    ExportResult result = run_montage_export(
        project, folder / "a.mp4", fast(ExportContainer::mp4, ExportCodec::h264), {}, nullptr);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(testing::ffprobe(folder / "a.mp4",
                               {"-select_streams", "a:0", "-show_entries",
                                "stream=codec_name,sample_rate,channels", "-of", "csv=p=0"}),
              "aac,48000,2");
    const std::vector<float> left = decoded_left(folder / "a.mp4");
    // Counts samples up to the first one reaching 0.01, a threshold that passes over faint codec
    // noise before the tone. If there is no tone, the count ends at the full length and the check
    // below fails.
    std::size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 0.01)
        ++first;
    // The clip starts at 1.5 s, and 1.5 * 48000 = 72000.
    EXPECT_NEAR(static_cast<double>(first), 72000, 1024);
    // The sound must last as long as the 2.5 s picture, 120000 samples, although the tone ends at
    // 2.3 s. Only a lower bound is set, since whole AAC frames may run past it: 118 * 1024 =
    // 120832.
    EXPECT_GE(left.size(), 2.5 * 48000 - 1);
    // The overlay has no out point: it plays to its source's end, over the plain gray clip.
    std::string picture;
    testing::run_program({"ffmpeg", "-v", "error", "-ss", "1", "-i", (folder / "a.mp4").native(),
                          "-frames:v", "1", "-pix_fmt", "gray", "-f", "rawvideo", "-"},
                         &picture);
    // One byte per pixel, so 57600 bytes prove that exactly one whole picture came out before it
    // is indexed below.
    ASSERT_EQ(picture.size(), 320u * 180);
    // Where the overlay lies (x 0.65 and y 0.65 of the room left, 96 x 72) and the title's box
    // does not.
    int spread = 0;
    // With x = 0.65 * (320 - 96) = 145.6 and y = 0.65 * (180 - 72) = 70.2, the overlay covers
    // about 146..241 by 70..142, and the window scanned here lies inside it. Pixel 0, in the
    // corner, stands for the bare gray clip. The casts matter because plain char may be signed,
    // which would turn bright values negative.
    for (int y = 75; y < 115; ++y)
        for (int x = 150; x < 240; ++x)
            spread = std::max(spread, std::abs(static_cast<unsigned char>(picture[y * 320 + x]) -
                                               static_cast<unsigned char>(picture[0])));
    EXPECT_GT(spread, 40) << "the overlay is not drawn";

    // A fresh project brings back the overlay's own volume of 0.5, so this export has two sounds
    // to mix.
    project = layered_project();
    result = run_montage_export(project, folder / "b.webm",
                                fast(ExportContainer::webm, ExportCodec::av1), {}, nullptr);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(testing::ffprobe(folder / "b.webm",
                               {"-select_streams", "a:0", "-show_entries",
                                "stream=codec_name,sample_rate,channels", "-of", "csv=p=0"}),
              "opus,48000,2");
}

// An MPEG-TS file whose sound starts half a second after its picture: the tone that begins on
// the white flash stays on it.
TEST(LayeredExport, StreamsThatStartApartKeepTheirSync) {
    // The tone sits at 0.5..0.8 s of its own stream and "-itsoffset 0.5" moves that to 1.0..1.3 s,
    // exactly under the white flash. Lining up both streams' first timestamps would pull the tone
    // half a second early.
    const fs::path ts = testing::ffmpeg_fixture(
        "lx_flash.ts",
        {"-f",
         "lavfi",
         "-i",
         "color=c=black:s=160x90:r=25:d=3,drawbox=c=white:t=fill:enable='between(t,1,1.3)'",
         "-itsoffset",
         "0.5",
         "-f",
         "lavfi",
         "-i",
         "aevalsrc='if(between(t,0.5,0.8),0.5*sin(2*PI*1000*t),0)|"
         "if(between(t,0.5,0.8),0.5*sin(2*PI*1000*t),0)':s=48000:d=2.5",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-pix_fmt",
         "yuv420p",
         "-c:a",
         "aac",
         "-f",
         "mpegts"});
    MontageProject project;
    project.width = 160;
    project.height = 90;
    project.fps = 25;
    project.audio.fade_in = project.audio.fade_out = 0;
    Clip clip;
    clip.source = ts;
    project.clips.push_back(clip);
    std::vector<long> all(75);
    for (long i = 0; i < 75; ++i)
        all[i] = i;
    const MontageGraph graph =
        test::build_for_test(project, {test::whole_source(ts, 2.8, 25, true)}, {}, 2.8);
    const auto out = test::pull_montage(graph, all);
    ASSERT_EQ(out.error, "") << graph.graph;
    // Stays -1 when no picture is bright, which the assertion below catches before the number is
    // turned into a time.
    long flash = -1;
    for (const auto& [n, picture] : out.pictures)
        if (flash < 0 && picture.pixels[0] > 200)
            flash = n;
    // Samples are interleaved stereo, so the onset counts pairs and reads the first channel at
    // onset * 2. The threshold of 0.05 is a tenth of the tone's amplitude.
    std::size_t onset = 0;
    while (onset < out.samples.size() / 2 && std::fabs(out.samples[onset * 2]) < 0.05)
        ++onset;
    ASSERT_GE(flash, 0);
    // One picture lasts 1 / 25 = 0.04 s, so the tolerance allows the flash, and then the tone
    // against it, to be off by a single picture.
    EXPECT_NEAR(flash / 25.0, 1.0, 0.041);
    EXPECT_NEAR(onset / 48000.0, flash / 25.0, 0.041);
}

::testing::AssertionResult empty_folder(const fs::path& folder) {
    const std::string left = vemo::testing::temp_leftovers(folder);
    if (left.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "left behind: " << left;
}

// Builds at once each get their own run folder and their own text; whatever way a run ends,
// nothing of it stays in the temporary folder.
TEST(LayeredExport, RunsKeepTheirFilesApartAndLeaveNothing) {
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    // The "%x" in the name would be read as a number field if it reached an image sequence pattern
    // unescaped.
    const fs::path temp = testing::scratch_folder("lx-tmp%x");
    // Set before the threads start, because changing the environment while other threads read it
    // is a data race.
    setenv("TMPDIR", temp.c_str(), 1);
    const fs::path folder = testing::scratch_folder("lx-runs");

    // Sized up front so that each thread writes its own element and the vector never reallocates
    // under them.
    std::vector<MontageGraph> graphs(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&graphs, i] {
            MontageProject project = layered_project();
            project.titles[0].text = "run " + std::to_string(i);
            // The third build passes false for two flags that are true in the others, and still
            // has to produce one text file in one run folder.
            graphs[i] =
                build_montage_graph(project, {test::whole_source(gray_clip(), 2.5, 25, false)}, {},
                                    {}, 2.5, 0, 8, false, i != 2, i != 2, 0);
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(graphs[i].temp_files.size(), 1u);
        std::ifstream in(graphs[i].temp_files[0]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "run " + std::to_string(i));
        ASSERT_EQ(graphs[i].temp_folders.size(), 1u);
        EXPECT_EQ(graphs[i].temp_folders[0].parent_path(), temp);
        remove_temp_paths(graphs[i].temp_folders);
    }
    EXPECT_NE(graphs[0].temp_folders, graphs[1].temp_folders);

    // A '%' in the temporary folder's name reaches pre-rendered sequences as itself.
    const auto settings = fast(ExportContainer::mp4, ExportCodec::h264);
    MontageProject project = layered_project();
    project.titles[0].emphasis = 4; // spins: a pre-rendered sequence
    std::string text;
    ExportCallbacks callbacks;
    // The lambda holds a reference to text, so text has to outlive the export that calls it.
    callbacks.graph_text = [&text](const std::string& graph) { text = graph; };
    ExportResult done =
        run_montage_export(project, folder / "done.mp4", settings, callbacks, nullptr);
    EXPECT_TRUE(done.ok) << done.message;
    // In a sequence pattern "%%" stands for a literal '%', so the folder name "%x" must appear as
    // "%%x".
    EXPECT_NE(text.find("%%x"), std::string::npos) << text;
    EXPECT_NE(text.find("[ts1]"), std::string::npos);
    EXPECT_TRUE(empty_folder(temp));

    // The token is already set when the export begins, so the outcome does not depend on timing.
    CancelToken cancel{true};
    const ExportResult cancelled =
        run_montage_export(layered_project(), folder / "c.mp4", settings, {}, &cancel);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(empty_folder(temp));

    project = layered_project();
    // The name promises sound but the content is plain text, so the export fails on its input.
    project.audio.music = testing::write_file(folder / "not_music.wav", "not a sound file");
    const ExportResult failed =
        run_montage_export(project, folder / "f.mp4", settings, {}, nullptr);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(empty_folder(temp));

    // A build that fails: no font for the titles under an empty font configuration.
    const fs::path fonts = testing::write_file(
        folder / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    project = layered_project();
    project.titles[0].font_file = "/no/such/font.ttf";
    project.export_settings = settings;
    std::string error;
    // The tool is given just a project path and an output path, so the export settings have to
    // travel inside the saved project.
    ASSERT_TRUE(save_project(project, folder / "p.vemo", error)) << error;
    // A separate process inherits this variable and loads its font configuration afresh, whereas
    // this process may already hold a loaded one.
    setenv("FONTCONFIG_FILE", fonts.c_str(), 1);
    std::string err;
    const int status = testing::run_program(
        {VEMO_MONTAGE_EXPORT_TOOL, (folder / "p.vemo").native(), (folder / "font.mp4").native()},
        nullptr, &err);
    unsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(err.ends_with("no usable TrueType font file was found for the titles\n")) << err;
    EXPECT_FALSE(fs::exists(folder / "font.mp4"));
    EXPECT_TRUE(empty_folder(temp));
    unsetenv("TMPDIR");
}

} // namespace
} // namespace vemo::montage
