// The vemo_montage_window tool's project, import and autosave commands, run from outside: picked
// dialogs, drops, saving under a typed name and the lines it prints.
#include "testing/gui/scratch_data.h"
#include "montage/ui/tests/support/commands_fixture.h"
#include "platform/folders.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vemo::gui {
namespace {

TEST(CommandsTool, ImportSaveAutosaveAndOpenPrintWhatTheyDid) {
    testing::ScratchData data;
    platform::TempFolder folder("vemo-commands-tool-");
    const std::string clip = testing_commands::clip_a().string();
    const std::string trip = (folder.path() / "trip").string();
    const auto recovery = data.path() / "vemo" / "recovery" / "autosave.vemo";
    std::string out, err;
    int code = vemo::testing::run_program(
        {VEMO_MONTAGE_WINDOW_TOOL, "--no-offer", "--pick", trip, "--do",
         "import " + clip + " " + clip + "; save; rename Changed; autosave"},
        &out, &err);
    ASSERT_EQ(code, 0) << out << err;
    for (const std::string& line :
         {"clip 1 " + clip + " 4.000 4.000", "dialog: Save As -> " + trip,
          "log: Project saved: " + trip + ".vemo", "document: " + trip + ".vemo"})
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "trip.vemo"));
    EXPECT_TRUE(std::filesystem::exists(recovery));

    // Open from the rail: the discard question (Yes), then the picked file; the autosaved copy
    // goes with the unsaved state.
    code = vemo::testing::run_program({VEMO_MONTAGE_WINDOW_TOOL, "--no-offer", "--answer", "yes",
                                       "--do", "rename Other; open " + trip + ".vemo"},
                                      &out, &err);
    ASSERT_EQ(code, 0) << out << err;
    for (const std::string& line :
         {std::string("question: Vemo Montage Studio | Discard unsaved changes?"),
          "dialog: Open -> " + trip + ".vemo", "clip 1 " + clip + " 4.000 4.000",
          std::string("modified: 0")})
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(recovery));
}

} // namespace
} // namespace vemo::gui
