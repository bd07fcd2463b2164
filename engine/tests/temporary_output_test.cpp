/*
 * Checks a holder that gives a writer a temporary beside the wanted output and then publishes it
 * over that name, claims a free name for it, or drops it on destruction. The first test runs one
 * long scenario for both kinds of temporary and carries the folder's contents from step to step,
 * so a late listing depends on the removals before it. The others cover two writers at once, a
 * temporary folder, and a writer killed in a child process. The holder's calls return an error
 * code, so a false result means success.
 */
#include "engine/runtime/temporary_output.h"

#include "testing/fixtures.h"
#include "testing/output_faults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::file_bytes;
using testing::scratch_folder;
using testing::write_file;

// Keeps the permission, set-id and sticky bits and masks off the file type. A failed stat gives 0.
mode_t mode_of(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct KindCase {
    const char* name;
    TemporaryKind kind;
    // What unnamed() must answer for this kind.
    bool unnamed;
};

// The scratch folder's file system has unnamed files; `named` stands for one that has not.
const KindCase kKinds[] = {
    {"unnamed", TemporaryKind::unnamed_where_possible, true},
    {"named", TemporaryKind::named, false},
};

TEST(TemporaryOutput, RemovedUnlessPublishedAndNeverOverANonFile) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        const fs::path dir = scratch_folder(std::string("held-") + c.name);
        write_file(dir / "a.mp4", "old");
        {
            TemporaryOutput dropped(dir / "a.mp4", c.kind);
            EXPECT_EQ(dropped.unnamed(), c.unnamed);
            // Even an unnamed temporary can be written and read back by its path while the holder
            // lives.
            write_file(dropped.path(), "half");
            EXPECT_EQ(file_bytes(dropped.path()), "half");
            // An unnamed temporary has no directory entry, so the listing differs between the
            // kinds although the path works for both.
            const std::vector<std::string> seen =
                c.unnamed ? std::vector<std::string>{"a.mp4"}
                          : std::vector<std::string>{"a.mp4", "a.vemo-tmp.mp4"};
            EXPECT_EQ(entry_names(dir), seen);
        }
        // The holder was destroyed unpublished at the brace above, which must drop its temporary
        // and leave the old output alone.
        EXPECT_EQ(entry_names(dir), std::vector<std::string>{"a.mp4"});
        EXPECT_EQ(file_bytes(dir / "a.mp4"), "old");

        // A temporary a killed run left, and a link planted under the name, are neither
        // written through nor removed: the new temporary takes a name of its own.
        write_file(dir / "a.vemo-tmp.mp4", "stale");
        write_file(dir / "victim", "precious");
        fs::create_symlink(dir / "victim", dir / "b.vemo-tmp.mp4");
        // An ordinary file made here supplies the mode that a published output must match below.
        write_file(dir / "plain", "");
        // One output already exists and is replaced; the other is new. Each finds its usual
        // temporary name occupied, by a file for a.mp4 and by a link for b.mp4.
        for (const char* name : {"a.mp4", "b.mp4"}) {
            TemporaryOutput kept(dir / name, c.kind);
            ASSERT_FALSE(kept.error()) << kept.error().message();
            EXPECT_NE(kept.path(), temporary_output_path(dir / name));
            write_file(kept.path(), "new");
            EXPECT_FALSE(kept.publish()) << name;
            EXPECT_EQ(file_bytes(dir / name), "new");
            EXPECT_EQ(mode_of(dir / name), mode_of(dir / "plain"));
        }
        // Writing through the planted link would have changed this file.
        EXPECT_EQ(file_bytes(dir / "victim"), "precious");
        EXPECT_EQ(file_bytes(dir / "a.vemo-tmp.mp4"), "stale");
        fs::remove(dir / "a.vemo-tmp.mp4");
        fs::remove(dir / "b.vemo-tmp.mp4");
        fs::remove(dir / "b.mp4");
        fs::remove(dir / "victim");
        EXPECT_EQ(entry_names(dir), (std::vector<std::string>{"a.mp4", "plain"}));

        // A rename would swap the pipe for a plain file.
        ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
        TemporaryOutput piped(dir / "pipe", c.kind);
        write_file(piped.path(), "new");
        EXPECT_EQ(piped.publish(), std::errc::file_exists);
        EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
        // The holder is still alive here, so for the named kind this shows that the failed publish
        // itself removed the temporary, not the destructor.
        EXPECT_EQ(entry_names(dir), (std::vector<std::string>{"a.mp4", "pipe", "plain"}));

        // Claiming never replaces: the pipe and the file stay, the new file takes the next name.
        for (const char* name : {"pipe", "a.mp4"}) {
            TemporaryOutput claimed(dir / name, c.kind);
            write_file(claimed.path(), "claimed");
            EXPECT_FALSE(claimed.claim());
            // The number goes between stem and extension: a.mp4 becomes a_1.mp4, and pipe, which
            // has no extension, becomes pipe_1.
            EXPECT_EQ(claimed.output(), dir / (fs::path(name).stem().string() + "_1" +
                                               fs::path(name).extension().string()));
            EXPECT_EQ(file_bytes(claimed.output()), "claimed");
            fs::remove(claimed.output());
        }
        EXPECT_EQ(file_bytes(dir / "a.mp4"), "new");
        TemporaryOutput fresh(dir / "c.mp4", c.kind);
        write_file(fresh.path(), "fresh");
        EXPECT_FALSE(fresh.claim());
        // With the name free, claiming keeps it without a number.
        EXPECT_EQ(fresh.output(), dir / "c.mp4");
        fs::remove(dir / "c.mp4");

        // Publishing into a folder that went away fails and leaves nothing behind.
        const fs::path gone = dir / "gone";
        fs::create_directories(gone);
        TemporaryOutput orphan(gone / "b.mp4", c.kind);
        write_file(orphan.path(), "new");
        // Takes a named temporary away together with its folder, before publishing is tried.
        fs::remove_all(gone);
        EXPECT_TRUE(orphan.publish());
        EXPECT_EQ(entry_names(dir), (std::vector<std::string>{"a.mp4", "pipe", "plain"}));
    }
    // An empty output path gives an empty temporary path.
    EXPECT_TRUE(TemporaryOutput({}).path().empty());
}

TEST(TemporaryOutput, TwoWritersOfOneOutputNeverShareATemporary) {
    const fs::path dir = scratch_folder("held-two");
    TemporaryOutput first(dir / "a.mp4", TemporaryKind::named);
    // Both holders are alive at once, so the second finds the usual temporary name taken.
    TemporaryOutput second(dir / "a.mp4", TemporaryKind::named);
    EXPECT_EQ(first.path(), dir / "a.vemo-tmp.mp4");
    EXPECT_NE(second.path(), first.path());
    EXPECT_TRUE(is_temporary_name(second.path())) << second.path();
    write_file(first.path(), "first");
    write_file(second.path(), "second");
    // The order decides the names: the first claim gets a.mp4, and the second then finds it taken
    // and moves to a_1.mp4.
    EXPECT_FALSE(first.claim());
    EXPECT_FALSE(second.claim());
    EXPECT_EQ(file_bytes(dir / "a.mp4"), "first");
    EXPECT_EQ(file_bytes(dir / "a_1.mp4"), "second");
    EXPECT_EQ(entry_names(dir), (std::vector<std::string>{"a.mp4", "a_1.mp4"}));

    // No folder to write into: the holder says why, and its name leads nowhere.
    TemporaryOutput nowhere(dir / "missing" / "a.mp4", TemporaryKind::named);
    EXPECT_EQ(nowhere.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(nowhere.path()));
    EXPECT_TRUE(nowhere.claim());

    // The marker must be a whole dot-separated part of the name. Further parts may follow it, but
    // vemo-tmpx does not count.
    EXPECT_TRUE(is_temporary_name("clip.vemo-tmp.mp4"));
    EXPECT_TRUE(is_temporary_name("clip.vemo-tmp"));
    EXPECT_TRUE(is_temporary_name("clip.vemo-tmp.part0.mkv"));
    EXPECT_FALSE(is_temporary_name("clip.vemo-tmpx.mp4"));
    EXPECT_FALSE(is_temporary_name("clip.mp4"));
}

TEST(TemporaryFolder, IsPrivateAndRemovedWithItsFiles) {
    const fs::path dir = scratch_folder("held-folder");
    fs::path made;
    {
        TemporaryFolder folder(dir, "clip");
        made = folder.path();
        EXPECT_TRUE(is_temporary_name(made)) << made;
        EXPECT_EQ(mode_of(made), 0700u);
        write_file(made / "clip_0001.jpg", "x");
    }
    EXPECT_FALSE(fs::exists(made));
    // Unlike TemporaryOutput, which keeps its error for the caller to ask, the folder reports
    // failure by throwing from the constructor.
    EXPECT_THROW(TemporaryFolder(dir / "missing", "clip"), std::system_error);
}

TEST(TemporaryOutput, AKilledWriterLeavesNoTemporary) {
    const fs::path dir = scratch_folder("held-killed");
    write_file(dir / "a.mp4", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner, so each path ends in the signal or in _exit.
    if (child == 0) {
        TemporaryOutput temporary(dir / "a.mp4");
        // Without O_CREAT, opening succeeds only if the holder has already made a file that this
        // path reaches.
        const int fd = ::open(temporary.path().c_str(), O_WRONLY | O_TRUNC);
        const bool written = fd >= 0 && ::write(fd, "half", 4) == 4;
        // Killed with the temporary open and unpublished; only an unnamed one vanishes with us.
        if (written && temporary.unnamed())
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(entry_names(dir), std::vector<std::string>{"a.mp4"});
    EXPECT_EQ(file_bytes(dir / "a.mp4"), "old");
}

} // namespace
} // namespace vemo
