// New, Open (probing, relinking), Save and Save As, and the helpers behind them.
#include "montage/model/autosave.h"
#include "montage/model/project_file.h"
#include "montage/ui/window/files.h"
#include "montage/ui/tests/support/commands_fixture.h"
#include "testing/exif_fixture.h"

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

using testing_commands::CommandsFixture;

// The text alternates names and patterns, separated by bars. A pattern in brackets at the end of a
// name is cut off, since the Qt filter adds its own and would show it twice.
TEST(CommandsFiles, FilterTextBecomesPairsWithoutTheirOwnPatternTail) {
    const auto filters =
        parse_filter_text(QStringLiteral("Vemo Montage project|*.vemo|All files (*.*)|*.*"));
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].text, "Vemo Montage project");
    EXPECT_EQ(filters[0].patterns, "*.vemo");
    EXPECT_EQ(filters[1].text, "All files");
    EXPECT_EQ(filters[1].patterns, "*.*");
    // Each letter of the suffix matches in both cases, so "TRIP.VEMO" is found too. The pattern
    // "*.*" becomes "*", which also matches names without a dot.
    EXPECT_EQ(qt_name_filters(filters), "Vemo Montage project (*.[vV][eE][mM][oO]);;All files (*)");
}

// Every use of a file in a project adds what it needs, and uses of the same path are merged, so
// one replacement file can be tested against all of them.
TEST(CommandsFiles, RequirementsMergeAndAcceptWithinAMillisecond) {
    std::vector<MediaRequirement> list;
    // The four entries for real paths become two. The first path needs a picture until 12.0 s,
    // which the later 4.0 does not lower, and sound until 5.0 s. The empty path adds nothing.
    add_media_requirement(list, "/m/a.mp4", true, false, 12.0);
    add_media_requirement(list, "/m/./a.mp4", false, true, 3.0); // another spelling: its own
    add_media_requirement(list, "/m/a.mp4", false, true, 5.0);
    add_media_requirement(list, "/m/a.mp4", true, false, 4.0); // never lowers
    add_media_requirement(list, "", true, true, 9.0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].needs_video && list[0].needs_audio);
    EXPECT_EQ(list[0].video_until, 12.0);
    EXPECT_EQ(list[0].audio_until, 5.0);

    struct Case {
        bool video;
        double video_length;
        bool audio;
        double length;
        bool accepted;
    };
    const MediaRequirement picture{"/x", true, false, 12.0, 0};
    // A picture 0.5 ms short of 12 s is accepted, and one 10 ms short is refused. A length of 20 s
    // for the file or its sound does not make up for a short or missing picture.
    for (const Case& c : {Case{true, 11.9995, false, 0, true}, Case{true, 11.99, true, 20, false},
                          Case{false, 0, true, 20, false}})
        EXPECT_EQ(satisfies_requirement(picture, c.video, c.video_length, c.audio, c.length),
                  c.accepted)
            << c.video_length;
    // The rule is the same the other way round: 10 s of picture do not replace the sound that is
    // needed.
    const MediaRequirement sound{"/y", false, true, 0, 3.0};
    EXPECT_FALSE(satisfies_requirement(sound, true, 10, false, 10));
    EXPECT_TRUE(satisfies_requirement(sound, false, 0, true, 3.0005));
}

// Adds a folder and a way to put project files on disk. Questions, file dialogs and messages go to
// the fixture's lists, so a test can read what the user would have been shown.
class CommandsProject : public ::testing::Test, public CommandsFixture {
protected:
    std::filesystem::path folder = vemo::testing::scratch_folder("project");

    // Saves with the model's own function and not through the window, so the window knows nothing
    // of the write. That lets a test play another program.
    std::filesystem::path write_project(const std::string& name, const MontageProject& p) {
        const auto path = folder / name;
        std::string error;
        EXPECT_TRUE(save_project(p, path, error)) << error;
        return path;
    }
};

TEST_F(CommandsProject, SaveAsksForANameOnceAndAddsTheSuffixOnlyWhenMissing) {
    // The tests change the project's fields directly, so on_project_changed has to follow each
    // time for the window to count it as modified.
    window->project.name = "Trip";
    window->on_project_changed();
    pick(folder / "trip");
    window->on_save_project(false);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileRequest::Kind::save);
    EXPECT_EQ(requests[0].default_suffix, "vemo");
    EXPECT_EQ(requests[0].title, "Save As");
    EXPECT_TRUE(std::filesystem::exists(folder / "trip.vemo"));
    EXPECT_EQ(window->project.document_path, folder / "trip.vemo");
    EXPECT_FALSE(window->modified);
    EXPECT_FALSE(window->window()->windowTitle().endsWith(" *"));
    EXPECT_EQ(log_lines().back(),
              "Project saved: " + QString::fromStdString((folder / "trip.vemo").string()));

    window->project.name = "Trip 2";
    window->on_project_changed();
    window->on_save_project(false); // the known path: no dialog
    EXPECT_EQ(requests.size(), 1u);

    // The argument true means Save As, so a dialog comes although the path is known. The picked
    // name already has a suffix, and ".txt" is kept.
    pick(folder / "trip.txt");
    window->on_save_project(true);
    EXPECT_TRUE(std::filesystem::exists(folder / "trip.txt"));
    EXPECT_EQ(window->project.document_path, folder / "trip.txt");

    // Cancelling Save As must leave both the unsaved mark and the old path as they were.
    pick_cancel();
    window->project.name = "Trip 3";
    window->on_project_changed();
    window->on_save_project(true);
    EXPECT_TRUE(window->modified);
    EXPECT_EQ(window->project.document_path, folder / "trip.txt");
}

TEST_F(CommandsProject, TheTitleNamesTheDocumentAndAFreshOpenIsUnmodified) {
    // Probed lengths shorter than a clip's out point (a photograph's one frame, a file that
    // ends early) once marked a project modified as it opened.
    MontageProject photos;
    Clip photo;
    photo.source = vemo::testing::exif_photo(0, "jpg");
    photo.out = 5;
    Clip video;
    video.source = testing_commands::clip_a(); // 4 s
    // The clip asks for 6 s of a file that has 4, so the length found on opening is shorter than
    // the saved trim.
    video.out = 6;
    photos.clips = {photo, video};
    const auto path = write_project("photos.vemo", photos);
    window->open_project(path);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(window->modified);
    EXPECT_EQ(window->window()->windowTitle(), QString::fromUtf8("Vemo Montage Studio — photos"));

    window->on_new_project();
    EXPECT_EQ(window->window()->windowTitle(),
              QString::fromUtf8("Vemo Montage Studio — Untitled Montage"));
    // The new project has no name of its own. Once it is saved, the title takes the file's name
    // without the suffix, and the star is gone.
    window->project.fps = 25;
    window->on_project_changed();
    pick(folder / "holiday.vemo");
    window->on_save_project(true);
    EXPECT_EQ(window->window()->windowTitle(), QString::fromUtf8("Vemo Montage Studio — holiday"));
    // A name of its own wins over the file's.
    window->project.name = "Summer";
    window->on_project_changed();
    EXPECT_EQ(window->window()->windowTitle(), QString::fromUtf8("Vemo Montage Studio — Summer *"));
}

TEST_F(CommandsProject, SavingOverAFileAnotherEditorChangedAsksFirst) {
    MontageProject first;
    first.name = "Shared";
    const auto path = write_project("shared.vemo", first);
    window->open_project(path);
    // The same file's bytes written again (a touch, a save of the same state) lose nothing.
    write_project("shared.vemo", first);
    // The window now has a change to save, and the file on disk was rewritten since it was opened.
    // With the same bytes in it, the save must go through without a question.
    window->project.name = "Mine";
    window->on_project_changed();
    window->on_save_project(false);
    EXPECT_TRUE(asked.empty());

    // Another editor saves its own edits over it.
    MontageProject theirs = first;
    theirs.name = "Theirs";
    write_project("shared.vemo", theirs);
    window->project.name = "Mine again";
    window->on_project_changed();
    // With a No nothing is written: their file stays, and this project remains modified so that
    // its changes are not taken for saved.
    answers = {false};
    window->on_save_project(false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].indexOf("changed by another program"), -1) << asked[0].toStdString();
    EXPECT_EQ(asked_icons[0], Question::Icon::warning);
    MontageProject on_disk;
    std::string error;
    ASSERT_TRUE(load_project(path, on_disk, error)) << error;
    EXPECT_EQ(on_disk.name, "Theirs"); // No keeps their file
    EXPECT_TRUE(window->modified);

    answers = {true};
    window->on_save_project(false);
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_TRUE(load_project(path, on_disk, error)) << error;
    EXPECT_EQ(on_disk.name, "Mine again");
    EXPECT_FALSE(window->modified);
    // What this editor wrote itself is known: the next save asks nothing.
    window->project.name = "Mine, later";
    window->on_project_changed();
    window->on_save_project(false);
    EXPECT_EQ(asked.size(), 2u);
}

// The folder in the picked path does not exist, so the write fails. The path must not be kept as
// the document's, or the next save would go there without asking.
TEST_F(CommandsProject, SaveFailureIsToldAndKeepsTheDocumentState) {
    window->project.name = "Unwritable";
    window->on_project_changed();
    pick(folder / "no-such-folder" / "x.vemo");
    window->on_save_project(false);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told_as_error[0]);
    EXPECT_TRUE(window->modified);
    EXPECT_TRUE(window->project.document_path.empty());
}

// The file has to be read in full before the open project is replaced. The name, the undo steps
// and the modified mark together show that nothing was dropped on the way.
TEST_F(CommandsProject, AFileThatFailsToLoadChangesNothing) {
    window->project.name = "Kept";
    window->on_project_changed();
    const auto undo_steps = window->undo_stack.size();
    const auto bad = vemo::testing::write_file(folder / "bad.vemo", "not a project\n");
    window->open_project(bad);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(window->project.name, "Kept");
    EXPECT_EQ(window->undo_stack.size(), undo_steps);
    EXPECT_TRUE(window->modified);
}

TEST_F(CommandsProject, ProjectWithExistingSourcesOpensUnmodifiedWithProbedLengths) {
    MontageProject p;
    Clip c;
    c.source = testing_commands::clip_a();
    // The saved clips carry no source length, and the real file has 4 s. Opening fills the length
    // in, which must not count as a change by the user.
    c.out = 2;
    p.clips = {c, c};
    const auto path = write_project("ok.vemo", p);
    std::string error;
    // Recovery files are put in place first, so the last check can show that opening a project
    // removes them.
    ASSERT_TRUE(write_autosave(p, {}, window->recovery_dir, error)) << error;

    window->suppress_recovery_offer = false; // opened by the user, not named at start-up
    window->open_project(path);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(window->modified);
    EXPECT_FALSE(window->window()->windowTitle().endsWith(" *"));
    ASSERT_EQ(window->project.clips.size(), 2u);
    EXPECT_NEAR(window->project.clips[0].source_duration, 4.0, 0.05);
    EXPECT_EQ(window->selection.clip, 0);
    EXPECT_EQ(window->project.document_path, path);
    EXPECT_FALSE(recovery_exists(window->recovery_dir)); // opening ends the unsaved state
}

// Two clips and the music use the same missing file. Their needs are merged into one, so the user
// is asked for one file that has both picture and sound.
TEST_F(CommandsProject, OneDialogForASharedMissingFileThatNeedsPictureAndSound) {
    const auto gone = folder / "gone.mp4";
    MontageProject p;
    Clip c;
    c.source = gone;
    c.out = 3;
    p.clips = {c, c};
    p.audio.music = gone;
    const auto path = write_project("shared.vemo", p);

    pick(testing_commands::silent_clip()); // picture only: refused, the dialog comes again
    pick(testing_commands::clip_a());
    window->open_project(path);
    // Two dialogs came for one missing file because the first pick was refused, and both carry the
    // same title.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, "Locate missing media: gone.mp4");
    EXPECT_EQ(requests[0].start, QString::fromStdString(gone.string()));
    EXPECT_EQ(requests[1].title, requests[0].title);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "The selected file lacks the required media stream or is too short for the "
                       "saved trim.");
    // The one accepted file replaces the missing one everywhere it was used, while the log gets a
    // single line.
    for (const Clip& clip : window->project.clips) {
        EXPECT_EQ(clip.source, testing_commands::clip_a());
        EXPECT_NEAR(clip.source_duration, 4.0, 0.05);
    }
    EXPECT_EQ(window->project.audio.music, testing_commands::clip_a());
    EXPECT_EQ(count_log("Relinked gone.mp4 -> "), 1);
    // Unlike lengths filled in on opening, new paths differ from what the file on disk says, so
    // the project needs saving.
    EXPECT_TRUE(window->modified);
    EXPECT_TRUE(window->window()->windowTitle().endsWith(" *"));
}

// One cancel ends the search for all the files, so a project with many missing ones does not bring
// up a dialog for each. The clips keep their old paths and can be relinked at a later opening.
TEST_F(CommandsProject, CancellingTheFirstLocateDialogLeavesEveryMissingFileUnresolved) {
    MontageProject p;
    for (const char* name : {"x.mp4", "y.mp4", "z.mp4"}) {
        Clip c;
        c.source = folder / name;
        c.out = 1;
        p.clips.push_back(c);
    }
    const auto path = write_project("three.vemo", p);
    pick_cancel();
    window->open_project(path);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(count_log("Unresolved media: "), 3);
    // The three files share one message, which is not shown as an error because the project did
    // open. With no path changed it is also unmodified.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Some missing media could not be relinked.");
    EXPECT_FALSE(told_as_error[0]);
    EXPECT_EQ(window->project.clips[1].source, folder / "y.mp4");
    EXPECT_FALSE(window->modified);
}

// The order shows what each answer costs. A No leaves the project and the recovery files alone,
// and a Yes gives up the recovery files at once, before a file has been picked.
TEST_F(CommandsProject, NewAnsweredNoKeepsEverythingAndOpenAnsweredYesDropsTheRecoveryFiles) {
    window->project.name = "Work";
    window->on_project_changed();
    std::string error;
    ASSERT_TRUE(write_autosave(window->project, {}, window->recovery_dir, error)) << error;

    answers = {false};
    window->on_new_project();
    EXPECT_EQ(window->project.name, "Work");
    EXPECT_TRUE(recovery_exists(window->recovery_dir));

    answers = {true};
    // The user agrees to discard and then cancels the file dialog. The recovery files are gone by
    // then, but the project in the window stays.
    pick_cancel();
    window->on_open_project();
    EXPECT_EQ(asked.back(), "Discard unsaved changes?");
    EXPECT_FALSE(recovery_exists(window->recovery_dir));
    EXPECT_EQ(window->project.name, "Work"); // the dialog was cancelled

    // The kept project still has unsaved changes, so New asks again and needs another Yes. After
    // it the project equals a default one, with no selection and nothing to undo.
    answers = {true};
    window->on_new_project();
    EXPECT_EQ(window->project, MontageProject());
    EXPECT_FALSE(window->modified);
    EXPECT_EQ(window->selection.clip, -1);
    EXPECT_TRUE(window->undo_stack.empty());
}

} // namespace
} // namespace vemo::gui
