// The editor's command dispatcher: every control's notification becomes the operation it stands
// for. The order of the tests matters: the Filters boxes reach their grade flag after the
// dropdown's own handling, and the multi-choice combos are taken before the other combos.
#include "engine/runtime/logger.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/commands/keys.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/panels/project_templates.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/window/questions.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vemo::gui {
namespace {

// Turns a control's id and notification code into an operation on the project, the selection or
// one of the rooms. on_command takes the special cases first, then passes the rest by code to the
// list, combo, edit and button handlers; a selection change that the list handler declines goes on
// to the combo handler. The handlers check the selected index before using it, since it can be -1
// or out of date, and typically change the project before calling on_project_changed and
// refreshing the views. Work that must wait for the current notification to finish goes through
// post_to_frame, and clicks on the navigation rail have their own entry.
template <typename T> bool valid_index(const std::vector<T>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// The look a Filters box sets: 512 grayscale, then the looks in the grade's field order.
bool* filter_flag(Grade& grade, int id) {
    if (id == kFirstFilterCheck)
        return &grade.grayscale;
    const auto looks = grade_looks();
    // Slot 0 belongs to the id after kFirstFilterCheck, so kFirstFilterCheck + 3 gives slot 2. A
    // smaller id would wrap to a huge unsigned value and fail the bound test below, giving null.
    const auto slot = static_cast<std::size_t>(id - kFirstFilterCheck - 1);
    // The result points into the grade that was passed in, so it must not be kept longer than that
    // grade.
    return slot < looks.size() ? &(grade.*(looks[slot].field)) : nullptr;
}

// A control that is missing or is not a button reads as unchecked.
bool is_checked(const MontageWindow& w, int id) {
    auto* button = qobject_cast<QAbstractButton*>(w.control(id));
    return button && button->isChecked();
}

} // namespace

// Entry point for control notifications, also called again by itself through post_to_frame. The
// first test that matches normally returns, so a new case must stand before any broader one that
// would take its code.
void MontageWindow::on_command(int id, int code) {
    if (closing)
        return;
    // Qt does not support exceptions passing through its event loop, so a std::exception from any
    // handler called here ends in the catch below, where it is logged if warnings are enabled.
    try {
        // Filters button and search box.
        if (id == kFiltersButton && code == kClicked) {
            panels_room.show_filters_dropdown(!panels_room.filters_open, true);
            return;
        }
        if (id == kFilterSearchEdit && code == kChange) {
            panels_room.layout_filters_dropdown();
            return;
        }
        // A Filters box has already toggled itself (Qt's check boxes do, once per click): only
        // the Filters button's summary follows here; its grade flag is set below.
        if (code == kClicked && id >= kFirstFilterCheck && id <= kLastFilterCheck) {
            // There is no return after this block: the same click goes on to on_button_command,
            // which stores the box's state in the grade.
            QWidget* box = control(id);
            if (box && std::find(panels_room.filter_checks.begin(), panels_room.filter_checks.end(),
                                 box) != panels_room.filter_checks.end())
                update_filters_button();
        }
        // Title path buttons.
        if (code == kClicked && id == kMotionPathTrailButton) {
            toggle_path_trail();
            return;
        }
        if (code == kClicked && id == kTextAsPathButton) {
            use_title_text_as_path();
            return;
        }
        if (code == kClicked && id == kImageAsPathButton) {
            panels_room.use_image_as_path();
            return;
        }
        // Title animation settings.
        if (code == kSelChange && (id == kTitleEntranceCombo || id == kTitleEmphasisCombo ||
                                   id == kTitleExitCombo || id == kTitleMotionCurveCombo)) {
            // The id tells apply_title_fields which control changed. These four combos return here
            // and so do not reach on_combo_command, which has no case for them.
            panels_room.apply_title_fields(id);
            request_preview_frame();
            repaint_canvas_view(panels_room);
            return;
        }
        // The multi-choice combos.
        if (id == kTitleAnimationCombo || id == kTitleTextEffectCombo ||
            id == kGraphicTextEffectCombo || id == kGraphicAnimationCombo) {
            if (code == kCloseUp) {
                // The caption follows once the list has closed.
                post_to_frame([this, id] { on_command(id, kRefreshCaption); });
                return;
            }
            if (code == kRefreshCaption) {
                // The title combos refresh one caption each, chosen by the flag, while either
                // graphic combo refreshes the captions of both.
                if (id == kTitleAnimationCombo || id == kTitleTextEffectCombo)
                    panels_room.refresh_title_combo_caption(id == kTitleAnimationCombo);
                else
                    panels_room.refresh_graphic_combo_captions();
                return;
            }
            if (code == kSelChange) {
                if (id == kGraphicTextEffectCombo || id == kGraphicAnimationCombo)
                    toggle_graphic_text_option(id == kGraphicAnimationCombo);
                else
                    toggle_title_choice(id == kTitleAnimationCombo);
                return;
            }
        }
        if (code == kDropDown) {
            // The Template list keeps the 16 rows it was made with.
            if (auto* combo = qobject_cast<QComboBox*>(control(id));
                combo && combo->count() > 0 && id != kTemplateList)
                combo->setMaxVisibleItems(std::min(combo->count(), 8));
            return;
        }
        if (code == kSelChange || code == kSelCancel || code == kDoubleClick) {
            // The list handler goes first because lists and combos share kSelChange. Its false
            // means the id is not a list's, and only then does a kSelChange reach the combo
            // handler.
            if (on_list_command(id, code))
                return;
        }
        if (code == kSelChange) {
            on_combo_command(id);
            return;
        }
        // Edit fields are applied when they lose the focus, not at each keystroke; the filter
        // search box above is the exception and reacts to kChange.
        if (code == kKillFocus) {
            on_edit_command(id);
            return;
        }
        if (code == kClicked)
            on_button_command(id);
    } catch (const std::exception& e) {
        // A command that cannot finish leaves the project as the last step left it.
        if (Logger::instance().enabled(LogLevel::warning))
            Logger::instance().log(LogLevel::warning, "montage",
                                   "command " + std::to_string(id) + " failed: " + e.what());
    }
}

// Returns true when the notification is dealt with, which stops on_command from trying the combo
// handler.
bool MontageWindow::on_list_command(int id, int code) {
    if (id == kShapeGallery && code == kDoubleClick) {
        panels_room.add_shape_graphic();
        return true;
    }
    if (code != kSelChange && code != kSelCancel)
        return false;
    // While a list is being refilled its selection changes are not the user's, so they are
    // swallowed for the six lists named here. Other ids still return false, so a combo changed in
    // the meantime is handled as usual.
    if (panels_room.lists_refilling > 0)
        return id == kClipList || id == kAudioList || id == kTransitionList || id == kOverlayList ||
               id == kTitleList || id == kGraphicList;
    if (id == kClipList || id == kAudioList || id == kTransitionList) {
        panels_room.on_list_selection(id);
        return true;
    }
    if (id == kOverlayList || id == kTitleList || id == kGraphicList) {
        panels_room.on_list_selection(id);
        // Only a real selection moves the playhead to the item; kSelCancel updates the selection
        // and leaves the playhead where it is.
        if (code == kSelChange)
            panels_room.seek_to_selected_item(id);
        return true;
    }
    return false;
}

// Applies a combo's current row to the project or refreshes what depends on it. Where the row is
// stored as a number, the order of the combo's entries is part of the project's data, so
// reordering them changes what existing projects mean.
void MontageWindow::on_combo_command(int id) {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    // A missing control, one that is not a combo and a combo without a current row all give -1,
    // which the range tests below reject.
    const int s = combo ? combo->currentIndex() : -1;
    const auto in = [s](int lo, int hi) { return s >= lo && s <= hi; };
    switch (id) {
    case kClipRotationCombo:
    case kClipFramingCombo:
        // Rotation has rows 0 to 3, stored as degrees, so row 3 becomes 270. Framing has rows 0
        // and 1, and row 1 sets fill_frame.
        if (!valid_index(project.clips, selection.clip) || !in(0, id == kClipRotationCombo ? 3 : 1))
            return;
        if (id == kClipRotationCombo)
            project.clips[selection.clip].rotation = s * 90;
        else
            project.clips[selection.clip].fill_frame = s == 1;
        on_project_changed();
        request_preview_frame();
        return;
    case kTransitionCombo: {
        // Transitions are stored as one list per boundary, so both the boundary and the index
        // inside its list must be valid before use.
        if (!in(0, 58) || !valid_index(project.transitions, selection.transition_boundary))
            return;
        auto& list = project.transitions[selection.transition_boundary];
        if (!valid_index(list, selection.transition_index))
            return;
        // Row 0 removes the transition and rows 1 to 58 set its type. After the erase the old
        // index would point at the next transition or past the end, so the selection is cleared.
        if (s == 0) {
            list.erase(list.begin() + selection.transition_index);
            selection.transition_index = -1;
        } else {
            list[selection.transition_index].type = s;
        }
        normalise_project(project);
        on_project_changed();
        panels_room.refresh_transition_list();
        return;
    }
    case kTitleTypeCombo: {
        if (!in(0, 3) || !valid_index(project.titles, selection.title))
            return;
        Title& title = project.titles[selection.title];
        const double tolerance = half_frame(project.fps);
        const ItemTime at = item_time(playhead, title.start, title.end - title.start, tolerance);
        // With keyframes and the playhead inside the title, the new type goes into a keyframe at
        // that time and the title's own kind stays as it is. Without keyframes, or with the
        // playhead outside, the title's own kind changes.
        if (!title.keyframes.empty() && at.within) {
            // The keyframe starts from the title's state at that time, so the other values there
            // are carried over and only time and kind are replaced.
            TitleKeyframe state = title_state_at(title, at.clamped);
            state.time = at.clamped;
            // The row number is cast straight to TitleKind, so the combo's entries must keep the
            // order of the enum's values.
            state.kind = static_cast<TitleKind>(s);
            upsert_keyframe(title.keyframes, std::move(state), tolerance);
        } else {
            title.kind = static_cast<TitleKind>(s);
        }
        on_project_changed();
        panels_room.refresh_title_list();
        request_preview_frame();
        return;
    }
    case kDuckingSpeedCombo:
        if (!in(0, 2))
            return;
        project.audio.duck_speed = s;
        on_project_changed();
        return;
    case kContainerCombo:
        if (!in(0, 2))
            return;
        project.export_settings.container = s;
        if (s == 2) {
            // WebM carries only its own codec.
            project.export_settings.codec = 2;
            if (auto* codec = qobject_cast<QComboBox*>(control(kVideoCodecCombo))) {
                // Without the blocker, setting the row would send the codec combo's own change
                // notification in the middle of this one; the codec has already been stored above.
                const QSignalBlocker quiet(codec);
                codec->setCurrentIndex(2);
            }
        }
        on_project_changed();
        panels_room.refresh_export_page();
        return;
    case kVideoCodecCombo:
        if (!in(0, 2))
            return;
        project.export_settings.codec = s;
        on_project_changed();
        return;
    case kQualityModeCombo:
        if (!in(0, 1))
            return;
        project.export_settings.quality = s;
        // The two fields exclude each other: row 0 enables kCrfEdit and row 1 enables
        // kBitrateEdit.
        if (QWidget* quality = control(kCrfEdit))
            quality->setEnabled(s == 0);
        if (QWidget* bitrate = control(kBitrateEdit))
            bitrate->setEnabled(s == 1);
        on_project_changed();
        return;
    case kHardwareCombo:
        if (!in(0, 4))
            return;
        project.export_settings.hardware = s;
        on_project_changed();
        return;
    case kPresetCombo:
        if (s < 0)
            return;
        // Unlike the neighbouring cases, a row that is too high is stored as the highest value
        // instead of being refused: row 11 would become 8.
        project.export_settings.preset = std::min(s, 8);
        on_project_changed();
        return;
    case kExportProfileCombo:
        if (!in(0, 5))
            return;
        project.export_settings.profile = s;
        on_project_changed();
        return;
    case kShapeCategoryCombo:
        panels_room.refresh_shape_gallery();
        return;
    case kGraphicEntranceCombo:
    case kGraphicEmphasisCombo:
    case kGraphicExitCombo:
    case kGraphicMotionCurveCombo:
    case kMaskShapeCombo:
        panels_room.apply_graphic_fields();
        repaint_canvas_view(panels_room);
        return;
    case kTemplateList: {
        const auto templates = project_templates();
        // Row 0 is not a template, so row 1 is templates[0] and a row equal to the size is still
        // valid. Any other row changes nothing in the project and only refreshes the page. Testing
        // s < 1 first keeps -1 away from the unsigned cast.
        if (s < 1 || static_cast<std::size_t>(s) > templates.size()) {
            panels_room.refresh_project_page();
            return;
        }
        const ProjectTemplate& chosen = templates[static_cast<std::size_t>(s) - 1];
        project.width = chosen.width;
        project.height = chosen.height;
        project.fps = chosen.fps;
        // A template replaces only the size and frame rate; the project is normalised with the new
        // values before the views are refreshed.
        normalise_project(project);
        on_project_changed();
        canvas_picture.time = -1;
        panels_room.refresh_after_change();
        request_preview_frame();
        return;
    }
    default:
        return;
    }
}

// Finds the group an edit field belongs to and applies that group's fields. The range tests depend
// on the order of the ids in control_ids.h: an id added inside a range is handled by that group,
// and the first matching branch wins.
void MontageWindow::on_edit_command(int id) {
    if (id >= kProjectNameEdit && id <= kProjectFrameRateEdit) {
        panels_room.apply_project_fields();
        on_project_changed();
    } else if (id == kClipSpeedEdit || id == kClipZoomEdit ||
               (id >= kClipInEdit && id <= kClipHighEqEdit)) {
        panels_room.apply_clip_fields();
    } else if (id >= kAudioStartEdit && id <= kAudioFadeOutEdit) {
        panels_room.apply_audio_clip_fields();
    } else if (id >= kOverlayStartEdit && id <= kOverlayOutEdit) {
        panels_room.apply_overlay_fields();
    } else if (id == kTransitionDurationEdit) {
        if (!valid_index(project.transitions, selection.transition_boundary))
            return;
        auto& list = project.transitions[selection.transition_boundary];
        if (!valid_index(list, selection.transition_index))
            return;
        Transition& transition = list[selection.transition_index];
        // The present duration is the fallback for text that gives no number. The result is kept
        // between 0.05 and 5 seconds, so 9 becomes 5 and 0 becomes 0.05.
        const double typed =
            parse_double_or(get_window_text(control(kTransitionDurationEdit)), transition.duration);
        transition.duration = std::clamp(typed, 0.05, 5.0);
        normalise_project(project);
        on_project_changed();
        panels_room.refresh_transition_list();
    } else if ((id >= kTitleTextEdit && id <= kTitleColourEdit) || id == kTitleFontFileEdit ||
               id == kTitleStartEdit || id == kTitleEndEdit || id == kTitleSpeedEdit ||
               id == kTitleEntranceDurationEdit || id == kTitleEmphasisDurationEdit ||
               id == kTitleExitDurationEdit || id == kTitleAnimationSpeedEdit) {
        panels_room.apply_title_fields(id);
    } else if (id == kMusicFileEdit || id == kMusicFadeInEdit || id == kMusicFadeOutEdit) {
        panels_room.apply_music_fields();
    } else if (id == kCrfEdit || id == kBitrateEdit || id == kOutputFileEdit) {
        read_export_controls();
        on_project_changed();
    } else if ((id >= kGraphicStartEdit && id <= kGraphicFillEdit) || id == kGraphicOutlineEdit ||
               id == kGraphicOutlineWidthEdit ||
               (id >= kGraphicTextEdit && id <= kGraphicTextColourEdit) ||
               id == kGraphicAnimationSpeedEdit ||
               (id >= kGraphicRotationEdit && id <= kGraphicExitDurationEdit)) {
        panels_room.apply_graphic_fields();
    }
}

void MontageWindow::on_button_command(int id) {
    if (id >= kFirstFilterCheck && id <= kLastFilterCheck) {
        // The box has already toggled itself, so the flag is copied from it, not inverted, and a
        // repeated click notification cannot put the two out of step. An id beyond the last look
        // gives null and changes nothing.
        bool* flag = filter_flag(grade_target(), id);
        if (!flag)
            return;
        *flag = is_checked(*this, id);
        on_project_changed();
        request_preview_frame();
        repaint_timeline_view(panels_room);
        return;
    }
    switch (id) {
    case kPlayButton:
        toggle_playback();
        return;
    case kSetInButton:
    case kClipSetInButton:
        timeline_room.set_in_out_at_playhead(true);
        return;
    case kSetOutButton:
    case kClipSetOutButton:
        timeline_room.set_in_out_at_playhead(false);
        return;
    case kUndoButton:
        undo();
        return;
    case kRedoButton:
        redo();
        return;
    case kImportMediaButton:
        choose_media_files();
        return;
    case kRemoveClipButton:
        panels_room.remove_selected_clips();
        return;
    case kMoveUpButton:
    case kMoveDownButton:
        timeline_room.move_selected_clip(id == kMoveUpButton ? -1 : 1);
        return;
    case kSplitButton:
        timeline_room.split_clip_at_playhead();
        return;
    case kDeleteSelectionButton:
        timeline_room.remove_range(false);
        return;
    case kAddSlideButton:
        on_add_slide();
        return;
    case kResetCropButton:
        if (!valid_index(project.clips, selection.clip))
            return;
        project.clips[selection.clip].zoom = 1;
        project.clips[selection.clip].pan_x = 0;
        project.clips[selection.clip].pan_y = 0;
        panels_room.refresh_clip_inspector();
        on_project_changed();
        request_preview_frame();
        return;
    case kClipMuteCheck:
    case kClipNoiseReductionCheck:
        toggle_clip_check(id);
        return;
    case kClipAddKeyframeButton:
    case kAudioAddKeyframeButton:
    case kOverlayAddKeyframeButton:
    case kTitleAddKeyframeButton:
    case kGradeAddKeyframeButton:
    case kGraphicAddKeyframeButton:
        panels_room.toggle_keyframe(true, false);
        return;
    case kClipRemoveKeyframeButton:
    case kAudioRemoveKeyframeButton:
    case kOverlayRemoveKeyframeButton:
    case kTitleRemoveKeyframeButton:
    case kGradeRemoveKeyframeButton:
    case kGraphicRemoveKeyframeButton:
        panels_room.toggle_keyframe(false, true);
        return;
    case kLiveEffectsButton:
        panels_room.edit_clip_live_effects();
        return;
    case kEditSlideButton:
        on_edit_slide();
        return;
    case kArtistDrawingButton:
        on_add_artist_drawing();
        return;
    case kReplaceImageButton:
        panels_room.replace_graphic_image();
        return;
    case kAddAudioButton:
        on_add_audio_clip();
        return;
    case kRemoveAudioButton:
        panels_room.remove_selected_audio_clips();
        return;
    case kSplitAudioButton:
        timeline_room.split_audio_clip_at_playhead();
        return;
    case kAudioNoiseReductionCheck:
        set_audio_noise_reduction();
        return;
    case kAddOverlayButton:
        on_add_video_overlay();
        return;
    case kRemoveOverlayButton:
        panels_room.remove_selected_overlays();
        return;
    case kAddTransitionButton:
        panels_room.add_transition();
        return;
    case kRemoveTransitionButton:
        panels_room.remove_selected_transition();
        return;
    case kAddTitleButton:
        panels_room.add_title();
        return;
    case kRemoveTitleButton:
        panels_room.remove_selected_titles();
        return;
    case kImportSrtButton:
        captions_room.import_subtitles_srt();
        return;
    case kExportSrtButton:
        captions_room.export_subtitles_srt();
        return;
    case kTitleColourButton:
        panels_room.pick_title_colour();
        return;
    case kTitleFontBrowseButton:
        panels_room.choose_title_font();
        return;
    case kGradeSelectedClipCheck:
        // The grade applies to the clip only when the box is checked and a clip is really
        // selected; checking it without a selection leaves grade_on_clip false.
        grade_on_clip = is_checked(*this, kGradeSelectedClipCheck) &&
                        valid_index(project.clips, selection.clip);
        panels_room.refresh_project_audio();
        request_preview_frame();
        return;
    case kMusicBrowseButton:
        panels_room.browse_music_file();
        return;
    case kDuckMusicCheck: {
        const bool duck = is_checked(*this, kDuckMusicCheck);
        project.audio.duck = duck;
        if (QWidget* strength = control(kDuckingStrengthSlider))
            strength->setEnabled(duck);
        if (QWidget* speed = control(kDuckingSpeedCombo))
            speed->setEnabled(duck);
        on_project_changed();
        return;
    }
    case kMuteOriginalCheck:
        project.audio.mute = is_checked(*this, kMuteOriginalCheck);
        on_project_changed();
        return;
    case kExportBrowseButton:
        browse_export_output();
        return;
    case kStartExportButton:
        on_start_export();
        return;
    case kCancelExportButton:
        // The running state is tested again after the question because the export can end while
        // the question is open, and then there is nothing left to cancel.
        if (!export_job.running ||
            !confirm_cancel_operation(window(), ui_text(TextId::start_export), asker) ||
            !export_job.running)
            return;
        export_job.cancel.cancel();
        // The button is disabled once the request is made; cancelling only sets the request, and
        // the export is still running at this point.
        if (QWidget* cancel = control(kCancelExportButton))
            cancel->setEnabled(false);
        set_status(TextId::cancelling_please_wait, false);
        return;
    case kAddShapeButton:
        panels_room.add_shape_graphic();
        return;
    case kAddImageButton:
        panels_room.add_image_graphic();
        return;
    case kRemoveGraphicButton:
        panels_room.remove_selected_graphics();
        return;
    case kImageBrowseButton:
        panels_room.browse_graphic_image();
        return;
    case kGraphicFillButton:
    case kGraphicOutlineButton:
    case kGraphicTextColourButton:
        // The number tells pick_graphic_colour which colour to change: 0 for the fill, 1 for the
        // outline and 2 for the text.
        panels_room.pick_graphic_colour(id == kGraphicFillButton      ? 0
                                        : id == kGraphicOutlineButton ? 1
                                                                      : 2);
        return;
    case kGraphicShadowCheck:
        panels_room.apply_graphic_fields();
        return;
    case kGraphicLinkedCheck:
    case kTitleLinkedCheck:
    case kOverlayLinkedCheck: {
        auto* box = qobject_cast<QAbstractButton*>(control(id));
        // Each box acts only on the selected item of its own kind, so without a valid selection
        // the click changes nothing. Only the graphic's inspector is refreshed afterwards.
        if (id == kGraphicLinkedCheck && valid_index(project.graphics, selection.graphic)) {
            apply_link_mode(project.graphics[selection.graphic].link, box);
            panels_room.refresh_graphic_inspector();
        } else if (id == kTitleLinkedCheck && valid_index(project.titles, selection.title)) {
            apply_link_mode(project.titles[selection.title].link, box);
        } else if (id == kOverlayLinkedCheck &&
                   valid_index(project.video_overlays, selection.overlay)) {
            apply_link_mode(project.video_overlays[selection.overlay].link, box);
        }
        return;
    }
    case kGraphicOutlineOnlyCheck:
    case kImageMaskCheck:
        panels_room.apply_graphic_fields();
        panels_room.refresh_graphic_inspector();
        return;
    case kTitleTextTab:
    case kTitleTimingTab:
    case kTitleAnimationTab:
        // The tab number is the distance from the first tab's id, so kTitleTextTab gives 0 and the
        // three ids must stay consecutive and in tab order. The graphic tabs below follow the same
        // rule.
        panels_room.set_title_tab(id - kTitleTextTab);
        return;
    case kSpeechToTextButton:
        // joinable() stays true until the download thread is joined, even if its body has
        // finished, so the picker does not open before that thread has been collected.
        if (export_job.running || captions_room.caption.running ||
            captions_room.model_download_thread.joinable())
            return;
        if (project.clips.empty())
            set_status(TextId::add_clip_first, true);
        else if (captions_room.model_picker && captions_room.model_picker->isVisible())
            captions_room.model_picker->setFocus(Qt::OtherFocusReason);
        else
            captions_room.show_model_picker();
        return;
    case kGraphicTimingTab:
    case kGraphicStyleTab:
    case kGraphicTextTab:
    case kGraphicAnimationTab:
        panels_room.set_graphic_tab(id - kGraphicTimingTab);
        return;
    case kBusyCancelButton:
        if (busy.on_cancel)
            busy.on_cancel();
        return;
    default:
        return;
    }
}

// Queues a call to run from the event loop after the current handler has returned, even when
// posted from the same thread. Without a window the call is dropped.
void MontageWindow::post_to_frame(std::function<void()> call) {
    QWidget* frame = window();
    if (!frame)
        return;
    // The frame is the context: a call still queued when the frame goes is dropped with it.
    QMetaObject::invokeMethod(
        frame,
        [this, call = std::move(call)] {
            // Tested when the call runs, not only when it is posted, because the editor can begin
            // closing while the call waits in the queue.
            if (!closing && window())
                call();
        },
        Qt::QueuedConnection);
}

void MontageWindow::on_nav_rail_click(const QPoint& at) {
    // Takes the first row whose rectangle contains the point; a click between or beside the rows
    // does nothing.
    const auto hit = std::find_if(nav_rows.begin(), nav_rows.end(),
                                  [&](const NavRow& r) { return r.row.contains(at); });
    if (hit == nav_rows.end())
        return;
    switch (hit->kind) {
    case kNavNewRow:
        on_new_project();
        break;
    case kNavOpenRow:
        on_open_project();
        break;
    case kNavSaveRow:
    case kNavSaveAsRow:
        on_save_project(hit->kind == kNavSaveAsRow);
        break;
    // Rows of this kind carry the page to show in the row itself, so one case serves them all.
    case 4:
        panels_room.show_page(hit->page);
        break;
    default:
        break;
    }
}

} // namespace vemo::gui
