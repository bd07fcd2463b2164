// The programs under a locale that writes numbers with a decimal comma: Qt's application object
// takes the C library's number format from the environment, and every program puts the point
// back right after making it.
#include "tests/material/material_support.h"

namespace vemo::material {
namespace {

namespace fs = std::filesystem;

// A German locale compiled into the folder, for LOCPATH; empty when localedef cannot make it.
fs::path german_locale(const fs::path& folder) {
    const fs::path target = folder / "de_DE.UTF-8";
    std::string err;
    if (testing::run_program({"localedef", "-i", "de_DE", "-f", "UTF-8", target.string()}, nullptr,
                             &err) != 0 ||
        !fs::exists(target))
        return {};
    return folder;
}

TEST(CommaLocale, OneToolPerModuleWorksUnderADecimalComma) {
    const fs::path folder = testing::scratch_folder("comma");
    const fs::path locales = german_locale(folder);
    if (locales.empty())
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    const fs::path clip = testing::clip_mp4();
    MontageProject project = project_of({clip});
    project.clips[0].out = 1.5;
    project.clips[0].speed = 1.5;
    saved(project, folder / "p.vemo");
    fs::copy_file(testing::image_png(), folder / "pic.png");
    const std::vector<std::string> env = {"env", "LOCPATH=" + locales.string(),
                                          "LC_ALL=de_DE.UTF-8", "QT_QPA_PLATFORM=offscreen"};
    const struct {
        std::vector<std::string> argv;
        const char* written;
        double seconds;
    } cases[] = {
        {{VEMO_MONTAGE_EXPORT_TOOL, "p.vemo", "export.mp4"}, "export.mp4", 1.0},
        {{VEMO_MONTAGE_MIXDOWN_TOOL, "p.vemo", "mix.wav"}, "mix.wav", 1.0},
        {{VEMO_WRITE_SLIDE_TOOL, "0", "320", "240", "25", "1.5", "slide.mp4"}, "slide.mp4", 1.5},
        {{VEMO_ARTIST_DRAW_TOOL, "--fps", "12.5", "--size", "160x120", "pic.png", "art.mp4", "1.5"},
         "art.mp4",
         1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::vector<std::string> argv = env;
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        const ToolRun run = run_in(folder, argv);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NEAR(probed_seconds(folder / c.written), c.seconds, 0.15);
    }
}

} // namespace
} // namespace vemo::material
