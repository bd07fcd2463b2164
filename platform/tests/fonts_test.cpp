/*
 * Checks the font lookup against the fonts of the machine it runs on: the list of installed faces,
 * the mapping from a design's family names to installed ones, and the choice of a file by weight
 * and slant. The expected names are literal, so the tests need the DejaVu and Liberation fonts
 * installed. The last tests run the fonts tool as a child process and compare its output with the
 * same list, or give it a configuration without fonts.
 */
#include "platform/fonts.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace vemo::platform {
namespace {

TEST(InstalledFonts, ListsRealFilesWithFamilyAndStyle) {
    const auto& fonts = installed_fonts();
    ASSERT_FALSE(fonts.empty());
    for (const FontFace& face : fonts) {
        EXPECT_FALSE(face.family.empty()) << face.file;
        EXPECT_TRUE(std::filesystem::is_regular_file(face.file)) << face.file;
    }
    const auto dejavu_bold = std::find_if(fonts.begin(), fonts.end(), [](const FontFace& f) {
        return f.file.filename() == "DejaVuSans-Bold.ttf";
    });
    ASSERT_NE(dejavu_bold, fonts.end());
    EXPECT_EQ(dejavu_bold->family, "DejaVu Sans");
    EXPECT_EQ(dejavu_bold->style, "Bold");
    EXPECT_EQ(dejavu_bold->weight, 700);
    EXPECT_FALSE(dejavu_bold->italic);
    EXPECT_FALSE(dejavu_bold->fixed_pitch);
}

TEST(ResolveFontFamily, DesignFamiliesInstalledFamiliesAndUnknownOnes) {
    struct Case {
        const char* asked;
        const char* resolved;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Segoe UI", "DejaVu Sans"},
        {"segoe ui semibold", "DejaVu Sans"},
        {"Tahoma", "DejaVu Sans"},
        // An installed family answers for itself, in its installed spelling.
        {"dejavu serif", "DejaVu Serif"},
        {"Liberation Mono", "Liberation Mono"},
        // Never a silent substitute: the icon font is drawn with paths, unknown names stay unknown.
        {"Segoe MDL2 Assets", ""},
        {"No Such Family", ""},
        {"Arial Black", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_font_family(c.asked), c.resolved) << c.asked;
        // The two functions must agree: Arial counts as installed when Liberation Sans answers for
        // it, and an empty answer means not installed.
        EXPECT_EQ(font_family_installed(c.asked), c.resolved[0] != '\0') << c.asked;
    }
}

// The name of the substitute is left open; what counts is that its faces are fixed pitch. The list
// must not be empty, or the loop would check nothing.
TEST(ResolveFontFamily, ConsolasBecomesAFixedPitchFamily) {
    const std::string family = resolve_font_family("Consolas");
    ASSERT_FALSE(family.empty());
    const auto faces = faces_of_family(family);
    ASSERT_FALSE(faces.empty());
    for (const FontFace& face : faces)
        EXPECT_TRUE(face.fixed_pitch) << face.file;
}

// The name is asked in two spellings, since letter case must not matter.
TEST(DesignFamilyIsBold, OnlyTheSemiboldFamily) {
    EXPECT_TRUE(design_family_is_bold("Segoe UI Semibold"));
    EXPECT_TRUE(design_family_is_bold("SEGOE UI SEMIBOLD"));
    EXPECT_FALSE(design_family_is_bold("Segoe UI"));
    EXPECT_FALSE(design_family_is_bold("Arial"));
    EXPECT_FALSE(design_family_is_bold("DejaVu Sans"));
}

TEST(FontFileFor, PicksTheFaceOfTheAskedWeightAndSlant) {
    struct Case {
        const char* family;
        bool bold;
        bool italic;
        const char* file;
    };
    // Segoe UI Semibold is asked for without bold and still gets the bold file, because the family
    // name itself stands for the weight. Arial with both flags goes through its substitute to
    // LiberationSans-BoldItalic.ttf.
    const Case cases[] = {
        {"DejaVu Sans", false, false, "DejaVuSans.ttf"},
        {"DejaVu Sans", true, false, "DejaVuSans-Bold.ttf"},
        // Not the condensed oblique that shares the family name.
        {"DejaVu Sans", false, true, "DejaVuSans-Oblique.ttf"},
        {"Segoe UI", false, false, "DejaVuSans.ttf"},
        {"Segoe UI Semibold", false, false, "DejaVuSans-Bold.ttf"},
        {"Arial", true, true, "LiberationSans-BoldItalic.ttf"},
        {"Times New Roman", false, false, "LiberationSerif-Regular.ttf"},
        {"Consolas", false, false, "DejaVuSansMono.ttf"},
    };
    for (const Case& c : cases) {
        const auto file = font_file_for(c.family, c.bold, c.italic);
        ASSERT_TRUE(file.has_value()) << c.family;
        EXPECT_EQ(file->filename(), c.file)
            << c.family << " bold " << c.bold << " italic " << c.italic;
    }
    EXPECT_FALSE(font_file_for("No Such Family").has_value());
    EXPECT_TRUE(faces_of_family("No Such Family").empty());
}

TEST(FontsTool, ListsFacesAsTabSeparatedLines) {
    std::string out;
    ASSERT_EQ(testing::run_program({VEMO_FONTS_TOOL}, &out), 0);
    std::istringstream lines(out);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // Two tabs split a line into three fields, the first two being family and style.
        ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    }
    EXPECT_EQ(count, installed_fonts().size());

    // With --match the tool lists the faces of the family the name resolves to, not those of other
    // families.
    ASSERT_EQ(testing::run_program({VEMO_FONTS_TOOL, "--match", "Arial"}, &out), 0);
    EXPECT_NE(out.find("Liberation Sans\tBold\t"), std::string::npos) << out;
    EXPECT_EQ(out.find("DejaVu"), std::string::npos) << out;
}

TEST(FontsTool, FailuresAndUsage) {
    std::string out, err;
    // Exit status 1 with a message on the error output is a lookup that found nothing; 2 is wrong
    // usage, here a missing name and an unknown option.
    EXPECT_EQ(testing::run_program({VEMO_FONTS_TOOL, "--match", "No Such Family"}, &out, &err), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(err.rfind("error: ", 0), 0u) << err;
    EXPECT_EQ(testing::run_program({VEMO_FONTS_TOOL, "--match"}), 2);
    EXPECT_EQ(testing::run_program({VEMO_FONTS_TOOL, "--list"}), 2);

    // A configuration that names no font folders: nothing is installed, and nothing is made up.
    const auto folder = testing::scratch_folder("fonts");
    const auto config = testing::write_file(folder / "empty.conf",
                                            "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    // Set through env for the child alone, so the fontconfig state of this process stays as it is.
    const std::string env = "FONTCONFIG_FILE=" + config.string();
    EXPECT_EQ(testing::run_program({"env", env, VEMO_FONTS_TOOL}, &out), 1);
    EXPECT_TRUE(out.empty()) << out;
    // A design family needs an installed substitute, so Consolas fails here as well.
    EXPECT_EQ(testing::run_program({"env", env, VEMO_FONTS_TOOL, "--match", "Consolas"}, &out), 1);
}

} // namespace
} // namespace vemo::platform
