// Add and Remove keyframe at the playhead through the page buttons, the half-frame tolerance at
// either fps bound, the Delete key on a keyframe chosen on the timeline, and the controls that
// follow the playhead, also under a decimal-comma LC_NUMERIC.
#include "montage/model/keyframes.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/support/panels_fixture.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace vemo::gui {
namespace {

using panels_test::CommaNumbers;
using panels_test::PanelsFixture;
using timeline_test::project_of;

// Adds and removes keyframes at the playhead and checks which item receives them, at what time,
// and what the page controls then show. The tests prepare a project, load it, show a page and
// place the playhead; the command then works on that page's selected item. Two time scales meet
// here: keyframes of clips, titles, audio and overlays count from the start of their item, while
// the playhead, the selected key's time and the project grade use timeline time. Removal through
// the buttons asks first, and the fixture's answer and questions stand in for the dialog.
class PanelsKeyframes : public PanelsFixture {
protected:
    // QAbstractButton::click does nothing on a disabled button, so a button that is wrongly
    // disabled shows up in the checks after the call.
    void click(int id) {
        auto* button = qobject_cast<QAbstractButton*>(editor->control(id));
        ASSERT_NE(button, nullptr);
        button->click();
        QApplication::processEvents();
    }
    // An id that is missing or is not a line edit gives an empty string.
    QString text(int id) const {
        auto* edit = qobject_cast<QLineEdit*>(editor->control(id));
        return edit ? edit->text() : QString();
    }
    // Reads clip 0 only, in stored order, so comparing the result also checks that the keyframes
    // are sorted.
    std::vector<double> clip_times() const {
        std::vector<double> times;
        for (const ClipKeyframe& k : editor->project.clips[0].keyframes)
            times.push_back(k.time);
        return times;
    }
    // A 10 s clip at 25 fps with a keyframe (zoom 1.5) at 2.00 s; the Timeline page showing.
    void load_keyed_clip() {
        MontageProject project = project_of({10, 10});
        project.fps = 25;
        ClipKeyframe k;
        k.time = 2.0;
        k.zoom = 1.5;
        project.clips[0].keyframes = {k};
        load(project);
        click_page(kTimelinePage);
        editor->selection.clip = 0;
        editor->panels_room.refresh_clip_list();
    }
};

TEST_F(PanelsKeyframes, AddWithinHalfAFrameReplacesBeyondItInserts) {
    CommaNumbers comma; // the texts never take the locale's decimal comma
    load_keyed_clip();
    // Half a frame at 25 fps is 0.5 / 25 = 0.02 s. 2.01 is 0.01 s from the keyframe and counts as
    // on it; 2.03 below is 0.03 s away and does not.
    editor->timeline_room.set_playhead(2.01);
    EXPECT_TRUE(editor->control(kClipRemoveKeyframeButton)->isEnabled()); // on the 2.00 keyframe
    EXPECT_EQ(text(kClipZoomEdit), QStringLiteral("1.50"));
    click(kClipAddKeyframeButton);
    // Replacing keeps the stored time of 2.0, while the selection remembers the playhead's 2.01,
    // which still finds the keyframe within the tolerance.
    EXPECT_EQ(clip_times(), (std::vector<double>{2.0}));
    EXPECT_EQ(editor->selection.key_kind, 1);
    EXPECT_DOUBLE_EQ(editor->selection.key_time, 2.01);
    editor->timeline_room.set_playhead(2.03);
    EXPECT_FALSE(editor->control(kClipRemoveKeyframeButton)->isEnabled());
    click(kClipAddKeyframeButton);
    ASSERT_EQ(clip_times().size(), 2u);
    EXPECT_DOUBLE_EQ(clip_times()[1], 2.03);
    // One step, not two: the first add stored the values the keyframe already had, and a change
    // that leaves the project equal records nothing.
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    EXPECT_TRUE(editor->control(kClipRemoveKeyframeButton)->isEnabled());
    // Remove asks; declined, nothing changes.
    answer = false;
    click(kClipRemoveKeyframeButton);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(clip_times().size(), 2u);
    answer = true;
    click(kClipRemoveKeyframeButton);
    // Only the keyframe under the playhead at 2.03 goes; its neighbour at 2.00 is out of reach.
    EXPECT_EQ(clip_times(), (std::vector<double>{2.0}));
    EXPECT_EQ(editor->undo_stack.size(), 2u);
}

TEST_F(PanelsKeyframes, ToleranceFollowsTheFrameRateHeldInOneToOneHundredTwenty) {
    struct Case {
        double fps, playhead;
        bool removed;
    };
    // The tolerance is half a frame with the rate held in 1 to 120. A rate of 0.25 counts as 1 and
    // gives 0.5 s, so 2.45 reaches the keyframe at 2.00 and 2.55 does not. A rate of 500 counts as
    // 120 and gives about 0.00417 s, which parts 2.004 from 2.005. A rate of 25 gives 0.02 s.
    const Case cases[] = {
        {0.25, 2.45, true},                      // below 1: half a second
        {0.25, 2.55, false}, {500, 2.004, true}, // above 120: 1/240 s
        {500, 2.005, false}, {25, 2.019, true},  {25, 2.021, false},
    };
    answer = true;
    for (const Case& c : cases) {
        // Loaded afresh for each case, since a successful removal leaves the clip without
        // keyframes.
        load_keyed_clip();
        editor->project.fps = c.fps;
        editor->timeline_room.set_playhead(c.playhead);
        EXPECT_EQ(editor->panels_room.toggle_keyframe(false, false), c.removed)
            << c.fps << " " << c.playhead;
        EXPECT_EQ(editor->project.clips[0].keyframes.empty(), c.removed) << c.fps;
    }
}

TEST_F(PanelsKeyframes, OneFramePastTheClipEndStillAddsAtTheEnd) {
    load_keyed_clip();
    // 10.02 is half a frame past the end of clip 0 and already inside clip 1. The selected clip
    // decides, not the one under the playhead, and the time is held to its length of 10.
    editor->timeline_room.set_playhead(10.02);
    click(kClipAddKeyframeButton);
    ASSERT_EQ(clip_times().size(), 2u);
    EXPECT_DOUBLE_EQ(clip_times()[1], 10.0);
    editor->timeline_room.set_playhead(10.05); // beyond the tolerance: outside the clip
    EXPECT_FALSE(editor->panels_room.toggle_keyframe(true, false));
    // Remove with nothing under the playhead asks nothing.
    editor->timeline_room.set_playhead(5);
    EXPECT_FALSE(editor->panels_room.toggle_keyframe(false, true));
    EXPECT_TRUE(questions.empty());
    // Pages without keyframes do nothing.
    for (int p : {kProjectPage, kTransitionsPage, kExportPage}) {
        editor->panels_room.show_page(p);
        EXPECT_FALSE(editor->panels_room.toggle_keyframe(true, false)) << p;
    }
}

TEST_F(PanelsKeyframes, DeletingATimelineKeyframeGoesToItsPageAsksAndRemoves) {
    MontageProject project = project_of({20});
    Title title;
    title.start = 8;
    title.end = 10;
    TitleKeyframe tk;
    // Counted from the title's start at 8, so on the timeline this keyframe is at 8.5.
    tk.time = 0.5;
    title.keyframes = {tk};
    // The default title in front makes the keyed one index 1, so a command that ignored key_item
    // would go to the wrong title.
    project.titles = {Title(), title};
    GradeKeyframe gk;
    gk.time = 3;
    project.grade_keyframes = {gk};
    // The same keyframe sits in the project grade and in the clip's, so a removal from the wrong
    // one would show.
    project.clips[0].grade_keyframes = {gk};
    load(project);
    click_page(kTimelinePage);

    // Kind 4 is a title's keyframe and key_item its index; key_time is on the timeline.
    editor->selection.key_kind = 4;
    editor->selection.key_item = 1;
    editor->selection.key_time = 8.5;
    answer = false;
    // Page, selection and playhead move before the question is put, so they stay moved when it is
    // declined. The key selection survives as well, which lets the second call below work without
    // setting it again.
    editor->panels_room.delete_selected_keyframe();
    EXPECT_EQ(editor->page, kTitlesPage);
    EXPECT_EQ(editor->selection.title, 1);
    EXPECT_DOUBLE_EQ(editor->playhead, 8.5);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(editor->project.titles[1].keyframes.size(), 1u); // declined: kept
    answer = true;
    editor->panels_room.delete_selected_keyframe();
    EXPECT_TRUE(editor->project.titles[1].keyframes.empty());
    EXPECT_EQ(editor->selection.key_kind, 0);

    // The project grade is reached with the clip grade switched off, a clip's with it on.
    editor->grade_on_clip = true;
    editor->selection.key_kind = 5;
    // For kind 5, -1 stands for the project grade and 0 or more for the clip with that index.
    editor->selection.key_item = -1;
    editor->selection.key_time = 3;
    editor->panels_room.delete_selected_keyframe();
    EXPECT_EQ(editor->page, kFiltersPage);
    EXPECT_FALSE(editor->grade_on_clip);
    EXPECT_TRUE(editor->project.grade_keyframes.empty());
    EXPECT_EQ(editor->project.clips[0].grade_keyframes.size(), 1u);
    editor->selection.key_kind = 5;
    editor->selection.key_item = 0;
    editor->selection.key_time = 3;
    editor->panels_room.delete_selected_keyframe();
    EXPECT_TRUE(editor->grade_on_clip);
    EXPECT_EQ(editor->selection.clip, 0);
    EXPECT_TRUE(editor->project.clips[0].grade_keyframes.empty());
}

TEST_F(PanelsKeyframes, AddOnEveryKeyframedPageStoresTheStateAtThePlayhead) {
    MontageProject project = project_of({20});
    AudioClip audio;
    audio.source = "/media/voice.wav";
    audio.start = 1;
    audio.out = 5;
    audio.volume = 0.8;
    project.audio_clips = {audio};
    VideoOverlay overlay;
    overlay.source = "/media/pip.mp4";
    overlay.start = 2;
    overlay.out = 6;
    overlay.opacity = 0.4;
    project.video_overlays = {overlay};
    Title title;
    title.start = 1;
    title.end = 9;
    project.titles = {title};
    Graphic graphic;
    graphic.start = 1;
    graphic.end = 9;
    project.graphics = {graphic};
    load(project);
    editor->timeline_room.set_playhead(3);
    const std::pair<int, int> pages[] = {
        {kAudioPage, kAudioAddKeyframeButton},   {kOverlaysPage, kOverlayAddKeyframeButton},
        {kTitlesPage, kTitleAddKeyframeButton},  {kShapesPage, kGraphicAddKeyframeButton},
        {kFiltersPage, kGradeAddKeyframeButton},
    };
    for (const auto& [p, add] : pages) {
        click_page(p);
        // Set again for each page, as showing a page may select an item and pull the playhead to
        // it.
        editor->timeline_room.set_playhead(3);
        if (p == kShapesPage) {
            // This page's own refresh enables its buttons; the command works without it.
            EXPECT_TRUE(editor->panels_room.toggle_keyframe(true, false));
        } else {
            EXPECT_TRUE(editor->control(add)->isEnabled()) << p;
            click(add);
        }
    }
    const MontageProject& after = editor->project;
    ASSERT_EQ(after.audio_clips[0].volume_keyframes.size(), 1u);
    // Playhead 3 minus the item's start: 3 - 1 = 2 for the audio, title and graphic, 3 - 2 = 1 for
    // the overlay.
    EXPECT_DOUBLE_EQ(after.audio_clips[0].volume_keyframes[0].time, 2);
    // The new keyframe takes over the item's own value, so adding it does not change the sound or
    // the picture at that moment.
    EXPECT_DOUBLE_EQ(after.audio_clips[0].volume_keyframes[0].volume, 0.8);
    ASSERT_EQ(after.video_overlays[0].keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(after.video_overlays[0].keyframes[0].time, 1);
    EXPECT_DOUBLE_EQ(after.video_overlays[0].keyframes[0].opacity, 0.4);
    ASSERT_EQ(after.titles[0].keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(after.titles[0].keyframes[0].time, 2);
    ASSERT_EQ(after.graphics[0].keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(after.graphics[0].keyframes[0].time, 2);
    ASSERT_EQ(after.grade_keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(after.grade_keyframes[0].time, 3); // the project grade: timeline time
    // Five pages, one undo step for each add.
    EXPECT_EQ(editor->undo_stack.size(), 5u);
    EXPECT_EQ(editor->selection.key_kind, 5);
}

TEST_F(PanelsKeyframes, PlayheadControlsShowTheStateThereAndLeaveTypedText) {
    CommaNumbers comma;
    MontageProject project = project_of({10});
    ClipKeyframe quiet;
    quiet.time = 0;
    quiet.audio_volume = 0.5;
    quiet.mute = false;
    // A copy, so the two keyframes differ only in what is set below.
    ClipKeyframe muted = quiet;
    muted.time = 5;
    muted.mute = true;
    muted.audio_volume = 1.25;
    project.clips[0].keyframes = {quiet, muted};
    AudioClip audio;
    audio.source = "/media/voice.wav";
    audio.out = 8;
    audio.volume = 0.37;
    project.audio_clips = {audio};
    load(project);
    click_page(kTimelinePage);
    auto* mute = qobject_cast<QAbstractButton*>(editor->control(kClipMuteCheck));
    editor->timeline_room.set_playhead(1);
    EXPECT_FALSE(mute->isChecked());
    EXPECT_EQ(mute->text(), QStringLiteral("Mute clip audio \u2014 Disabled"));
    // Past the last keyframe, at 5, its values hold: muted, with a volume of 1.25.
    editor->timeline_room.set_playhead(6);
    EXPECT_TRUE(mute->isChecked());
    EXPECT_EQ(mute->text(), QStringLiteral("Mute clip audio \u2014 Enabled"));
    EXPECT_EQ(text(kClipVolumeEdit), QStringLiteral("1.25"));

    // Typing in the zoom edit while the playhead moves keeps what is typed.
    auto* zoom = qobject_cast<QLineEdit*>(editor->control(kClipZoomEdit));
    editor->window()->activateWindow();
    zoom->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // The focus is what protects the typed text, so the test stops here if the edit did not get
    // it.
    ASSERT_TRUE(zoom->hasFocus());
    zoom->selectAll();
    // The page writes numbers with a point, so a comma that survives the move shows the edit was
    // not rewritten.
    QTest::keyClicks(zoom, QStringLiteral("2,5"));
    editor->timeline_room.set_playhead(2);
    EXPECT_EQ(zoom->text(), QStringLiteral("2,5"));

    click_page(kAudioPage);
    const auto* record = editor->child_control(kAudioVolumeSlider);
    ASSERT_TRUE(record && record->value);
    // This audio clip has no keyframes, so its own volume is shown: 0.37 as 37 per cent.
    EXPECT_EQ(qobject_cast<QSlider*>(editor->control(kAudioVolumeSlider))->value(), 37);
    EXPECT_EQ(record->value->text(), QStringLiteral("37%"));
}

} // namespace
} // namespace vemo::gui
