/*
 * Checks the text of FFmpeg filter graphs built from made-up sources, without running a graph. A
 * project and a list of clip sources go into the builder, and the tests look for exact fragments:
 * clip chains, joins, gaps, transitions and turns. The labels in square brackets link one fragment
 * to the next, so a renamed label breaks several expectations at once. The chain for seeking is
 * the exception, since it reads the first frame time from real media files.
 */
#include "montage/render/graph_number.h"
#include "montage/render/montage_graph.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace vemo::montage {
namespace {

// Transitions and gaps belong to the joins between clips, so there is one fewer of each than there
// are clips. The test for zero keeps the unsigned 0 - 1 from wrapping to a huge size.
MontageProject project_with(std::size_t clips) {
    MontageProject project;
    project.width = 320;
    project.height = 180;
    project.fps = 25;
    project.clips.resize(clips);
    for (Clip& clip : project.clips)
        clip.source = "/media/clip.mp4";
    project.transitions.resize(clips > 0 ? clips - 1 : 0);
    project.timeline_gap.resize(clips > 0 ? clips - 1 : 0);
    return project;
}

// Describes a 25 fps clip used from its start to its full duration. The path need not exist,
// because the values a probe would deliver are filled in by hand.
TimelineClipSource source(double duration, double tail = 0) {
    TimelineClipSource s;
    s.path = "/media/clip.mp4";
    s.out = duration;
    s.fps = 25;
    s.duration = duration;
    s.tail = tail;
    s.frame_count = static_cast<std::int64_t>(duration * 25);
    return s;
}

// Fixes the builder's remaining arguments, so that tests vary only the project, the sources and
// the overlap at each join.
std::string build(const MontageProject& project, const std::vector<TimelineClipSource>& sources,
                  const std::vector<double>& overlaps = {}) {
    return build_montage_graph(project, sources, {}, overlaps, 10, 0, 8, false, true, true, 0)
        .graph;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(BuildMontageGraph, OneClipIsTheWholeTrack) {
    const std::string text = build(project_with(1), {source(4)});
    EXPECT_TRUE(has(text,
                    "movie=filename='/media/clip.mp4':s=v,setpts=PTS-STARTPTS,trim=start=0.000000:"
                    "end=4.000000,setpts=(PTS-STARTPTS)/1.000000,fps=25.000000,scale=w='ceil("
                    "320*1.000000/2)*2':h='ceil(180*1.000000/2)*2':eval=frame:force_original"
                    "_aspect_ratio=decrease,pad=max(iw\\,320):max(ih\\,180):(ow-iw)/2:(oh-"
                    "ih)/2,crop=320:180:'(iw-ow)*(0.5-(0.000000)*0.5)':'(ih-oh)*(0.5-(0."
                    "000000)*0.5)',setsar=1[cbase0];\n"))
        << text;
    // A single clip goes straight to the output format, with no join and no black filler, as the
    // two checks after this one confirm.
    EXPECT_TRUE(text.ends_with("[v0]format=yuv420p[vout]")) << text;
    EXPECT_FALSE(has(text, "concat"));
    EXPECT_FALSE(has(text, "color="));
}

TEST(BuildMontageGraph, AClipsDecoderThreadsGoToItsMovieSource) {
    TimelineClipSource paced = source(4);
    // The option appears only for a source that sets a thread count; the second clip leaves it at
    // its default and must get a chain without it.
    paced.decoder_threads = 3;
    const std::string text = build(project_with(2), {paced, source(4)});
    EXPECT_TRUE(has(text, "movie=filename='/media/clip.mp4':s=v:dec_threads=3,setpts=")) << text;
    EXPECT_TRUE(has(text, "movie=filename='/media/clip.mp4':s=v,setpts=")) << text;
}

TEST(BuildMontageGraph, LeadingGapsGapsAndPlainJoins) {
    MontageProject project = project_with(2);
    // A leading gap of 0.001 s is still treated as none, while 0.0011 s already produces a black
    // piece with d=0.001100.
    project.timeline_leading_gap = 0.001;
    EXPECT_FALSE(has(build(project, {source(2), source(2)}), "color="));
    project.timeline_leading_gap = 0.0011;
    project.timeline_gap[0] = 0.5;
    project.transitions[0] = {Transition{0, 1}};
    const std::string text = build(project, {source(2), source(2)}, {0.0});
    EXPECT_TRUE(has(text, "color=c=black:s=320x180:r=25.000000:d=0.001100,format=yuv420p,settb="
                          "expr=1/25.000000,setpts=PTS-STARTPTS[vleading];\n"))
        << text;
    // The track grows from left to right: leading black with clip 0, then the gap, then clip 1.
    // Each concat takes the label the previous one produced.
    EXPECT_TRUE(has(text, "[vleading][v0]concat=n=2:v=1:a=0[vleading_join];\n"));
    EXPECT_TRUE(has(text, "[vleading_join][vgap1]concat=n=2:v=1:a=0[vjoin_gap1];\n"));
    EXPECT_TRUE(has(text, "[vjoin_gap1][v1]concat=n=2:v=1:a=0[cv1];\n[cv1]format=yuv420p[vout]"));
}

TEST(BuildMontageGraph, TransitionPiecesShareTheOverlap) {
    MontageProject project = project_with(2);
    // The middle entry has kind 0 and gets no piece. The other two share the 2 s overlap in the
    // ratio 1 to 3, so they last 0.5 s and 1.5 s. The second one starts at 2 + 0.5 = 2.5 s in the
    // left clip and at 0.5 s in the right. The third output of each split is for the part outside
    // the overlap: the left clip's head and the right clip's tail.
    project.transitions[0] = {Transition{1, 1}, Transition{0, 2}, Transition{1, 3}};
    const std::string text = build(project, {source(4), source(4)}, {2.0});
    EXPECT_TRUE(has(text, "[v0]split=3[tl1_0][tl1_1][tl1_2];\n[v1]split=3[tr1_0][tr1_1][tr1_2];\n"))
        << text;
    EXPECT_TRUE(has(text, "[tl1_0]trim=duration=2.000000,setpts=PTS-STARTPTS,settb=expr=1/"
                          "25.000000[tp1];\n"));
    EXPECT_TRUE(has(text, "[tl1_2]trim=start=2.500000:duration=1.500000,"));
    EXPECT_TRUE(has(text, "[tr1_1]trim=start=0.500000:duration=1.500000,"));
    EXPECT_TRUE(has(text, "[tlp1_1][trp1_1]xfade=transition=fade:duration=1.500000:offset=0"
                          "[tx1_1];\n"));
    EXPECT_TRUE(has(text, "[tc1_1][ttail1]concat=n=2:v=1:a=0[cv1];\n"));
}

TEST(BuildMontageGraph, ClipTurnsTiltsAndSlideTails) {
    MontageProject project = project_with(1);
    // Neither a turn of 45 degrees nor a tilt of 0.01 may add a filter; 90 degrees in each field
    // does.
    project.clips[0].rotation = 45;
    project.clips[0].tilt = 0.01;
    std::string text = build(project, {source(2)});
    EXPECT_FALSE(has(text, "transpose"));
    EXPECT_FALSE(has(text, "rotate="));
    project.clips[0].rotation = 90;
    project.clips[0].tilt = 90;
    TimelineClipSource slide = source(2, 2);
    slide.fps = 30;
    text = build(project, {slide});
    EXPECT_TRUE(has(text, ",transpose=clock,")) << text;
    // Tilted by 90 degrees, the picture must be 320 high to cover the frame's width. At 16:9 that
    // makes it 568.9 wide, which goes up to the even 570.
    EXPECT_TRUE(has(text, ",scale=570:320,rotate=a=90.000000*PI/180:ow=320:oh=180:c=black"))
        << text;
    // The last frame is held for the 2 s tail plus about one frame at 30 fps, 1/30 s, and the
    // result is then cut to exactly 2 s, so rounding cannot leave it short.
    EXPECT_TRUE(has(text, "tpad=stop_mode=clone:stop_duration=2.033334,trim=duration=2.000000"));
}

TEST(MovieSourceChain, SeeksOnlyBeyondFifteenSeconds) {
    const std::filesystem::path ts = testing::clip_ts();
    const double first = first_frame_time(ts, 0);
    // The fixture's first frame must lie well after zero; otherwise the shift of the trim times
    // below would not be tested.
    ASSERT_GT(first, 5);
    const std::string base = "movie=filename='" + ts.native() + "':s=v";
    // Beyond 15 s the source seeks to 10 s before the start, 15.5 - 10 = 5.5. The original
    // timestamps then stay in place, so both trim times are raised by the first frame's time. At
    // exactly 15 s there is no seek, and setpts moves the start to zero instead.
    EXPECT_EQ(movie_source_chain("movie", ts, 0, ":s=v", 15.5, 17, "trim", "setpts"),
              base + ":sp=5.500000,trim=start=" + format_graph_number(15.5 + first) +
                  ":end=" + format_graph_number(17 + first));
    EXPECT_EQ(movie_source_chain("movie", ts, 0, ":s=v", 15, 17, "trim", "setpts"),
              base + ",setpts=PTS-STARTPTS,trim=start=15.000000:end=17.000000");
    // -1 stands for no first video frame, whether the file cannot be opened or holds only sound.
    EXPECT_EQ(first_frame_time("/no/such/file.mp4", 0), -1);
    EXPECT_EQ(first_frame_time(testing::audio_wav(), 0), -1);
}

TEST(IsSlideVideoPath, StemAndFolderBothCount) {
    // Both parts must match in lower case: the folder has to be exactly "slides", and the file
    // name has to begin with a lower-case "slide_".
    EXPECT_TRUE(is_slide_video_path("/data/slides/slide_3.mp4"));
    EXPECT_FALSE(is_slide_video_path("/data/Slides/slide_3.mp4"));
    EXPECT_FALSE(is_slide_video_path("/data/slides/Slide_3.mp4"));
    EXPECT_FALSE(is_slide_video_path("/data/slides2/slide_3.mp4"));
}

TEST(AvailableXfadeTransition, NewerNamesFallBackByDirection) {
    EXPECT_EQ(available_xfade_transition("fade"), "fade");
    EXPECT_EQ(available_xfade_transition("slideleft"), "slideleft");
    // Whether FFmpeg knows the newer names depends on its version, so either answer passes: the
    // name itself, or an older transition that moves in the same direction.
    const std::string wind = available_xfade_transition("hlwind");
    EXPECT_TRUE(wind == "hlwind" || wind == "smoothleft") << wind;
    const std::string reveal = available_xfade_transition("revealdown");
    EXPECT_TRUE(reveal == "revealdown" || reveal == "slidedown") << reveal;
}

} // namespace
} // namespace vemo::montage
