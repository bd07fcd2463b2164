/*
 * Checks the quoting of values and paths for filter graph texts twice: as exact strings, and by
 * letting FFmpeg open the files the texts name. The string tests fix how a value is escaped and
 * that a relative path becomes absolute first. The file tests copy a fixture under an awkward
 * name, build a movie source from its path and run it through the graph runner, so a wrong escape
 * shows up as a failed parse, a missing file or an extra filter.
 */
#include "montage/render/filter_quote.h"
#include "montage/render/tests/graph_runner.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vemo::montage {
namespace {

namespace fs = std::filesystem;

// FFmpeg unescapes twice, first the graph parser and then the option parser. Inside quotes the
// graph parser leaves a backslash alone, so \: reaches the option parser, which turns it into a
// plain colon. A quote can't be escaped inside quotes: the text closes them, writes \\\' and
// reopens them, which the first pass reads as \' and the second as the bare quote.
TEST(QuoteFilterValue, EscapesOnlyWhatTheParsersRead) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", "''"},
        {"plain.mkv", "'plain.mkv'"},
        {"C:/a:b", R"('C\:/a\:b')"},
        {R"(a\b)", R"('a\\b')"},
        {"it's", R"('it'\\\''s')"},
        {"[x];,y %d", "'[x];,y %d'"},
        {"\xc3\xbc\xff", "'\xc3\xbc\xff'"},
        // The option parser trims unescaped white space at the ends only.
        {" a b\t", "'\\ a b\\\t'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote_filter_value(c.text), c.quoted) << c.text;
}

TEST(EscapeFilterPath, WritesAbsolutePathsAndKeepsBackslashes) {
    EXPECT_EQ(escape_filter_path("/media/C:\\x.mkv"), R"('/media/C\:\\x.mkv')");
    const std::string relative = escape_filter_path("a:b.mkv");
    // The expected text goes through quote_filter_value too, because the current folder differs
    // from run to run and may itself hold characters that need escaping.
    EXPECT_EQ(relative, quote_filter_value((fs::current_path() / "a:b.mkv").native()));
    EXPECT_EQ(escape_filter_path(""), "''");
}

// A copy of the Matroska fixture under `name` in a fresh folder.
fs::path clip_named(const fs::path& folder, const std::string& name) {
    const fs::path target = folder / name;
    fs::copy_file(testing::clip_mkv(), target);
    return target;
}

TEST(EscapeFilterPath, AwkwardNamesDecodeThroughMovie) {
    const fs::path folder = testing::scratch_folder("names");
    const std::string names[] = {
        "it's a:b\\c [x];,y %d \xc3\xbc.mkv", "not utf8 \xff\xfe\x80.mkv", "ends in a space.mkv ",
        " starts with a space.mkv",           "x'[a];color=red[b",         "a=b.mkv",
        "s=v:f=png \"q\" {x} #1 %%.mkv",
    };
    for (const std::string& name : names) {
        const fs::path path = clip_named(folder, name);
        const test::GraphRun run = test::run_graph(movie_source("movie", path));
        EXPECT_TRUE(run.ok) << name << ": " << run.error;
        EXPECT_EQ(run.frames, 50) << name;
        // The name adds no filter: just the source and the sink the runner puts on it.
        EXPECT_EQ(run.filters, (std::vector<std::string>{"movie", "buffersink"})) << name;
    }
}

TEST(EscapeFilterPath, RelativeNamesAreNotTakenForProtocols) {
    const fs::path folder = testing::scratch_folder("relative");
    clip_named(folder, "a:b.mkv");
    clip_named(folder, "concat:b.mkv");
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. The loop uses EXPECT rather than ASSERT, so
    // a failed check still reaches the line that puts the folder back.
    fs::current_path(folder);
    for (const char* name : {"a:b.mkv", "concat:b.mkv"}) {
        const test::GraphRun run = test::run_graph(movie_source("movie", name));
        EXPECT_TRUE(run.ok) << name << ": " << run.error;
        EXPECT_EQ(run.frames, 50) << name;
    }
    fs::current_path(before);
}

} // namespace
} // namespace vemo::montage
