// The vemo_montage_window tool's control listing and the drawn-control commands it passes on,
// run from outside as a developer would.
#include "testing/gui/scratch_data.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::gui {
namespace {

// Starts the window tool as a separate process and checks the text it prints. run_tool() turns one
// run into a Listing, details_of() cuts out the lines that belong to one control, and the tests
// compare whole lines, tabs included. A control line holds id, kind, page (a dash for the header
// strip) and text. Its item, range and tip lines follow it directly, so the order of the output
// matters as much as its content.
struct Listing {
    int code = -1;
    std::string out;
    std::vector<std::string> lines;
};

// The program's path goes in front, so callers pass only the switches. Error output is collected
// separately and dropped, which keeps it out of `lines`.
Listing run_tool(std::vector<std::string> args) {
    args.insert(args.begin(), VEMO_MONTAGE_WINDOW_TOOL);
    Listing run;
    std::string err;
    run.code = vemo::testing::run_program(args, &run.out, &err);
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    return run;
}

// The lines that follow `head` up to the next control line.
std::vector<std::string> details_of(const Listing& run, const std::string& head) {
    std::vector<std::string> details;
    bool inside = false;
    for (const std::string& line : run.lines) {
        const bool detail = line.rfind("item\t", 0) == 0 || line.rfind("range\t", 0) == 0 ||
                            line.rfind("tip\t", 0) == 0;
        // The stop comes before the store and the head is matched last, so neither the head nor
        // the next control's line is returned. An unknown head and a head without details both
        // give an empty vector.
        if (inside && !detail)
            break;
        if (inside)
            details.push_back(line);
        if (line == head)
            inside = true;
    }
    return details;
}

TEST(ControlsTool, ListsEveryControlWithItemsRangesAndTips) {
    testing::ScratchData data;
    const Listing run = run_tool({"--no-offer", "--controls"});
    ASSERT_EQ(run.code, 0) << run.out;
    int controls = 0;
    // Control lines start with their id, 0 for those without one, while detail lines start with a
    // word. The 337 equals the number of rows in kControls in controls_create_test.cpp.
    for (const std::string& line : run.lines)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            ++controls;
    EXPECT_EQ(controls, 337);
    EXPECT_EQ(run.lines.front(), "400\tcanvas\t-\t");
    EXPECT_EQ(run.lines[1], "401\ttimeline\t-\t");
    EXPECT_EQ(details_of(run, "402\tbutton0\t-\tPlay"),
              std::vector<std::string>{"tip\tPlay / pause  (Space)"});
    EXPECT_EQ(details_of(run, "418\tbutton1\t1\tSplit"),
              std::vector<std::string>{"tip\tSplit  (S · Ctrl+B)"});
    // The three numbers are minimum, maximum and page step.
    EXPECT_EQ(details_of(run, "541\tslider\t5\tDucking strength"),
              std::vector<std::string>{"range\t1\t20\t1"});
    EXPECT_EQ(details_of(run, "468\tslider\t7\tSize"),
              std::vector<std::string>{"range\t5\t100\t9"});
    EXPECT_EQ(details_of(run, "455\tslider\t6\tLow EQ (100 Hz)"),
              std::vector<std::string>{"range\t-120\t120\t24"});
    EXPECT_EQ(details_of(run, "422\tcombo\t1\tRotation"),
              (std::vector<std::string>{"item\t0°", "item\t90°", "item\t180°", "item\t270°"}));
    // The size counts every detail line, so a tip added to one of these combos would change it as
    // much as a new item.
    EXPECT_EQ(details_of(run, "591\tcombo\t4\tEntrance animation").size(), 19u);
    EXPECT_EQ(details_of(run, "592\tcombo\t4\tEmphasis animation").size(), 10u);
    EXPECT_EQ(details_of(run, "593\tcombo\t4\tExit animation").size(), 18u);
    EXPECT_EQ(details_of(run, "624\tcombo\t0\tTemplate").size(), 47u);
    EXPECT_EQ(details_of(run, "476\tcombo\t2\tTransition").size(), 59u);
    for (const char* line :
         {"0\tlabel\t0\tProject name", "408\tedit\t0\tProject name",
          "419\tbutton2\t1\tDelete selection", "0\tvalue\t5\t25%",
          "560\tstatic\t8\tSelect a clip on the timeline.", "486\ttext\t3\tTitle text",
          "559\ttext\t8\t", "557\tprogress\t8\t", "566\tgallery\t4\tShape",
          "494\tmulti\t3\tAnimation", "534\tcheck\t5\tTeal & Orange"})
        EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), line), run.lines.end()) << line;
    // The editor's own state lines still close the output.
    EXPECT_EQ(run.lines.back(), "open: 1");
}

TEST(ControlsTool, ArabicListingKeepsKeyNamesLeftToRight) {
    testing::ScratchData data;
    const Listing run = run_tool({"--no-offer", "--lang", "1", "--controls"});
    ASSERT_EQ(run.code, 0) << run.out;
    const std::string lre = "\u202A", pdf = "\u202C";
    bool found = false;
    // The bound is written as i + 1 because the body reads the following line; it also holds for
    // an empty listing, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < run.lines.size(); ++i)
        if (run.lines[i].rfind("402\tbutton0\t-\t", 0) == 0) {
            found = true;
            EXPECT_NE(run.lines[i + 1].find("  (" + lre), std::string::npos) << run.lines[i + 1];
            // The tail is the three UTF-8 bytes of the closing mark plus the bracket, four bytes
            // in all.
            EXPECT_EQ(run.lines[i + 1].substr(run.lines[i + 1].size() - pdf.size() - 1), pdf + ")");
        }
    EXPECT_TRUE(found);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "item\tتلاشي"), run.lines.end());
}

TEST(ControlsTool, PassesTheDrawnCommandsOn) {
    testing::ScratchData data;
    const std::filesystem::path shot = data.path() / "play.png";
    // Both commands travel in one --do argument, separated by a semicolon.
    const Listing run = run_tool(
        {"--no-offer", "--do", "grab 402 " + shot.string() + " 90x28 hover; busy Working"});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(std::filesystem::exists(shot));
    bool busy_line = false;
    for (const std::string& line : run.lines)
        busy_line = busy_line || line.rfind("busy: ", 0) == 0;
    EXPECT_TRUE(busy_line) << run.out;
    // A command the tool does not accept must show in its exit code, here 2.
    EXPECT_EQ(run_tool({"--do", "paint 402"}).code, 2);
}

} // namespace
} // namespace vemo::gui
