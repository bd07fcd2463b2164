/*
 * Checks the key=value store against real files in scratch folders, comparing exact file contents
 * as well as what the getters return. The cases cover where the file lives, how one key is
 * rewritten among foreign lines, which keys, values and numbers are refused, what a failed write
 * leaves behind, and writers on several threads. The first test changes and then unsets
 * environment variables for the whole process; the others pass an explicit path and so do not
 * depend on them.
 */
#include "platform/user_store.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vemo::platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk. A missing file reads as "", so compare with
// non-empty text to prove that one exists.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The order of a directory listing is unspecified; the callers here expect a single name, so it
// does not matter to them.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(UserStore, LivesInTheVemoConfigFolder) {
    const fs::path config = testing::scratch_folder("config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(UserStore::default_file(), config / "vemo" / "state.ini");
    UserStore store;
    ASSERT_TRUE(store.set_int("UpdateCheckedAt", 1767225600));
    EXPECT_EQ(read_text(config / "vemo" / "state.ini"), "UpdateCheckedAt=1767225600\n");
    EXPECT_EQ(store.get_int("UpdateCheckedAt"), 1767225600);

    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // A store fixes its path when constructed, so a new one is needed to see the changed
    // environment.
    UserStore nowhere;
    EXPECT_TRUE(nowhere.file().empty());
    EXPECT_FALSE(nowhere.set("a", "b"));
    EXPECT_FALSE(nowhere.get("a"));
}

TEST(UserStore, RewritesOneKeyAndKeepsEveryOtherLine) {
    const fs::path folder = testing::scratch_folder("store");
    // Mixes a comment with a CRLF end, a line without "=", a value that itself holds "=" and a
    // repeated key.
    const fs::path file = testing::write_file(
        folder / "state.ini", "# kept\r\nWindow=10,20\nstray line\nUpdateCheckedAt=5\nOther=x=y\n"
                              "UpdateCheckedAt=6\n");
    UserStore store(file);
    EXPECT_EQ(store.get("UpdateCheckedAt"), "6") << "the last of repeated keys counts";
    EXPECT_EQ(store.get("Other"), "x=y");
    EXPECT_FALSE(store.get("Missing"));

    ASSERT_TRUE(store.set("UpdateCheckedAt", "7"));
    ASSERT_TRUE(store.set("New", ""));
    // The first UpdateCheckedAt line takes the 7 in place, the second is dropped, and the new key
    // goes last. The CRLF has become a plain line feed.
    EXPECT_EQ(read_text(file),
              "# kept\nWindow=10,20\nstray line\nUpdateCheckedAt=7\nOther=x=y\nNew=\n");
    // A key with an empty value is found and differs from a missing one, which gives nullopt.
    EXPECT_EQ(store.get("New"), "");

    ASSERT_TRUE(store.remove("Window"));
    ASSERT_TRUE(store.remove("Window")) << "removing an absent key succeeds";
    EXPECT_EQ(read_text(file), "# kept\nstray line\nUpdateCheckedAt=7\nOther=x=y\nNew=\n");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"state.ini"}) << "no temporary left";
}

TEST(UserStore, RefusesKeysAndValuesThatWouldBreakTheFile) {
    const fs::path folder = testing::scratch_folder("refuse");
    const fs::path file = testing::write_file(folder / "state.ini", "A=1\n");
    UserStore store(file);
    struct Case {
        std::string key;
        std::string value;
    };
    // Written as it stands, the value "1\nB=2" would add a second key B, and the key "a=b" would
    // read back as key "a" with value "b=1".
    const Case cases[] = {
        {"", "1"},   {"a=b", "1"}, {"a\nB", "1"},   {"#a", "1"},
        {";a", "1"}, {"[a]", "1"}, {"A", "1\nB=2"}, {"A", "1\r"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(store.set(c.key, c.value)) << c.key << " = " << c.value;
    EXPECT_EQ(read_text(file), "A=1\n");
}

TEST(UserStore, NumbersAreWholeDecimalsOnly) {
    const fs::path file =
        testing::write_file(testing::scratch_folder("numbers") / "state.ini",
                            "a=12\nb=-5\nc=12x\nd=\ne= 3\nf=99999999999999999999\n");
    const UserStore store(file);
    EXPECT_EQ(store.get_int("a"), 12);
    EXPECT_EQ(store.get_int("b"), -5);
    // In turn: trailing text, an empty value, a leading space, a number too large for 64 bits, and
    // a key that is absent.
    for (const char* key : {"c", "d", "e", "f", "g"})
        EXPECT_FALSE(store.get_int(key)) << key;
}

TEST(UserStore, UnwritablePlacesFailWithoutHarm) {
    const fs::path folder = testing::scratch_folder("unwritable");
    // The folder the file should go into is a file.
    testing::write_file(folder / "blocked", "x");
    // The missing file counts as an empty store, so set gets as far as writing; no folder can be
    // made below a file, and creating the temporary fails.
    UserStore under_file(folder / "blocked" / "state.ini");
    EXPECT_FALSE(under_file.set("a", "1"));
    EXPECT_FALSE(under_file.get("a"));

    // The file's own name is taken by a folder: the rename fails and the temporary goes.
    fs::create_directories(folder / "taken" / "state.ini");
    UserStore taken(folder / "taken" / "state.ini");
    EXPECT_FALSE(taken.set("a", "1"));
    EXPECT_EQ(names_in(folder / "taken"), std::vector<std::string>{"state.ini"});
}

// Each set reads the whole file and writes it back. If two threads read the same lines at once,
// the later rename would drop the other's key, so all 40 keys survive only if reading and
// replacing form one locked step.
TEST(UserStore, WritersOnSeveralThreadsLoseNoKey) {
    const fs::path file = testing::scratch_folder("threads") / "state.ini";
    UserStore store(file);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&store, t] {
            // Keys are distinct per thread and step, such as k2_7 with value 7, so a lost write
            // cannot be hidden by another.
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(store.set_int("k" + std::to_string(t) + "_" + std::to_string(i), i));
        });
    for (auto& w : writers)
        w.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(store.get_int("k" + std::to_string(t) + "_" + std::to_string(i)), i);
}

} // namespace
} // namespace vemo::platform
