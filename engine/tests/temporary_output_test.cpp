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
using testing::file_bytes;
using testing::entry_names;
using testing::scratch_folder;
using testing::write_file;

mode_t mode_of(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct KindCase {
    const char* name;
    TemporaryKind kind;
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
            write_file(dropped.path(), "half");
            EXPECT_EQ(file_bytes(dropped.path()), "half");
            const std::vector<std::string> seen =
                c.unnamed ? std::vector<std::string>{"a.mp4"}
                          : std::vector<std::string>{"a.mp4", "a.vemo-tmp.mp4"};
            EXPECT_EQ(entry_names(dir), seen);
        }
        EXPECT_EQ(entry_names(dir), std::vector<std::string>{"a.mp4"});
        EXPECT_EQ(file_bytes(dir / "a.mp4"), "old");

        // A named temporary a killed run left gives way; the new file gets a plain create's mode.
        write_file(dir / "a.vemo-tmp.mp4", "stale");
        write_file(dir / "plain", "");
        TemporaryOutput kept(dir / "a.mp4", c.kind);
        write_file(kept.path(), "new");
        EXPECT_FALSE(kept.publish());
        EXPECT_EQ(file_bytes(dir / "a.mp4"), "new");
        EXPECT_EQ(mode_of(dir / "a.mp4"), mode_of(dir / "plain"));
        EXPECT_EQ(entry_names(dir), (std::vector<std::string>{"a.mp4", "plain"}));

        // A rename would swap the pipe for a plain file.
        ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
        TemporaryOutput piped(dir / "pipe", c.kind);
        write_file(piped.path(), "new");
        EXPECT_EQ(piped.publish(), std::errc::file_exists);
        EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
        EXPECT_EQ(entry_names(dir), (std::vector<std::string>{"a.mp4", "pipe", "plain"}));

        // Publishing into a folder that went away fails and leaves nothing behind.
        const fs::path gone = dir / "gone";
        fs::create_directories(gone);
        TemporaryOutput orphan(gone / "b.mp4", c.kind);
        write_file(orphan.path(), "new");
        fs::remove_all(gone);
        EXPECT_TRUE(orphan.publish());
        EXPECT_EQ(entry_names(dir), (std::vector<std::string>{"a.mp4", "pipe", "plain"}));
    }
    EXPECT_TRUE(TemporaryOutput({}).path().empty());
}

TEST(TemporaryOutput, AKilledWriterLeavesNoTemporary) {
    const fs::path dir = scratch_folder("held-killed");
    write_file(dir / "a.mp4", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TemporaryOutput temporary(dir / "a.mp4");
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
