// The shell's developer tools, run from outside as a user would.
#include "shell/tests/scoped_env.h"
#include "shell/texts/text_tables.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using vemo::testing::run_program;
using vemo::testing::scratch_folder;
using vemo::testing::write_file;

// A final line feed adds no empty entry, so the size is the number of lines printed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first argument is the language index, followed by a text id, --all, or --effect with an
// effect id. The number before the tab is that id, as in 46 for the text Frame {} of {}.
TEST(UiTextTool, PrintsOneTextOrAllOfThemAsIdTabTextLines) {
    std::string out;
    ASSERT_EQ(run_program({VEMO_UI_TEXT_TOOL, "0", "--effect", "46"}, &out), 0);
    EXPECT_EQ(out, "46\tFrame {} of {}\n");
    ASSERT_EQ(run_program({VEMO_UI_TEXT_TOOL, "3", "--effect", "0"}, &out), 0);
    EXPECT_EQ(out.substr(0, 2), "0\t");

    ASSERT_EQ(run_program({VEMO_UI_TEXT_TOOL, "9", "--all"}, &out), 0);
    const std::vector<std::string> lines = lines_of(out);
    // Has to stop the test here: a raw line break would shift the ids, and lines[131] is read
    // further down.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(texts::kUiTextCount))
        << "a line break inside a text was not written as \\n";
    for (std::size_t id = 0; id < lines.size(); ++id)
        ASSERT_EQ(lines[id].substr(0, lines[id].find('\t')), std::to_string(id));

    std::string one;
    ASSERT_EQ(run_program({VEMO_UI_TEXT_TOOL, "9", "131"}, &one), 0);
    EXPECT_EQ(one, lines[131] + "\n");
}

// Status 1 means a well-formed request for a text that does not exist; -1 as a text id belongs
// here. Status 2 means the arguments themselves are wrong, which includes a language outside 0 to
// 9, so -1 in first place gives 2.
TEST(UiTextTool, ExitStatusOneForAMissingIdTwoForUsage) {
    EXPECT_EQ(run_program({VEMO_UI_TEXT_TOOL, "0", std::to_string(texts::kUiTextCount)}), 1);
    EXPECT_EQ(run_program({VEMO_UI_TEXT_TOOL, "0", "--effect", "76"}), 1);
    EXPECT_EQ(run_program({VEMO_UI_TEXT_TOOL, "0", "-1"}), 1);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"0"},
                                               {"10", "1"},
                                               {"-1", "1"},
                                               {"x", "1"},
                                               {"0", "abc"},
                                               {"0", "--effect"},
                                               {"0", "--all", "1"},
                                               {"0", "1", "2"},
                                               {"0", "--bogus"}}) {
        std::vector<std::string> argv{VEMO_UI_TEXT_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string err;
        EXPECT_EQ(run_program(argv, nullptr, &err), 2) << ::testing::PrintToString(args);
        EXPECT_NE(err.find("usage:"), std::string::npos);
    }
}

TEST(SettingsRewriteTool, RewritesTheDataFoldersFileKeepingWhatTheReaderAccepts) {
    const fs::path root = scratch_folder("rewrite");
    ScopedEnv env;
    env.set("VEMO_DATA_DIR", root.c_str());
    fs::create_directories(root / "vemo");
    // The input mixes line endings, an unknown key, an out-of-range number and a byte that is not
    // UTF-8. After the rewrite there are 29 lines in the fixed key order: crf is clamped to 63
    // without its carriage return, the language missing from the input has its default, and the
    // path byte 0xe9 is unchanged.
    const fs::path file = write_file(root / "vemo" / "settings.ini",
                                     "crf=99\r\nlegacy=1\nwidth=640\noutdir=/m\xe9/x\n");
    std::string out;
    ASSERT_EQ(run_program({VEMO_SETTINGS_REWRITE_TOOL}, &out), 0);
    EXPECT_EQ(out, file.native() + "\n");
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<std::string> lines = lines_of(text.str());
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[0], "language=0");
    EXPECT_EQ(lines[6], "crf=63");
    EXPECT_EQ(lines[15], "width=640");
    EXPECT_EQ(lines[27], "outdir=/m\xe9/x");
    EXPECT_EQ(text.str().find("legacy"), std::string::npos);
}

TEST(SettingsRewriteTool, FailsWithStatusOneWhenTheDataFolderCannotBeMade) {
    // A regular file cannot hold the vemo folder, so creation fails however the permissions are
    // set.
    const fs::path blocker = write_file(scratch_folder("blocked") / "file", "x");
    ScopedEnv env;
    env.set("VEMO_DATA_DIR", blocker.c_str());
    std::string err;
    EXPECT_EQ(run_program({VEMO_SETTINGS_REWRITE_TOOL}, nullptr, &err), 1);
    EXPECT_NE(err.find("error:"), std::string::npos);
    // The folder is still unusable, yet the status is 2: the surplus argument is judged before the
    // folder is tried.
    EXPECT_EQ(run_program({VEMO_SETTINGS_REWRITE_TOOL, "extra"}), 2);
}

} // namespace
} // namespace vemo::gui
