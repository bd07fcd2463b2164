// Autosave while changes are unsaved, its one failure line, the recovery question and the claim
// on the recovery folder.
#include "montage/model/autosave.h"
#include "montage/model/project_file.h"
#include "montage/ui/tests/support/commands_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vemo::gui {
namespace {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AutosaveRecovery : public ::testing::Test, public testing_commands::CommandsFixture {
protected:
    void edit(const std::string& name) {
        window->project.name = name;
        window->on_project_changed();
    }
    void run_check() {
        window->recovery_check_due = true;
        window->offer_recovery();
    }
    // The next editor's start, with what this one left in the recovery folder.
    void reopen() {
        window.reset();
        open_window();
    }
};

TEST_F(AutosaveRecovery, WritesOnlyChangesAndOncePerChange) {
    const auto dir = window->recovery_dir;
    ASSERT_FALSE(dir.empty());
    window->autosave();
    EXPECT_FALSE(recovery_exists(dir)); // nothing unsaved
    edit("First");
    window->autosave();
    ASSERT_TRUE(recovery_exists(dir));
    std::filesystem::remove(dir / "autosave.vemo");
    window->autosave(); // unchanged since the last write: nothing
    EXPECT_FALSE(recovery_exists(dir));
    edit("Second");
    window->autosave();
    EXPECT_TRUE(recovery_exists(dir));
}

TEST_F(AutosaveRecovery, AFailingFolderIsReportedOnceUntilAWriteSucceeds) {
    const auto dir = window->recovery_dir;
    std::filesystem::remove_all(dir);
    vemo::testing::write_file(dir, "a file where the folder should be");
    for (const char* name : {"a", "b", "c"}) {
        edit(name);
        window->autosave();
    }
    EXPECT_EQ(count_log("Autosave failed: "), 1);
    std::filesystem::remove(dir);
    edit("d");
    window->autosave();
    EXPECT_TRUE(recovery_exists(dir));
    std::filesystem::remove_all(dir);
    vemo::testing::write_file(dir, "again");
    edit("e");
    window->autosave();
    EXPECT_EQ(count_log("Autosave failed: "), 2);
    std::filesystem::remove(dir);
}

TEST_F(AutosaveRecovery, YesRestoresTheSessionAsUnsavedAndNoDeletesTheCopy) {
    MontageProject lost;
    lost.name = "Lost work";
    Clip c;
    c.source = testing_commands::clip_a();
    c.out = 2;
    lost.clips = {c};
    std::string error;
    const std::filesystem::path original = "/home/someone/p.vemo";
    ASSERT_TRUE(write_autosave(lost, original, window->recovery_dir, error)) << error;
    reopen();

    window->suppress_recovery_offer = false;
    answers = {true};
    run_check();
    ASSERT_EQ(asked.size(), 1u);
    // The name is isolated for a right-to-left question; the question icon, not the warning.
    EXPECT_EQ(asked[0], "Recover unsaved changes from the previous session?\n\n\u2068p.vemo\u2069");
    EXPECT_EQ(asked_icons[0], Question::Icon::question);
    EXPECT_EQ(window->project.name, "Lost work");
    EXPECT_EQ(window->project.document_path, original);
    EXPECT_TRUE(window->modified);
    EXPECT_TRUE(window->window()->windowTitle().endsWith(" *"));
    EXPECT_EQ(window->selection.clip, 0);
    EXPECT_EQ(count_log("Recovered unsaved project changes"), 1);
    EXPECT_TRUE(recovery_exists(window->recovery_dir)); // kept until the next reset
    window->autosave();                                 // the recovered copy is not written again
    run_check();                                        // never twice
    EXPECT_EQ(asked.size(), 1u);

    // A second window in the same data folder cannot claim it: it runs without autosave.
    ::setenv("VEMO_DATA_DIR", data.path().c_str(), 1);
    const auto folder = window->recovery_dir;
    auto second = std::make_unique<MontageWindow>(nullptr);
    second->suppress_recovery_offer = true;
    ASSERT_TRUE(second->create());
    EXPECT_TRUE(second->recovery_dir.empty());
    // ... and says so, whatever its document.
    EXPECT_TRUE(second->window()->windowTitle().endsWith(QString::fromUtf8(" — autosave off")))
        << second->window()->windowTitle().toStdString();
    second->project.name = "Elsewhere";
    second->on_project_changed();
    EXPECT_EQ(second->window()->windowTitle(),
              QString::fromUtf8("Vemo Montage Studio — Elsewhere * — autosave off"));
    EXPECT_FALSE(window->window()->windowTitle().contains(QStringLiteral("autosave off")));
    window.reset(); // releases the claim
    second.reset();

    auto third = std::make_unique<MontageWindow>(nullptr);
    int questions = 0;
    third->asker = [&](QWidget*, const Question&) {
        ++questions;
        return false;
    };
    ASSERT_TRUE(third->create());
    EXPECT_EQ(third->recovery_dir, folder);
    third->recovery_check_due = true;
    third->offer_recovery();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(recovery_exists(folder)); // No deletes it at once
}

TEST_F(AutosaveRecovery, AnUnreadableCopyIsOfferedForRemovalAndNeverReadAgain) {
    // A copy cut off inside a block once crashed the editor at every start.
    const std::string cut = "VEMO-MONTAGE 1\ntitle.begin\ntext=x";
    for (const bool remove : {true, false}) {
        std::filesystem::create_directories(window->recovery_dir);
        vemo::testing::write_file(window->recovery_dir / "autosave.vemo", cut);
        reopen();
        asked.clear();
        window->suppress_recovery_offer = false;
        answers = {remove};
        run_check();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].indexOf("the project file is damaged at line 3"), -1)
            << asked[0].toStdString();
        EXPECT_EQ(count_log("Recovery data could not be read: "), 1);
        EXPECT_FALSE(recovery_exists(window->recovery_dir));
        // Kept, it is set aside under a name no start reads.
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(window->recovery_dir))
            if (entry.path().filename().string().starts_with("autosave-damaged-"))
                kept.push_back(read_bytes(entry.path()));
        EXPECT_EQ(kept, remove ? std::vector<std::string>{} : std::vector<std::string>{cut});

        reopen();
        asked.clear();
        window->suppress_recovery_offer = false;
        run_check();
        EXPECT_TRUE(asked.empty());
        for (const auto& entry : std::filesystem::directory_iterator(window->recovery_dir))
            if (entry.path().filename().string().starts_with("autosave-damaged-"))
                std::filesystem::remove(entry.path());
    }
}

TEST_F(AutosaveRecovery, OnlyACopyFoundAtStartIsOfferedAndItIsNotOverwrittenBeforeTheQuestion) {
    // The editor's own autosave before the check: no question, and the default No deletes
    // nothing.
    window->suppress_recovery_offer = false;
    edit("Fresh work");
    window->autosave();
    ASSERT_TRUE(recovery_exists(window->recovery_dir));
    run_check();
    EXPECT_TRUE(asked.empty());
    RecoveryData data;
    std::string error;
    ASSERT_TRUE(load_recovery(data, window->recovery_dir, error)) << error;
    EXPECT_EQ(data.project.name, "Fresh work");

    // The next start finds it: an autosave before the check leaves it as it was, and it is
    // the one offered.
    reopen();
    window->suppress_recovery_offer = false;
    edit("Newer work");
    window->autosave();
    ASSERT_TRUE(load_recovery(data, window->recovery_dir, error)) << error;
    EXPECT_EQ(data.project.name, "Fresh work");
    answers = {true};
    run_check();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(window->project.name, "Fresh work");
}

TEST_F(AutosaveRecovery, AProjectOpenedAtStartUpKeepsAnotherSessionsCopy) {
    MontageProject lost;
    lost.name = "Crashed";
    std::string error;
    ASSERT_TRUE(write_autosave(lost, {}, window->recovery_dir, error)) << error;
    const auto file = vemo::testing::scratch_folder("startup") / "named.vemo";
    ASSERT_TRUE(save_project(MontageProject(), file, error)) << error;
    window->suppress_recovery_offer = true; // as the entry point does for a named project
    window->open_project(file);
    edit("Other work");
    window->autosave();
    RecoveryData data;
    ASSERT_TRUE(load_recovery(data, window->recovery_dir, error)) << error;
    EXPECT_EQ(data.project.name, "Crashed");

    // This session's edits are autosaved all the same, into a folder of their own, also after
    // Save As and New.
    ASSERT_FALSE(window->session_recovery_dir.empty());
    ASSERT_TRUE(load_recovery(data, window->session_recovery_dir, error)) << error;
    EXPECT_EQ(data.project.name, "Other work");
    answers = {true}; // discard the unsaved changes
    window->on_new_project();
    EXPECT_TRUE(window->project.name != "Other work");
    asked.clear();
    edit("After New");
    window->autosave();
    ASSERT_TRUE(load_recovery(data, window->session_recovery_dir, error)) << error;
    EXPECT_EQ(data.project.name, "After New");

    // This session ends without closing (a crash): the next start offers the other session's
    // copy first, and the one after it this session's.
    reopen();
    window->suppress_recovery_offer = false;
    answers = {false};
    run_check();
    ASSERT_EQ(asked.size(), 1u);
    asked.clear();
    reopen();
    window->suppress_recovery_offer = false;
    answers = {true};
    run_check();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(window->project.name, "After New");
}

} // namespace
} // namespace vemo::gui
