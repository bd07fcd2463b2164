/*
 * Checks the crash recovery copy: a project file and a small metadata file, kept side by side in
 * one folder. Writing goes through temporary files that replace the earlier pair, so the tests
 * look at the bytes on disk, at leftovers and at what survives a failure. Loading reads the
 * project strictly and the metadata leniently, because the project alone is enough to recover.
 * Each test works in its own scratch folder, and several of them block a step by putting a
 * directory where a file is expected.
 */
#include "montage/model/autosave.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the exact comparisons below rely on. A file that
// cannot be opened yields an empty string instead of an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The project is normalised before it is returned, so that it can be compared directly with the
// one read back from disk.
MontageProject small_project(std::string name) {
    MontageProject project;
    project.name = std::move(name);
    Clip clip;
    clip.source = "/media/a.mp4";
    clip.out = 2;
    project.clips.push_back(clip);
    normalise_project(project);
    return project;
}

// Whole seconds, rounded down, the same unit as the time stored in the metadata. Readings taken
// before and after a write therefore bracket the stored value, even when both fall in the same
// second.
std::int64_t now_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

TEST(Autosave, WritesProjectAndMetaAndReadsThemBack) {
    // The two inner folders are not made here, so the write has to create them itself.
    const fs::path folder = testing::scratch_folder("autosave") / "data" / "recovery";
    const MontageProject project = small_project("Trip");
    // The path holds two-byte UTF-8 letters, an equals sign with blanks around it and a byte that
    // is not valid UTF-8. It must reach the metadata and come back byte for byte, without any
    // conversion.
    const fs::path original = "/home/me/Trip \xC3\xA9t\xC3\xA9 = \xFF.vemo";
    // Starts with old text to show that a successful write clears the message.
    std::string error = "stale";
    const std::int64_t before = now_seconds();
    ASSERT_TRUE(write_autosave(project, original, folder, error)) << error;
    EXPECT_EQ(error, "");
    const std::int64_t after = now_seconds();

    std::string expected_project;
    ASSERT_TRUE(write_project_text(project, expected_project, error));
    EXPECT_EQ(read_bytes(folder / "autosave.vemo"), expected_project);
    const std::string meta = read_bytes(folder / "autosave.meta");
    const std::string prefix = "original=" + original.native() + "\nwritten=";
    ASSERT_EQ(meta.rfind(prefix, 0), 0u) << meta;
    ASSERT_EQ(meta.back(), '\n');
    // The number is followed by a line feed, where the conversion stops. The size check further
    // down proves that nothing but that line feed comes after the digits.
    const std::int64_t written = std::stoll(meta.substr(prefix.size()));
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
    EXPECT_EQ(meta.size(), prefix.size() + std::to_string(written).size() + 1);
    // The writing passes through these temporary names, and a successful save must leave none of
    // them behind.
    for (const char* leftover :
         {"autosave.vemo.tmp", "autosave.vemo.tmp.saving", "autosave.meta.tmp"})
        EXPECT_FALSE(fs::exists(folder / leftover)) << leftover;

    EXPECT_TRUE(recovery_exists(folder));
    RecoveryData data;
    ASSERT_TRUE(load_recovery(data, folder, error)) << error;
    EXPECT_EQ(data.project, project);
    // The loaded project points at the recovery copy, while the user's own file is reported
    // separately in the original path.
    EXPECT_EQ(data.project.document_path, folder / "autosave.vemo");
    EXPECT_EQ(data.original_path, original);
    EXPECT_EQ(data.written, written);

    // Clearing removes both files but leaves the folder itself in place.
    clear_recovery(folder);
    EXPECT_FALSE(recovery_exists(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(Autosave, NeverSavedProjectHasAnEmptyOriginal) {
    const fs::path folder = testing::scratch_folder("unsaved");
    std::string error;
    ASSERT_TRUE(write_autosave(small_project("New"), {}, folder, error)) << error;
    // The line for the original path is written even when there is none, with nothing after the
    // equals sign.
    EXPECT_EQ(read_bytes(folder / "autosave.meta").rfind("original=\nwritten=", 0), 0u);
    RecoveryData data;
    ASSERT_TRUE(load_recovery(data, folder, error)) << error;
    EXPECT_TRUE(data.original_path.empty());
    EXPECT_GT(data.written, 0);
}

TEST(Autosave, ReplacesAnEarlierCopyEvenWhenReadOnly) {
    const fs::path folder = testing::scratch_folder("readonly");
    std::string error;
    ASSERT_TRUE(write_autosave(small_project("First"), "/a.vemo", folder, error)) << error;
    // Opening a file with mode 0444 for writing is refused to an ordinary user, so this
    // distinguishes replacing the files from overwriting them in place.
    ASSERT_EQ(chmod((folder / "autosave.vemo").c_str(), 0444), 0);
    ASSERT_EQ(chmod((folder / "autosave.meta").c_str(), 0444), 0);
    ASSERT_TRUE(write_autosave(small_project("Second"), "/b.vemo", folder, error)) << error;
    RecoveryData data;
    ASSERT_TRUE(load_recovery(data, folder, error)) << error;
    EXPECT_EQ(data.project.name, "Second");
    EXPECT_EQ(data.original_path, fs::path("/b.vemo"));
}

TEST(Autosave, FailuresNameTheirCauseAndKeepTheEarlierCopy) {
    const fs::path base = testing::scratch_folder("failures");
    std::string error;

    // A regular file stands where a parent folder would have to be, so the folder cannot be
    // created. The message must continue after its prefix with the actual cause.
    testing::write_file(base / "plain file", "x");
    EXPECT_FALSE(write_autosave(small_project("A"), {}, base / "plain file" / "recovery", error));
    EXPECT_EQ(error.rfind("cannot create the recovery folder: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("cannot create the recovery folder: ").size());

    // A line feed in the project's path would split the metadata line: nothing is written.
    const fs::path folder = base / "recovery";
    ASSERT_TRUE(write_autosave(small_project("Kept"), "/kept.vemo", folder, error)) << error;
    const std::string kept_project = read_bytes(folder / "autosave.vemo");
    const std::string kept_meta = read_bytes(folder / "autosave.meta");
    // The bad path belongs to the metadata, yet the project file must stay as it was too. The path
    // therefore has to be checked before either file is replaced; otherwise a new project would
    // sit beside old metadata.
    EXPECT_FALSE(write_autosave(small_project("New"), "/two\nlines.vemo", folder, error));
    EXPECT_EQ(error.rfind("cannot write the recovery metadata", 0), 0u) << error;
    EXPECT_EQ(read_bytes(folder / "autosave.vemo"), kept_project);
    EXPECT_EQ(read_bytes(folder / "autosave.meta"), kept_meta);

    // The project file is refused by the writer: its message, the earlier pair untouched.
    MontageProject unsavable = small_project("New");
    // The blank at the end of the source path is something the project writer rejects, and its own
    // message is passed on unchanged in substance.
    unsavable.clips[0].source = "/media/trailing blank ";
    EXPECT_FALSE(write_autosave(unsavable, "/kept.vemo", folder, error));
    EXPECT_NE(error.find("cannot be stored in a project file"), std::string::npos) << error;
    EXPECT_EQ(read_bytes(folder / "autosave.vemo"), kept_project);

    // A metadata temporary that cannot be created.
    fs::create_directory(folder / "autosave.meta.tmp");
    // The inner folder makes the obstacle non-empty, so a plain remove cannot clear it out of the
    // way.
    fs::create_directory(folder / "autosave.meta.tmp" / "blocker");
    EXPECT_FALSE(write_autosave(small_project("Newer"), "/kept.vemo", folder, error));
    EXPECT_EQ(error, "cannot write the recovery metadata");
    EXPECT_EQ(read_bytes(folder / "autosave.meta"), kept_meta);
    fs::remove_all(folder / "autosave.meta.tmp");

    // A target that cannot be replaced.
    fs::remove(folder / "autosave.vemo");
    fs::create_directories(folder / "autosave.vemo" / "blocker");
    EXPECT_FALSE(write_autosave(small_project("Blocked"), "/kept.vemo", folder, error));
    const std::string prefix = "cannot replace " + (folder / "autosave.vemo").string() + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_GT(error.size(), prefix.size());
    EXPECT_FALSE(fs::exists(folder / "autosave.vemo.tmp"));
    EXPECT_FALSE(fs::exists(folder / "autosave.vemo.tmp.saving"));
}

TEST(Recovery, MetadataIsReadLeniently) {
    const fs::path folder = testing::scratch_folder("meta");
    std::string error;
    ASSERT_TRUE(write_autosave(small_project("P"), {}, folder, error)) << error;
    struct Case {
        std::string meta;
        std::string original;
        std::int64_t written;
    };
    // The key ends at the first equals sign, so later ones belong to the value. For the time,
    // leading digits count and the rest is ignored; text without digits or beyond 64 bits leaves
    // the previous value alone, which is why 5 survives. The last usable line wins. Lines end at a
    // line feed alone, so a carriage return stays in the path, and a key with a blank before it is
    // not recognised.
    const Case cases[] = {
        {"original=/a=b.vemo\nwritten=1700000000\n", "/a=b.vemo", 1700000000},
        {"written=123abc\n", "", 123},
        {"written=-42\n", "", -42},
        {"written=abc\n", "", 0},
        {"written=-\n", "", 0},
        {"written=5\nwritten=x\n", "", 5},
        {"written=5\nwritten=99999999999999999999\n", "", 5},
        {"written=-9223372036854775808\n", "", std::numeric_limits<std::int64_t>::min()},
        {"original=/first\noriginal=/second\r\nnoise\n\nother=1\n", "/second\r", 0},
        {"original=/no line end", "/no line end", 0},
        {" original=/spaced\n", "", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        testing::write_file(folder / "autosave.meta", c.meta);
        RecoveryData data;
        // A value that none of the cases expects, so a loader that skips resetting the field is
        // caught by the cases expecting 0.
        data.written = 77;
        ASSERT_TRUE(load_recovery(data, folder, error)) << c.meta << error;
        EXPECT_EQ(data.original_path.native(), c.original) << c.meta;
        EXPECT_EQ(data.written, c.written) << c.meta;
    }

    // Without metadata the recovery still succeeds, and both fields are reset instead of keeping
    // what the caller had in them.
    fs::remove(folder / "autosave.meta");
    RecoveryData data;
    data.original_path = "stale";
    data.written = 77;
    ASSERT_TRUE(load_recovery(data, folder, error)) << error;
    EXPECT_TRUE(data.original_path.empty());
    EXPECT_EQ(data.written, 0);
}

TEST(Recovery, MissingOrBrokenProjectIsAnError) {
    const fs::path folder = testing::scratch_folder("missing");
    RecoveryData data;
    // Marks the caller's data, so that the last check can show that a failed load does not change
    // it.
    data.project.name = "untouched";
    std::string error;
    EXPECT_FALSE(recovery_exists(folder / "nowhere"));
    clear_recovery(folder / "nowhere"); // nothing to do, nothing reported
    EXPECT_FALSE(load_recovery(data, folder / "nowhere", error));
    EXPECT_EQ(error, "no recovery data");

    // Metadata alone does not count as recovery data; the project file decides.
    testing::write_file(folder / "autosave.meta", "original=/x.vemo\nwritten=1\n");
    EXPECT_FALSE(recovery_exists(folder));
    EXPECT_FALSE(load_recovery(data, folder, error));
    EXPECT_EQ(error, "no recovery data");

    testing::write_file(folder / "autosave.vemo", "not a project\n");
    // Existence is judged by the file being there, not by its content. A broken project is
    // therefore offered first and rejected when it is loaded.
    EXPECT_TRUE(recovery_exists(folder));
    EXPECT_FALSE(load_recovery(data, folder, error));
    EXPECT_EQ(error, "this is not a Vemo Video Montage project (missing VEMO-MONTAGE header)");
    EXPECT_EQ(data.project.name, "untouched");
}

TEST(Recovery, ReplaceFileMovesOverTheTarget) {
    const fs::path folder = testing::scratch_folder("replace");
    testing::write_file(folder / "from", "new");
    testing::write_file(folder / "to", "old");
    std::string error;
    EXPECT_TRUE(replace_file(folder / "from", folder / "to", error)) << error;
    EXPECT_EQ(read_bytes(folder / "to"), "new");
    EXPECT_FALSE(fs::exists(folder / "from"));

    testing::write_file(folder / "from", "newer");
    // The target is a directory with something in it, so the move fails. The source must then
    // still be there with its content, as it may be the only good copy.
    fs::create_directories(folder / "busy" / "inside");
    EXPECT_FALSE(replace_file(folder / "from", folder / "busy", error));
    EXPECT_EQ(error.rfind("cannot replace " + (folder / "busy").string() + ": ", 0), 0u);
    EXPECT_EQ(read_bytes(folder / "from"), "newer");
}

} // namespace
} // namespace vemo
