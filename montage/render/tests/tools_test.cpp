/*
 * Runs the two command-line tools as separate programs and checks their exit status, output and
 * files. The graph text tool prints filter text, compared word for word and, for a quoted path,
 * opened by ffmpeg itself. The frame tool reads raw RGBA pixels, turns, resizes or grades them,
 * writes the result to a file and prints its size. Both tools answer wrong arguments with status 2
 * and a usage text on stderr, while input the frame tool cannot use gives status 1.
 */
#include "montage/render/filter_quote.h"
#include "montage/render/tests/graph_runner.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The arguments are taken by value because the program's path is put in front of them before the
// run.
Outcome run_tool(const char* tool, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), tool);
    Outcome outcome;
    outcome.status = testing::run_program(arguments, &outcome.out, &outcome.err);
    return outcome;
}

Outcome graph_text(std::vector<std::string> arguments) {
    return run_tool(VEMO_GRAPH_TEXT_TOOL, std::move(arguments));
}

TEST(GraphTextTool, PrintsEachKindOfText) {
    // The number after linear or step is the value when no keys follow. With keys, linear holds
    // the first key's value before it, while step keeps that number until its first key. A "/"
    // between motion points starts a new stroke, so "0,0 / 1,1" has nothing to travel and gives
    // the end point. In eq, the stretch with gain 0 gets no filter and the last key stays
    // open-ended. Grain 12.5 is written as 13, and a look without settings prints an empty line.
    const struct {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{"path", "/m/it's:a.mkv"}, R"('/m/it'\\\''s\:a.mkv')"},
        {{"linear", "1", "t", "1=0.5", "3=1.5"},
         "if(lt(t,1.000000),0.500000,if(lt(t,3.000000),0.500000+(1.500000-0.500000)*(t-1.000000)/"
         "2.000000,1.500000))"},
        {{"linear", "0.25", "t"}, "0.250000"},
        {{"step", "0", "t", "1=1", "4=0"},
         "if(gte(t,4.000000),0.000000,if(gte(t,1.000000),1.000000,0.000000))"},
        {{"eq", "low", "10", "0", "0=0", "2=6", "5=-3"},
         ",equalizer=f=100:width_type=o:width=1:g=6.000000:enable='gte(t,2.000000)*lt(t,5.000000)'"
         ",equalizer=f=100:width_type=o:width=1:g=-3.000000:enable='gte(t,5.000000)'"},
        {{"eq", "high", "10", "2.5"}, ",equalizer=f=8000:width_type=o:width=1:g=2.500000"},
        {{"ease", "2", "P"}, "pow(P,3)"},
        {{"motion", "x", "4", "1", "1", "t", "0,0", "/", "1,1"}, "1.000000"},
        {{"motion", "y", "4", "2", "1", "t", "0,0", "0,1"},
         "if(gte(t,2.000000),1.000000,0.000000+(1.000000-0.000000)*(t-0.000000)/2.000000)"},
        {{"look", "grayscale=1", "grain=12.5"},
         ",format=rgba,colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3:0,noise=alls=13:allf=t+u"},
        {{"look"}, ""},
    };
    for (const auto& c : cases) {
        const Outcome outcome = graph_text(c.arguments);
        EXPECT_EQ(outcome.status, 0) << c.arguments[0] << ": " << outcome.err;
        EXPECT_EQ(outcome.out, c.expected + "\n") << c.arguments[0];
    }
}

TEST(GraphTextTool, BadUseExitsWithUsage) {
    // Covers missing arguments, unknown names, text where a number belongs and a key without "=".
    // Ease 5 is refused here, although easing_expression itself answers an unknown number with the
    // smooth curve.
    const std::vector<std::string> bad[] = {
        {},
        {"nothing"},
        {"path"},
        {"linear", "x", "t"},
        {"step", "0", "t", "1:1"},
        {"eq", "bass", "10", "0"},
        {"ease", "5", "P"},
        {"motion", "z", "4", "1", "1", "t", "0,0"},
        {"look", "sparkle=1"},
        {"look", "contrast=high"},
    };
    for (const auto& arguments : bad) {
        const Outcome outcome = graph_text(arguments);
        // The first case has no arguments, so there is no first one to name in the message.
        EXPECT_EQ(outcome.status, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_NE(outcome.err.find("usage: vemo_graph_text"), std::string::npos);
    }
}

TEST(GraphTextTool, PathTextOpensTheFileInFfmpeg) {
    const fs::path folder = testing::scratch_folder("tool");
    // The name gathers characters that mean something in filter graph syntax: quote, colon,
    // backslash, brackets, semicolon and comma.
    const fs::path clip = folder / "it's a:b\\c [x];,y.mkv";
    fs::copy_file(testing::clip_mkv(), clip);
    const Outcome outcome = graph_text({"path", clip.string()});
    ASSERT_EQ(outcome.status, 0);
    // Drops the newline the tool prints after its text, which would otherwise become part of the
    // graph.
    const std::string quoted = outcome.out.substr(0, outcome.out.size() - 1);
    const test::GraphRun run = test::run_graph("movie=" + quoted);
    EXPECT_TRUE(run.ok) << run.error;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FrameOpsTool, TurnsFramesAndGradesIntoTheOutput) {
    const fs::path folder = testing::scratch_folder("frames");
    // 4 x 2, red = pixel number, green 0, blue 255.
    std::string pixels;
    // The bytes are appended as a list because the green byte is 0, which would end a C string
    // early. Red runs from 1 to 8, so each pixel can be told apart.
    for (int i = 0; i < 8; ++i)
        pixels += {static_cast<char>(i + 1), 0, static_cast<char>(255), static_cast<char>(255)};
    const fs::path in = testing::write_file(folder / "in.rgba", pixels);
    const fs::path out = folder / "out.rgba";

    Outcome outcome =
        run_tool(VEMO_FRAME_OPS_TOOL, {in.string(), "4x2", out.string(), "--turn", "90"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "2x4\n");
    const std::string turned = read_bytes(out);
    ASSERT_EQ(turned.size(), 32u);
    // Byte 4 is the red of the second pixel in the first row. The turned picture is 2 wide, so
    // that is its top-right corner, and a clockwise quarter turn brings red 1 there.
    EXPECT_EQ(turned[4], 1) << "the old top-left pixel is the top-right one";

    // Only the size is checked here: 8 x 8 pixels of 4 bytes, whatever the tilt and the grade do
    // to the colours.
    outcome =
        run_tool(VEMO_FRAME_OPS_TOOL, {in.string(), "4x2", out.string(), "--size", "8x8", "--fill",
                                       "--tilt", "10", "--seed", "3", "invert=1", "contrast=1.2"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "8x8\n");
    EXPECT_EQ(read_bytes(out).size(), 8u * 8 * 4);

    outcome = run_tool(VEMO_FRAME_OPS_TOOL, {in.string(), "4x2", out.string(), "solarize=1"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Byte 2 is the first pixel's blue. The cast keeps high values from reading as negative where
    // char is signed.
    EXPECT_EQ(static_cast<unsigned char>(read_bytes(out)[2]), 0) << "blue 255 solarizes to 0";
}

TEST(FrameOpsTool, ShortOrMissingInputAndBadUse) {
    const fs::path folder = testing::scratch_folder("frames-bad");
    // One byte short of the 4 x 2 x 4 = 32 that the given size calls for.
    const fs::path in = testing::write_file(folder / "short.rgba", std::string(31, '\0'));
    const std::string out = (folder / "out.rgba").string();
    EXPECT_EQ(run_tool(VEMO_FRAME_OPS_TOOL, {in.string(), "4x2", out}).status, 1);
    EXPECT_EQ(run_tool(VEMO_FRAME_OPS_TOOL, {(folder / "none").string(), "4x2", out}).status, 1);
    // These cases name the same short file yet expect 2 and not 1, so the arguments have to be
    // checked before the pixels are read.
    const std::vector<std::string> bad[] = {
        {in.string(), "4x2"},
        {in.string(), "0x2", out},
        {in.string(), "4x2", out, "--zoom"},
        {in.string(), "4x2", out, "--pan", "1"},
        {in.string(), "4x2", out, "--size", "-3x4"},
        {in.string(), "4x2", out, "--spin", "3"},
        {in.string(), "4x2", out, "glow=1"},
    };
    for (const auto& arguments : bad) {
        const Outcome outcome = run_tool(VEMO_FRAME_OPS_TOOL, arguments);
        EXPECT_EQ(outcome.status, 2) << arguments.back();
        EXPECT_NE(outcome.err.find("usage: vemo_frame_ops"), std::string::npos);
    }
}

} // namespace
} // namespace vemo::montage
