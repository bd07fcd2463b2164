// The fields beside the clip list: what is typed into them becomes the selected clip
// (clamped, keyframed when the clip has keyframes under the playhead), the clip evaluated at the
// playhead goes back into the controls, and Remove clip takes the linked items into account.
#include "engine/runtime/logger.h"
#include "montage/model/clip_edits.h"
#include "montage/model/keyframes.h"
#include "montage/model/links.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/room.h"
#include "montage/ui/panels/trackbars_fields.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vemo::gui {
namespace {

// Turns the text of the clip fields into changes of the selected clip and shows the clip again as
// it stands at the playhead; it also removes clips and edits their live effects. Each method
// starts from the selection in the editor state, which can be -1 or out of date, and checks it
// before indexing. Changes go into the project first, then the selection and playhead are brought
// back into range, and then the host and the views are told. The questions and dialogs are
// replaceable callbacks, whose defaults stand at the end.
constexpr double kShortestClip = 0.05;
// In seconds, counted from the slide's in point.
constexpr double kLongestSlide = 3600;

bool valid_clip(const PanelsRoom& w) {
    return w.editor.selection.clip >= 0 &&
           static_cast<std::size_t>(w.editor.selection.clip) < w.editor.project.clips.size();
}

// Unreadable text yields the current value, and the clamp covers that too: for speed, "9" gives 4,
// and a stored value outside the limits is pulled in even if nothing was typed.
double read_number(const PanelsRoom& w, int id, double current, double lo, double hi) {
    return std::clamp(parse_double_or(get_window_text(w.host.control(id)), current), lo, hi);
}

// An empty result tells unreadable text apart from a typed 0, so callers can leave the old time
// alone. Infinity and NaN are refused because clamping would not turn a NaN into a usable time.
std::optional<double> read_time(const PanelsRoom& w, int id) {
    double value = 0;
    if (!parse_number_wide(to_utf8(get_window_text(w.host.control(id))), value) ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Signals are blocked so that showing the model's state does not come back as a click.
void set_check(QWidget* control, bool checked, const QString& text) {
    auto* box = qobject_cast<QAbstractButton*>(control);
    if (!box)
        return;
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
    if (box->text() != text)
        box->setText(text);
}

// An index beyond the entries, as in a combo not filled yet, selects nothing instead of a wrong
// entry.
void set_combo(QWidget* control, int index) {
    auto* combo = qobject_cast<QComboBox*>(control);
    if (!combo)
        return;
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index < combo->count() ? index : -1);
}

void set_enabled(QWidget* control, bool on) {
    if (control)
        control->setEnabled(on);
}

QString timecode(double seconds) {
    return QString::fromStdString(format_timecode(seconds, true));
}

QString on_off_text(TextId text_id, bool on) {
    return ui_text(text_id) + QStringLiteral(" \u2014 ") +
           ui_text(on ? TextId::enabled : TextId::disabled);
}

// Where the clip's source really ends: its out point, else the probed duration, else unknown.
std::optional<double> effective_end(const Clip& clip) {
    if (clip.out > 0)
        return clip.out;
    if (clip.source_duration > 0)
        return clip.source_duration;
    return std::nullopt;
}

} // namespace

// Stores the page in the selected clip, field by field, then normalises, refreshes and reports.
// Mute, rotation and framing are not read here, although refresh_clip_inspector shows them.
void PanelsRoom::apply_clip_fields() {
    host.note_seam("apply_clip_fields");
    if (!valid_clip(*this))
        return;
    const auto index = static_cast<std::size_t>(editor.selection.clip);
    Clip& clip = editor.project.clips[index];
    clip.speed = read_number(*this, kClipSpeedEdit, clip.speed, 0.25, 4);
    // Zoom and volume wait in locals because they may belong to a keyframe instead of the clip;
    // which one is decided below.
    const double zoom = read_number(*this, kClipZoomEdit, clip.zoom, 1, 4);
    const double volume = read_number(*this, kClipVolumeEdit, clip.audio_volume, 0, 2);
    clip.audio_fade_in = read_number(*this, kClipFadeInEdit, clip.audio_fade_in, 0, 30);
    clip.audio_fade_out = read_number(*this, kClipFadeOutEdit, clip.audio_fade_out, 0, 30);
    clip.audio_eq_low_db = read_number(*this, kClipLowEqEdit, clip.audio_eq_low_db, -12, 12);
    clip.audio_eq_mid_db = read_number(*this, kClipMidEqEdit, clip.audio_eq_mid_db, -12, 12);
    clip.audio_eq_high_db = read_number(*this, kClipHighEqEdit, clip.audio_eq_high_db, -12, 12);
    // If the box was never made, the clip keeps its flag.
    if (auto* box = qobject_cast<QAbstractButton*>(host.control(kClipNoiseReductionCheck)))
        clip.audio_noise_reduction = box->isChecked();

    const double tolerance = half_frame(editor.project.fps);
    // Finds where the playhead falls inside the clip, with half a frame of slack. Speed is already
    // stored at this point.
    const ItemTime at = item_time(editor.playhead, clip_timeline_start(editor.project, index),
                                  clip_length_at(editor.project, index), tolerance);
    if (!clip.keyframes.empty() && at.within) {
        // A copy of the whole evaluated state, so a keyframe made from it keeps its other values,
        // such as mute, and just zoom and volume are replaced.
        ClipKeyframe state = clip_keyframe_at(clip, at.clamped);
        // The edits show the keyframed values at the playhead: untouched, they must not leave a
        // keyframe there (the keyframe buttons apply the page first, and Remove would then
        // always find one).
        const bool typed =
            get_window_text(host.control(kClipZoomEdit)) != QString::number(state.zoom, 'f', 2) ||
            get_window_text(host.control(kClipVolumeEdit)) !=
                QString::number(state.audio_volume, 'f', 2);
        // The comparison is on text with two decimals: a zoom of 1.234 shows as "1.23", and left
        // alone it neither makes a keyframe nor gets rounded to 1.23. Typing in one of the two
        // fields stores both.
        if (typed) {
            state.time = at.clamped;
            state.zoom = zoom;
            state.audio_volume = volume;
            upsert_keyframe(clip.keyframes, std::move(state), tolerance);
        }
    } else {
        // Without keyframes, or with the playhead outside the clip, the values go to the clip
        // itself.
        clip.zoom = zoom;
        clip.audio_volume = volume;
    }

    // An out point of 0 plays to the end of the source, so In is bounded by where the source
    // really ends; with that unknown there is no upper bound at all.
    if (const std::optional<double> typed_in = read_time(*this, kClipInEdit)) {
        // Uses the out point from before this call, since Out is read after In. With an end of 10,
        // In goes up to 9.95; the max with 0 keeps the bounds in order for a source shorter than
        // 0.05 s.
        const std::optional<double> end = effective_end(clip);
        clip.in = end ? std::clamp(*typed_in, 0.0, std::max(*end - kShortestClip, 0.0))
                      : std::max(*typed_in, 0.0);
    }
    if (const std::optional<double> typed_out = read_time(*this, kClipOutEdit)) {
        // Slides and still pictures hold their frame: no source length bounds them.
        if (is_generated_slide_clip(editor.project, index) ||
            is_still_picture_clip(editor.project, index)) {
            // With In at 0 the out point may lie between 0.05 and 3600, so a typed 5000 becomes
            // 3600.
            const double in = clip.in;
            trim_clip_out(editor.project, index,
                          std::clamp(*typed_out, in + kShortestClip, in + kLongestSlide));
        } else if (clip.source_duration > 0) {
            // The shortest length wins over the typed time: with a 10 s source and In at 2, typing
            // 25 gives 10 and typing 0 gives 2.05.
            clip.out =
                std::max(clip.in + kShortestClip, std::min(*typed_out, clip.source_duration));
        } else if (*typed_out > 0) {
            // With the source length unknown there is just the lower bound, and a typed 0 or less
            // leaves the out point as it was.
            clip.out = std::max(clip.in + kShortestClip, *typed_out);
        }
    }

    normalise_project(editor.project);
    // An edit can shorten the project: if it goes from 30 s to 20 s, a playhead at 25 moves to 20.
    editor.playhead =
        std::clamp(editor.playhead, 0.0, std::max(project_duration(editor.project), 0.0));

    refresh_clip_list();
    refresh_transition_list();
    update_time_label();
    refresh_keyframe_controls();
    repaint_timeline_view(*this);
    host.on_project_changed();
    host.request_preview_frame();
    // Comes last so that the fields show what was stored after clamping and normalising, not what
    // was typed.
    refresh_clip_inspector();
}

// Zoom, volume and mute are shown as evaluated at the playhead; the other fields come from the
// clip itself.
void PanelsRoom::refresh_clip_inspector() {
    host.note_seam("refresh_clip_inspector");
    static constexpr int kEdits[] = {
        kClipSpeedEdit,  kClipZoomEdit,    kClipInEdit,    kClipOutEdit,   kClipVolumeEdit,
        kClipFadeInEdit, kClipFadeOutEdit, kClipLowEqEdit, kClipMidEqEdit, kClipHighEqEdit};
    if (!valid_clip(*this)) {
        for (int id : kEdits)
            panel_fields::set_control_text(host.control(id), QString());
        set_check(host.control(kClipMuteCheck), false, ui_text(TextId::mute_clip_audio));
        set_check(host.control(kClipNoiseReductionCheck), false, ui_text(TextId::noise_reduction));
        set_combo(host.control(kClipRotationCombo), -1);
        set_combo(host.control(kClipFramingCombo), -1);
        // Steps through the ids by number, so the clip controls must keep consecutive ids.
        for (int id = kClipSpeedEdit; id <= kEditSlideButton; ++id)
            set_enabled(host.control(id), false);
        if (auto* button = qobject_cast<QAbstractButton*>(host.control(kLiveEffectsButton)))
            button->setText(effect_text(31));
        if (editor.clip_info_label)
            editor.clip_info_label->setText(ui_text(TextId::select_clip_on_timeline));
        return;
    }
    const auto index = static_cast<std::size_t>(editor.selection.clip);
    const Clip& clip = editor.project.clips[index];
    // Remove keyframe stays off until the end of the method, where the keyframes are searched.
    for (int id = kClipSpeedEdit; id <= kLiveEffectsButton; ++id)
        set_enabled(host.control(id), id != kClipRemoveKeyframeButton);
    // Set after the loop, because the button is for generated slides alone.
    set_enabled(host.control(kEditSlideButton), is_generated_slide_clip(editor.project, index));

    if (auto* button = qobject_cast<QAbstractButton*>(host.control(kLiveEffectsButton))) {
        QString text = effect_text(31);
        // Three effects add " (3)" to the caption; with none the plain caption stays.
        if (!clip.effects.ids.empty())
            text += QStringLiteral(" (%1)").arg(clip.effects.ids.size());
        if (button->text() != text)
            button->setText(text);
    }

    const double t = editor.playhead - clip_timeline_start(editor.project, index);
    const ClipKeyframe state = clip_keyframe_at(clip, t);
    // An out point of 0 means the end of the source, so the source length is shown in its place.
    const double out_shown = clip.out > 0 ? clip.out : clip.source_duration;
    const double length = clip_length_at(editor.project, index);
    panel_fields::set_control_text(host.control(kClipSpeedEdit),
                                   QString::number(clip.speed, 'f', 2));
    // Degrees become the entry's index: 0 gives 0, 90 gives 1, 270 gives 3.
    set_combo(host.control(kClipRotationCombo), clip.rotation / 90);
    set_combo(host.control(kClipFramingCombo), clip.fill_frame ? 1 : 0);
    // Zoom here and volume below must keep the format that apply_clip_fields compares with; with
    // other decimals an untouched field would count as typed and leave a keyframe.
    panel_fields::set_control_text(host.control(kClipZoomEdit),
                                   QString::number(state.zoom, 'f', 2));
    panel_fields::set_control_text(host.control(kClipInEdit), timecode(clip.in));
    panel_fields::set_control_text(host.control(kClipOutEdit), timecode(out_shown));
    panel_fields::set_control_text(host.control(kClipVolumeEdit),
                                   QString::number(state.audio_volume, 'f', 2));
    panel_fields::set_control_text(host.control(kClipFadeInEdit),
                                   QString::number(clip.audio_fade_in, 'f', 2));
    panel_fields::set_control_text(host.control(kClipFadeOutEdit),
                                   QString::number(clip.audio_fade_out, 'f', 2));
    panel_fields::set_control_text(host.control(kClipLowEqEdit),
                                   QString::number(clip.audio_eq_low_db, 'f', 1));
    panel_fields::set_control_text(host.control(kClipMidEqEdit),
                                   QString::number(clip.audio_eq_mid_db, 'f', 1));
    panel_fields::set_control_text(host.control(kClipHighEqEdit),
                                   QString::number(clip.audio_eq_high_db, 'f', 1));
    set_check(host.control(kClipMuteCheck), state.mute,
              on_off_text(TextId::mute_clip_audio, state.mute));
    set_check(host.control(kClipNoiseReductionCheck), clip.audio_noise_reduction,
              on_off_text(TextId::noise_reduction, clip.audio_noise_reduction));
    if (editor.clip_info_label)
        editor.clip_info_label->setText(
            QStringLiteral("%1  \u2192  %2   \u00B7   %3")
                .arg(timecode(clip.in), timecode(out_shown), timecode(length)));

    const double tolerance = half_frame(editor.project.fps);
    // Add is offered anywhere in the clip, half a frame beyond its ends included; Remove also
    // needs a keyframe within half a frame of the playhead.
    const bool inside = t >= -tolerance && t <= length + tolerance;
    bool near_keyframe = false;
    for (const ClipKeyframe& k : clip.keyframes)
        near_keyframe = near_keyframe || std::fabs(k.time - t) <= tolerance;
    set_enabled(host.control(kClipAddKeyframeButton), inside);
    set_enabled(host.control(kClipRemoveKeyframeButton), inside && near_keyframe);
}

// Deletes the selected clips after settling what happens to the items linked to them. The question
// comes before any clip is removed, so cancelling keeps them all.
void PanelsRoom::remove_selected_clips() {
    host.note_seam("remove_selected_clips");
    std::vector<int> rows;
    for (int row : effective_selection(editor.selection.multi_clips, editor.selection.clip))
        if (row >= 0 && static_cast<std::size_t>(row) < editor.project.clips.size())
            rows.push_back(row);
    if (rows.empty())
        return;

    // Runs before the counting so that the question gives the number for the links as they are
    // now.
    sync_linked_items(editor.project);
    std::vector<std::uint64_t> ids;
    std::size_t linked = 0;
    for (int row : rows) {
        // Ids are collected while the rows are still valid; the link handling below goes by id,
        // not by row.
        ids.push_back(editor.project.clips[static_cast<std::size_t>(row)].id);
        linked += count_linked_items(editor.project, ids.back());
    }
    if (linked > 0) {
        // 0 deletes the linked items too, 1 keeps them, and anything else stops. With no asker set
        // the answer is 2, so clips with linked items are not removed unasked.
        const int answer =
            three_way_asker ? three_way_asker(host.window(), ui_text(TextId::vemo_montage_studio),
                                              format_ui_text(TextId::delete_linked_items_question,
                                                             {QString::number(linked)}))
                            : 2;
        if (answer != 0 && answer != 1)
            return;
        if (answer == 0) {
            for (std::uint64_t id : ids)
                remove_linked_items(editor.project, id);
        } else {
            // Keeps the item but cuts its link, so that it does not go on pointing at the id of a
            // removed clip; 0 stands for no clip.
            const auto unlink = [&ids](ItemLink& link) {
                if (link.link_clip != 0 &&
                    std::find(ids.begin(), ids.end(), link.link_clip) != ids.end()) {
                    link.link_mode = LinkMode::never;
                    link.link_clip = 0;
                }
            };
            for (Title& title : editor.project.titles)
                unlink(title.link);
            for (Graphic& graphic : editor.project.graphics)
                unlink(graphic.link);
            for (VideoOverlay& overlay : editor.project.video_overlays)
                unlink(overlay.link);
        }
    }

    // Back to front, so that a removal does not shift the rows still to come; this relies on
    // ascending rows.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        remove_clip(editor.project, static_cast<std::size_t>(*row));
    editor.selection.multi_clips.clear();

    if (editor.project.clips.empty()) {
        editor.selection.clip = -1;
        editor.playhead = 0;
    } else {
        // Selects the clip now in the first removed place: removing 1 and 2 of four selects 1,
        // removing the last (3) selects 2. The playhead then goes to that clip's start.
        editor.selection.clip =
            std::clamp(rows.front(), 0, static_cast<int>(editor.project.clips.size()) - 1);
        editor.playhead =
            clip_timeline_start(editor.project, static_cast<std::size_t>(editor.selection.clip));
    }
    // Neighbouring clips share a boundary, so three clips have two, numbered 0 and 1.
    const int boundaries =
        editor.project.clips.empty() ? 0 : static_cast<int>(editor.project.clips.size()) - 1;
    // A selected boundary 3 becomes 1 when three clips are left. Zero boundaries are handled
    // apart, because the clamp would otherwise get an upper bound of -1.
    editor.selection.transition_boundary =
        boundaries == 0 ? -1 : std::clamp(editor.selection.transition_boundary, 0, boundaries - 1);

    host.on_project_changed();
    // A time of -1 lies before the timeline's start, so the held picture no longer belongs to any
    // position in the project.
    editor.canvas_picture.time = -1;
    refresh_after_change();
    host.update_window_title();
    host.request_preview_frame();
}

// Does nothing without a valid clip or when no runner is set.
void PanelsRoom::edit_clip_live_effects() {
    host.note_seam("edit_clip_live_effects");
    if (!valid_clip(*this) || !live_effects_runner)
        return;
    Clip& clip = editor.project.clips[static_cast<std::size_t>(editor.selection.clip)];
    // The dialog works on a copy, so cancelling leaves the clip's effects as they were.
    LiveEffectsChoice choice = clip.effects;
    // Without a colour picker this returns false, as for a choice that was not made. The colour
    // memory lives in the editor's dialog memory, so it outlasts this call.
    const auto pick = [this](QWidget* owner, int initial, int& chosen) {
        return colour_picker &&
               colour_picker(owner, initial, chosen, editor.dialog_memory->live_effects_colours);
    };
    // An accepted but unchanged choice also ends here, so it is not reported as an edit.
    if (!live_effects_runner(host.window(), choice, pick) || choice == clip.effects)
        return;
    clip.effects = std::move(choice);
    host.on_project_changed();
    refresh_clip_inspector();
    repaint_canvas_view(*this);
    host.request_preview_frame();
}

// Maps the buttons to the numbers remove_selected_clips expects: Yes 0, No 1, and Cancel or
// closing the box 2.
PanelsRoom::ThreeWayAsker PanelsRoom::default_three_way_asker() {
    return [](QWidget* owner, const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Question, caption, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
        // Plain text keeps Qt from reading characters such as < in the text as markup.
        box.setTextFormat(Qt::PlainText);
        box.setLayoutDirection(ui_layout_direction());
        switch (box.exec()) {
        case QMessageBox::Yes:
            return 0;
        case QMessageBox::No:
            return 1;
        default:
            return 2;
        }
    };
}

// The dialog gets its own state, and the caller's choice is overwritten only after it was
// accepted.
PanelsRoom::LiveEffectsRunner PanelsRoom::default_live_effects_runner() {
    return [](QWidget* owner, LiveEffectsChoice& choice, const LiveEffectsColourPicker& pick) {
        LiveEffectsDialogState state;
        state.choice = choice;
        if (!show_live_effects_dialog(owner, state, pick))
            return false;
        choice = state.choice;
        return true;
    };
}

} // namespace vemo::gui
