/*
 * Runs real exports of small generated clips and checks the finished files, the reported messages
 * and what is left on disk. FFmpeg makes the sources, helpers wrap them in a project with fast
 * software settings, and one wrapper runs the export while collecting its log lines, stages and
 * graph text. Results are then probed with ffprobe or decoded back to pixels. Further tests run
 * the command-line tool as a separate process on saved projects, so that exit codes and stderr are
 * covered as well. The interruption tests share a table of containers and one check that an
 * earlier output survives.
 */
#include "engine/runtime/logger.h"
#include "montage/model/project_file.h"
#include "montage/model/vocabulary.h"
#include "montage/render/colour_grade.h"
#include "montage/render/frame_transform.h"
#include "montage/render/montage_export.h"
#include "montage/render/preview_session.h"

#include "testing/fixtures.h"
#include "testing/output_faults.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

// Video-only clips: sound is a later layer of the export.
fs::path colour_clip(const std::string& colour, double seconds = 4) {
    // The name carries colour and length, so that red at 1 s (c_red_1.000000.mp4) and red at 4 s
    // do not share a file.
    const std::string name = "c_" + colour + "_" + std::to_string(seconds) + ".mp4";
    return testing::ffmpeg_fixture(
        name,
        {"-f", "lavfi", "-i", "color=c=" + colour + ":s=640x360:r=25:d=" + std::to_string(seconds),
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// A moving pattern, blurred before encoding: without hard edges, a sub-pixel difference in scaling
// changes the pixels little, which lets the zoom test compare two scalers by their average error.
fs::path pattern_clip() {
    return testing::ffmpeg_fixture("pattern.mp4",
                                   {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=4", "-vf",
                                    "boxblur=6", "-c:v", "libx264", "-preset", "ultrafast", "-crf",
                                    "12", "-pix_fmt", "yuv420p"});
}

// Only size, rate and clip sources are set; everything else keeps the model's defaults. An empty
// list gives a project without clips, which the early-failure cases rely on.
MontageProject project_of(const std::vector<fs::path>& sources) {
    MontageProject project;
    project.width = 640;
    project.height = 360;
    project.fps = 25;
    for (const fs::path& source : sources) {
        Clip clip;
        clip.source = source;
        project.clips.push_back(clip);
    }
    return project;
}

// The software encoder is forced so that results do not depend on the machine's graphics hardware;
// the test of automatic selection overrides that field.
ExportSettings fast_settings(int container = ExportContainer::mp4, int codec = ExportCodec::h264) {
    ExportSettings settings;
    settings.container = container;
    settings.codec = codec;
    settings.hardware = HardwareEncoder::software;
    settings.preset = 0;
    return settings;
}

// What one run reported: its result, the log lines in order, the stages with repeats folded
// together, and the last graph text passed to the callback.
struct ExportRun {
    ExportResult result;
    std::vector<std::string> log;
    std::vector<int> stages;
    std::string graph;
};

// Runs an export to its end and returns what it reported. The callbacks hold references to the
// local run, so they must not be called after this function returns. Tests that need callbacks of
// their own call run_montage_export directly.
ExportRun export_project(const MontageProject& project, const fs::path& output,
                         const ExportSettings& settings = fast_settings(),
                         const CancelToken* cancel = nullptr) {
    // The run's lines are checked through the callback; the logger keeps warnings only.
    Logger::instance().min_level = static_cast<int>(LogLevel::warning);
    ExportRun run;
    ExportCallbacks callbacks;
    callbacks.log_line = [&run](const std::string& line) { run.log.push_back(line); };
    callbacks.stage = [&run](ExportStage stage, int, int) {
        // A stage may be reported many times as its counter advances. Only a change is stored, so
        // reports 0, 0, 1, 1, 2 become 0, 1, 2, while a return to an earlier stage would still
        // show up as an extra entry.
        if (run.stages.empty() || run.stages.back() != static_cast<int>(stage))
            run.stages.push_back(static_cast<int>(stage));
    };
    callbacks.graph_text = [&run](const std::string& text) { run.graph = text; };
    run.result = run_montage_export(project, output, settings, callbacks, cancel);
    return run;
}

// Searching backwards from position 0 can match only at the start of the line, so this is a prefix
// test; log lines may carry more text after the part a test names.
bool logged(const ExportRun& run, const std::string& start) {
    for (const std::string& line : run.log)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// One decoded picture at `seconds`, scaled to w x h, as RGB bytes.
std::string picture_at(const fs::path& file, double seconds, int w = 1, int h = 1,
                       const char* format = "rgb24") {
    // The default 1 x 1 size reduces the whole picture to one pixel of three bytes, enough to tell
    // flat colours apart. The exit status is not looked at, so the length of the returned string
    // is what shows whether a picture was decoded.
    std::string out;
    testing::run_program({"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i",
                          file.string(), "-frames:v", "1", "-vf",
                          "scale=" + std::to_string(w) + ":" + std::to_string(h), "-f", "rawvideo",
                          "-pix_fmt", format, "-"},
                         &out);
    return out;
}

TEST(RunMontageExport, TwoClipsWithAFade) {
    MontageProject project = project_of({colour_clip("red"), colour_clip("blue")});
    // The inner list belongs to the join between the first two clips. One second of overlap makes
    // the timeline 4 + 4 - 1 = 7 s long, with the fade running from 3 s to 4 s.
    project.transitions = {{Transition{1, 1.0}}};
    const fs::path output = testing::scratch_folder("fade") / "out.mp4";
    const ExportRun run = export_project(project, output);
    ASSERT_TRUE(run.result.ok) << run.result.message;
    // Equality with the full list requires each stage to be entered once and in ascending order.
    EXPECT_EQ(run.stages, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(logged(run, "Video encoder: libx264  640x360 @ 25.000 fps"));
    // Every clip's decoder takes a few threads, not one per processor.
    std::size_t sources = 0;
    // Restarting at the position after the match steps past the occurrence just counted; without
    // the + 1 the loop would find the same one for ever.
    for (std::size_t at = run.graph.find("movie="); at != std::string::npos;
         at = run.graph.find("movie=", at + 1))
        ++sources;
    std::size_t threaded = 0;
    for (std::size_t at = run.graph.find(":s=v:dec_threads=2,"); at != std::string::npos;
         at = run.graph.find(":s=v:dec_threads=2,", at + 1))
        ++threaded;
    EXPECT_EQ(sources, 2u) << run.graph;
    // Equal counts mean that both movie sources carry the thread option, not just one of them.
    EXPECT_EQ(threaded, 2u) << run.graph;
    EXPECT_TRUE(logged(run, "Timeline: 2 clip(s), 00:00:07  ->  " + output.string()));
    EXPECT_EQ(testing::ffprobe(output, {"-show_entries",
                                        "stream=codec_name,width,height,r_frame_"
                                        "rate",
                                        "-of", "csv=p=0"}),
              "h264,640,360,25/1");
    // The tolerance is one frame at 25 fps, 0.04 s.
    EXPECT_NEAR(std::stod(testing::ffprobe_value(output, "format=duration")), 7.0, 0.04);
    const std::string early = picture_at(output, 1);
    const std::string middle = picture_at(output, 3.5);
    const std::string late = picture_at(output, 6);
    ASSERT_EQ(middle.size(), 3u);
    EXPECT_GT(static_cast<unsigned char>(early[0]), 200);
    EXPECT_GT(static_cast<unsigned char>(late[2]), 200);
    // 3.5 s is the midpoint of the fade, where red and blue each contribute about half of 255. The
    // margin of 40 absorbs colour conversion and lossy coding.
    EXPECT_NEAR(static_cast<unsigned char>(middle[0]), 128, 40) << "the fade blends both clips";
    EXPECT_NEAR(static_cast<unsigned char>(middle[2]), 128, 40);
}

TEST(RunMontageExport, GapsAreBlackAndMatroskaWorks) {
    MontageProject project = project_of({colour_clip("red", 1), colour_clip("blue", 1)});
    // The timeline becomes black to 0.5 s, red to 1.5 s, black to 2.5 s and blue to 3.5 s. The
    // samples at 0.2 s and 2.0 s therefore fall inside the two gaps, and the one at 1.0 s inside
    // the red clip.
    project.timeline_gap = {1.0};
    project.timeline_leading_gap = 0.5;
    const fs::path output = testing::scratch_folder("gap") / "out.mkv";
    const ExportRun run = export_project(project, output, fast_settings(ExportContainer::mkv));
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_EQ(testing::ffprobe_value(output, "format=format_name"), "matroska,webm");
    for (const double t : {0.2, 2.0}) {
        const std::string pixel = picture_at(output, t);
        ASSERT_EQ(pixel.size(), 3u);
        // Black is accepted up to 23 per channel, because lossy coding and colour conversion need
        // not return exact zeros.
        for (const char c : pixel)
            EXPECT_LT(static_cast<unsigned char>(c), 24) << "black at " << t;
    }
    EXPECT_GT(static_cast<unsigned char>(picture_at(output, 1.0)[0]), 200);
}

TEST(RunMontageExport, WebmNeedsAv1AndProfilesSetTheSize) {
    const MontageProject project = project_of({colour_clip("green", 1)});
    const fs::path folder = testing::scratch_folder("webm");
    const ExportRun h264 =
        export_project(project, folder / "a.webm", fast_settings(ExportContainer::webm));
    // The container and codec pair is refused with a message of its own, rather than being
    // switched to a codec that fits.
    EXPECT_EQ(h264.result.message, "WebM export supports AV1 video in this studio");
    const ExportRun av1 = export_project(project, folder / "b.webm",
                                         fast_settings(ExportContainer::webm, ExportCodec::av1));
    ASSERT_TRUE(av1.result.ok) << av1.result.message;
    EXPECT_EQ(testing::ffprobe_value(folder / "b.webm", "stream=codec_name", "v:0"), "av1");
    // A run that stops after opening libsvtav1 and before its first picture must not hang.
    MontageProject scored = project;
    // The missing music file gives the run a reason to stop at that point. A hang would show as
    // this call never returning, so reaching the next check is part of the test.
    scored.audio.music = folder / "no_such_music.wav";
    const ExportRun stopped = export_project(
        scored, folder / "d.webm", fast_settings(ExportContainer::webm, ExportCodec::av1));
    // Only the start is compared, since the path of the missing file follows it.
    EXPECT_EQ(stopped.result.message.rfind("the music file is missing: ", 0), 0u);
    EXPECT_FALSE(fs::exists(folder / "d.webm"));

    ExportSettings vertical = fast_settings();
    // The profile must win over the project's own 640 x 360 at 25 fps, which is why the probe
    // below expects 1080 x 1920 at 30.
    vertical.profile = ExportProfile::vertical_1080p;
    const ExportRun tall = export_project(project, folder / "c.mp4", vertical);
    ASSERT_TRUE(tall.result.ok) << tall.result.message;
    EXPECT_EQ(
        testing::ffprobe(folder / "c.mp4",
                         {"-show_entries", "stream=width,height,r_frame_rate", "-of", "csv=p=0"}),
        "1080,1920,30/1");
}

TEST(RunMontageExport, AutomaticHardwareFallsBackToSoftware) {
    // The checks below expect the exact reason "not compiled into this FFmpeg build" for AMF,
    // which cannot appear when the encoder is present.
    if (avcodec_find_encoder_by_name("h264_amf"))
        GTEST_SKIP() << "this FFmpeg has AMF";
    ExportSettings settings = fast_settings();
    settings.hardware = HardwareEncoder::automatic;
    const ExportRun run = export_project(project_of({colour_clip("green", 1)}),
                                         testing::scratch_folder("auto") / "out.mp4", settings);
    ASSERT_TRUE(run.result.ok) << run.result.message;
    std::vector<std::string> encoders;
    for (const std::string& line : run.log)
        if (line.rfind("Encoder ", 0) == 0 || line.rfind("Video encoder: ", 0) == 0)
            encoders.push_back(line);
    // Three refusals followed by the chosen encoder. This has to be an ASSERT, because the lines
    // after it index the vector up to 3.
    ASSERT_EQ(encoders.size(), 4u);
    // For NVENC and Quick Sync the reason depends on the build and the machine, so the text after
    // the colon is left open.
    EXPECT_EQ(encoders[0].rfind("Encoder h264_nvenc unavailable: ", 0), 0u);
    EXPECT_EQ(encoders[1].rfind("Encoder h264_qsv unavailable: ", 0), 0u);
    EXPECT_EQ(encoders[2], "Encoder h264_amf unavailable: encoder 'h264_amf' is not compiled "
                           "into this FFmpeg build");
    EXPECT_EQ(encoders[3].rfind("Video encoder: libx264", 0), 0u);
}

// Each case must fail with its exact message, must not count as cancelled, and must leave the file
// with "keep me" untouched. The source clips are at stake too: several outputs reach a source by
// another route.
TEST(RunMontageExport, EarlyFailuresLeaveAnExistingOutputAlone) {
    const fs::path folder = testing::scratch_folder("early");
    const fs::path clip = folder / "clip.mp4";
    fs::copy_file(colour_clip("red", 1), clip);
    const fs::path existing = testing::write_file(folder / "existing.mp4", "keep me");
    // The link has a different name but leads to the clip, so comparing path text alone would let
    // the export replace its own source.
    fs::create_symlink(clip, folder / "link.mp4");
    fs::create_directory(folder / "x");
    // The name the export's temporary takes at the end.
    const fs::path held = folder / "held.vemo-tmp.mp4";
    // This source sits where the temporary for held.mp4 would go, so exporting to held.mp4 would
    // overwrite it although the two names differ. That is why the case below is refused as a
    // source file.
    fs::copy_file(clip, held);

    MontageProject late_in = project_of({clip});
    // The clip lasts 1 s, so an in point at 12 s leaves nothing to show.
    late_in.clips[0].in = 12;
    const struct {
        MontageProject project;
        fs::path output;
        std::string message;
    } cases[] = {
        {project_of({}), existing, "the project has no clips to export"},
        {project_of({clip}), folder / "link.mp4",
         "the output file is one of the project's source files; choose another name"},
        {project_of({clip}), folder / "x" / ".." / "clip.mp4",
         "the output file is one of the project's source files; choose another name"},
        {project_of({held}), folder / "held.mp4",
         "the output file is one of the project's source files; choose another name"},
        {project_of({folder / "gone.mp4"}), existing,
         "missing clip: " + (folder / "gone.mp4").string()},
        {late_in, existing, "the clip has no usable duration: " + clip.string()},
    };
    for (const auto& c : cases) {
        const ExportRun run = export_project(c.project, c.output);
        EXPECT_FALSE(run.result.ok);
        EXPECT_FALSE(run.result.cancelled);
        EXPECT_EQ(run.result.message, c.message);
        std::ifstream kept(existing);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    }
    // The copied clip is compared in size with the fixture it came from, which shows that the
    // refused exports did not truncate it.
    EXPECT_EQ(fs::file_size(clip), fs::file_size(colour_clip("red", 1)));
}

// The output is compared with the project's document path in several spellings, including one for
// a project file that has not been written yet.
TEST(RunMontageExport, TheProjectsOwnFileIsNeverTheOutput) {
    const fs::path folder = testing::scratch_folder("own-file");
    const fs::path clip = folder / "clip.mp4";
    fs::copy_file(colour_clip("red", 1), clip);
    // The folder has to exist, because the system resolves "sub/.." only through a real directory.
    fs::create_directory(folder / "sub");
    const fs::path saved = testing::write_file(folder / "q.vemo", "the project");
    // Nothing exists at this path, so the match has to come from the paths themselves and not from
    // comparing two files on disk. The loop also checks that the refusal does not create it.
    const fs::path unsaved = folder / "new.vemo";
    const std::string refused = "the output file is the project file itself; choose another name";
    const struct {
        fs::path document;
        fs::path output;
    } cases[] = {
        {saved, saved},
        {saved, folder / "sub" / ".." / "q.vemo"},
        {folder / "." / "q.vemo", saved},
        {unsaved, folder / "sub" / ".." / "new.vemo"},
    };
    for (const auto& c : cases) {
        MontageProject project = project_of({clip});
        project.document_path = c.document;
        const ExportRun run = export_project(project, c.output);
        EXPECT_EQ(run.result.message, refused) << c.output;
        EXPECT_EQ(testing::file_bytes(saved), "the project");
        EXPECT_FALSE(fs::exists(unsaved));
    }
}

TEST(RunMontageExport, PipesAndFoldersAreRefusedInEveryRoleWithoutAHang) {
    const fs::path folder = testing::scratch_folder("pipes");
    const fs::path clip = colour_clip("red", 1);
    const fs::path pipe = folder / "pipe.mp4";
    // Opening a pipe for reading blocks until some process opens it for writing, and here none
    // does. The export must therefore look at the file type before it opens a source; otherwise
    // the test would hang instead of failing.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Builds a fresh project with one valid clip and applies a single change, so that each case
    // has exactly one bad source and the message can only be about that one.
    const auto with = [&](const std::function<void(MontageProject&)>& change) {
        MontageProject project = project_of({clip});
        change(project);
        return project;
    };
    const struct {
        MontageProject project;
        std::string message;
    } cases[] = {
        {project_of({pipe}), "the clip is not a regular file: " + pipe.string()},
        {project_of({folder}), "the clip is not a regular file: " + folder.string()},
        {with([&](MontageProject& p) { p.audio_clips.emplace_back().source = pipe; }),
         "the audio clip is not a regular file: " + pipe.string()},
        {with([&](MontageProject& p) { p.video_overlays.emplace_back().source = pipe; }),
         "the video overlay is not a regular file: " + pipe.string()},
        {with([&](MontageProject& p) {
             Graphic& picture = p.graphics.emplace_back();
             picture.kind = GraphicKind::picture;
             picture.image = pipe;
         }),
         "the graphic's picture is not a regular file: " + pipe.string()},
        {with([&](MontageProject& p) { p.audio.music = pipe; }),
         "the music file is not a regular file: " + pipe.string()},
    };
    for (const auto& c : cases) {
        const ExportRun run = export_project(c.project, folder / "out.mp4");
        EXPECT_EQ(run.result.message, c.message);
        EXPECT_FALSE(fs::exists(folder / "out.mp4"));
        // The real-time preview and the mix-down read the same sources.
        std::unique_ptr<PreviewSession> session;
        std::string error;
        // The case with a picture graphic is run through the export only. For the others the
        // preview must give the same wording as the export, so a change to a message has to reach
        // both.
        if (c.project.graphics.empty()) {
            EXPECT_FALSE(open_realtime_preview(session, c.project, 32, 18, error, 0.0));
            EXPECT_EQ(error, c.message);
        }
    }
}

// An output that is a device, a pipe or a folder is refused before anything is rendered, and a
// picture whose size FFmpeg cannot decode is named before the graph is built.
TEST(RunMontageExport, OutputsThatAreNoFileAndUndecodablePicturesAreNamedFirst) {
    const fs::path folder = testing::scratch_folder("odd_outputs");
    const fs::path pipe = folder / "pipe.mp4";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const MontageProject project = project_of({colour_clip("red", 1)});
    // A character device, a pipe and a directory: three things that exist at the output path but
    // cannot be replaced like an ordinary file.
    for (const fs::path& output : {fs::path("/dev/null"), pipe, folder}) {
        const ExportRun run = export_project(project, output);
        EXPECT_EQ(run.result.message, "the output file is not a regular file: " + output.string());
        // Stage 0 alone in the list shows that the refusal came before the run moved on to its
        // next stage.
        EXPECT_EQ(run.stages, std::vector<int>{0}) << "refused before rendering";
    }
    // A PNG header claiming 60000 x 60000 pixels.
    const std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60"
                             "\x08\x02\0\0\0\x0e\x6b\x8c\x2a",
                             33);
    // The header's length is passed explicitly because it contains zero bytes, at which a plain C
    // string would end. No image data follows it, so the picture has to be judged by its header.
    const fs::path huge = testing::write_file(folder / "huge.png", header);
    const ExportRun run = export_project(project_of({huge}), folder / "out.mp4");
    EXPECT_EQ(run.result.message,
              "the clip's picture cannot be decoded (its size is missing or too large): " +
                  huge.string());
    EXPECT_FALSE(fs::exists(folder / "out.mp4"));
}

TEST(RunMontageExport, KeyframedZoomKeepsTheFrameAndFollowsTheEditor) {
    MontageProject project = project_of({pattern_clip()});
    // The zoom goes from 1 to 2 over two seconds. At 1.5 s, three quarters of the way, it is 1 +
    // 0.75 = 1.75, the value passed to the frame transform below.
    ClipKeyframe from;
    from.zoom = 1;
    ClipKeyframe to = from;
    to.time = 2;
    to.zoom = 2;
    project.clips[0].keyframes = {from, to};
    const fs::path output = testing::scratch_folder("zoom") / "out.mp4";
    const ExportRun run = export_project(project, output);
    ASSERT_TRUE(run.result.ok) << run.result.message;
    // The size is read for each frame and not once for the stream, since a zoom that changed the
    // picture size would show only there.
    const std::string sizes = testing::ffprobe(
        output, {"-show_entries", "frame=width,height", "-of", "csv=p=0", "-select_streams", "v"});
    EXPECT_EQ(sizes.find_first_not_of("640,360\n"), std::string::npos);

    // Exported and source pictures are taken at the same time and as RGBA, the four-byte layout
    // that RgbaFrame is filled with.
    const std::string exported = picture_at(output, 1.5, 640, 360, "rgba");
    const std::string source = picture_at(pattern_clip(), 1.5, 640, 360, "rgba");
    ASSERT_EQ(exported.size(), 640u * 360 * 4);
    ASSERT_EQ(source.size(), exported.size());
    RgbaFrame frame;
    frame.width = 640;
    frame.height = 360;
    frame.pixels.assign(source.begin(), source.end());
    // The untouched source frame is zoomed in memory by the frame transform and serves as the
    // reference, so the export graph and this function must agree on how a zoom is centred and
    // cropped.
    rotate_and_tilt_frame(frame, 0, false, 1.75, 0, 0, 640.0 / 360, 640, 360, 0);
    double sum = 0;
    // Steps over whole pixels and sums red, green and blue; alpha is left out. The cast matters
    // because char may be signed, in which case a value of 200 would read as -56.
    for (std::size_t i = 0; i < exported.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            sum += std::abs(static_cast<unsigned char>(exported[i + k]) - frame.pixels[i + k]);
    // Dividing by the number of channel values gives the mean error, which must stay below 4 out
    // of 255.
    EXPECT_LT(sum / (640.0 * 360 * 3), 4);
}

TEST(RunMontageExport, ManyKeyframesNewerTransitionsAndAwkwardNames) {
    const fs::path folder = testing::scratch_folder("awkward");
    // The quote, colon, backslash, brackets, semicolon and comma all have a meaning in FFmpeg's
    // filter graph syntax, so the path works only if it is escaped on its way into the graph.
    const fs::path named = folder / "it's a:b\\c [x];,y.mp4";
    fs::copy_file(colour_clip("blue", 1), named);
    MontageProject project = project_of({colour_clip("red", 1), named});
    // Keys lie 5 ms apart, from 0 to 0.995 s, which puts about eight of them within one 40 ms
    // frame. The zoom cycles from 1.0 to 1.6, so neighbouring keys differ and cannot be merged as
    // equal.
    for (int i = 0; i < 200; ++i) {
        ClipKeyframe k;
        k.time = i * 0.005;
        k.zoom = 1 + (i % 7) * 0.1;
        project.clips[0].keyframes.push_back(k);
    }
    // Two clips of 1 s with an overlap of 0.4 s give the 1.6 s expected below.
    project.transitions = {{Transition{47, 0.4}}};
    const ExportRun run = export_project(project, folder / "out.mp4");
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_NEAR(std::stod(testing::ffprobe_value(folder / "out.mp4", "format=duration")), 1.6,
                0.05);
}

// A failed save is reported but does not stop the caller, because EXPECT only records it and the
// path is still returned.
fs::path saved_project(const MontageProject& project, const fs::path& path) {
    std::string error;
    EXPECT_TRUE(save_project(project, path, error)) << error;
    return path;
}

TEST(MontageExportTool, ExportsAProjectFileWithStagesAndProgress) {
    const fs::path folder = testing::scratch_folder("tool-export");
    MontageProject project = project_of({colour_clip("red", 1), colour_clip("blue", 1)});
    // The tool gets only paths on its command line here, so the encoder choice has to travel
    // inside the project file.
    project.export_settings.preset = 0;
    project.export_settings.hardware = HardwareEncoder::software;
    const fs::path file = saved_project(project, folder / "p.vemo");
    std::string out, err;
    const int status = testing::run_program({VEMO_MONTAGE_EXPORT_TOOL, "--graph-out",
                                             (folder / "graph.txt").string(), file.string(),
                                             (folder / "out.mp4").string()},
                                            &out, &err);
    EXPECT_EQ(status, 0) << err;
    // Stages, progress and log lines are all expected on stderr, in a fixed form that includes the
    // line end. Changing that form breaks any program that reads it.
    EXPECT_NE(err.find("stage 0 2/2\n"), std::string::npos) << err;
    EXPECT_NE(err.find("stage 6 0/0\n"), std::string::npos);
    EXPECT_NE(err.find("progress 1.000\n"), std::string::npos);
    EXPECT_NE(err.find("Video encoder: libx264  640x360 @ 25.000 fps\n"), std::string::npos);
    std::ifstream graph(folder / "graph.txt");
    const std::string text(std::istreambuf_iterator<char>(graph), {});
    // The graph file must end exactly at the output label, without a line break after it.
    EXPECT_TRUE(text.ends_with("format=yuv420p[vout]")) << text;

    // With the output path missing, the tool prints its usage and exits with 2. The failures
    // further down, a refused output and a missing project, exit with 1, so a caller can tell
    // wrong arguments from a failed run.
    EXPECT_EQ(testing::run_program({VEMO_MONTAGE_EXPORT_TOOL, file.string()}, nullptr, &err), 2);
    EXPECT_NE(err.find("usage: vemo_montage_export"), std::string::npos);
    // The project named as its own output stays a project.
    const std::string saved = testing::file_bytes(file);
    EXPECT_EQ(testing::run_program({VEMO_MONTAGE_EXPORT_TOOL, file.string(), file.string()},
                                   nullptr, &err),
              1);
    // The reason has to be the last line on stderr; other lines may come before it.
    EXPECT_TRUE(err.ends_with("the output file is the project file itself; choose another name\n"))
        << err;
    EXPECT_TRUE(testing::file_bytes(file) == saved);
    EXPECT_EQ(testing::run_program({VEMO_MONTAGE_EXPORT_TOOL, (folder / "none.vemo").string(),
                                    (folder / "o.mp4").string()},
                                   nullptr, &err),
              1);
}

// A source long enough for an export to be stopped while it writes.
fs::path long_clip() {
    return testing::ffmpeg_fixture("long.mp4",
                                   {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=20", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// One container with a codec it accepts and the matching file extension. The interruption tests go
// through the whole table, since each container has a writer of its own.
struct ContainerCase {
    int container;
    int codec;
    std::string extension;
};

const ContainerCase kContainers[] = {
    {ExportContainer::mp4, ExportCodec::h264, ".mp4"},
    {ExportContainer::mkv, ExportCodec::h264, ".mkv"},
    {ExportContainer::webm, ExportCodec::av1, ".webm"},
};

// Plain text in place of a video is enough, because the tests only compare bytes and an export
// that wrote here could not produce the same ones.
constexpr const char* kEarlierExport = "an earlier export";
// Room for the earlier file and a little of the new one.
constexpr std::uint64_t kSmallDiskBytes = 256 * 1024;

// Checks two things after an interrupted run: the earlier file has the same bytes, and no entry
// with the temporary's name part is left beside it. The label tells which container and which kind
// of interruption failed.
void expect_earlier_export_kept(const fs::path& output, const std::string& label) {
    EXPECT_TRUE(testing::file_bytes(output) == kEarlierExport) << label << ": replaced";
    EXPECT_FALSE(testing::folder_has_entry_with(output.parent_path(), ".vemo-tmp")) << label;
}

// A graphic whose end lies far past the timeline is painted only while the timeline shows it,
// and a cancel while the pictures are painted ends the run as cancelled.
TEST(RunMontageExport, AGraphicLastingPastTheTimelineIsPaintedOnlyWhileShown) {
    MontageProject project = project_of({colour_clip("black", 1.7)});
    Graphic graphic;
    graphic.start = 0.2;
    // Painted for its full length, the graphic would need about 25 million pictures at 25 fps. The
    // timeline ends at 1.7 s, so only a small part can ever be seen.
    graphic.end = 1000000;
    graphic.entrance = 1;
    graphic.x = graphic.y = 0.25;
    graphic.width = graphic.height = 0.5;
    graphic.fill = 0x0000FF;
    project.graphics.push_back(graphic);
    const fs::path folder = testing::scratch_folder("long_graphic");
    const ExportRun run = export_project(project, folder / "out.mp4");
    ASSERT_TRUE(run.result.ok) << run.result.message;
    const std::string centre = picture_at(folder / "out.mp4", 1.5, 4, 4);
    ASSERT_EQ(centre.size(), 48u);
    const auto at = [&centre](int channel) {
        // Row 2, column 2 of the 4 x 4 picture starts at byte (2 * 4 + 2) * 3 = 30. That cell
        // covers 0.5 to 0.75 of each side, inside the graphic, which reaches from 0.25 to 0.75.
        return static_cast<unsigned char>(centre[(2 * 4 + 2) * 3 + channel]);
    };
    EXPECT_GT(at(2), 100) << "the graphic shows";
    EXPECT_LT(at(0), 40);

    CancelToken cancel;
    ExportCallbacks callbacks;
    // The token is set from inside the run, when the titles stage is reported, so the cancel
    // arrives at a fixed point and does not depend on timing.
    callbacks.stage = [&cancel](ExportStage stage, int, int) {
        if (stage == ExportStage::preparing_titles)
            cancel.cancel();
    };
    const ExportResult cancelled =
        run_montage_export(project, folder / "cancelled.mp4", fast_settings(), callbacks, &cancel);
    EXPECT_TRUE(cancelled.cancelled) << cancelled.message;
    EXPECT_FALSE(fs::exists(folder / "cancelled.mp4"));
}

TEST(RunMontageExport, CancelAndAFullDiskKeepAnEarlierOutput) {
    // The small disk may be impossible to mount on some machines. The cancel cases do not need it
    // and run anyway; only the full-disk half is left out.
    const testing::SmallDisk disk(kSmallDiskBytes);
    const fs::path folder = testing::scratch_folder("interrupted");
    const MontageProject project = project_of({long_clip()});
    for (const ContainerCase& c : kContainers) {
        const ExportSettings settings = fast_settings(c.container, c.codec);
        // Cancelled at the first progress report, when the new file is being written.
        const fs::path output = testing::write_file(folder / ("out" + c.extension), kEarlierExport);
        CancelToken cancel;
        ExportCallbacks callbacks;
        callbacks.progress = [&cancel](double fraction, double) {
            // A report of 1 means the work is done, so a cancel is requested only before that.
            if (fraction < 1)
                cancel.cancel();
        };
        // This run bypasses export_project, which otherwise sets the log level.
        Logger::instance().min_level = static_cast<int>(LogLevel::warning);
        const ExportResult cancelled =
            run_montage_export(project, output, settings, callbacks, &cancel);
        EXPECT_TRUE(cancelled.cancelled) << c.extension << ": " << cancelled.message;
        expect_earlier_export_kept(output, "cancel " + c.extension);

        if (!disk.mounted())
            continue;
        const fs::path full =
            testing::write_file(disk.folder() / ("out" + c.extension), kEarlierExport);
        const ExportRun run = export_project(project, full, settings);
        EXPECT_FALSE(run.result.ok) << c.extension;
        // Running out of space must end as a failure and not as a cancel, because callers treat
        // the two differently.
        EXPECT_FALSE(run.result.cancelled) << c.extension;
        expect_earlier_export_kept(full, "full disk " + c.extension);
    }
    // The skip comes after the loop, so the cancel cases have already run for all containers and
    // any failure in them is still recorded.
    if (!disk.mounted())
        GTEST_SKIP() << "full-disk cases not run: " << disk.reason();
}

TEST(MontageExportTool, KilledOrCancelledExportsKeepAnEarlierOutput) {
    const fs::path folder = testing::scratch_folder("tool-kill");
    for (const ContainerCase& c : kContainers) {
        MontageProject project = project_of({long_clip()});
        project.export_settings = fast_settings(c.container, c.codec);
        // The same project is saved twice: the fast version for the kill, which waits for written
        // bytes, and the slow one for the cancel, which works by a timer.
        const fs::path file = saved_project(project, folder / "p.vemo");
        // The slowest preset, so that the run is still going when the timer cancels it.
        project.export_settings.preset = 8;
        const fs::path slow = saved_project(project, folder / "slow.vemo");
        const fs::path output = testing::write_file(folder / ("out" + c.extension), kEarlierExport);
        constexpr std::uintmax_t kWritten = 16 * 1024;
        // Killed while the new file, still without a name, is being written.
        const bool killed = testing::kill_program_when(
            {VEMO_MONTAGE_EXPORT_TOOL, file.string(), output.string()},
            [&folder](int pid) { return testing::unnamed_file_size(pid, folder) >= kWritten; });
        EXPECT_TRUE(killed) << c.extension << ": the export ended before it was killed";
        expect_earlier_export_kept(output, "kill " + c.extension);

        std::string err;
        EXPECT_EQ(testing::run_program({VEMO_MONTAGE_EXPORT_TOOL, "--cancel-after", "0.5",
                                        slow.string(), output.string()},
                                       nullptr, &err),
                  1);
        // Takes the last line: the search starts before the final line break and finds the one
        // ahead of it. If there is none, npos + 1 is 0 and the whole text is compared.
        EXPECT_EQ(err.substr(err.rfind('\n', err.size() - 2) + 1), "Export cancelled.\n");
        expect_earlier_export_kept(output, "tool cancel " + c.extension);
    }
}

} // namespace
} // namespace vemo::montage
