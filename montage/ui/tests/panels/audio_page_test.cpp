// The Audio tracks page and the music block: typed times fitted to the source, fades into the
// keyframe at the playhead or the clip, the list refill and its rows, removal without asking,
// and Browse through the window's file picker.
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/panels/media_pages_fixture.h"

#include <QComboBox>
#include <QListWidget>

namespace vemo::gui {
namespace {

using media_pages_test::MediaPagesFixture;

// Types into the audio clip and music controls of a loaded editor, then checks the project, the
// shown text, the selection and the undo stack. Tests about audio clips go through show_audio,
// which loads a project and opens the page, while the music test loads and opens its page by
// itself. Edits travel from a control into editor->project, and clip() reads them back from there,
// so a check sees the stored value and not just what the field displays. Loading again within a
// test replaces the project and starts from fresh values.
class PanelsAudioPage : public MediaPagesFixture {
protected:
    // The project needs at least one audio clip, because opening the page has to select row 0. A
    // failed ASSERT here leaves only this helper, and the calling test runs on.
    void show_audio(MontageProject project) {
        load(std::move(project));
        click_page(kAudioPage);
        ASSERT_EQ(editor->selection.audio, 0);
    }
    // Reads the live project on every call, so the value is the one after the latest edit. The
    // index is unchecked.
    const AudioClip& clip(std::size_t i = 0) const { return editor->project.audio_clips[i]; }
};

TEST_F(PanelsAudioPage, TypedTimesFitTheSource) {
    // In is typed before Out, so Out is fitted against the In just stored. In the first row 12
    // becomes 10 - 0.05 = 9.95, then Out 4 lies before it and becomes 9.95 + 0.05 = 10.
    struct Case {
        double duration;
        const char *in, *out;
        double want_in, want_out;
    };
    const Case cases[] = {
        {10, "12", "4", 9.95, 10},  // in past the end: just before it; out kept after it
        {10, "10", "0", 9.95, 10},  // out 0: the whole source
        {10, "1", "0:20", 1, 10},   // out past the end: the end
        {10, "3", "3.01", 3, 3.05}, // out kept 0.05 after in
        {0.03, "1", "0", 0, 0.03},  // a source shorter than 0.05 s
        {0, "2", "1", 2, 2.05},     // unknown length: out kept after in
        {0, "2", "0", 2, 0},        // unknown length and no out: to the end
        {10, "x", "y", 0, 10},      // unreadable: the old values
    };
    for (const Case& c : cases) {
        // A fresh project for each row, so no In or Out carries over from the row before.
        MontageProject project = media_project();
        project.audio_clips[0].out = 0; // to the end, so the probed length stands as given
        project.audio_clips[0].source_duration = c.duration;
        show_audio(project);
        type_and_leave(kAudioInEdit, QString::fromUtf8(c.in));
        type_and_leave(kAudioOutEdit, QString::fromUtf8(c.out));
        // The limits come from adding or subtracting 0.05, which has no exact binary form, hence a
        // tolerance. The streamed values name the failing row.
        EXPECT_NEAR(clip().in, c.want_in, 1e-9) << c.duration << " " << c.in << " " << c.out;
        EXPECT_NEAR(clip().out, c.want_out, 1e-9) << c.duration << " " << c.in << " " << c.out;
    }
    // Out 0 with a known length shows the length.
    MontageProject project = media_project();
    project.audio_clips[0].out = 0;
    show_audio(project);
    EXPECT_EQ(text(kAudioOutEdit), QStringLiteral("00:00:10.000"));
}

TEST_F(PanelsAudioPage, StartIsClampedToTheClipTrack) {
    show_audio(media_project());
    type_and_leave(kAudioStartEdit, QStringLiteral("99"));
    // The clip track sets the upper limit: 99 comes back as 10, in the project and in the field.
    EXPECT_DOUBLE_EQ(clip().start, 10);
    EXPECT_EQ(text(kAudioStartEdit), QStringLiteral("00:00:10.000"));

    MontageProject bare = media_project();
    // With no clips the track has no length, so the only start left is 0 and the typed 5 falls
    // back to it.
    bare.clips.clear();
    show_audio(bare);
    type_and_leave(kAudioStartEdit, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(clip().start, 0);
}

TEST_F(PanelsAudioPage, FadesGoIntoTheKeyframeAtThePlayheadElseIntoTheClip) {
    MontageProject project = media_project();
    VolumeKeyframe k;
    k.time = 1;
    project.audio_clips[0].volume_keyframes = {k};
    show_audio(project);
    // The audio clip starts at 2, so 3.01 is 1.01 s into it, 0.01 s from the keyframe at 1. The
    // fade must land there and leave the clip's own fade at 0.
    editor->timeline_room.set_playhead(
        3.01); // 1 s into the clip, within half a frame of the keyframe
    type_and_leave(kAudioFadeInEdit, QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(clip().volume_keyframes[0].fade_in, 1.5);
    EXPECT_DOUBLE_EQ(clip().fade_in, 0);

    // Now 2 s into the clip, a full second from the keyframe, so the clip takes the fade, cut from
    // 45 to the limit of 30. No keyframe may be added for it.
    editor->timeline_room.set_playhead(4);
    type_and_leave(kAudioFadeOutEdit, QStringLiteral("45"));
    EXPECT_DOUBLE_EQ(clip().fade_out, 30);
    EXPECT_DOUBLE_EQ(clip().volume_keyframes[0].fade_out, 0);
    EXPECT_EQ(clip().volume_keyframes.size(), 1u);
}

TEST_F(PanelsAudioPage, RefillSelectsTheFirstAndRowsShowNameStartVolume) {
    MontageProject project = media_project();
    AudioClip second = project.audio_clips[0];
    // The row must show only the last part of this path, also on systems where std::filesystem
    // does not treat a backslash as a separator.
    second.source = "C:\\sounds\\voice over.mp3";
    second.start = 7.25;
    second.volume = 1.26;
    project.audio_clips.push_back(second);
    show_audio(project);
    QListWidget* rows = list(kAudioList);
    ASSERT_EQ(rows->count(), 2);
    // Row numbers count from 1, so item(1) begins with "2.", and the volume 1.26 is shown as 126%.
    EXPECT_EQ(rows->item(1)->text(),
              QString::fromUtf8("2. voice over.mp3  \u00B7  00:00:07.250  \u00B7  126%"));
    // Both an index past the end (7 with two clips) and -1 must turn into row 0 when the list is
    // refilled.
    editor->selection.audio = 7;
    editor->panels_room.refresh_audio_clip_list();
    EXPECT_EQ(editor->selection.audio, 0);
    editor->selection.audio = -1;
    editor->panels_room.refresh_audio_clip_list();
    EXPECT_EQ(editor->selection.audio, 0);
    EXPECT_TRUE(editor->control(kSplitAudioButton)->isEnabled());
}

TEST_F(PanelsAudioPage, RemovalAsksNothingAndEmptiesTheInspector) {
    MontageProject project = media_project();
    project.audio_clips.push_back(project.audio_clips[0]);
    project.audio_clips.push_back(project.audio_clips[0]);
    // The copies are otherwise equal; this volume shows that the third one survived.
    project.audio_clips[2].volume = 0.5;
    show_audio(project);
    click_row(kAudioList, 0);
    // Shift extends the selection from row 0 to row 1, so one click on Remove takes out two clips.
    click_row(kAudioList, 1, Qt::ShiftModifier);
    button(kRemoveAudioButton)->click();
    QApplication::processEvents();
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(editor->project.audio_clips.size(), 1u);
    EXPECT_DOUBLE_EQ(clip().volume, 0.5);
    EXPECT_EQ(editor->selection.audio, 0);

    click_row(kAudioList, 0);
    QTest::keyClick(list(kAudioList), Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_TRUE(editor->project.audio_clips.empty());
    EXPECT_EQ(editor->selection.audio, -1);
    EXPECT_TRUE(questions.empty());
    // Without a selected clip the fields go blank, the sliders show neutral values and the
    // controls are disabled.
    EXPECT_EQ(text(kAudioStartEdit), QString());
    EXPECT_EQ(value_text(kAudioVolumeSlider), QStringLiteral("0%"));
    EXPECT_EQ(value_text(kAudioLowEqSlider), QStringLiteral("0.0 dB"));
    EXPECT_FALSE(editor->control(kRemoveAudioButton)->isEnabled());
    EXPECT_FALSE(editor->control(kAudioVolumeSlider)->isEnabled());
}

TEST_F(PanelsAudioPage, MusicBlockAndBrowse) {
    load(media_project());
    click_page(kFiltersPage);
    EXPECT_EQ(text(kMusicFadeInEdit), QStringLiteral("0.50"));
    EXPECT_EQ(value_text(kMusicVolumeSlider), QStringLiteral("25%"));
    EXPECT_TRUE(editor->control(kDuckingStrengthSlider)->isEnabled());

    type_and_leave(kMusicFadeInEdit, QStringLiteral("31"));
    // Unreadable text keeps the stored 0.5, while 31 is cut to 30.
    type_and_leave(kMusicFadeOutEdit, QStringLiteral("nonsense"));
    EXPECT_DOUBLE_EQ(editor->project.audio.fade_in, 30);
    EXPECT_DOUBLE_EQ(editor->project.audio.fade_out, 0.5);
    EXPECT_EQ(text(kMusicFadeInEdit), QStringLiteral("30.00"));

    // Ducking off: its strength and speed are disabled and keep their values.
    button(kDuckMusicCheck)->click();
    QApplication::processEvents();
    EXPECT_FALSE(editor->project.audio.duck);
    editor->panels_room.refresh_project_audio();
    EXPECT_FALSE(editor->control(kDuckingStrengthSlider)->isEnabled());
    EXPECT_FALSE(editor->control(kDuckingSpeedCombo)->isEnabled());
    EXPECT_EQ(slider(kDuckingStrengthSlider)->value(), 8);

    int asked = 0;
    QStringList answer;
    // The picker captures the answer by reference, so filling the list later changes what the next
    // click on Browse returns.
    editor->file_picker = [&](QWidget*, const FileRequest& request) {
        ++asked;
        EXPECT_EQ(request.title, QStringLiteral("Music file"));
        EXPECT_FALSE(request.filters.empty());
        return answer;
    };
    // The first answer is an empty list, as from a cancelled dialog: the project must stay equal
    // and gain no undo step.
    const MontageProject before = editor->project;
    const std::size_t undo_before = editor->undo_stack.size();
    button(kMusicBrowseButton)->click();
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editor->project, before);
    EXPECT_EQ(editor->undo_stack.size(), undo_before);

    answer = {QStringLiteral("/music/song.mp3")};
    button(kMusicBrowseButton)->click();
    QApplication::processEvents();
    EXPECT_EQ(editor->project.audio.music, std::filesystem::path("/music/song.mp3"));
    EXPECT_EQ(text(kMusicFileEdit), QStringLiteral("/music/song.mp3"));
    EXPECT_EQ(editor->undo_stack.size(), undo_before + 1);

    // Emptying the field removes the music from the project.
    type_and_leave(kMusicFileEdit, QString());
    EXPECT_TRUE(editor->project.audio.music.empty());
}

} // namespace
} // namespace vemo::gui
