// controls/: the editor's child controls and what they draw with: drawn buttons, combos, the
// shape gallery, colours, combo fillers, number parsing and small frame helpers; the editor
// makes them (window/controls.cpp). This header names the side panel's pages and every control
// id of the editor once, grouped by the page the control sits on. A control's id is also its
// command id; the tools' scripts and the stored test expectations use the numbers, so they never
// change. Also the navigation rail's row kinds. Constants only; any thread.
#pragma once

namespace vemo::gui {

// The page shown in the page panel.
enum SidePanelPage : int {
    // The values match the page headings below and run from 0 to 8 without a gap. They are neither
    // control ids nor NavRowKind values, though all three convert to int, so a mix-up still
    // compiles.
    kProjectPage = 0,
    kTimelinePage = 1,
    kTransitionsPage = 2,
    kTitlesPage = 3,
    kShapesPage = 4,
    kFiltersPage = 5,
    kAudioPage = 6,
    kOverlaysPage = 7,
    kExportPage = 8,
};

// The two views and the header strip.
inline constexpr int kCanvas = 400;
inline constexpr int kTimeline = 401;
inline constexpr int kPlayButton = 402;
inline constexpr int kSetInButton = 403;
inline constexpr int kSetOutButton = 404;
inline constexpr int kUndoButton = 405;
inline constexpr int kRedoButton = 406;
// colours.cpp holds its own copy of this number, and of 413, 475, 480, 559, 560 and 566, to choose
// colours by id, so the two places have to agree.
inline constexpr int kTimeLabel = 407;

// Page 0, Project.
inline constexpr int kProjectNameEdit = 408;
inline constexpr int kProjectWidthEdit = 409;
inline constexpr int kProjectHeightEdit = 410;
inline constexpr int kProjectFrameRateEdit = 411;
inline constexpr int kProjectDurationLabel = 412;
// A page's ids need not be neighbours: this one is far from 408 to 412 and is the highest in this
// header. The heading tells the page, not the number.
inline constexpr int kTemplateList = 624;

// Page 1, Timeline: the selected clip.
inline constexpr int kClipList = 413;
// The ids from 413 to 440 are consecutive on this page, but 441 belongs to the Shapes page, so a
// range test over 413 to 443 would catch a foreign button.
inline constexpr int kImportMediaButton = 414;
inline constexpr int kRemoveClipButton = 415;
inline constexpr int kMoveUpButton = 416;
inline constexpr int kMoveDownButton = 417;
inline constexpr int kSplitButton = 418;
inline constexpr int kDeleteSelectionButton = 419;
inline constexpr int kAddSlideButton = 420;
inline constexpr int kClipSpeedEdit = 421;
inline constexpr int kClipRotationCombo = 422;
inline constexpr int kClipFramingCombo = 423;
inline constexpr int kClipZoomEdit = 424;
inline constexpr int kResetCropButton = 425;
inline constexpr int kClipInEdit = 426;
inline constexpr int kClipOutEdit = 427;
inline constexpr int kClipVolumeEdit = 428;
inline constexpr int kClipFadeInEdit = 429;
inline constexpr int kClipFadeOutEdit = 430;
inline constexpr int kClipLowEqEdit = 431;
inline constexpr int kClipMidEqEdit = 432;
inline constexpr int kClipHighEqEdit = 433;
inline constexpr int kClipMuteCheck = 434;
inline constexpr int kClipNoiseReductionCheck = 435;
inline constexpr int kClipAddKeyframeButton = 436;
inline constexpr int kClipRemoveKeyframeButton = 437;
inline constexpr int kLiveEffectsButton = 438;
inline constexpr int kEditSlideButton = 439;
inline constexpr int kArtistDrawingButton = 440;
inline constexpr int kClipSetInButton = 442;  // the command of 403, never shown
inline constexpr int kClipSetOutButton = 443; // the command of 404, never shown

// Page 2, Transitions.
inline constexpr int kTransitionList = 475;
inline constexpr int kTransitionCombo = 476;
inline constexpr int kTransitionDurationEdit = 477;
inline constexpr int kAddTransitionButton = 478;
inline constexpr int kRemoveTransitionButton = 479;

// Page 3, Titles.
inline constexpr int kTitleList = 480;
inline constexpr int kAddTitleButton = 481;
inline constexpr int kRemoveTitleButton = 482;
inline constexpr int kImportSrtButton = 483;
inline constexpr int kExportSrtButton = 484;
inline constexpr int kTitleTypeCombo = 485;
inline constexpr int kTitleTextEdit = 486;
inline constexpr int kTitleTextSizeEdit = 487;
inline constexpr int kTitleColourEdit = 488;
inline constexpr int kTitleColourButton = 489;
inline constexpr int kTitleFontFileEdit = 490;
inline constexpr int kTitleFontBrowseButton = 491;
inline constexpr int kTitleStartEdit = 492;
inline constexpr int kTitleEndEdit = 493;
// This and 495 are multi-choice combos. Animations come first here, while the graphic pair has
// text effects at 587 and animations at 588, so a fixed offset between the two pairs would swap
// them.
inline constexpr int kTitleAnimationCombo = 494;
inline constexpr int kTitleTextEffectCombo = 495;
inline constexpr int kTitleSpeedEdit = 496;
inline constexpr int kMotionPathTrailButton = 497;
inline constexpr int kTextAsPathButton = 498;
inline constexpr int kImageAsPathButton = 499;
inline constexpr int kTitleAddKeyframeButton = 500;
inline constexpr int kTitleRemoveKeyframeButton = 501;
// The linked boxes 581, 582 and 583 are neighbours by number but sit on three different pages:
// shapes, titles and overlays.
inline constexpr int kTitleLinkedCheck = 582;
// On this page a duration edit has its combo's id plus one: 605 and 606, 607 and 608, 609 and 610.
// The graphic controls are spaced differently.
inline constexpr int kTitleEntranceCombo = 605;
inline constexpr int kTitleEntranceDurationEdit = 606;
inline constexpr int kTitleEmphasisCombo = 607;
inline constexpr int kTitleEmphasisDurationEdit = 608;
inline constexpr int kTitleExitCombo = 609;
inline constexpr int kTitleExitDurationEdit = 610;
inline constexpr int kTitleAnimationSpeedEdit = 611;
inline constexpr int kTitleMotionCurveCombo = 612;
// The three tabs pair with the three id lists below in the same order: 613 with the text list, 614
// with timing and 615 with animation. The next number, 616, is not a tab.
inline constexpr int kTitleTextTab = 613;
inline constexpr int kTitleTimingTab = 614;
inline constexpr int kTitleAnimationTab = 615;
inline constexpr int kSpeechToTextButton = 616;

// The Titles page's form, tab by tab (Text, Timing, Animation), each list ended by -1.
inline constexpr int kTitleTextTabIds[] = {
    kTitleTypeCombo,    kTitleTextEdit,     kTitleTextSizeEdit,     kTitleColourEdit,
    kTitleColourButton, kTitleFontFileEdit, kTitleFontBrowseButton, -1};
// Loop until the -1, not over the array's size: kTitleTextTabIds, for one, has eight elements for
// seven controls. A new control must go before the -1, or such a loop misses it.
inline constexpr int kTitleTimingTabIds[] = {kTitleStartEdit, kTitleEndEdit, kTitleLinkedCheck, -1};
// The keyframe buttons 500 and 501 are in none of the three lists, nor are the title list and its
// buttons, 480 to 484, so code that goes by the lists does not reach them.
inline constexpr int kTitleAnimationTabIds[] = {kTitleAnimationCombo,
                                                kTitleTextEffectCombo,
                                                kTitleSpeedEdit,
                                                kMotionPathTrailButton,
                                                kTextAsPathButton,
                                                kImageAsPathButton,
                                                kTitleEntranceCombo,
                                                kTitleEntranceDurationEdit,
                                                kTitleEmphasisCombo,
                                                kTitleEmphasisDurationEdit,
                                                kTitleExitCombo,
                                                kTitleExitDurationEdit,
                                                kTitleAnimationSpeedEdit,
                                                kTitleMotionCurveCombo,
                                                -1};

// Page 4, Shapes and images.
inline constexpr int kReplaceImageButton = 441;
// This starts the page's main run, which is not unbroken: 582 and 583 belong to other pages, and
// 605 to 616 are title controls again before the tabs at 617.
inline constexpr int kGraphicList = 561;
inline constexpr int kAddShapeButton = 562;
inline constexpr int kAddImageButton = 563;
inline constexpr int kRemoveGraphicButton = 564;
inline constexpr int kShapeCategoryCombo = 565;
inline constexpr int kShapeGallery = 566;
inline constexpr int kImageFileEdit = 567;
inline constexpr int kImageBrowseButton = 568;
inline constexpr int kGraphicStartEdit = 569;
inline constexpr int kGraphicEndEdit = 570;
inline constexpr int kGraphicSizeEdit = 571;
inline constexpr int kGraphicXEdit = 572;
inline constexpr int kGraphicYEdit = 573;
inline constexpr int kGraphicOpacityEdit = 574;
inline constexpr int kGraphicFillEdit = 575;
inline constexpr int kGraphicFillButton = 576;
inline constexpr int kGraphicOutlineEdit = 577;
inline constexpr int kGraphicOutlineButton = 578;
inline constexpr int kGraphicOutlineWidthEdit = 579;
inline constexpr int kGraphicShadowCheck = 580;
inline constexpr int kGraphicLinkedCheck = 581;
inline constexpr int kGraphicTextEdit = 584;
inline constexpr int kGraphicTextSizeEdit = 585;
inline constexpr int kGraphicTextColourEdit = 586;
inline constexpr int kGraphicTextEffectCombo = 587;
inline constexpr int kGraphicAnimationCombo = 588;
inline constexpr int kGraphicTextColourButton = 589;
inline constexpr int kCanvasTextEdit = 590; // the canvas's in-place text editor, its child
// 591 to 593 follow the category order of fill_graphic_animation_combo, so the id minus 591 gives
// the category: 592 gives 1, emphasis.
inline constexpr int kGraphicEntranceCombo = 591;
inline constexpr int kGraphicEmphasisCombo = 592;
inline constexpr int kGraphicExitCombo = 593;
inline constexpr int kGraphicAnimationSpeedEdit = 594;
inline constexpr int kGraphicAddKeyframeButton = 595;
inline constexpr int kGraphicRemoveKeyframeButton = 596;
inline constexpr int kGraphicRotationEdit = 597;
// Here a duration edit has its combo's id plus seven: 591 and 598, 592 and 599, 593 and 600. The
// plus-one rule of the title controls would hit another combo.
inline constexpr int kGraphicEntranceDurationEdit = 598;
inline constexpr int kGraphicEmphasisDurationEdit = 599;
inline constexpr int kGraphicExitDurationEdit = 600;
inline constexpr int kGraphicOutlineOnlyCheck = 601;
inline constexpr int kGraphicMotionCurveCombo = 602;
inline constexpr int kImageMaskCheck = 603;
// The item data in this combo is a position in mask_shape_choices, not a shape id; data 5, for
// example, means shape 9.
inline constexpr int kMaskShapeCombo = 604;
// Unlike the title tabs, these four have no -1 ended id lists in this header.
inline constexpr int kGraphicTimingTab = 617;
inline constexpr int kGraphicStyleTab = 618;
inline constexpr int kGraphicTextTab = 619;
inline constexpr int kGraphicAnimationTab = 620;

// Page 5, Filters: the grade, the Filters panel and the project's music.
inline constexpr int kBrightnessSlider = 502;
inline constexpr int kContrastSlider = 503;
inline constexpr int kSaturationSlider = 504;
inline constexpr int kFilmGrainSlider = 505;
inline constexpr int kFilterOptionsPanel = 506;
inline constexpr int kFiltersButton = 507;
inline constexpr int kFilterSearchEdit = 508;
inline constexpr int kGradeSelectedClipCheck = 509;
inline constexpr int kGradeAddKeyframeButton = 510;
inline constexpr int kGradeRemoveKeyframeButton = 511;
// Counting flags from 0, the box for a flag has the id 512 plus its index: flag 2 is 514 and flag
// 23 is 535.
inline constexpr int kFirstFilterCheck = 512; // the 24 filter boxes, in the grade's flag order
// Inclusive, as 535 - 512 + 1 = 24, so a loop must use <=. The range cannot grow at its end,
// because 536 is the music file edit.
inline constexpr int kLastFilterCheck = 535;
inline constexpr int kMusicFileEdit = 536;
inline constexpr int kMusicBrowseButton = 537;
inline constexpr int kMusicVolumeSlider = 538;
inline constexpr int kDuckMusicCheck = 539;
inline constexpr int kMuteOriginalCheck = 540;
inline constexpr int kDuckingStrengthSlider = 541;
inline constexpr int kDuckingSpeedCombo = 542;
inline constexpr int kMusicFadeInEdit = 543;
inline constexpr int kMusicFadeOutEdit = 544;

// Page 6, Audio tracks: the selected audio clip.
inline constexpr int kAudioList = 445;
// This page's ids, 445 to 461, are lower than those of the Transitions page, so sorting controls
// by id does not give page order.
inline constexpr int kAddAudioButton = 446;
inline constexpr int kRemoveAudioButton = 447;
inline constexpr int kSplitAudioButton = 448;
inline constexpr int kAudioStartEdit = 449;
inline constexpr int kAudioInEdit = 450;
inline constexpr int kAudioOutEdit = 451;
inline constexpr int kAudioFadeInEdit = 452;
inline constexpr int kAudioFadeOutEdit = 453;
inline constexpr int kAudioVolumeSlider = 454;
inline constexpr int kAudioLowEqSlider = 455;
inline constexpr int kAudioMidEqSlider = 456;
inline constexpr int kAudioHighEqSlider = 457;
inline constexpr int kAudioPanSlider = 458;
inline constexpr int kAudioNoiseReductionCheck = 459;
inline constexpr int kAudioAddKeyframeButton = 460;
inline constexpr int kAudioRemoveKeyframeButton = 461;

// Page 7, Video overlays.
inline constexpr int kOverlayList = 462;
// The overlay ids follow the audio ids without a gap: 461 is still an audio button and 462 is
// already the overlay list.
inline constexpr int kAddOverlayButton = 463;
inline constexpr int kRemoveOverlayButton = 464;
inline constexpr int kOverlayStartEdit = 465;
inline constexpr int kOverlayInEdit = 466;
inline constexpr int kOverlayOutEdit = 467;
inline constexpr int kOverlaySizeSlider = 468;
inline constexpr int kOverlayXSlider = 469;
inline constexpr int kOverlayYSlider = 470;
inline constexpr int kOverlayOpacitySlider = 471;
inline constexpr int kOverlayVolumeSlider = 472;
inline constexpr int kOverlayAddKeyframeButton = 473;
inline constexpr int kOverlayRemoveKeyframeButton = 474;
inline constexpr int kOverlayLinkedCheck = 583;

// Page 8, Export.
inline constexpr int kContainerCombo = 545;
inline constexpr int kVideoCodecCombo = 546;
inline constexpr int kQualityModeCombo = 547;
inline constexpr int kCrfEdit = 548;
inline constexpr int kBitrateEdit = 549;
inline constexpr int kHardwareCombo = 550;
inline constexpr int kPresetCombo = 551;
inline constexpr int kExportProfileCombo = 552;
inline constexpr int kOutputFileEdit = 553;
inline constexpr int kExportBrowseButton = 554;
inline constexpr int kStartExportButton = 555;
inline constexpr int kCancelExportButton = 556;
inline constexpr int kExportProgressBar = 557;
// Its id gives it the log background; as a multi-line edit it would otherwise fall under the
// general input colour in apply_control_colours.
inline constexpr int kExportLogEdit = 559;
// The text colour of this line changes with its message: apply_status_colour switches it between
// normal and warning.
inline constexpr int kStatusLabel = 560;

// Outside the pages: the speech-to-text picker's combos and the busy overlay's Cancel button.
inline constexpr int kTranslateCombo = 621;
inline constexpr int kDeviceCombo = 622;
inline constexpr int kBusyCancelButton = 623;

// What a navigation rail row does when clicked; the rows' `kind` fields hold these numbers.
enum NavRowKind : int {
    // A kind is not a page number: kind 4 says that the row shows a page and its `page` field says
    // which one, while 4 as a page is kShapesPage.
    kNavNewRow = 0,
    kNavOpenRow = 1,
    kNavSaveRow = 2,
    kNavSaveAsRow = 3,
    kNavPageRow = 4, // shows the row's `page`
};

} // namespace vemo::gui
