// The editor's child controls as a new editor holds them, in English and in Arabic: every id
// once, in the creation (and tab) order, with its kind, page, text, range, tooltip, fixed combo
// contents, reading direction and font.
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/layout/pages.h"
#include "montage/ui/panels/project_templates.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"
#include "testing/gui/scratch_data.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace vemo::gui {
namespace {

using Kind = MontageWindow::ControlKind;

// Compares a newly created editor with a table of the controls it should hold. kControls lists
// them in creation order, and the first test walks it side by side with the editor's
// child_controls, so a control added, dropped or moved in the editor needs the same change in the
// table. The fixture's open sets the language and makes the editor; the other tests then look
// controls up by id for ranges, tooltips, combo rows, fonts and direction. Language and layout
// direction belong to the whole process, so TearDown puts them back after each test.
struct Expected {
    // 0 marks a control without an id of its own, such as a caption or the value text beside a
    // slider. Many rows share it, so these are told apart by their position alone.
    int id;
    // The name control_kind_name gives for the kind. For "button0" to "button2" the last digit is
    // also the number expected in the widget's vemo-style property.
    const char* kind;
    int page; // -1: the header strip
    // UTF-8, as it is compared with toStdString. For an edit, combo or slider this is its caption
    // and not its contents; it is empty where a control has neither caption nor words of its own,
    // as with the lists.
    const char* text;
};

// Every control in creation order, English texts: a button's or check box's own text, else the
// caption made just before it.
constexpr Expected kControls[] = {
    {kCanvas, "canvas", -1, ""},
    {kTimeline, "timeline", -1, ""},
    {kPlayButton, "button0", -1, "Play"},
    {kSetInButton, "button0", -1, "Set In ["},
    {kSetOutButton, "button0", -1, "Set Out ]"},
    {kUndoButton, "button0", -1, "Undo"},
    {kRedoButton, "button0", -1, "Redo"},
    {kTimeLabel, "static", -1, "00:00:00.000  /  00:00:00.000"},
    {0, "label", 0, "Project name"},
    {kProjectNameEdit, "edit", 0, "Project name"},
    {0, "label", 0, "Template"},
    {kTemplateList, "combo", 0, "Template"},
    {0, "label", 0, "Width"},
    {kProjectWidthEdit, "edit", 0, "Width"},
    {0, "label", 0, "Height"},
    {kProjectHeightEdit, "edit", 0, "Height"},
    {0, "label", 0, "Frame rate"},
    {kProjectFrameRateEdit, "edit", 0, "Frame rate"},
    {0, "label", 0, "Total duration"},
    {kProjectDurationLabel, "static", 0, "00:00:00.000"},
    {kClipList, "list", 1, ""},
    {kImportMediaButton, "button1", 1, "Add Files"},
    {kAddSlideButton, "button0", 1, "Add slide"},
    {kEditSlideButton, "button0", 1, "Edit slide"},
    {kArtistDrawingButton, "button0", 1, "Artist drawing"},
    {kRemoveClipButton, "button2", 1, "Remove clip"},
    {kMoveUpButton, "button0", 1, "Move up"},
    {kMoveDownButton, "button0", 1, "Move down"},
    {kSplitButton, "button1", 1, "Split"},
    {kDeleteSelectionButton, "button2", 1, "Delete selection"},
    {0, "label", 1, "Speed"},
    {kClipSpeedEdit, "edit", 1, "Speed"},
    {0, "label", 1, "Rotation"},
    {kClipRotationCombo, "combo", 1, "Rotation"},
    {0, "label", 1, "Framing"},
    {kClipFramingCombo, "combo", 1, "Framing"},
    {0, "label", 1, "Zoom"},
    {kClipZoomEdit, "edit", 1, "Zoom"},
    {kResetCropButton, "button0", 1, "Reset crop"},
    {0, "label", 1, "In"},
    {kClipInEdit, "edit", 1, "In"},
    {0, "label", 1, "Out"},
    {kClipOutEdit, "edit", 1, "Out"},
    {0, "label", 1, "Volume"},
    {kClipVolumeEdit, "edit", 1, "Volume"},
    {kClipMuteCheck, "check", 1, "Mute clip audio"},
    {0, "label", 1, "Fade in"},
    {kClipFadeInEdit, "edit", 1, "Fade in"},
    {0, "label", 1, "Fade out"},
    {kClipFadeOutEdit, "edit", 1, "Fade out"},
    {0, "label", 1, "Low EQ (100 Hz)"},
    {kClipLowEqEdit, "edit", 1, "Low EQ (100 Hz)"},
    {0, "label", 1, "Mid EQ (1 kHz)"},
    {kClipMidEqEdit, "edit", 1, "Mid EQ (1 kHz)"},
    {0, "label", 1, "High EQ (8 kHz)"},
    {kClipHighEqEdit, "edit", 1, "High EQ (8 kHz)"},
    {kClipNoiseReductionCheck, "check", 1, "Noise reduction"},
    {kClipAddKeyframeButton, "button1", 1, "Add keyframe"},
    {kClipRemoveKeyframeButton, "button0", 1, "Remove keyframe"},
    {kClipSetInButton, "button0", 1, "Set In ["},
    {kLiveEffectsButton, "button0", 1, "Live effects"},
    {kClipSetOutButton, "button0", 1, "Set Out ]"},
    {0, "static", 1, "Select a clip on the timeline."},
    {kTransitionList, "list", 2, ""},
    {0, "label", 2, "Transition"},
    {kTransitionCombo, "combo", 2, "Transition"},
    {0, "label", 2, "Duration (s)"},
    {kTransitionDurationEdit, "edit", 2, "Duration (s)"},
    {kAddTransitionButton, "button1", 2, "Add effect"},
    {kRemoveTransitionButton, "button2", 2, "Remove effect"},
    {kTitleList, "list", 3, ""},
    {kAddTitleButton, "button1", 3, "Add title"},
    {kRemoveTitleButton, "button2", 3, "Remove title"},
    {kImportSrtButton, "button0", 3, "Import SRT"},
    {kExportSrtButton, "button0", 3, "Export SRT"},
    {kSpeechToTextButton, "button1", 3, "Speech to text"},
    {0, "label", 3, "Title type"},
    {kTitleTypeCombo, "combo", 3, "Title type"},
    {0, "label", 3, "Title text"},
    {kTitleTextEdit, "text", 3, "Title text"},
    {0, "label", 3, "Text size"},
    {kTitleTextSizeEdit, "edit", 3, "Text size"},
    {0, "label", 3, "Text color"},
    {kTitleColourEdit, "edit", 3, "Text color"},
    {kTitleColourButton, "button0", 3, "Pick color…"},
    {0, "label", 3, "Font file"},
    {kTitleFontFileEdit, "edit", 3, "Font file"},
    {kTitleFontBrowseButton, "button0", 3, "Browse…"},
    {0, "label", 3, "Start time"},
    {kTitleStartEdit, "edit", 3, "Start time"},
    {0, "label", 3, "End time"},
    {kTitleEndEdit, "edit", 3, "End time"},
    {kTitleLinkedCheck, "check", 3, "Linked to clip"},
    {0, "label", 3, "Animation"},
    {kTitleAnimationCombo, "multi", 3, "Animation"},
    {0, "label", 3, "Text effect"},
    {kTitleTextEffectCombo, "multi", 3, "Text effect"},
    {0, "label", 3, "Speed"},
    {kTitleSpeedEdit, "edit", 3, "Speed"},
    {kMotionPathTrailButton, "button0", 3, "Show motion path trail"},
    {kTextAsPathButton, "button0", 3, "Use title text as path"},
    {kImageAsPathButton, "button0", 3, "Use image as path"},
    {kTitleAddKeyframeButton, "button1", 3, "Add keyframe"},
    {kTitleRemoveKeyframeButton, "button0", 3, "Remove keyframe"},
    {0, "label", 3, "Entrance animation"},
    {kTitleEntranceCombo, "combo", 3, "Entrance animation"},
    {0, "label", 3, "Entrance duration"},
    {kTitleEntranceDurationEdit, "edit", 3, "Entrance duration"},
    {0, "label", 3, "Emphasis animation"},
    {kTitleEmphasisCombo, "combo", 3, "Emphasis animation"},
    {0, "label", 3, "Emphasis duration"},
    {kTitleEmphasisDurationEdit, "edit", 3, "Emphasis duration"},
    {0, "label", 3, "Exit animation"},
    {kTitleExitCombo, "combo", 3, "Exit animation"},
    {0, "label", 3, "Exit duration"},
    {kTitleExitDurationEdit, "edit", 3, "Exit duration"},
    {0, "label", 3, "Animation speed"},
    {kTitleAnimationSpeedEdit, "edit", 3, "Animation speed"},
    {0, "label", 3, "Motion curve"},
    {kTitleMotionCurveCombo, "combo", 3, "Motion curve"},
    {kTitleTextTab, "button1", 3, "Text"},
    {kTitleTimingTab, "button0", 3, "Timing"},
    {kTitleAnimationTab, "button0", 3, "Animation"},
    {0, "label", 4, "Shape category"},
    {kShapeCategoryCombo, "combo", 4, "Shape category"},
    {0, "label", 4, "Shape"},
    {kShapeGallery, "gallery", 4, "Shape"},
    {kAddShapeButton, "button1", 4, "Add shape"},
    {kAddImageButton, "button0", 4, "Add image"},
    {kGraphicTimingTab, "button1", 4, "Timing"},
    {kGraphicStyleTab, "button0", 4, "Style"},
    {kGraphicTextTab, "button0", 4, "Text"},
    {kGraphicAnimationTab, "button0", 4, "Animation"},
    {0, "label", 4, "Image file"},
    {kImageFileEdit, "edit", 4, "Image file"},
    {kImageBrowseButton, "button0", 4, "Browse…"},
    {kGraphicList, "list", 4, ""},
    {kRemoveGraphicButton, "button2", 4, "Remove shape/image"},
    {kReplaceImageButton, "button0", 4, "Replace"},
    {0, "label", 4, "Timeline position"},
    {kGraphicStartEdit, "edit", 4, "Timeline position"},
    {0, "label", 4, "End time"},
    {kGraphicEndEdit, "edit", 4, "End time"},
    {0, "label", 4, "Size"},
    {kGraphicSizeEdit, "edit", 4, "Size"},
    {0, "label", 4, "Horizontal position"},
    {kGraphicXEdit, "edit", 4, "Horizontal position"},
    {0, "label", 4, "Vertical position"},
    {kGraphicYEdit, "edit", 4, "Vertical position"},
    {0, "label", 4, "Opacity"},
    {kGraphicOpacityEdit, "edit", 4, "Opacity"},
    {0, "label", 4, "Fill"},
    {kGraphicFillEdit, "edit", 4, "Fill"},
    {kGraphicFillButton, "button0", 4, "Pick color…"},
    {0, "label", 4, "Outline"},
    {kGraphicOutlineEdit, "edit", 4, "Outline"},
    {kGraphicOutlineButton, "button0", 4, "Pick color…"},
    {0, "label", 4, "Outline width"},
    {kGraphicOutlineWidthEdit, "edit", 4, "Outline width"},
    {kGraphicShadowCheck, "check", 4, "Shadow"},
    {kGraphicLinkedCheck, "check", 4, "Linked to clip"},
    {kGraphicOutlineOnlyCheck, "check", 4, "Outline only"},
    {kImageMaskCheck, "check", 4, "Image mask"},
    {0, "label", 4, "Mask shape"},
    {kMaskShapeCombo, "combo", 4, "Mask shape"},
    {0, "label", 4, "Text"},
    {kGraphicTextEdit, "edit", 4, "Text"},
    {0, "label", 4, "Text size"},
    {kGraphicTextSizeEdit, "edit", 4, "Text size"},
    {0, "label", 4, "Text effect"},
    {kGraphicTextEffectCombo, "multi", 4, "Text effect"},
    {0, "label", 4, "Animation"},
    {kGraphicAnimationCombo, "multi", 4, "Animation"},
    {0, "label", 4, "Text colour"},
    {kGraphicTextColourEdit, "edit", 4, "Text colour"},
    {kGraphicTextColourButton, "button0", 4, "Pick color…"},
    {0, "label", 4, "Entrance animation"},
    {kGraphicEntranceCombo, "combo", 4, "Entrance animation"},
    {0, "label", 4, "Emphasis animation"},
    {kGraphicEmphasisCombo, "combo", 4, "Emphasis animation"},
    {0, "label", 4, "Exit animation"},
    {kGraphicExitCombo, "combo", 4, "Exit animation"},
    {0, "label", 4, "Animation speed"},
    {kGraphicAnimationSpeedEdit, "edit", 4, "Animation speed"},
    {0, "label", 4, "Motion curve"},
    {kGraphicMotionCurveCombo, "combo", 4, "Motion curve"},
    {0, "label", 4, "Entrance duration"},
    {kGraphicEntranceDurationEdit, "edit", 4, "Entrance duration"},
    {0, "label", 4, "Emphasis duration"},
    {kGraphicEmphasisDurationEdit, "edit", 4, "Emphasis duration"},
    {0, "label", 4, "Exit duration"},
    {kGraphicExitDurationEdit, "edit", 4, "Exit duration"},
    {0, "label", 4, "Rotation"},
    {kGraphicRotationEdit, "edit", 4, "Rotation"},
    {kGraphicAddKeyframeButton, "button1", 4, "Add keyframe"},
    {kGraphicRemoveKeyframeButton, "button0", 4, "Remove keyframe"},
    {kCanvasTextEdit, "edit", 4, ""},
    {0, "label", 5, "Brightness"},
    {kBrightnessSlider, "slider", 5, "Brightness"},
    {0, "value", 5, "0.00"},
    {0, "label", 5, "Contrast"},
    {kContrastSlider, "slider", 5, "Contrast"},
    {0, "value", 5, "1.00"},
    {0, "label", 5, "Saturation"},
    {kSaturationSlider, "slider", 5, "Saturation"},
    {0, "value", 5, "1.00"},
    {0, "label", 5, "Film grain"},
    {kFilmGrainSlider, "slider", 5, "Film grain"},
    {0, "value", 5, "0"},
    {kGradeSelectedClipCheck, "check", 5, "Apply filters to selected clip"},
    {kGradeAddKeyframeButton, "button1", 5, "Add keyframe"},
    {kGradeRemoveKeyframeButton, "button0", 5, "Remove keyframe"},
    {kFiltersButton, "button0", 5, "Filters (0)"}, // its caption counts the ticked filters
    {0, "static", 5, ""},
    {kFilterSearchEdit, "edit", 5, ""},
    {kFilterOptionsPanel, "static", 5, ""},
    {kFirstFilterCheck, "check", 5, "Grayscale"},
    {kFirstFilterCheck + 1, "check", 5, "VHS shift"},
    {kFirstFilterCheck + 2, "check", 5, "Blur"},
    {kFirstFilterCheck + 3, "check", 5, "Chromatic aberration"},
    {kFirstFilterCheck + 4, "check", 5, "Flash"},
    {kFirstFilterCheck + 5, "check", 5, "Glitch"},
    {kFirstFilterCheck + 6, "check", 5, "Color shift"},
    {kFirstFilterCheck + 7, "check", 5, "Filmic"},
    {kFirstFilterCheck + 8, "check", 5, "Vignette"},
    {kFirstFilterCheck + 9, "check", 5, "Sepia"},
    {kFirstFilterCheck + 10, "check", 5, "Invert"},
    {kFirstFilterCheck + 11, "check", 5, "Sharpen"},
    {kFirstFilterCheck + 12, "check", 5, "Pixelate"},
    {kFirstFilterCheck + 13, "check", 5, "Posterize"},
    {kFirstFilterCheck + 14, "check", 5, "Duotone"},
    {kFirstFilterCheck + 15, "check", 5, "Emboss"},
    {kFirstFilterCheck + 16, "check", 5, "Solarize"},
    {kFirstFilterCheck + 17, "check", 5, "Threshold"},
    {kFirstFilterCheck + 18, "check", 5, "Mirror"},
    {kFirstFilterCheck + 19, "check", 5, "Flip vertical"},
    {kFirstFilterCheck + 20, "check", 5, "Warm"},
    {kFirstFilterCheck + 21, "check", 5, "Cool"},
    {kFirstFilterCheck + 22, "check", 5, "Teal & Orange"},
    {kLastFilterCheck, "check", 5, "Faded film"},
    {0, "label", 5, "Music file"},
    {kMusicFileEdit, "edit", 5, "Music file"},
    {kMusicBrowseButton, "button0", 5, "Browse…"},
    {0, "label", 5, "Music volume"},
    {kMusicVolumeSlider, "slider", 5, "Music volume"},
    {0, "value", 5, "25%"},
    {kDuckMusicCheck, "check", 5, "Duck music"},
    {kMuteOriginalCheck, "check", 5, "Mute original audio"},
    {0, "label", 5, "Ducking strength"},
    {kDuckingStrengthSlider, "slider", 5, "Ducking strength"},
    {0, "value", 5, "8x"},
    {0, "label", 5, "Ducking speed"},
    {kDuckingSpeedCombo, "combo", 5, "Ducking speed"},
    {0, "label", 5, "Fade in (s)"},
    {kMusicFadeInEdit, "edit", 5, "Fade in (s)"},
    {0, "label", 5, "Fade out (s)"},
    {kMusicFadeOutEdit, "edit", 5, "Fade out (s)"},
    {kAudioList, "list", 6, ""},
    {kAddAudioButton, "button1", 6, "Add audio"},
    {kRemoveAudioButton, "button2", 6, "Remove audio"},
    {kSplitAudioButton, "button1", 6, "Split audio"},
    {0, "label", 6, "Timeline position"},
    {kAudioStartEdit, "edit", 6, "Timeline position"},
    {0, "label", 6, "Source in"},
    {kAudioInEdit, "edit", 6, "Source in"},
    {0, "label", 6, "Source out"},
    {kAudioOutEdit, "edit", 6, "Source out"},
    {0, "label", 6, "Fade in"},
    {kAudioFadeInEdit, "edit", 6, "Fade in"},
    {0, "label", 6, "Fade out"},
    {kAudioFadeOutEdit, "edit", 6, "Fade out"},
    {0, "label", 6, "Volume"},
    {kAudioVolumeSlider, "slider", 6, "Volume"},
    {0, "value", 6, "0%"},
    {0, "label", 6, "Pan"},
    {kAudioPanSlider, "slider", 6, "Pan"},
    {0, "value", 6, "0%"},
    {0, "label", 6, "Low EQ (100 Hz)"},
    {kAudioLowEqSlider, "slider", 6, "Low EQ (100 Hz)"},
    {0, "value", 6, "0.0 dB"},
    {0, "label", 6, "Mid EQ (1 kHz)"},
    {kAudioMidEqSlider, "slider", 6, "Mid EQ (1 kHz)"},
    {0, "value", 6, "0.0 dB"},
    {0, "label", 6, "High EQ (8 kHz)"},
    {kAudioHighEqSlider, "slider", 6, "High EQ (8 kHz)"},
    {0, "value", 6, "0.0 dB"},
    {kAudioNoiseReductionCheck, "check", 6, "Noise reduction"},
    {kAudioAddKeyframeButton, "button1", 6, "Add keyframe"},
    {kAudioRemoveKeyframeButton, "button0", 6, "Remove keyframe"},
    {kOverlayList, "list", 7, ""},
    {kAddOverlayButton, "button1", 7, "Add video overlay"},
    {kRemoveOverlayButton, "button2", 7, "Remove overlay"},
    {0, "label", 7, "Timeline position"},
    {kOverlayStartEdit, "edit", 7, "Timeline position"},
    {kOverlayLinkedCheck, "check", 7, "Linked to clip"},
    {0, "label", 7, "Source in"},
    {kOverlayInEdit, "edit", 7, "Source in"},
    {0, "label", 7, "Source out"},
    {kOverlayOutEdit, "edit", 7, "Source out"},
    {0, "label", 7, "Size"},
    {kOverlaySizeSlider, "slider", 7, "Size"},
    {0, "label", 7, "Horizontal position"},
    {kOverlayXSlider, "slider", 7, "Horizontal position"},
    {0, "label", 7, "Vertical position"},
    {kOverlayYSlider, "slider", 7, "Vertical position"},
    {0, "label", 7, "Opacity - 100%"},
    {kOverlayOpacitySlider, "slider", 7, "Opacity - 100%"},
    {0, "label", 7, "Volume - 100%"},
    {kOverlayVolumeSlider, "slider", 7, "Volume - 100%"},
    {kOverlayAddKeyframeButton, "button1", 7, "Add keyframe"},
    {kOverlayRemoveKeyframeButton, "button0", 7, "Remove keyframe"},
    {0, "label", 8, "Container"},
    {kContainerCombo, "combo", 8, "Container"},
    {0, "label", 8, "Video codec"},
    {kVideoCodecCombo, "combo", 8, "Video codec"},
    {0, "label", 8, "Quality mode"},
    {kQualityModeCombo, "combo", 8, "Quality mode"},
    {0, "label", 8, "CRF"},
    {kCrfEdit, "edit", 8, "CRF"},
    {0, "label", 8, "Bitrate (kbps)"},
    {kBitrateEdit, "edit", 8, "Bitrate (kbps)"},
    {0, "label", 8, "Hardware"},
    {kHardwareCombo, "combo", 8, "Hardware"},
    {0, "label", 8, "Preset"},
    {kPresetCombo, "combo", 8, "Preset"},
    {0, "label", 8, "Export profile"},
    {kExportProfileCombo, "combo", 8, "Export profile"},
    {0, "label", 8, "Output file"},
    {kOutputFileEdit, "edit", 8, "Output file"},
    {kExportBrowseButton, "button0", 8, "Browse…"},
    {kStartExportButton, "button1", 8, "Start export"},
    {kCancelExportButton, "button2", 8, "Cancel export"},
    {kExportProgressBar, "progress", 8, ""},
    {0, "static", 8, ""},
    {0, "static", 8, ""},
    {kExportLogEdit, "text", 8, ""},
    {kStatusLabel, "static", 8, "Select a clip on the timeline."},
};

// Picks the kinds whose words stand on the widget itself. The others, such as edits, combos and
// sliders, are known by their caption, because what they contain changes with the project.
bool own_text(Kind kind) {
    return kind == Kind::button0 || kind == Kind::button1 || kind == Kind::button2 ||
           kind == Kind::check || kind == Kind::label || kind == Kind::value ||
           kind == Kind::static_text;
}

// Check boxes are abstract buttons too, so two casts cover the kinds that own_text accepts. Any
// other widget gives an empty string, which is what the rows for the canvas, the lists and the
// progress bar expect.
QString widget_text(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    return {};
}

// Gives the text the table holds for a control. The kind is asked first, so a button reports its
// own words even if a caption is recorded with it. An edit takes its caption, for example "Project
// name" for kProjectNameEdit, and a list without a caption falls through to widget_text and gives
// "".
QString shown_text(const MontageWindow::ChildControl& c) {
    if (!own_text(c.kind) && c.label)
        return c.label->text();
    return widget_text(c.widget);
}

// Collects the rows of a combo in order. A null widget or one of another kind gives an empty list,
// so comparing it with an expected list fails plainly; front(), back() and an index on the result
// need the rows to be there.
QStringList items_of(QWidget* w) {
    QStringList items;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    return items;
}

// Holds the editor under test. A test has to call open before anything else, because editor is
// null until then and at and combo go straight through it.
class ControlsFixture : public ::testing::Test {
protected:
    // Language and application direction are set before the editor is constructed, so its controls
    // are created under them. The function returns nothing because ASSERT_TRUE can only be used in
    // a void function.
    void open(int language) {
        set_ui_language(language);
        QApplication::setLayoutDirection(ui_layout_direction());
        editor = std::make_unique<MontageWindow>(nullptr);
        // Set between construction and create, so that no question about a recovery copy can
        // interrupt creation.
        editor->suppress_recovery_offer = true;
        ASSERT_TRUE(editor->create());
    }
    // The editor goes first, while its own language is still set. Then language 0 and left to
    // right are restored, as both are process-wide and would otherwise carry over into the next
    // test, for instance after the Arabic one.
    void TearDown() override {
        editor.reset();
        set_ui_language(0);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    // Gives null for an id the editor does not know, and also for 0, although many controls carry
    // 0.
    QWidget* at(int id) const { return editor->control(id); }
    // Null both for an unknown id and for a control that is not a combo box, so callers use it
    // with ids they know to be combos.
    QComboBox* combo(int id) const { return qobject_cast<QComboBox*>(at(id)); }

    // Declared before editor, so it is constructed before any editor exists and destroyed after
    // the last one has gone.
    testing::ScratchData data;
    std::unique_ptr<MontageWindow> editor;
};

TEST_F(ControlsFixture, EveryControlOnceInOrderWithKindPageAndText) {
    open(0);
    const auto& made = editor->child_controls;
    // This stops the test if the counts differ, because the loop below uses one index for both
    // lists and would run past the shorter one.
    ASSERT_EQ(made.size(), std::size(kControls));
    // Collects the ids seen so far. insert reports false for an id that is already in the set,
    // which is how a second control with the same id shows up.
    std::set<int> ids;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Expected& e = kControls[i];
        const auto& c = made[i];
        // The record's pointer may be empty, and the checks below dereference it, so a missing
        // widget ends the test here.
        ASSERT_TRUE(c.widget) << i;
        EXPECT_EQ(c.id, e.id) << i;
        EXPECT_STREQ(MontageWindow::control_kind_name(c.kind), e.kind) << e.id;
        EXPECT_EQ(c.page, e.page) << e.id;
        EXPECT_EQ(shown_text(c).toStdString(), e.text) << e.id << " at " << i;
        // Controls without an id must not have an object name either. They skip the remaining
        // checks, since 0 repeats and cannot be looked up.
        if (e.id == 0) {
            EXPECT_TRUE(c.widget->objectName().isEmpty()) << i;
            continue;
        }
        EXPECT_TRUE(ids.insert(e.id).second) << "twice: " << e.id;
        // The object name is the id in decimal, which keeps a control findable by name as well as
        // through control.
        EXPECT_EQ(c.widget->objectName(), QString::number(e.id));
        EXPECT_EQ(editor->control(e.id), c.widget.data());
        const std::string kind = e.kind;
        // rfind with position 0 tests for a prefix, so this covers the three button kinds. The
        // digit is taken from the name: "button2" gives '2' - '0' = 2.
        if (kind.rfind("button", 0) == 0) {
            EXPECT_EQ(c.widget->property("vemo-style").toInt(), kind.back() - '0') << e.id;
        }
    }
    // Although many records carry id 0, a lookup of 0 must give nothing and not the first caption
    // it meets.
    EXPECT_EQ(editor->control(0), nullptr);
    constexpr int kNoSuchControl = 999;
    EXPECT_EQ(editor->control(kNoSuchControl), nullptr);

    // The members later code reaches the controls through.
    EXPECT_EQ(editor->canvas, at(kCanvas));
    EXPECT_EQ(editor->timeline, at(kTimeline));
    EXPECT_EQ(editor->undo_button, at(kUndoButton));
    EXPECT_EQ(editor->redo_button, at(kRedoButton));
    EXPECT_EQ(editor->time_label, at(kTimeLabel));
    EXPECT_EQ(editor->clip_list, at(kClipList));
    EXPECT_EQ(editor->audio_list, at(kAudioList));
    EXPECT_EQ(editor->overlay_list, at(kOverlayList));
    EXPECT_EQ(editor->transition_list, at(kTransitionList));
    EXPECT_EQ(editor->title_list, at(kTitleList));
    EXPECT_EQ(editor->graphic_list, at(kGraphicList));
    EXPECT_EQ(editor->filters_button, at(kFiltersButton));
    EXPECT_EQ(editor->panels_room.filter_search, at(kFilterSearchEdit));
    EXPECT_EQ(editor->panels_room.filter_options, at(kFilterOptionsPanel));
    EXPECT_EQ(editor->export_progress, at(kExportProgressBar));
    // export_log points to a more specific widget type, so it is brought to QWidget* before it is
    // compared with what at returns.
    EXPECT_EQ(static_cast<QWidget*>(editor->export_log.data()), at(kExportLogEdit));
    EXPECT_EQ(editor->status_label, at(kStatusLabel));
    // The filter check boxes have consecutive ids, so box i is kFirstFilterCheck + i and the last
    // index, 23, is kLastFilterCheck. An id placed in between would break this arithmetic.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(editor->panels_room.filter_checks[static_cast<std::size_t>(i)],
                  at(kFirstFilterCheck + i))
            << i;
    EXPECT_EQ(editor->filters_button->text(), "Filters (0)");
    EXPECT_EQ(at(kCanvasTextEdit)->parentWidget(),
              at(kCanvas)); // the in-place editor sits on the canvas
    // The search field and the options belong to the Filters panel and not to the editor's frame.
    // The panel is a window of its own, which is why the tab order is checked for each of the two
    // windows.
    EXPECT_EQ(at(kFilterSearchEdit)->parentWidget(), editor->panels_room.filters_panel.data());
    EXPECT_EQ(at(kFirstFilterCheck)->parentWidget(), at(kFilterOptionsPanel));
    EXPECT_TRUE(editor->panels_room.filters_panel->isWindow());
}

TEST_F(ControlsFixture, HiddenDisabledAndTabOrder) {
    open(0);
    // isVisible is true only once the widget and its parents are shown, so the editor is shown and
    // its pending events handled before the loop reads it.
    editor->show();
    QApplication::processEvents();
    // The editor opens on the Project page: the header strip and that page's own controls.
    for (const auto& c : editor->child_controls) {
        // Only direct children of the frame may count as shown here. The in-place text editor sits
        // on the canvas and the filter check boxes in their panel, so for them the expected answer
        // is false whatever their page.
        const bool on_frame = c.widget->parentWidget() == editor->window();
        // A control the page's scroll keeps out of sight counts as shown.
        const bool shown =
            c.widget->isVisible() || c.widget->property(kScrolledOutProperty).toBool();
        // The comparison works both ways: it catches a control of the Project page that is missing
        // as well as one of another page that is still showing.
        EXPECT_EQ(shown, on_frame && (c.page < 0 || c.page == kProjectPage)) << c.id;
    }
    // The panel's own controls are shown inside it, so they appear with it.
    for (int id : {kFilterOptionsPanel, kFilterSearchEdit, kFirstFilterCheck, kLastFilterCheck})
        EXPECT_TRUE(at(id)->isVisibleTo(editor->panels_room.filters_panel)) << id;

    // Nothing has been edited or marked in a new editor, so deleting a selection, undo and redo
    // have nothing to work on and must be disabled from the start.
    EXPECT_FALSE(at(kDeleteSelectionButton)->isEnabled());
    EXPECT_FALSE(editor->undo_button->isEnabled());
    EXPECT_FALSE(editor->redo_button->isEnabled());
    // These stay enabled even in an empty project. That includes the cancel button, although no
    // export is running.
    for (int id : {kPlayButton, kSetInButton, kSplitButton, kImportMediaButton, kStartExportButton,
                   kCancelExportButton})
        EXPECT_TRUE(at(id)->isEnabled()) << id;

    // Tab order is creation order, within the frame and within the Filters panel.
    for (QWidget* window : {editor->window(), editor->panels_room.filters_panel.data()}) {
        // Takes the records in creation order and keeps those that live in this window and accept
        // focus by Tab. Captions and other widgets without Tab focus drop out. Hidden controls
        // stay in, so the pages that are not open are covered too.
        std::vector<QWidget*> expected;
        for (const auto& c : editor->child_controls)
            if (c.widget->window() == window && (c.widget->focusPolicy() & Qt::TabFocus))
                expected.push_back(c.widget);
        // Without this, two empty lists would compare equal and the check would prove nothing.
        ASSERT_FALSE(expected.empty());
        std::vector<QWidget*> chain;
        // The focus chain also runs through widgets that have no record or take no Tab focus. The
        // set filters these out, so that only the order of the expected controls is compared.
        const std::set<QWidget*> wanted(expected.begin(), expected.end());
        // The focus chain is a ring, so the walk starts after the window and ends when it comes
        // back to it.
        for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
            if (wanted.count(w))
                chain.push_back(w);
        EXPECT_EQ(chain, expected);
    }
}

TEST_F(ControlsFixture, SliderRangesPageStepsAndValueTexts) {
    open(0);
    // Ids are written as plain numbers here. The page field is the slider's page step and has
    // nothing to do with the editor's pages.
    struct Case {
        int id, min, max, page;
        const char* value; // "" for none
    };
    // In each row the page step is a tenth of the range, rounded down: -100 to 100 spans 200 and
    // gives 20, 5 to 100 spans 95 and gives 9, and 1 to 20 spans 19 and gives 1. A changed range
    // therefore needs its page step changed with it.
    const Case cases[] = {
        {502, -100, 100, 20, "0.00"},   {503, 0, 200, 20, "1.00"},  {504, 0, 300, 30, "1.00"},
        {505, 0, 100, 10, "0"},         {538, 0, 100, 10, "25%"},   {541, 1, 20, 1, "8x"},
        {454, 0, 200, 20, "0%"},        {458, -100, 100, 20, "0%"}, {455, -120, 120, 24, "0.0 dB"},
        {457, -120, 120, 24, "0.0 dB"}, {468, 5, 100, 9, ""},       {472, 0, 200, 20, ""},
    };
    for (const Case& c : cases) {
        auto* slider = qobject_cast<QSlider*>(at(c.id));
        ASSERT_TRUE(slider) << c.id;
        EXPECT_EQ(slider->minimum(), c.min) << c.id;
        EXPECT_EQ(slider->maximum(), c.max) << c.id;
        EXPECT_EQ(slider->pageStep(), c.page) << c.id;
        EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
        // child_control gives the whole record where control gives the widget alone; the record is
        // needed to reach the value text beside the slider. The slider found above shows that the
        // id exists.
        const auto* record = editor->child_control(c.id);
        // Tests the first character: an empty string means that the slider must have no value text
        // at all, which is not the same as a value text that is empty.
        if (*c.value) {
            // A missing value text is read as "", so the comparison fails with a message and does
            // not dereference null.
            EXPECT_EQ(record->value ? record->value->text().toStdString() : "", c.value) << c.id;
        } else {
            EXPECT_FALSE(record->value) << c.id;
        }
    }
    auto* bar = qobject_cast<QProgressBar*>(at(kExportProgressBar));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->minimum(), 0);
    // A thousand steps let the bar move by a tenth of a percent at a time.
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ControlsFixture, TooltipsNameTheirKeys) {
    open(0);
    // The whole list of controls with a tooltip. The key stands in brackets after two spaces, so
    // the button "Set In [" with the key [ reads "Set In [  ([)".
    const std::map<int, const char*> tips{
        {kPlayButton, "Play / pause  (Space)"},
        {kSetInButton, "Set In [  ([)"},
        {kSetOutButton, "Set Out ]  (])"},
        {kUndoButton, "Undo  (Ctrl+Z)"},
        {kRedoButton, "Redo  (Ctrl+Y)"},
        {kSplitButton, "Split  (S · Ctrl+B)"},
        {kSplitAudioButton, "Split audio  (S · Ctrl+B)"},
    };
    for (const auto& c : editor->child_controls) {
        const auto tip = tips.find(c.id);
        // A control that is not in the map must have an empty tooltip, so giving one to another
        // control means adding it above.
        EXPECT_EQ(c.widget->toolTip().toStdString(), tip == tips.end() ? "" : tip->second) << c.id;
    }
}

TEST_F(ControlsFixture, FixedComboContents) {
    open(0);
    // The number of rows each combo has in a new editor. The lists that take several choices are
    // combo boxes too and are counted here, and the shape category starts with no rows.
    const std::map<int, int> counts{
        {kClipRotationCombo, 4},
        {kClipFramingCombo, 2},
        {kTemplateList, 47},
        {kTransitionCombo, 59},
        {kTitleTypeCombo, 4},
        {kTitleAnimationCombo, 17},
        {kTitleTextEffectCombo, 10},
        {kTitleEntranceCombo, 6},
        {kTitleEmphasisCombo, 8},
        {kTitleExitCombo, 6},
        {kTitleMotionCurveCombo, 5},
        {kShapeCategoryCombo, 0},
        {kMaskShapeCombo, 16},
        {kGraphicTextEffectCombo, 10},
        {kGraphicAnimationCombo, 16},
        {kGraphicEntranceCombo, 19},
        {kGraphicEmphasisCombo, 10},
        {kGraphicExitCombo, 18},
        {kGraphicMotionCurveCombo, 5},
        {kDuckingSpeedCombo, 3},
        {kContainerCombo, 3},
        {kVideoCodecCombo, 3},
        {kQualityModeCombo, 2},
        {kHardwareCombo, 5},
        {kPresetCombo, 9},
        {kExportProfileCombo, 6},
    };
    for (const auto& c : editor->child_controls) {
        // The cast picks combos by their widget type and not by their recorded kind, so "combo"
        // and "multi" both get through and everything else is skipped.
        auto* box = qobject_cast<QComboBox*>(c.widget.data());
        if (!box)
            continue;
        // A combo added to the editor without a count in the map stops the test here, before at
        // would throw for the missing key.
        ASSERT_TRUE(counts.count(c.id)) << "unexpected combo " << c.id;
        EXPECT_EQ(box->count(), counts.at(c.id)) << c.id;
        // Chosen by the page refresh: the Project and Export pages show the project from the
        // start, the ducking speed's runs with the first one, and the empty Titles page shows the
        // first entrance, emphasis and exit rows; the others choose once an item is selected.
        static const std::set<int> shown{kTemplateList,      kContainerCombo, kVideoCodecCombo,
                                         kQualityModeCombo,  kHardwareCombo,  kPresetCombo,
                                         kExportProfileCombo};
        const bool first_row =
            c.id == kTitleEntranceCombo || c.id == kTitleEmphasisCombo || c.id == kTitleExitCombo;
        // Combos that show the project's values are left out, since their row depends on the
        // project. Of the rest, ducking speed stands at row 1, "Normal", the three title combos at
        // row 0, and the others at -1, which is no choice.
        if (!shown.count(c.id))
            EXPECT_EQ(box->currentIndex(), c.id == kDuckingSpeedCombo ? 1
                                           : first_row                ? 0
                                                                      : -1)
                << c.id;
    }
    EXPECT_EQ(items_of(at(kClipRotationCombo)), (QStringList{"0°", "90°", "180°", "270°"}));
    EXPECT_EQ(items_of(at(kClipFramingCombo)), (QStringList{"Fit", "Fill"}));
    EXPECT_EQ(items_of(at(kTitleTypeCombo)).back(), "Subtitle cue");
    EXPECT_EQ(items_of(at(kDuckingSpeedCombo)), (QStringList{"Slow", "Normal", "Fast"}));
    EXPECT_EQ(items_of(at(kQualityModeCombo)),
              (QStringList{"CRF (constant quality)", "VBR (target bitrate)"}));
    // The nine presets are numbered from 0 to 8, so checking the first and the last row also pins
    // the direction of the list.
    EXPECT_EQ(items_of(at(kPresetCombo)).front(), "0 — Fastest");
    EXPECT_EQ(items_of(at(kPresetCombo)).back(), "8 — Slowest");
    EXPECT_EQ(items_of(at(kExportProfileCombo)).front(), "Use project settings");
    EXPECT_EQ(items_of(at(kHardwareCombo)).front(), "Auto (GPU when available)");
    EXPECT_EQ(items_of(at(kTitleAnimationCombo)).back(), "Free motion path");
    EXPECT_EQ(items_of(at(kGraphicAnimationCombo)).back(),
              "Fill colour"); // without the motion path
    // Titles and graphics offer the same text effects in the same order, so a change to one list
    // has to reach the other.
    EXPECT_EQ(items_of(at(kTitleTextEffectCombo)), items_of(at(kGraphicTextEffectCombo)));
    // One row is pinned by its position, so a mask shape inserted or removed before it shows up
    // even if the count is corrected.
    EXPECT_EQ(items_of(at(kMaskShapeCombo))[10], "Heart");
    const QStringList transitions = items_of(at(kTransitionCombo));
    // Row i must be transition i. The rows are not sorted by name, so a row number can stand for
    // the transition's index.
    for (int i = 0; i < 59; ++i)
        EXPECT_EQ(transitions[i], from_utf8(transition_display_name(i))) << i;
    const QStringList templates = items_of(at(kTemplateList));
    // The same holds for the templates: row i carries the label of template i, across all 47.
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ(templates[i], project_template_label(i)) << i;
    // With 47 templates and 16 rows visible at once, the open list scrolls and does not grow to
    // its full length; the 17 title animations are held to 8 in the same way.
    EXPECT_EQ(combo(kTemplateList)->maxVisibleItems(), 16);
    EXPECT_EQ(combo(kTitleAnimationCombo)->maxVisibleItems(), 8);
    EXPECT_FALSE(combo(kTitleAnimationCombo)->isEditable());
    // Row 0 carries the number 0 and is not tied to a category, which is why the loop below starts
    // at row 1.
    EXPECT_EQ(combo(kGraphicEntranceCombo)->itemData(0).toInt(), 0);
    // A row's item data holds the animation's number. The combo lists only part of the graphic
    // animations, so the number has to be read from the data and cannot be taken from the row;
    // each one must belong to category 1.
    for (int row = 1; row < combo(kGraphicEmphasisCombo)->count(); ++row)
        EXPECT_TRUE(
            graphic_animation_in_category(combo(kGraphicEmphasisCombo)->itemData(row).toInt(), 1))
            << row;
}

TEST_F(ControlsFixture, FontsByRole) {
    open(0);
    // Four of the lists and the export log use the 13 pixel font. The audio and graphic lists are
    // not among them and are expected at 14 like the other controls.
    const std::set<int> mono{kClipList, kTransitionList, kTitleList, kOverlayList, kExportLogEdit};
    for (const auto& c : editor->child_controls) {
        const QFont f = c.widget->font();
        EXPECT_EQ(f.pixelSize(), mono.count(c.id) ? 13 : 14) << c.id;
    }
    // The remaining fonts belong to the editor and are not expected on any of its recorded
    // controls, so they are checked on the members themselves.
    EXPECT_TRUE(editor->font_mono.fixedPitch());
    EXPECT_EQ(editor->font_semibold.pixelSize(), 15);
    EXPECT_EQ(editor->font_semibold.weight(), QFont::DemiBold);
    EXPECT_EQ(editor->font_small.pixelSize(), 11);
    EXPECT_EQ(editor->font_icons.pixelSize(), 16);
    // Made again as a whole, the fonts reach every control again.
    editor->font_normal = QFont();
    // font_normal has just been replaced by a default font. create_fonts has to build the set
    // again and also hand it to controls that already exist; one control of each size shows that
    // it does.
    editor->create_fonts();
    EXPECT_EQ(at(kPlayButton)->font().pixelSize(), 14);
    EXPECT_EQ(at(kClipList)->font().pixelSize(), 13);
}

TEST_F(ControlsFixture, ArabicMirrorsAllButTheLeftToRightControls) {
    open(kArabicLanguage);
    // Stops the test on a different count, as the loop below indexes both lists with i.
    ASSERT_EQ(editor->child_controls.size(), std::size(kControls));
    // Ids, kinds and pages must not depend on the language. The text is left out of this
    // comparison because the table holds the English words.
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        const auto& c = editor->child_controls[i];
        EXPECT_EQ(c.id, kControls[i].id) << i;
        EXPECT_STREQ(MontageWindow::control_kind_name(c.kind), kControls[i].kind) << i;
        EXPECT_EQ(c.page, kControls[i].page) << i;
    }
    // These keep reading from left to right in an Arabic editor. The filter check boxes do so as
    // well, but are added below by their id range, so that 24 ids need not be listed.
    const std::set<int> left_to_right{kClipList,
                                      kTransitionList,
                                      kTitleList,
                                      kAudioList,
                                      kOverlayList,
                                      kGraphicList,
                                      kShapeGallery,
                                      kTitleAnimationCombo,
                                      kTitleTextEffectCombo,
                                      kGraphicTextEffectCombo,
                                      kGraphicAnimationCombo,
                                      kCanvasTextEdit};
    for (const auto& c : editor->child_controls) {
        // A control that is a window of its own is left out; the rule below is about children that
        // sit in the editor or its panel.
        if (c.widget->isWindow())
            continue;
        const bool ltr =
            left_to_right.count(c.id) || (c.id >= kFirstFilterCheck && c.id <= kLastFilterCheck);
        // Checked in both directions: a control missing from the set must be mirrored, and one in
        // the set must not be. Captions have id 0, which is in neither group, so they are expected
        // from right to left.
        EXPECT_EQ(c.widget->layoutDirection(), ltr ? Qt::LeftToRight : Qt::RightToLeft) << c.id;
        // In a right-to-left layout Qt swaps AlignLeft and AlignRight unless AlignAbsolute is set.
        // The flag is therefore part of the expected value: without it AlignRight would put the
        // text on the left.
        if (c.kind == Kind::label || c.id == kStatusLabel) {
            // The status line reads from the right too.
            EXPECT_EQ(static_cast<QLabel*>(c.widget.data())->alignment(),
                      Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter)
                << c.id;
        }
    }
    // U+202A opens a left-to-right embedding and U+202C closes it. Wrapped around the key, they
    // keep something like "Ctrl+B" in its own order inside an Arabic sentence. Both are invisible,
    // so a failed comparison may look equal when printed.
    const QString lre(QChar(0x202A)), pdf(QChar(0x202C));
    // The name of the play key is a translated text itself, while the split keys on the next line
    // are the same letters in both languages.
    EXPECT_EQ(at(kPlayButton)->toolTip(), ui_text(520) + "  (" + lre + ui_text(531) + pdf + ")");
    EXPECT_EQ(at(kSplitButton)->toolTip(), ui_text(201) + "  (" + lre + "S · Ctrl+B" + pdf + ")");
    EXPECT_EQ(items_of(at(kTransitionCombo))[1], QString::fromUtf8("تلاشي"));
    EXPECT_EQ(items_of(at(kQualityModeCombo))[0],
              "CRF (constant quality)"); // the same in every language
    // An edit has no words of its own, so shown_text goes through its caption and shows that the
    // captions are translated as well.
    EXPECT_EQ(shown_text(*editor->child_control(kProjectNameEdit)), ui_text(142));
    // Guards the line above: if the Arabic text equalled the one for language 0, that check would
    // also pass with an untranslated caption.
    EXPECT_NE(ui_text(142), QString::fromUtf8(ui_text_utf8_for(0, 142)));
}

TEST_F(ControlsFixture, SearchCueInEachLanguage) {
    // The position is the language number, with English at 0 and Arabic at 1. The array is sized
    // by kUiLanguageCount, so a language added without a cue here leaves a null entry, which is
    // compared as an empty text.
    const char* cues[kUiLanguageCount] = {
        "Search filters...", "ابحث عن فلتر...",   "Rechercher des filtres...",
        "Filter suchen...",  "Buscar filtros...", "Pesquisar filtros...",
        "Filtreleri ara...", "搜索滤镜...",       "フィルターを検索...",
        "필터 검색...",
    };
    for (int language = 0; language < kUiLanguageCount; ++language) {
        open(language);
        auto* search = qobject_cast<QLineEdit*>(at(kFilterSearchEdit));
        ASSERT_TRUE(search) << language;
        EXPECT_EQ(search->placeholderText(), QString::fromUtf8(cues[language])) << language;
        // The play button is looked at too, to show that the editor as a whole has changed
        // language and not just the search field.
        EXPECT_EQ(shown_text(*editor->child_control(kPlayButton)), ui_text(192)) << language;
        // The old editor has to go before open runs again. Assigning a new one would construct it
        // first and destroy the old one afterwards, so two editors would exist at once and the old
        // one would live on under the next language.
        editor.reset();
    }
}

} // namespace
} // namespace vemo::gui
