// The side-panel sliders under real input: a thumb drag is one undo step with the label and a
// preview request at every step, key steps are one each, the labels' formats, and where a
// value lands (keyframe at the playhead or the item's own field).
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/panels/media_pages_fixture.h"

#include <fmt/format.h>

namespace vemo::gui {
namespace {

using media_pages_test::MediaPagesFixture;

// Moves the side-panel sliders with synthetic mouse and key events and compares three things: the
// text beside the slider, the value stored in the project and the growth of the undo stack. A test
// loads a project, opens the page that holds the slider, sets the playhead where that matters, and
// then steps the slider. The helpers that find, step and read sliders come from the base fixture.
// Where a slider shows a value that depends on the playhead, the list is refreshed after the
// playhead moves, so that the step starts from the right position.
class PanelsSliders : public MediaPagesFixture {};

TEST_F(PanelsSliders, ThumbDragIsOneUndoStepWithLiveLabelAndPreviews) {
    panels_test::CommaNumbers comma; // labels never take the locale's decimal comma
    load(timeline_test::project_of({5, 5}));
    click_page(kFiltersPage);
    QSlider* s = slider(kBrightnessSlider);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->value(), 0);
    const std::size_t undo_before = editor->undo_stack.size();

    // Pixel positions of the thumb at values 0 and 50. The check after it makes sure the drag loop
    // runs at all.
    const QPoint from = thumb_at(s, 0), to = thumb_at(s, 50);
    ASSERT_LT(from.x(), to.x());
    send_mouse(s, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // If the press missed the thumb, the moves below would not be a drag.
    ASSERT_TRUE(s->isSliderDown());
    int steps = 0;
    for (int x = from.x() + 1; x <= to.x(); ++x) {
        // No playhead stands at -7, so finding the playhead's time here afterwards proves that
        // this very step asked for a preview.
        editor->canvas_picture.time = -7;
        const int before = s->sliderPosition();
        send_mouse(s, QEvent::MouseMove, QPoint(x, from.y()), Qt::LeftButton);
        // Neighbouring pixels can map to the same slider position. Such a move changes nothing and
        // is not counted as a step.
        if (s->sliderPosition() == before)
            continue;
        ++steps;
        EXPECT_TRUE(editor->gesture_active);
        // The slider counts in hundredths, so position 37 reads "0.37".
        EXPECT_EQ(value_text(kBrightnessSlider),
                  QString::fromStdString(fmt::format("{:.2f}", s->sliderPosition() / 100.0)));
        EXPECT_EQ(editor->canvas_picture.time, editor->playhead) << "no preview asked at x " << x;
    }
    send_mouse(s, QEvent::MouseButtonRelease, to, Qt::NoButton);
    QApplication::processEvents();

    // With a single step, one undo entry would prove nothing about the steps being merged.
    EXPECT_GT(steps, 1);
    EXPECT_EQ(s->value(), 50);
    EXPECT_EQ(value_text(kBrightnessSlider), QStringLiteral("0.50"));
    EXPECT_DOUBLE_EQ(editor->project.grade.brightness, 0.5);
    EXPECT_FALSE(editor->gesture_active);
    EXPECT_EQ(editor->undo_stack.size(), undo_before + 1);
    // Undo goes back to the value from before the press, not to an intermediate one.
    editor->undo();
    EXPECT_DOUBLE_EQ(editor->project.grade.brightness, 0.0);
}

TEST_F(PanelsSliders, KeyStepsAreOneUndoStepEachAndLabelsKeepTheirFormats) {
    load(media_project());
    click_page(kFiltersPage);
    const std::size_t undo_before = editor->undo_stack.size();
    keys(kFilmGrainSlider, Qt::Key_Right, 3);
    EXPECT_EQ(editor->undo_stack.size(), undo_before + 3);
    EXPECT_EQ(value_text(kFilmGrainSlider), QStringLiteral("3"));
    // 3 + 34 = 37. Grain is stored on the slider's own scale, while brightness is stored divided
    // by 100.
    keys(kFilmGrainSlider, Qt::Key_Right, 34);
    EXPECT_EQ(value_text(kFilmGrainSlider), QStringLiteral("37"));
    EXPECT_DOUBLE_EQ(editor->project.grade.grain, 37);

    keys(kMusicVolumeSlider, Qt::Key_Left, 5); // 25 % by default
    EXPECT_EQ(value_text(kMusicVolumeSlider), QStringLiteral("20%"));
    keys(kDuckingStrengthSlider, Qt::Key_Right, 1);
    EXPECT_EQ(value_text(kDuckingStrengthSlider), QStringLiteral("9x"));

    click_page(kAudioPage);
    ASSERT_EQ(editor->selection.audio, 0);
    // One page and five single steps make -20 - 5 = -25, stored as the fraction -0.25.
    keys(kAudioPanSlider, Qt::Key_PageDown, 1); // a page is 20
    keys(kAudioPanSlider, Qt::Key_Left, 5);
    EXPECT_EQ(value_text(kAudioPanSlider), QStringLiteral("-25%"));
    EXPECT_DOUBLE_EQ(editor->project.audio_clips[0].pan, -0.25);
    // Back at the centre the label keeps a sign, so zero reads "+0%".
    keys(kAudioPanSlider, Qt::Key_Right, 25);
    EXPECT_EQ(value_text(kAudioPanSlider), QStringLiteral("+0%"));
    // This slider counts in tenths of a decibel: 15 steps down are -1.5 dB.
    keys(kAudioMidEqSlider, Qt::Key_Left, 15);
    EXPECT_EQ(value_text(kAudioMidEqSlider), QStringLiteral("-1.5 dB"));
    EXPECT_DOUBLE_EQ(editor->project.audio_clips[0].eq_mid_db, -1.5);
}

TEST_F(PanelsSliders, AudioVolumeGoesIntoKeyframeInsideTheClipElseIntoTheClip) {
    MontageProject project = media_project();
    VolumeKeyframe k;
    k.time = 1;
    k.volume = 0.5;
    project.audio_clips[0].volume_keyframes = {k};
    load(project);
    click_page(kAudioPage);

    editor->timeline_room.set_playhead(4.5); // 2.5 s into the clip
    // Brings the slider to the volume at the new playhead before it is stepped; otherwise the step
    // would start from a stale position.
    editor->panels_room.refresh_audio_clip_list();
    keys(kAudioVolumeSlider, Qt::Key_Right, 1);
    const AudioClip& clip = editor->project.audio_clips[0];
    ASSERT_EQ(clip.volume_keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(clip.volume_keyframes[1].time, 2.5);
    EXPECT_DOUBLE_EQ(clip.volume_keyframes[1].volume, slider(kAudioVolumeSlider)->value() / 100.0);
    // The clip's own volume stays untouched when the value went into a keyframe.
    EXPECT_DOUBLE_EQ(clip.volume, 1.0);
    EXPECT_EQ(value_text(kAudioVolumeSlider),
              QStringLiteral("%1%").arg(slider(kAudioVolumeSlider)->value()));

    editor->timeline_room.set_playhead(8); // past the clip's 4 s
    editor->panels_room.refresh_audio_clip_list();
    const int shown =
        slider(kAudioVolumeSlider)->value(); // the keyframes' value, which holds past them
    keys(kAudioVolumeSlider, Qt::Key_Right, 1);
    // The clip ends at 6 s, so at 8 s no third keyframe is made, and one step above the shown
    // value lands in the clip itself.
    EXPECT_EQ(editor->project.audio_clips[0].volume_keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(editor->project.audio_clips[0].volume, (shown + 1) / 100.0);

    // Pan with keyframes but none at the playhead: the clip's own pan.
    editor->timeline_room.set_playhead(5);
    // The playhead is 3 s into the clip, between no keyframe of its own and the last one at 2.5.
    // Volume would gain a keyframe here, but pan does not create one.
    keys(kAudioPanSlider, Qt::Key_Right, 10);
    EXPECT_DOUBLE_EQ(editor->project.audio_clips[0].pan, 0.1);
    EXPECT_DOUBLE_EQ(editor->project.audio_clips[0].volume_keyframes[0].pan, 0.0);
    EXPECT_EQ(editor->project.audio_clips[0].volume_keyframes.size(), 2u);
}

TEST_F(PanelsSliders, OverlaySliderWithoutOverlayRecordsNothing) {
    load(timeline_test::project_of({5}));
    click_page(kOverlaysPage);
    const MontageProject before = editor->project;
    const std::size_t undo_before = editor->undo_stack.size();
    // With nothing to edit, the steps must not leave an empty undo entry or mark the project as
    // modified.
    keys(kOverlayXSlider, Qt::Key_Right, 3);
    keys(kOverlayVolumeSlider, Qt::Key_Right, 3);
    EXPECT_EQ(editor->project, before);
    EXPECT_EQ(editor->undo_stack.size(), undo_before);
    EXPECT_FALSE(editor->modified);
}

TEST_F(PanelsSliders, OverlayOpacityLabelAndKeyframe) {
    MontageProject project = media_project();
    OverlayKeyframe k;
    k.time = 0;
    project.video_overlays[0].keyframes = {k};
    load(project);
    click_page(kOverlaysPage);
    editor->timeline_room.set_playhead(2); // 1 s into the overlay
    editor->panels_room.refresh_overlay_list();
    // Ten steps down from 100 give 90. The new keyframe holds 0.9 while the overlay's own opacity
    // stays at 1.0.
    keys(kOverlayOpacitySlider, Qt::Key_Left, 10);
    const VideoOverlay& o = editor->project.video_overlays[0];
    ASSERT_EQ(o.keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(o.keyframes[1].time, 1.0);
    EXPECT_DOUBLE_EQ(o.keyframes[1].opacity, 0.9);
    EXPECT_DOUBLE_EQ(o.opacity, 1.0);
    EXPECT_EQ(caption_text(kOverlayOpacitySlider), QStringLiteral("Opacity - 90%"));
    // Volume goes into the overlay's own field even though the overlay has keyframes: a page of 20
    // takes 100 to 120, stored as 1.2.
    keys(kOverlayVolumeSlider, Qt::Key_PageUp, 1);
    EXPECT_DOUBLE_EQ(editor->project.video_overlays[0].volume, 1.2);
    EXPECT_EQ(caption_text(kOverlayVolumeSlider), QStringLiteral("Volume - 120%"));
}

TEST_F(PanelsSliders, FirstBrightnessMoveOnKeyframedGradeAddsGradeKeyframe) {
    MontageProject project = timeline_test::project_of({5, 5});
    project.fps = 25;
    GradeKeyframe k;
    k.time = 1;
    project.grade_keyframes = {k};
    load(project);
    click_page(kFiltersPage);
    editor->timeline_room.set_playhead(3);
    const std::size_t undo_before = editor->undo_stack.size();
    keys(kBrightnessSlider, Qt::Key_Right, 1);
    ASSERT_EQ(editor->project.grade_keyframes.size(), 2u);
    // Grade keyframes lie on the project's time line, so the time is the playhead itself with no
    // start subtracted.
    EXPECT_DOUBLE_EQ(editor->project.grade_keyframes[1].time, 3.0);
    EXPECT_DOUBLE_EQ(editor->project.grade_keyframes[1].grade.brightness, 0.01);
    EXPECT_DOUBLE_EQ(editor->project.grade.brightness, 0.0);
    // Creating the keyframe and changing its brightness belong to the same undo step.
    EXPECT_EQ(editor->undo_stack.size(), undo_before + 1);
}

} // namespace
} // namespace vemo::gui
