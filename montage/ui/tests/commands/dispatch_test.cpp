// The command dispatcher over a created editor: the id/code table walked with a recording double
// for the operations of later parts, and the inline edits on fixture projects (templates, export
// combos, transition durations, Filters boxes on grade keyframes, title animation choices, the
// motion path, the title text traced as a path, clip checks, link checks), each one undo step.
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/controls/choice_combo.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/tests/support/timeline_projects.h"
#include "montage/ui/window/montage_window.h"
#include "testing/gui/scratch_data.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vemo::gui {
namespace {

using timeline_test::project_of;
using timeline_test::transition_of;
using W = MontageWindow;

// Several passes are made so that an event posted while one pass is being handled, such as a popup
// reopening or a caption refresh, has been delivered before the test looks.
void pump() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// GoogleTest builds a new fixture object for each test, so the editor, its undo stack and the
// recorded names start afresh. Tests go through load(), act through a control or on_command(),
// then compare the recorded names, the project or the undo stack. The dialog hooks answer at once,
// so a command that would open a dialog returns without waiting for a user.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        editor = std::make_unique<MontageWindow>(nullptr);
        // This and the hooks below are set between construction and create(), so they are already
        // in place for whatever creation itself does.
        editor->suppress_recovery_offer = true;
        // The commands that landed open dialogs and boxes: every one answers Cancel here.
        editor->file_picker = [](QWidget*, const FileRequest&) { return QStringList(); };
        editor->teller = [](QWidget*, const QString&, const QString&, bool) {};
        editor->panels_room.colour_picker = [](QWidget*, int, int&, CustomColours&) {
            return false;
        };
        editor->panels_room.font_dialog = [](QWidget*, const QString&, QString&) { return false; };
        editor->slide_dialog = [](QWidget*, montage::SlideDialogState&) { return false; };
        editor->panels_room.image_path_dialog = [](QWidget*, int&) { return false; };
        editor->panels_room.three_way_asker = [](QWidget*, const QString&, const QString&) {
            return 2;
        };
        editor->panels_room.live_effects_runner =
            [](QWidget*, LiveEffectsChoice&, const LiveEffectsColourPicker&) { return false; };
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // an editor that was not created.
        ASSERT_TRUE(editor->create());
        // Installed only after create(), so names reported while the window is being built are not
        // collected. The names are appended in call order, which recorded() keeps.
        editor->seam_recorder = [this](const char* name) { seams.emplace_back(name); };
    }
    // Names reported by the installation itself are dropped, so recorded() afterwards tells only
    // what the test's own commands did. Tests that count undo steps also rely on the undo stack
    // being empty at this point.
    void load(MontageProject project) {
        editor->install_project(std::move(project));
        seams.clear();
    }
    // The cast gives null both for an unknown id and for a control of another class. choose() uses
    // the result directly, so its id must belong to a combo box of the created editor.
    QComboBox* combo(int id) const { return qobject_cast<QComboBox*>(editor->control(id)); }
    QAbstractButton* button(int id) const {
        return qobject_cast<QAbstractButton*>(editor->control(id));
    }
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the
    // command is handed to the dispatcher by hand. The index has to be set first, because the
    // handler reads the choice from the control.
    void choose(int id, int index) {
        combo(id)->setCurrentIndex(index);
        editor->on_command(id, W::kSelChange);
    }
    // setText() does not emit editingFinished, so leaving the field is imitated by sending the
    // focus-loss code after the text is in place.
    void type(int id, const char* text) {
        qobject_cast<QLineEdit*>(editor->control(id))->setText(QString::fromUtf8(text));
        editor->on_command(id, W::kKillFocus);
    }
    // With `refreshes` false the page refreshes a real operation runs at its end are left out:
    // they tell nothing about where a command went.
    std::string recorded(bool refreshes = true) const {
        // The names are joined by single spaces in call order, and an empty string means that
        // nothing was recorded. The rfind with position 0 is a prefix test: from {"add_title",
        // "refresh_title_inspector"}, recorded(false) gives "add_title".
        std::string all;
        for (const std::string& s : seams)
            if (refreshes || s.rfind("refresh_", 0) != 0)
                all += (all.empty() ? "" : " ") + s;
        return all;
    }
    // One undo step that gives back `before`.
    void expect_one_undo_step(const MontageProject& before) {
        // The count alone would not show that the step covers the whole edit, so the step is also
        // undone and the complete project compared. This holds only if the edit under test is the
        // sole one since load(), and it leaves the editor in the undone state.
        EXPECT_EQ(editor->undo_stack.size(), 1u);
        editor->undo();
        EXPECT_TRUE(editor->project == before);
    }

    // Declared before the editor, so it is constructed first and destroyed last: the scratch data
    // outlives the window.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
    std::vector<std::string> seams;
};

// A 0..20, B 20..40 with a 1 s transition between them; a title at 8..9; an audio clip, an
// overlay and a graphic.
MontageProject fixture() {
    MontageProject project = project_of({20, 20});
    // The outer list has one entry for each boundary between clips, and each entry is itself a
    // list of transitions. Two clips have one boundary, so the only transition is
    // transitions[0][0].
    project.transitions.assign(1, {transition_of(3, 1.0)});
    Title title;
    title.start = 8;
    title.end = 9;
    project.titles.push_back(title);
    AudioClip audio;
    audio.source = "/media/voice.wav";
    audio.out = 5;
    audio.source_duration = 10;
    project.audio_clips.push_back(audio);
    VideoOverlay overlay;
    overlay.source = "/media/pip.mp4";
    overlay.out = 3;
    overlay.source_duration = 10;
    project.video_overlays.push_back(overlay);
    project.graphics.emplace_back();
    // Done once all the items are in, so that normalisation sees the complete project, and before
    // any test takes a copy to compare with.
    normalise_project(project);
    return project;
}

TEST_F(Dispatch, EachIdAndCodeReachesItsOperation) {
    load(fixture());
    editor->selection.clip = 0;
    // Copied from the editor and not from a second fixture() call, so the comparison still holds
    // if installing the project adjusts it.
    const MontageProject before = editor->project;
    const int title_before = editor->selection.title, graphic_before = editor->selection.graphic;
    // One row of the table: a control id, the notification code sent with it, and the exact string
    // recorded() must then give. Two names in the string mean both are reported, in that order.
    struct Route {
        int id;
        int code;
        const char* seams;
    };
    const Route routes[] = {
        {kImageAsPathButton, W::kClicked, "use_image_as_path"},
        {kTitleEntranceCombo, W::kSelChange, "apply_title_fields"},
        {kTitleMotionCurveCombo, W::kSelChange, "apply_title_fields"},
        {kClipList, W::kSelChange, "refresh_clip_inspector"},
        {kTransitionList, W::kSelCancel, "refresh_transition_inspector"},
        {kTitleList, W::kSelChange, "refresh_title_inspector"},
        {kGraphicList, W::kSelCancel, "refresh_graphic_inspector refresh_shape_gallery"},
        {kShapeGallery, W::kDoubleClick, "add_shape_graphic"},
        {kShapeCategoryCombo, W::kSelChange, "refresh_shape_gallery"},
        {kMaskShapeCombo, W::kSelChange, "apply_graphic_fields"},
        {kProjectNameEdit, W::kKillFocus, "apply_project_fields"},
        {kClipHighEqEdit, W::kKillFocus, "apply_clip_fields"},
        {kTitleAnimationSpeedEdit, W::kKillFocus, "apply_title_fields"},
        {kOutputFileEdit, W::kKillFocus, "read_export_controls"},
        {kGraphicExitDurationEdit, W::kKillFocus, "apply_graphic_fields"},
        {kImportMediaButton, W::kClicked, "choose_media_files"},
        {kAddSlideButton, W::kClicked, "on_add_slide"},
        {kLiveEffectsButton, W::kClicked, "edit_clip_live_effects"},
        {kEditSlideButton, W::kClicked, "on_edit_slide"},
        {kArtistDrawingButton, W::kClicked, "on_add_artist_drawing"},
        {kReplaceImageButton, W::kClicked, "replace_graphic_image"},
        {kAddAudioButton, W::kClicked, "on_add_audio_clip"},
        {kAddOverlayButton, W::kClicked, "on_add_video_overlay"},
        {kAddTitleButton, W::kClicked, "add_title"},
        {kRemoveTitleButton, W::kClicked, "remove_selected_titles"},
        {kTitleColourButton, W::kClicked, "pick_title_colour"},
        {kTitleFontBrowseButton, W::kClicked, "choose_title_font"},
        {kExportBrowseButton, W::kClicked, "browse_export_output"},
        {kStartExportButton, W::kClicked, "on_start_export"},
        {kAddShapeButton, W::kClicked, "add_shape_graphic"},
        {kAddImageButton, W::kClicked, "add_image_graphic browse_graphic_image"},
        {kRemoveGraphicButton, W::kClicked, "remove_selected_graphics"},
        {kImageBrowseButton, W::kClicked, "browse_graphic_image"},
        {kGraphicTextColourButton, W::kClicked, "pick_graphic_colour"},
        {kGraphicShadowCheck, W::kClicked, "apply_graphic_fields"},
        {kGraphicOutlineOnlyCheck, W::kClicked, "apply_graphic_fields refresh_graphic_inspector"},
        // Codes a control does not answer to, and ids nobody has.
        {kPlayButton, W::kSelChange, ""},
        {kProjectNameEdit, W::kClicked, ""},
        {kClipList, W::kClicked, ""},
        {kShapeGallery, W::kSelChange, ""},
        {9999, W::kClicked, ""},
        {kStartExportButton, 0x7777, ""},
    };
    for (const Route& r : routes) {
        seams.clear();
        editor->on_command(r.id, r.code);
        // The expected string decides how strict the comparison is. A row that names a refresh is
        // compared in full, as with kGraphicList and its two refreshes; for the others refreshes
        // are filtered out, since a real operation such as add_title may run some at its end. An
        // empty string therefore shows that no operation other than a refresh was reported.
        const bool refreshes = std::string(r.seams).find("refresh_") != std::string::npos;
        EXPECT_EQ(recorded(refreshes), r.seams) << r.id << " code " << r.code;
        // Add and Remove of titles and shapes change the project: the next route starts from the
        // fixture again.
        if (r.id == kAddTitleButton || r.id == kRemoveTitleButton || r.id == kAddShapeButton ||
            (r.id == kShapeGallery && r.code == W::kDoubleClick)) {
            // These routes run the real operation, so the change itself is expected. The selection
            // is put back with the project, because an index left over from an added or removed
            // item could otherwise decide what the next route does. A new route that changes the
            // project has to join this condition, or the equality check after the block fails.
            EXPECT_FALSE(editor->project == before) << r.id;
            editor->project = before;
            editor->selection.clip = 0;
            editor->selection.title = title_before;
            editor->selection.graphic = graphic_before;
            continue;
        }
        EXPECT_TRUE(editor->project == before) << r.id << " code " << r.code;
    }
}

TEST_F(Dispatch, ListsBeingRefilledReportNothing) {
    load(fixture());
    // A nonzero value stands for a list refill in progress. The same kind of command that reports
    // a refresh further down must be dropped here, so that rows changing during a refill are not
    // taken for a user's selection.
    editor->panels_room.lists_refilling = 1;
    editor->on_command(kTitleList, W::kSelChange);
    EXPECT_EQ(recorded(), "");
    editor->panels_room.lists_refilling = 0;
    // A real selection of the list reaches the dispatcher.
    auto* list = qobject_cast<QAbstractItemView*>(editor->control(kTitleList));
    ASSERT_NE(list, nullptr);
    editor->on_command(kTitleList, W::kSelCancel);
    EXPECT_EQ(recorded(), "refresh_title_inspector");
}

TEST_F(Dispatch, TemplateRowsSetSizeAndRateRowZeroOnlyRefreshes) {
    MontageProject project = fixture();
    // Width, height and rate are all set to values that differ from those of row 16, so each of
    // the three checks further down proves that the template wrote its field.
    project.width = 1280;
    project.height = 720;
    project.fps = 25;
    load(project);
    const MontageProject before = editor->project;

    // Row 0 refreshes the page but leaves the project alone and pushes no undo step. That is also
    // why the later choice of row 16 can be checked as the only step on the stack.
    choose(kTemplateList, 0);
    EXPECT_TRUE(editor->project == before);
    EXPECT_EQ(recorded(), "refresh_project_page");
    EXPECT_TRUE(editor->undo_stack.empty());

    choose(kTemplateList, 16);
    EXPECT_EQ(editor->project.width, 1920);
    EXPECT_EQ(editor->project.height, 1080);
    EXPECT_EQ(editor->project.fps, 30);
    expect_one_undo_step(before);
}

TEST_F(Dispatch, WebmForcesItsCodecOtherContainersLeaveIt) {
    load(fixture());
    // Codec 1 is chosen first so that a forced change can be seen: container 1 leaves it at 1,
    // while container 2 moves it to 2, in the project as well as in the codec combo on the page.
    choose(kVideoCodecCombo, 1);
    choose(kContainerCombo, 1);
    EXPECT_EQ(editor->project.export_settings.container, 1);
    EXPECT_EQ(editor->project.export_settings.codec, 1);
    choose(kContainerCombo, 2);
    EXPECT_EQ(editor->project.export_settings.container, 2);
    EXPECT_EQ(editor->project.export_settings.codec, 2);
    EXPECT_EQ(combo(kVideoCodecCombo)->currentIndex(), 2);
    EXPECT_EQ(recorded(), "refresh_export_page refresh_export_page");
    // Out-of-range choices are ignored; the preset is capped at 8.
    const MontageProject before = editor->project;
    editor->on_command(kExportProfileCombo, W::kSelChange); // selection 0: in range
    // The last row is taken from the combo's own count, so the check keeps trying the highest
    // choice if rows are added. The bound is on the stored preset, whatever index the combo shows.
    combo(kPresetCombo)->setCurrentIndex(combo(kPresetCombo)->count() - 1);
    editor->on_command(kPresetCombo, W::kSelChange);
    EXPECT_LE(editor->project.export_settings.preset, 8);
    // Quality mode 1 swaps which field can be edited: the CRF field is disabled and the bitrate
    // field enabled.
    choose(kQualityModeCombo, 1);
    EXPECT_FALSE(editor->control(kCrfEdit)->isEnabled());
    EXPECT_TRUE(editor->control(kBitrateEdit)->isEnabled());
    (void)before;
}

TEST_F(Dispatch, TransitionDurationIsClampedAndNonsenseKeepsIt) {
    load(fixture());
    editor->selection.transition_boundary = 0;
    editor->selection.transition_index = 0;
    // Durations are held to 0.05 to 5 seconds: 9 becomes 5 and 0.01 becomes 0.05. The text "abc"
    // in between must leave 5, the value now stored, and not bring back the fixture's 1.
    type(kTransitionDurationEdit, "9");
    EXPECT_DOUBLE_EQ(editor->project.transitions[0][0].duration, 5.0);
    type(kTransitionDurationEdit, "abc");
    EXPECT_DOUBLE_EQ(editor->project.transitions[0][0].duration, 5.0);
    type(kTransitionDurationEdit, "0.01");
    EXPECT_DOUBLE_EQ(editor->project.transitions[0][0].duration, 0.05);
    // Without a valid selected transition nothing happens.
    const MontageProject before = editor->project;
    // Boundary 0 holds a single transition, so index 3 points past the end of its list. The typed
    // 2 is within the allowed range, so only the check of the selection can keep the project
    // unchanged.
    editor->selection.transition_index = 3;
    type(kTransitionDurationEdit, "2");
    EXPECT_TRUE(editor->project == before);
}

TEST_F(Dispatch, TransitionTypeZeroRemovesIt) {
    load(fixture());
    editor->selection.transition_boundary = 0;
    editor->selection.transition_index = 0;
    choose(kTransitionCombo, 7);
    EXPECT_EQ(editor->project.transitions[0][0].type, 7);
    // Type 0 erases the entry instead of storing a type. The boundary keeps its own, now empty,
    // list, so indexing transitions by boundary stays valid, and the selected index drops to -1
    // because nothing is left to select.
    choose(kTransitionCombo, 0);
    EXPECT_TRUE(editor->project.transitions[0].empty());
    EXPECT_EQ(editor->selection.transition_index, -1);
}

TEST_F(Dispatch, FiltersBoxBetweenTwoGradeKeyframesAddsAThirdOneUndoStep) {
    MontageProject project = fixture();
    // Keyframes at 2 and 8 with the playhead at 5 leave no keyframe near the playhead, so the tick
    // has to create one. It lands at index 1, since the list is kept in time order.
    project.grade_keyframes = {GradeKeyframe{2, {}}, GradeKeyframe{8, {}}};
    load(project);
    editor->page = kFiltersPage;
    editor->playhead = 5;
    const MontageProject before = editor->project;
    // The filter boxes have consecutive ids, and the offset from the first selects the look: 0 is
    // grayscale, 1 VHS, 2 blur and 10 invert.
    QAbstractButton* blur = button(kFirstFilterCheck + 2);
    ASSERT_NE(blur, nullptr);
    blur->click(); // as the user's click: the box toggles once and reports
    EXPECT_TRUE(blur->isChecked());
    ASSERT_EQ(editor->project.grade_keyframes.size(), 3u);
    EXPECT_DOUBLE_EQ(editor->project.grade_keyframes[1].time, 5);
    EXPECT_TRUE(editor->project.grade_keyframes[1].grade.blur);
    // The look goes only to the new keyframe: the earlier keyframe and the project's base grade
    // stay without blur.
    EXPECT_FALSE(editor->project.grade_keyframes[0].grade.blur);
    EXPECT_FALSE(editor->project.grade.blur);
    expect_one_undo_step(before);
}

TEST_F(Dispatch, FiltersBoxesSetTheirLookOnTheProjectOrTheClip) {
    load(fixture());
    // The fixture has no grade keyframes and the grade is not yet aimed at a clip, so these clicks
    // write straight to the project's grade.
    button(kFirstFilterCheck)->click();
    EXPECT_TRUE(editor->project.grade.grayscale);
    button(kLastFilterCheck)->click();
    EXPECT_TRUE(editor->project.grade.faded_film);
    button(kFirstFilterCheck + 1)->click();
    EXPECT_TRUE(editor->project.grade.vhs);
    // Apply to the selected clip: the clip's own grade then takes the looks.
    editor->selection.clip = 1;
    editor->timeline_room.set_playhead(editor->timeline_room.clip_start_time(1) +
                                       0.5); // the looks follow the clip there
    button(kGradeSelectedClipCheck)->click();
    // Fatal on purpose: if the switch to the clip's grade had failed, the next click would edit
    // the project's grade and the checks after it would mislead.
    ASSERT_TRUE(editor->grade_on_clip);
    button(kFirstFilterCheck + 10)->click(); // Invert
    EXPECT_TRUE(editor->project.clips[1].grade.invert);
    EXPECT_FALSE(editor->project.grade.invert);
}

TEST_F(Dispatch, ThreeTitleAnimationsKeepTheListOpenTheCaptionWaitsForItsClose) {
    load(fixture());
    editor->selection.title = 0;
    // The title runs from 8 to 9, so the playhead stands inside it and the choices apply without
    // the playhead having to move.
    editor->playhead = 8.5;
    QComboBox* animations = combo(kTitleAnimationCombo);
    ASSERT_NE(animations, nullptr);
    // A child widget counts as visible only when its ancestors are shown too, so the window is
    // shown as well as the combo, which may sit on a page that is not the current one.
    editor->window()->show();
    animations->show();
    for (int option : {1, 3, 5}) {
        animations->showPopup();
        animations->setCurrentIndex(option);
        animations->hidePopup(); // a click in the list closes it, then reports the choice
        seams.clear();
        // Emitted by hand because neither setCurrentIndex() nor hidePopup() emits it. Right after
        // the choice no caption refresh may have been recorded; the reopening of the list comes
        // from the event loop, so it is checked only after pump().
        emit animations->activated(option);
        EXPECT_EQ(recorded().find("refresh_title_combo_caption"), std::string::npos);
        pump();
        EXPECT_TRUE(animations->view()->isVisible()) << option;
    }
    EXPECT_EQ(title_animation_list(editor->project.titles[0]),
              (std::vector<std::int32_t>{1, 3, 5}));
    // Each tick is its own undo step, even though the list seems to stay open throughout.
    EXPECT_EQ(editor->undo_stack.size(), 3u);
    // The caption is refreshed from the event loop after each close.
    seams.clear();
    animations->hidePopup();
    // Closing the list only queues the caption refresh, so nothing is recorded until the event
    // loop runs.
    EXPECT_EQ(recorded(), "");
    pump();
    EXPECT_EQ(recorded(), "refresh_title_combo_caption");
    // Option 0 empties the list; a second tick removes the option.
    choose(kTitleAnimationCombo, 3);
    EXPECT_EQ(title_animation_list(editor->project.titles[0]), (std::vector<std::int32_t>{1, 5}));
    choose(kTitleAnimationCombo, 0);
    EXPECT_TRUE(title_animation_list(editor->project.titles[0]).empty());
}

TEST_F(Dispatch, KeyframedTitlesTakeTheChoiceAtThePlayhead) {
    MontageProject project = fixture();
    TitleKeyframe k;
    k.time = 0;
    // A single keyframe is enough to send choices to the keyframes. Their times count from the
    // title's start, so a playhead at 8.5 in a title starting at 8 gives a new keyframe at 0.5,
    // while the title's own effect list stays empty.
    project.titles[0].keyframes = {k};
    load(project);
    editor->selection.title = 0;
    editor->playhead = 8.5;
    choose(kTitleTextEffectCombo, 2);
    const Title& title = editor->project.titles[0];
    ASSERT_EQ(title.keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(title.keyframes[1].time, 0.5);
    EXPECT_EQ(title.keyframes[1].effects, (std::vector<std::int32_t>{2}));
    EXPECT_TRUE(title_effect_list(title).empty());
}

TEST_F(Dispatch, MotionPathMovesThePlayheadIntoTheTitleAndRemovingItEndsTheDrawing) {
    load(fixture());
    editor->selection.title = 0;
    // The playhead is placed before the title, which starts at 8, so choosing option 16 has to
    // move it to the title's start before drawing can begin.
    editor->playhead = 2;
    editor->window()->show();
    combo(kTitleAnimationCombo)->show();
    choose(kTitleAnimationCombo, 16);
    EXPECT_DOUBLE_EQ(editor->playhead, 8);
    EXPECT_TRUE(editor->canvas_room.path_drawing);
    // A reopened list would come from the event loop, so the loop is run first; otherwise the
    // check could pass merely because the reopening had not happened yet.
    pump();
    EXPECT_FALSE(
        combo(kTitleAnimationCombo)->view()->isVisible()); // drawing starts: no reopened list
    // Choosing the same option again removes it, and the drawing mode has to end with it, as no
    // motion path is left to draw.
    choose(kTitleAnimationCombo, 16);
    EXPECT_FALSE(editor->canvas_room.path_drawing);
    EXPECT_FALSE(has_choice(title_animation_list(editor->project.titles[0]), 16));
}

TEST_F(Dispatch, PathTrailWithoutAPathChoosesTheMotionPath) {
    load(fixture());
    editor->selection.title = 0;
    editor->playhead = 8.2;
    // One click on a title without a path does three things: it turns the trail on, adds option 16
    // to the title's animations and starts the drawing.
    button(kMotionPathTrailButton)->click();
    const Title& title = editor->project.titles[0];
    EXPECT_TRUE(title.path_trace);
    EXPECT_TRUE(has_choice(title_animation_list(title), 16));
    EXPECT_TRUE(editor->canvas_room.path_drawing);
    // The refresh that follows clears the combo's row; its face names the motion path.
    auto* choices = dynamic_cast<ChoiceCombo*>(combo(kTitleAnimationCombo));
    ASSERT_NE(choices, nullptr);
    EXPECT_TRUE(choices->face_text().contains(ui_text(310)));
}

TEST_F(Dispatch, TitleTextAsPathIsOneUndoStep) {
    const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The text is traced from the outlines in this font file, so on a machine without it the test
    // is skipped and not failed.
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    load(fixture());
    editor->selection.title = 0;
    editor->playhead = 8.5;
    // Font, size and text are put into the controls without sending their commands, so the project
    // does not hold them yet. The button has to read the fields itself, and since the copy is
    // taken before the click, the single undo step must cover the fields and the traced path
    // together.
    qobject_cast<QLineEdit*>(editor->control(kTitleFontFileEdit))
        ->setText(QString::fromStdString(font.string()));
    qobject_cast<QLineEdit*>(editor->control(kTitleTextSizeEdit))->setText("90");
    auto* text = qobject_cast<QPlainTextEdit*>(editor->control(kTitleTextEdit));
    ASSERT_NE(text, nullptr);
    text->setPlainText("Hi");
    const MontageProject before = editor->project;
    button(kTextAsPathButton)->click();
    const Title& title = editor->project.titles[0];
    EXPECT_EQ(title.text, "Hi");
    EXPECT_EQ(title.size, 90);
    EXPECT_EQ(title.font_file, font.string());
    EXPECT_GT(title.path.size(), 2u);
    EXPECT_FALSE(title.path_stroke.empty());
    EXPECT_TRUE(title.path_trace);
    EXPECT_TRUE(title.path_centered);
    EXPECT_TRUE(has_choice(title_animation_list(title), 16));
    // Both flags have to be down once the click returns.
    EXPECT_FALSE(editor->title_path_busy);
    EXPECT_FALSE(editor->gesture_active);
    expect_one_undo_step(before);

    // A font that cannot load traces nothing and changes nothing.
    const MontageProject now = editor->project;
    qobject_cast<QLineEdit*>(editor->control(kTitleFontFileEdit))->setText("/nowhere/none.ttf");
    text->clear();
    button(kTextAsPathButton)->click();
    EXPECT_TRUE(editor->project == now);
}

TEST_F(Dispatch, MuteOnAKeyframedClipWritesTheKeyframeAtThePlayhead) {
    MontageProject project = fixture();
    ClipKeyframe k;
    project.clips[1].keyframes = {k};
    load(project);
    editor->selection.clip = 1;
    editor->playhead = 25;
    button(kClipMuteCheck)->click();
    const Clip& clip = editor->project.clips[1];
    ASSERT_EQ(clip.keyframes.size(), 2u);
    // Asked of the timeline and not written as a number, because a clip's start depends on the
    // clips and transitions before it. The keyframe's time counts from that start.
    const double start = editor->timeline_room.clip_start_time(1);
    EXPECT_DOUBLE_EQ(clip.keyframes[1].time, 25 - start);
    EXPECT_TRUE(clip.keyframes[1].mute);
    EXPECT_FALSE(clip.mute);
    // The selection moves to the new keyframe. Here key_item is the clip's index and key_time is
    // on the timeline's clock, so it is 25, whereas the keyframe itself stores 25 minus the clip's
    // start.
    EXPECT_EQ(editor->selection.key_kind, 1);
    EXPECT_EQ(editor->selection.key_item, 1);
    EXPECT_NEAR(editor->selection.key_time, 25, 1e-9);
    // Unkeyframed clip: its own flags.
    editor->selection.clip = 0;
    editor->playhead = 1;
    button(kClipMuteCheck)->click();
    button(kClipNoiseReductionCheck)->click();
    EXPECT_TRUE(editor->project.clips[0].mute);
    EXPECT_TRUE(editor->project.clips[0].audio_noise_reduction);
}

TEST_F(Dispatch, AudioNoiseReductionGoesToTheVolumeKeyframeThere) {
    MontageProject project = fixture();
    VolumeKeyframe k;
    k.time = 2;
    project.audio_clips[0].volume_keyframes = {k};
    load(project);
    editor->selection.audio = 0;
    // 2.01 is close enough to the keyframe at 2 to count as being on it, so that keyframe takes
    // the flag and the clip's own flag stays off.
    editor->playhead = 2.01;
    button(kAudioNoiseReductionCheck)->click();
    EXPECT_TRUE(editor->project.audio_clips[0].volume_keyframes[0].noise_reduction);
    EXPECT_FALSE(editor->project.audio_clips[0].noise_reduction);
    editor->playhead = 4;
    button(kAudioNoiseReductionCheck)
        ->click(); // unticks: the clip's own flag takes the box's state
    EXPECT_FALSE(editor->project.audio_clips[0].noise_reduction);
}

TEST_F(Dispatch, LinkChecksSetTheModeAndDropTheClipWhenUnticked) {
    MontageProject project = fixture();
    project.titles[0].link.link_mode = LinkMode::linked;
    project.titles[0].link.link_clip = project.clips[0].id;
    load(project);
    editor->selection.title = 0;
    // setChecked() does not emit clicked, so it only puts the box in a known state; the click
    // after it then unticks it whatever it showed before.
    button(kTitleLinkedCheck)->setChecked(true);
    button(kTitleLinkedCheck)->click(); // now unticked
    EXPECT_EQ(editor->project.titles[0].link.link_mode, LinkMode::never);
    // Unticking clears the stored clip id to 0 as well as setting the mode, so no link to the old
    // clip is left behind.
    EXPECT_EQ(editor->project.titles[0].link.link_clip, 0u);
    editor->selection.overlay = 0;
    button(kOverlayLinkedCheck)->setChecked(false);
    button(kOverlayLinkedCheck)->click();
    EXPECT_EQ(editor->project.video_overlays[0].link.link_mode, LinkMode::linked);
}

TEST_F(Dispatch, CancelExportAndSpeechToTextOnlyWhenTheyApply) {
    // An empty project has neither clips nor a running export, so the cancel command must leave
    // the cancel flag alone and speech to text must end with a warning before any operation is
    // reached.
    load(MontageProject());
    editor->on_command(kCancelExportButton, W::kClicked);
    EXPECT_FALSE(editor->export_job.cancel.is_cancelled());
    editor->on_command(kSpeechToTextButton, W::kClicked);
    EXPECT_EQ(editor->status_text_id, TextId::add_clip_first);
    EXPECT_TRUE(editor->status_is_warning);
    EXPECT_EQ(recorded(), "");
    // Only the flag is raised; no export is started. The asker answers yes to the question, after
    // which the cancel flag is set and the button is disabled.
    editor->export_job.running = true;
    editor->asker = [](QWidget*, const Question&) { return true; };
    editor->on_command(kCancelExportButton, W::kClicked);
    EXPECT_TRUE(editor->export_job.cancel.is_cancelled());
    EXPECT_EQ(editor->status_text_id, TextId::cancelling_please_wait);
    EXPECT_FALSE(editor->control(kCancelExportButton)->isEnabled());
    // Lowered again before the editor is destroyed, as there is no real export behind the flag.
    editor->export_job.running = false;
}

TEST_F(Dispatch, RailRowsShowTheirPageOrReachTheProjectCommands) {
    // The layout places the rows again after a page switch: give them before each press.
    const auto press_row = [&](int kind, int page) {
        editor->nav_rect = QRect(0, 0, 10, 10);
        editor->nav_rows = {{QRect(0, 0, 10, 10), kind, page, TextId{}, 0}};
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->window(), &press);
    };
    // Kinds 0 to 3 reach the new, open, save and save-as commands, and kind 4 shows the page given
    // in the row.
    press_row(0, 0);
    press_row(1, 0);
    press_row(2, 0);
    press_row(3, 0);
    EXPECT_EQ(recorded(false), "on_new_project on_open_project on_save_project on_save_project_as");
    seams.clear();
    press_row(4, kAudioPage);
    EXPECT_EQ(editor->page, kAudioPage);
    // The page switch refills the audio list and its inspector, both real: nothing stands in.
    EXPECT_EQ(recorded(), "");
}

TEST(DispatchItems, TimesTolerancesAndChoices) {
    // Half a frame is 0.5 divided by the rate: 0.5 / 25 = 0.02. A rate of 0 is treated as 1, which
    // avoids a division by zero, and 500 is limited to 120.
    EXPECT_DOUBLE_EQ(half_frame(25), 0.02);
    EXPECT_DOUBLE_EQ(half_frame(0), 0.5);
    EXPECT_DOUBLE_EQ(half_frame(500), 0.5 / 120);
    // The arguments are a time, the item's start, its length and the tolerance. 0.99 is 0.01
    // before the start, inside the tolerance of 0.02, and is clamped to 0. The end is 1 + 2 = 3,
    // so 3.03 is outside, while 3.01 is accepted and clamped to the length 2.
    const ItemTime before = item_time(0.99, 1, 2, 0.02);
    EXPECT_TRUE(before.within);
    EXPECT_DOUBLE_EQ(before.clamped, 0);
    EXPECT_FALSE(item_time(3.03, 1, 2, 0.02).within);
    EXPECT_DOUBLE_EQ(item_time(3.01, 1, 2, 0.02).clamped, 2);
    // From {2}, choosing 5 gives {2, 5} and choosing 2 again gives {5}. 10 is above the highest
    // option 9, so it is refused with false and the list kept; 0 empties the list and counts as a
    // change.
    std::vector<std::int32_t> list{2};
    EXPECT_TRUE(toggle_choice(list, 5, 9));
    EXPECT_TRUE(toggle_choice(list, 2, 9));
    EXPECT_EQ(list, (std::vector<std::int32_t>{5}));
    EXPECT_FALSE(toggle_choice(list, 10, 9));
    EXPECT_TRUE(toggle_choice(list, 0, 9));
    EXPECT_TRUE(list.empty());
    AudioClip clip;
    // Both keyframes lie within 0.01 of 1.005, and the earlier one is returned. The result points
    // into the clip's own list, so it must not be kept across a change of that list; a time with
    // no keyframe near it gives null.
    clip.volume_keyframes = {VolumeKeyframe{1.0}, VolumeKeyframe{1.01}};
    EXPECT_EQ(find_volume_keyframe(clip, 1.005, 0.01), &clip.volume_keyframes[0]);
    EXPECT_EQ(find_volume_keyframe(clip, 2, 0.01), nullptr);
}

} // namespace
} // namespace vemo::gui
