/*
 * Pins the filter text that grades turn into, and runs it through FFmpeg to show that the text is
 * valid. Some tests compare exact strings, so a change of order, rounding or number format shows
 * up; others only ask that a graph configures and delivers the expected number of frames. The
 * first half covers a single grade written as a chain, the second half covers keyframed grades,
 * where the input is split, each segment is graded on its own copy, and the copies are laid back
 * over the base in time windows.
 */
#include "montage/render/keyframe_members.h"
#include "montage/render/look_filters.h"
#include "montage/render/tests/graph_runner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vemo::montage {
namespace {

// The text begins with a comma whenever it is not empty, so it can only follow another filter;
// callers that run it put "null" in front.
std::string looks_of(const Grade& grade, const std::string& brightness = {},
                     const std::string& contrast = {}, const std::string& saturation = {}) {
    std::ostringstream out;
    clip_look_filters(out, grade, brightness, contrast, saturation);
    return out.str();
}

// Walks the table of looks and sets each flag through its member pointer, so a look added to the
// table is included without a change here.
Grade all_looks() {
    Grade grade;
    for (const GradeLook& look : grade_looks())
        grade.*look.field = true;
    return grade;
}

// A default grade writes nothing at all. Grain is written as a whole number, 12.5 becoming 13, and
// zero grain writes no noise filter. A brightness expression takes the place of the number and
// adds eval=frame, without which eq would evaluate it once at the start instead of for each
// picture.
TEST(ClipLookFilters, WritesTheGradeNumbersAndSwitches) {
    Grade grayscale;
    grayscale.grayscale = true;
    Grade contrast;
    contrast.contrast = 1.2;
    Grade grain;
    grain.grain = 12.5;
    Grade no_grain;
    no_grain.grain = 0;
    no_grain.invert = true;
    const struct {
        Grade grade;
        std::string brightness;
        const char* expected;
    } cases[] = {
        {Grade{}, "", ""},
        {grayscale, "", ",format=rgba,colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3:0"},
        {contrast, "",
         ",format=rgba,eq=brightness='0.000000':contrast='1.200000':saturation='1.000000'"},
        {grain, "", ",format=rgba,noise=alls=13:allf=t+u"},
        {no_grain, "", ",format=rgba,format=rgba,negate=components=r+g+b"},
        {Grade{}, "B",
         ",format=rgba,eq=brightness='B':contrast='1.000000':saturation='1.000000':eval=frame"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looks_of(c.grade, c.brightness), c.expected);
}

// The flags carry no order of their own, so the order has to come from the writer. It affects the
// picture: sepia before negate, for example, gives other colours than negate before sepia.
TEST(ClipLookFilters, WritesAllLooksInTheirFixedOrder) {
    EXPECT_EQ(
        looks_of(all_looks()),
        ",format=rgba"
        ",rgbashift=rh=4:bh=-4"
        ",rgbashift=rh=6:bh=-6"
        ",boxblur=2:1"
        ",eq=brightness='if(lt(mod(t,0.6),0.08),0.6,0)':eval=frame"
        ",hue=h='45*sin(2*PI*t/1.5)':s=1"
        ",eq=contrast=1.12:saturation=0.82:gamma=1.02"
        ",colorbalance=rs=0.025:gs=0.008:bs=-0.012"
        ",vignette=angle=PI/4"
        ",colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131:0"
        ",format=rgba,negate=components=r+g+b"
        ",unsharp=5:5:0.8:5:5:0"
        ",pixelize=width=16:height=16:mode=avg"
        ",lutrgb=r='round(val/51)*51':g='round(val/51)*51':b='round(val/51)*51'"
        ",hue=s=0"
        ",lutrgb=r='23+221*val/255':g='50+144*val/255':b='77+45*val/255'"
        ",convolution=0m='-2 -1 0 -1 1 1 0 1 2':1m='-2 -1 0 -1 1 1 0 1 2':"
        "2m='-2 -1 0 -1 1 1 0 1 2':0bias=0.5:1bias=0.5:2bias=0.5"
        ",lutrgb=r='if(lt(val,128),2*val,2*(255-val))':g='if(lt(val,128),2*val,2*(255-val))'"
        ":b='if(lt(val,128),2*val,2*(255-val))'"
        ",colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3:0,lutrgb=r='if(gte(val,128),255,0)'"
        ":g='if(gte(val,128),255,0)':b='if(gte(val,128),255,0)'"
        ",hflip"
        ",vflip"
        ",colorbalance=rs=0.12:gs=0.04:bs=-0.12:rm=0.08:gm=0.02:bm=-0.08"
        ",colorbalance=rs=-0.10:gs=0.02:bs=0.12:rm=-0.06:gm=0.01:bm=0.08"
        ",colorbalance=rs=-0.08:gs=0.02:bs=0.10:rh=0.12:gh=0.035:bh=-0.11"
        ",eq=brightness=0.06:contrast=0.88:saturation=0.78"
        ",colorbalance=rs=0.025:gs=0.008:bs=-0.018"
        ",rgbashift=rh=10:bh=-10"
        ",noise=alls=18:allf=t+u"
        ",eq=brightness='if(lt(mod(t,1.3),0.08),0.35,0)':eval=frame");
}

TEST(ClipLookFilters, EveryLookConfiguresAndRuns) {
    // The 24 branches are one for each of 23 looks plus one with all of them together. A new look
    // in the table means raising the count here, in the label loop and in the frame check, or the
    // graph has labels that do not match.
    std::string chains = "testsrc2=s=64x48:r=10:d=0.3,split=24";
    for (int i = 0; i < 24; ++i)
        chains += "[s" + std::to_string(i) + "]";
    const auto looks = grade_looks();
    for (std::size_t i = 0; i <= looks.size(); ++i) {
        Grade grade = i < looks.size() ? Grade{} : all_looks();
        if (i < looks.size())
            grade.*looks[i].field = true;
        // Brightness and grain are set as well, so each branch also runs the numeric eq and noise
        // filters beside its look.
        grade.brightness = 0.1;
        grade.grain = 5;
        chains += ";[s" + std::to_string(i) + "]null" + looks_of(grade) + ",format=yuv420p";
    }
    const test::GraphRun run = test::run_graph(chains);
    EXPECT_TRUE(run.ok) << run.error;
    // 0.3 s at 10 pictures a second is 3 frames for each branch.
    EXPECT_EQ(run.frames, 24 * 3);
}

GradeKeyframe grade_key(double time, double brightness, bool sepia) {
    GradeKeyframe key;
    key.time = time;
    key.grade.brightness = brightness;
    key.grade.sepia = sepia;
    return key;
}

// Without keyframes the base grade becomes one chain and the output label is the prefix plus
// "out". The second call has a keyframe with brightness and sepia, but a length of 0.001 is too
// short for segments, so the keyframe is ignored and the plain base grade is used.
TEST(GradeSegmentFilters, UngradedOrUnkeyframedGradeIsOneChain) {
    Grade base;
    base.invert = true;
    std::ostringstream graph;
    std::string label;
    EXPECT_EQ(grade_segment_filters(label, graph, "[cbase3]", base, {}, 5, "clipgrade3"),
              "[clipgrade3out]");
    EXPECT_EQ(graph.str(),
              "[cbase3]null,format=rgba,format=rgba,negate=components=r+g+b,format=yuv420p"
              "[clipgrade3out];\n");
    std::ostringstream short_graph;
    grade_segment_filters(label, short_graph, "[in]", Grade{}, {grade_key(0, 0.2, true)}, 0.001,
                          "p");
    EXPECT_EQ(short_graph.str(), "[in]null,format=yuv420p[pout];\n");
}

TEST(GradeSegmentFilters, OneGradedCopyPerSegmentInItsWindow) {
    // Four keys give just two segments. The key at 4.9995 lies 0.0005 before the end and the one
    // at 5 on the end itself, so neither opens a window and the second segment runs from 2 to 5.
    const std::vector<GradeKeyframe> keys{grade_key(0, 0.1, false), grade_key(2, 0.3, true),
                                          grade_key(4.9995, 0, false), grade_key(5, -0.1, false)};
    const Grade base;
    std::ostringstream graph;
    std::string label;
    grade_segment_filters(label, graph, "[v]", base, keys, 5, "pg");
    EXPECT_EQ(label, "[pgjoin1]");
    // The numbers are expressions over all the keys and are therefore the same in both segments;
    // switches such as sepia cannot be interpolated and come from the key that opens the segment.
    const std::string b = grade_brightness_expression(keys, 0, "t");
    const std::string c = grade_contrast_expression(keys, 1, "t");
    const std::string s = grade_saturation_expression(keys, 1, "t");
    const std::string eq = ",format=rgba,eq=brightness='" + b + "':contrast='" + c +
                           "':saturation='" + s + "':eval=frame";
    // split=3 is the base plus one copy for each segment. Windows are half open, so the picture at
    // t = 2 belongs to the second segment alone, while the last window includes its end so that a
    // picture at t = 5 is still graded.
    EXPECT_EQ(graph.str(), "[v]split=3[pgbase][pgsrc0][pgsrc1];\n"
                           "[pgsrc0]null" +
                               eq +
                               ",format=yuv420p[pggraded0];\n"
                               "[pgsrc1]null" +
                               eq +
                               ",colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:"
                               ".534:.131:0,format=yuv420p[pggraded1];\n"
                               "[pgbase][pggraded0]overlay=shortest=1:eof_action=pass:"
                               "enable='gte(t,0.000000)*lt(t,2.000000)'[pgjoin0];\n"
                               "[pgjoin0][pggraded1]overlay=shortest=1:eof_action=pass:"
                               "enable='gte(t,2.000000)*lte(t,5.000000)'[pgjoin1];\n");
}

TEST(GradeSegmentFilters, KeyframedSegmentsConfigureAndRun) {
    std::vector<GradeKeyframe> keys;
    for (int i = 0; i < 8; ++i) {
        // Keys come every 0.25 s from 0 to 1.75, with sepia on for even ones and brightness
        // cycling through 0, 0.1 and 0.2, so neighbouring segments differ in their filters.
        GradeKeyframe key = grade_key(i * 0.25, i % 3 * 0.1, i % 2 == 0);
        key.grade.contrast = 1 + i * 0.05;
        key.grade.mirror = i == 5;
        keys.push_back(key);
    }
    std::ostringstream graph;
    graph << "testsrc2=s=64x48:r=10:d=2[cbase0];\n";
    std::string label;
    grade_segment_filters(label, graph, "[cbase0]", Grade{}, keys, 2, "clipgrade0");
    graph << label << "null";
    const test::GraphRun run = test::run_graph(graph.str());
    EXPECT_TRUE(run.ok) << run.error;
    // 2 s at 10 pictures a second: the chain of overlays must neither drop nor repeat a frame.
    EXPECT_EQ(run.frames, 20);
}

} // namespace
} // namespace vemo::montage
