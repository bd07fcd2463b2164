// The project round-trip tool loads a project file and saves it again as the editor would.
#include "montage/model/project_file.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vemo {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int run_tool(const fs::path& in, const fs::path& out, std::string* err = nullptr) {
    return testing::run_program({VEMO_PROJECT_TOOL, in.string(), out.string()}, nullptr, err);
}

TEST(ProjectTool, ASavedProjectComesBackByteForByte) {
    MontageProject project;
    Clip clip;
    clip.source = "/media/holiday clip's #1.mp4";
    clip.in = 1.5;
    clip.out = 0; // to the end of a source whose length is not known here
    project.clips.push_back(clip);
    Title title;
    title.text = "Line one\nline two = \\ done";
    title.start = 30;
    title.end = 34;
    project.titles.push_back(title);

    const fs::path folder = testing::scratch_folder("project-tool");
    const fs::path saved = folder / "a.vemo";
    std::string error;
    ASSERT_TRUE(save_project(project, saved, error)) << error;

    const fs::path again = folder / "b.vemo";
    std::string err;
    ASSERT_EQ(run_tool(saved, again, &err), 0) << err;
    EXPECT_EQ(read_bytes(again), read_bytes(saved));
    EXPECT_EQ(read_bytes(saved).rfind(std::string(kProjectHeader) + "\n", 0), 0u);
}

TEST(ProjectTool, RefusedFilesGiveStatusOneAndWriteNothing) {
    const fs::path folder = testing::scratch_folder("project-tool-bad");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bom.vemo", "\xEF\xBB\xBFVEMO-MONTAGE 1\n"},
        {"other.vemo", "NOT A PROJECT\n"},
        {"empty.vemo", ""},
    };
    for (const auto& c : cases) {
        const fs::path in = folder / c.name;
        std::ofstream(in, std::ios::binary) << c.bytes;
        const fs::path out = folder / (std::string(c.name) + ".out");
        std::string err;
        EXPECT_EQ(run_tool(in, out, &err), 1) << c.name;
        EXPECT_NE(err.find(c.name), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    EXPECT_EQ(testing::run_program({VEMO_PROJECT_TOOL}), 2);
}

} // namespace
} // namespace vemo
