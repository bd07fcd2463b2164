/*
 * Checks where the program's folders are found and how its temporary ones are made and removed.
 * The tests steer the code through environment variables: ScopedEnv gives HOME, an XDG variable or
 * TMPDIR a chosen value and puts the old one back when its scope ends. With TMPDIR set to a
 * scratch folder, a test can put links, files and folders in the way and then look at names, modes
 * and what is left. The environment belongs to the whole process, so these tests must not share it
 * with others running in parallel threads.
 */
#include "platform/folders.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vemo::platform {
namespace {

namespace fs = std::filesystem;

// Sets (or with nullopt unsets) a variable for one test and puts the old value back after it.
class ScopedEnv {
public:
    // Keeps the pointer and not a copy of the name, so the name must outlive this object; the
    // tests pass literals.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied before the change, since setenv may invalidate what getenv
        // returned. A variable that was unset stays nullopt and is unset again, not made empty.
        if (const char* old = std::getenv(name))
            old_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so a stray
    // special bit would also fail a comparison with 0700.
    return info.st_mode & 07777;
}

TEST(Folders, XdgVariablesWhenAbsoluteElseHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        const char* data;
        const char* config;
    };
    // An empty or relative XDG value counts as unset, and a relative HOME as no home, which gives
    // an empty path.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data", "/x/data"},
        {"relative/data", "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {"", "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {std::nullopt, "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {std::nullopt, "home/u", "", ""},
        {std::nullopt, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv home("HOME", c.home);
        {
            ScopedEnv data("XDG_DATA_HOME", c.xdg);
            EXPECT_EQ(local_app_data_folder(), fs::path(c.data)) << c.xdg.value_or("(unset)");
        }
        ScopedEnv config("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(config_folder(), fs::path(c.config)) << c.xdg.value_or("(unset)");
    }
}

TEST(Folders, TempFolderFollowsTmpdirAndIsEmptyWhenItIsGone) {
    const fs::path scratch = testing::scratch_folder("tmpdir");
    {
        ScopedEnv tmpdir("TMPDIR", scratch.string());
        EXPECT_EQ(temp_folder(), scratch);
    }
    ScopedEnv tmpdir("TMPDIR", (scratch / "missing").string());
    // A TMPDIR that leads nowhere is not replaced by some other folder.
    EXPECT_TRUE(temp_folder().empty());
    EXPECT_TRUE(user_temp_folder().empty());
    EXPECT_THROW(make_private_temp_folder(), std::runtime_error);
}

TEST(Folders, UserTempFolderIsMadePrivateAndReused) {
    const fs::path scratch = testing::scratch_folder("usertemp");
    ScopedEnv tmpdir("TMPDIR", scratch.string());
    const fs::path expected = scratch / ("vemo-" + std::to_string(geteuid()));
    EXPECT_EQ(user_temp_folder(), expected);
    EXPECT_EQ(mode_of(expected), 0700u);
    // The second call meets the folder the first one made and must accept it.
    EXPECT_EQ(user_temp_folder(), expected);
}

TEST(Folders, UserTempFolderRefusesWhatAnotherUserCouldHavePlanted) {
    const fs::path scratch = testing::scratch_folder("planted");
    ScopedEnv tmpdir("TMPDIR", scratch.string());
    const fs::path name = scratch / ("vemo-" + std::to_string(geteuid()));

    // A link to a private folder of ours is still a link: whoever made it chose where it points.
    fs::create_directory(scratch / "elsewhere");
    // The target has the right owner and mode, so only the link itself can be the ground for
    // refusal.
    fs::permissions(scratch / "elsewhere", fs::perms::owner_all);
    fs::create_directory_symlink(scratch / "elsewhere", name);
    EXPECT_TRUE(user_temp_folder().empty());
    fs::remove(name);

    testing::write_file(name, "not a folder");
    EXPECT_TRUE(user_temp_folder().empty());
    fs::remove(name);

    fs::create_directory(name);
    fs::permissions(name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_TRUE(user_temp_folder().empty());
    EXPECT_EQ(mode_of(name), 0750u) << "a folder that is not ours to fix is left alone";

    // Giving a folder away takes root, so other users skip this part. The mode goes back to 0700
    // first, which leaves the owner as the one thing wrong.
    if (geteuid() == 0) {
        fs::permissions(name, fs::perms::owner_all);
        ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(user_temp_folder().empty()) << "owned by nobody";
    }
}

TEST(Folders, PrivateTempFoldersAreFreshAndPrivate) {
    const fs::path scratch = testing::scratch_folder("private");
    ScopedEnv tmpdir("TMPDIR", scratch.string());
    std::set<fs::path> made;
    for (int i = 0; i < 3; ++i) {
        const fs::path folder = make_private_temp_folder("job-");
        EXPECT_EQ(folder.parent_path(), scratch);
        EXPECT_EQ(folder.filename().string().rfind("job-", 0), 0u) << folder;
        EXPECT_EQ(mode_of(folder), 0700u);
        made.insert(folder);
    }
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(make_private_temp_folder(nullptr).filename().string().rfind("vemo-", 0), 0u);
    EXPECT_THROW(make_private_temp_folder("../escape-"), std::runtime_error);
}

TEST(Folders, TempFolderRemovesItsTreeButNotWhatLinksPointTo) {
    const fs::path scratch = testing::scratch_folder("owned");
    ScopedEnv tmpdir("TMPDIR", scratch.string());
    const fs::path outside = testing::write_file(scratch / "keep.txt", "keep");
    fs::path inside;
    {
        TempFolder folder("render-");
        inside = folder.path();
        fs::create_directories(inside / "a" / "b");
        testing::write_file(inside / "a" / "b" / "f.bin", "x");
        fs::create_symlink(outside, inside / "link");
        // Leads back to the folder that holds keep.txt, so a removal that followed it would delete
        // that file.
        fs::create_directory_symlink(scratch, inside / "dirlink");
    }
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(fs::exists(outside));
}

} // namespace
} // namespace vemo::platform
