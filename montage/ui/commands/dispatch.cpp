// The editor's command dispatcher: every control's notification becomes the operation it stands
// for. The order of the tests matters: the Filters boxes reach their grade flag after the
// dropdown's own handling, and the multi-choice combos are taken before the other combos.
#include "engine/runtime/logger.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/commands/dispatch_items.h"
#include "montage/ui/window/frame_helpers.h"
#include "montage/ui/commands/keys.h"
#include "montage/ui/window/questions.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/panels/project_templates.h"
#include "montage/ui/timeline/refresh.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vemo::gui {
namespace {

constexpr int kFirstFilterCheck = 512, kLastFilterCheck = 535;

template <typename T> bool valid_index(const std::vector<T>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// The look a Filters box sets: 512 grayscale, then the looks in the grade's field order.
bool* filter_flag(Grade& grade, int id) {
    if (id == kFirstFilterCheck)
        return &grade.grayscale;
    const auto looks = grade_looks();
    const auto slot = static_cast<std::size_t>(id - kFirstFilterCheck - 1);
    return slot < looks.size() ? &(grade.*(looks[slot].field)) : nullptr;
}

bool is_checked(const MontageWindow& w, int id) {
    auto* button = qobject_cast<QAbstractButton*>(w.control(id));
    return button && button->isChecked();
}

} // namespace

void MontageWindow::on_command(int id, int code) {
    if (closing)
        return;
    try {
        // Filters button and search box.
        if (id == 507 && code == kClicked) {
            show_filters_dropdown(!filters_open, true);
            return;
        }
        if (id == 508 && code == kChange) {
            layout_filters_dropdown();
            return;
        }
        // A Filters box has already toggled itself (Qt's check boxes do, once per click): only
        // the Filters button's summary follows here; its grade flag is set below.
        if (code == kClicked && id >= kFirstFilterCheck && id <= kLastFilterCheck) {
            QWidget* box = control(id);
            if (box &&
                std::find(filter_checks.begin(), filter_checks.end(), box) != filter_checks.end())
                update_filters_button();
        }
        // Title path buttons.
        if (code == kClicked && id == 497) {
            toggle_path_trail();
            return;
        }
        if (code == kClicked && id == 498) {
            use_title_text_as_path();
            return;
        }
        if (code == kClicked && id == 499) {
            use_image_as_path();
            return;
        }
        // Title animation settings.
        if (code == kSelChange && (id == 605 || id == 607 || id == 609 || id == 612)) {
            apply_title_fields(id);
            request_preview_frame();
            repaint_canvas(*this);
            return;
        }
        // The multi-choice combos.
        if (id == 494 || id == 495 || id == 587 || id == 588) {
            if (code == kCloseUp) {
                // The caption follows once the list has closed.
                post_to_frame([this, id] { on_command(id, kRefreshCaption); });
                return;
            }
            if (code == kRefreshCaption) {
                if (id == 494 || id == 495)
                    refresh_title_combo_caption(id == 494);
                else
                    refresh_graphic_combo_captions();
                return;
            }
            if (code == kSelChange) {
                if (id == 587 || id == 588)
                    toggle_graphic_text_option(id == 588);
                else
                    toggle_title_choice(id == 494);
                return;
            }
        }
        if (code == kDropDown) {
            // The Template list keeps the 16 rows it was made with.
            if (auto* combo = qobject_cast<QComboBox*>(control(id));
                combo && combo->count() > 0 && id != 624)
                combo->setMaxVisibleItems(std::min(combo->count(), 8));
            return;
        }
        if (code == kSelChange || code == kSelCancel || code == kDoubleClick) {
            if (on_list_command(id, code))
                return;
        }
        if (code == kSelChange) {
            on_combo_command(id);
            return;
        }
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

bool MontageWindow::on_list_command(int id, int code) {
    if (id == 566 && code == kDoubleClick) {
        add_shape_graphic();
        return true;
    }
    if (code != kSelChange && code != kSelCancel)
        return false;
    if (lists_refilling > 0)
        return id == 413 || id == 445 || id == 475 || id == 462 || id == 480 || id == 561;
    if (id == 413 || id == 445 || id == 475) {
        on_list_selection(id);
        return true;
    }
    if (id == 462 || id == 480 || id == 561) {
        on_list_selection(id);
        if (code == kSelChange)
            seek_to_selected_item(id);
        return true;
    }
    return false;
}

void MontageWindow::on_combo_command(int id) {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    const int s = combo ? combo->currentIndex() : -1;
    const auto in = [s](int lo, int hi) { return s >= lo && s <= hi; };
    switch (id) {
    case 422:
    case 423:
        if (!valid_index(project.clips, sel_clip) || !in(0, id == 422 ? 3 : 1))
            return;
        if (id == 422)
            project.clips[sel_clip].rotation = s * 90;
        else
            project.clips[sel_clip].fill_frame = s == 1;
        on_project_changed();
        request_preview_frame();
        return;
    case 476: {
        if (!in(0, 58) || !valid_index(project.transitions, sel_transition_boundary))
            return;
        auto& list = project.transitions[sel_transition_boundary];
        if (!valid_index(list, sel_transition_index))
            return;
        if (s == 0) {
            list.erase(list.begin() + sel_transition_index);
            sel_transition_index = -1;
        } else {
            list[sel_transition_index].type = s;
        }
        normalise_project(project);
        on_project_changed();
        refresh_transition_list();
        return;
    }
    case 485: {
        if (!in(0, 3) || !valid_index(project.titles, sel_title))
            return;
        Title& title = project.titles[sel_title];
        const double tolerance = half_frame(project.fps);
        const ItemTime at = item_time(playhead, title.start, title.end - title.start, tolerance);
        if (!title.keyframes.empty() && at.within) {
            TitleKeyframe state = title_state_at(title, at.clamped);
            state.time = at.clamped;
            state.kind = s;
            upsert_keyframe(title.keyframes, std::move(state), tolerance);
        } else {
            title.kind = s;
        }
        on_project_changed();
        refresh_title_list();
        request_preview_frame();
        return;
    }
    case 542:
        if (!in(0, 2))
            return;
        project.audio.duck_speed = s;
        on_project_changed();
        return;
    case 545:
        if (!in(0, 2))
            return;
        project.export_settings.container = s;
        if (s == 2) {
            // WebM carries only its own codec.
            project.export_settings.codec = 2;
            if (auto* codec = qobject_cast<QComboBox*>(control(546))) {
                const QSignalBlocker quiet(codec);
                codec->setCurrentIndex(2);
            }
        }
        on_project_changed();
        refresh_export_page();
        return;
    case 546:
        if (!in(0, 2))
            return;
        project.export_settings.codec = s;
        on_project_changed();
        return;
    case 547:
        if (!in(0, 1))
            return;
        project.export_settings.quality = s;
        if (QWidget* quality = control(548))
            quality->setEnabled(s == 0);
        if (QWidget* bitrate = control(549))
            bitrate->setEnabled(s == 1);
        on_project_changed();
        return;
    case 550:
        if (!in(0, 4))
            return;
        project.export_settings.hardware = s;
        on_project_changed();
        return;
    case 551:
        if (s < 0)
            return;
        project.export_settings.preset = std::min(s, 8);
        on_project_changed();
        return;
    case 552:
        if (!in(0, 5))
            return;
        project.export_settings.profile = s;
        on_project_changed();
        return;
    case 565:
        refresh_shape_gallery();
        return;
    case 591:
    case 592:
    case 593:
    case 602:
    case 604:
        apply_graphic_fields();
        repaint_canvas(*this);
        return;
    case 624: {
        const auto templates = project_templates();
        if (s < 1 || static_cast<std::size_t>(s) > templates.size()) {
            refresh_project_page();
            return;
        }
        const ProjectTemplate& chosen = templates[static_cast<std::size_t>(s) - 1];
        project.width = chosen.width;
        project.height = chosen.height;
        project.fps = chosen.fps;
        normalise_project(project);
        on_project_changed();
        preview_time = -1;
        refresh_after_change();
        request_preview_frame();
        return;
    }
    default:
        return;
    }
}

void MontageWindow::on_edit_command(int id) {
    if (id >= 408 && id <= 411) {
        apply_project_fields();
        on_project_changed();
    } else if (id == 421 || id == 424 || (id >= 426 && id <= 433)) {
        apply_clip_fields();
    } else if (id >= 449 && id <= 453) {
        apply_audio_clip_fields();
    } else if (id >= 465 && id <= 467) {
        apply_overlay_fields();
    } else if (id == 477) {
        if (!valid_index(project.transitions, sel_transition_boundary))
            return;
        auto& list = project.transitions[sel_transition_boundary];
        if (!valid_index(list, sel_transition_index))
            return;
        Transition& transition = list[sel_transition_index];
        const double typed = parse_double_or(get_window_text(control(477)), transition.duration);
        transition.duration = std::clamp(typed, 0.05, 5.0);
        normalise_project(project);
        on_project_changed();
        refresh_transition_list();
    } else if ((id >= 486 && id <= 488) || id == 490 || id == 492 || id == 493 || id == 496 ||
               id == 606 || id == 608 || id == 610 || id == 611) {
        apply_title_fields(id);
    } else if (id == 536 || id == 543 || id == 544) {
        apply_music_fields();
    } else if (id == 548 || id == 549 || id == 553) {
        read_export_controls();
        on_project_changed();
    } else if ((id >= 569 && id <= 575) || id == 577 || id == 579 || (id >= 584 && id <= 586) ||
               id == 594 || (id >= 597 && id <= 600)) {
        apply_graphic_fields();
    }
}

void MontageWindow::on_button_command(int id) {
    if (id >= kFirstFilterCheck && id <= kLastFilterCheck) {
        bool* flag = filter_flag(grade_target(), id);
        if (!flag)
            return;
        *flag = is_checked(*this, id);
        on_project_changed();
        request_preview_frame();
        repaint_timeline(*this);
        return;
    }
    switch (id) {
    case 402:
        toggle_playback();
        return;
    case 403:
    case 442:
        set_in_out_at_playhead(true);
        return;
    case 404:
    case 443:
        set_in_out_at_playhead(false);
        return;
    case 405:
        undo();
        return;
    case 406:
        redo();
        return;
    case 414:
        choose_media_files();
        return;
    case 415:
        remove_selected_clips();
        return;
    case 416:
    case 417:
        move_selected_clip(id == 416 ? -1 : 1);
        return;
    case 418:
        split_clip_at_playhead();
        return;
    case 419:
        remove_range(false);
        return;
    case 420:
        on_add_slide();
        return;
    case 425:
        if (!valid_index(project.clips, sel_clip))
            return;
        project.clips[sel_clip].zoom = 1;
        project.clips[sel_clip].pan_x = 0;
        project.clips[sel_clip].pan_y = 0;
        refresh_clip_inspector();
        on_project_changed();
        request_preview_frame();
        return;
    case 434:
    case 435:
        toggle_clip_check(id);
        return;
    case 436:
    case 460:
    case 473:
    case 500:
    case 510:
    case 595:
        toggle_keyframe(true, false);
        return;
    case 437:
    case 461:
    case 474:
    case 501:
    case 511:
    case 596:
        toggle_keyframe(false, true);
        return;
    case 438:
        edit_clip_live_effects();
        return;
    case 439:
        on_edit_slide();
        return;
    case 440:
        on_add_artist_drawing();
        return;
    case 441:
        replace_graphic_image();
        return;
    case 446:
        on_add_audio_clip();
        return;
    case 447:
        remove_selected_audio_clips();
        return;
    case 448:
        split_audio_clip_at_playhead();
        return;
    case 459:
        set_audio_noise_reduction();
        return;
    case 463:
        on_add_video_overlay();
        return;
    case 464:
        remove_selected_overlays();
        return;
    case 478:
        add_transition();
        return;
    case 479:
        remove_selected_transition();
        return;
    case 481:
        add_title();
        return;
    case 482:
        remove_selected_titles();
        return;
    case 483:
        import_subtitles_srt();
        return;
    case 484:
        export_subtitles_srt();
        return;
    case 489:
        pick_title_colour();
        return;
    case 491:
        choose_title_font();
        return;
    case 509:
        grade_on_clip = is_checked(*this, 509) && valid_index(project.clips, sel_clip);
        refresh_project_audio();
        request_preview_frame();
        return;
    case 537:
        browse_music_file();
        return;
    case 539: {
        const bool duck = is_checked(*this, 539);
        project.audio.duck = duck;
        if (QWidget* strength = control(541))
            strength->setEnabled(duck);
        if (QWidget* speed = control(542))
            speed->setEnabled(duck);
        on_project_changed();
        return;
    }
    case 540:
        project.audio.mute = is_checked(*this, 540);
        on_project_changed();
        return;
    case 554:
        browse_export_output();
        return;
    case 555:
        on_start_export();
        return;
    case 556:
        if (!exporting || !confirm_cancel_operation(window(), ui_text(182), asker) || !exporting)
            return;
        export_cancel = true;
        if (QWidget* cancel = control(556))
            cancel->setEnabled(false);
        set_status(487, false);
        return;
    case 562:
        add_shape_graphic();
        return;
    case 563:
        add_image_graphic();
        return;
    case 564:
        remove_selected_graphics();
        return;
    case 568:
        browse_graphic_image();
        return;
    case 576:
    case 578:
    case 589:
        pick_graphic_colour(id == 576 ? 0 : id == 578 ? 1 : 2);
        return;
    case 580:
        apply_graphic_fields();
        return;
    case 581:
    case 582:
    case 583: {
        auto* box = qobject_cast<QAbstractButton*>(control(id));
        if (id == 581 && valid_index(project.graphics, sel_graphic)) {
            apply_link_mode(project.graphics[sel_graphic].link, box);
            refresh_graphic_inspector();
        } else if (id == 582 && valid_index(project.titles, sel_title)) {
            apply_link_mode(project.titles[sel_title].link, box);
        } else if (id == 583 && valid_index(project.video_overlays, sel_overlay)) {
            apply_link_mode(project.video_overlays[sel_overlay].link, box);
        }
        return;
    }
    case 601:
    case 603:
        apply_graphic_fields();
        refresh_graphic_inspector();
        return;
    case 613:
    case 614:
    case 615:
        set_title_tab(id - 613);
        return;
    case 616:
        if (exporting || caption_running || model_download_thread.joinable())
            return;
        if (project.clips.empty())
            set_status(189, true);
        else if (model_picker && model_picker->isVisible())
            model_picker->setFocus(Qt::OtherFocusReason);
        else
            show_model_picker();
        return;
    case 617:
    case 618:
    case 619:
    case 620:
        set_graphic_tab(id - 617);
        return;
    case 623:
        if (busy_on_cancel)
            busy_on_cancel();
        return;
    default:
        return;
    }
}

void MontageWindow::post_to_frame(std::function<void()> call) {
    QWidget* frame = window();
    if (!frame)
        return;
    // The frame is the context: a call still queued when the frame goes is dropped with it.
    QMetaObject::invokeMethod(
        frame,
        [this, call = std::move(call)] {
            if (!closing && window())
                call();
        },
        Qt::QueuedConnection);
}

void MontageWindow::on_nav_rail_click(const QPoint& at) {
    const auto hit = std::find_if(nav_rows.begin(), nav_rows.end(),
                                  [&](const NavRow& r) { return r.row.contains(at); });
    if (hit == nav_rows.end())
        return;
    switch (hit->kind) {
    case 0:
        on_new_project();
        break;
    case 1:
        on_open_project();
        break;
    case 2:
    case 3:
        on_save_project(hit->kind == 3);
        break;
    case 4:
        show_page(hit->page);
        break;
    default:
        break;
    }
}

} // namespace vemo::gui
