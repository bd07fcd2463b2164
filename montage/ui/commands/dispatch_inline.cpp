// The commands the dispatcher carries out itself: the grade the Filters page edits, the title
// animation and effect choices, the motion-path trail and the title text traced as a path, the
// graphic text options, the clip and audio check boxes and the link check boxes. Each edit is
// one undo step.
#include "montage/graphics/title_trace.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/dialogs/writing_cursor_dialog.h"
#include "montage/ui/window/montage_window.h"
#include "shell/utf8_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

// Carries out editor commands by writing straight into the project model, then telling the rest of
// the window. A handler checks that the selection still points at an item, and where keyframes
// apply it chooses between the item's own values and a keyframe at the playhead. After the write
// come on_project_changed and then the panel, timeline or canvas refreshes the edit needs.
// grade_target differs: it hands its caller a reference to write into. The motion-path handlers
// also share the canvas drawing state, so ticking the trail can lead on into drawing a path.
constexpr int kMotionPath = 16;
constexpr int kLastAnimation = 16, kLastEffect = 9;

// The size is read at each call, so an index left over from a longer list is refused. With three
// items 0 to 2 pass, while -1 and 3 fail.
template <typename T> bool valid_index(const std::vector<T>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// Title keyframes count their times from the title's start, so callers compare and store the
// fields of this result, not the playhead itself.
ItemTime title_time(const MontageWindow& w, const Title& title) {
    return item_time(w.playhead, title.start, title.end - title.start, half_frame(w.project.fps));
}

// Repaints the canvas at once: a trace may take a moment and the busy look must show first.
void repaint_canvas_now(MontageWindow& w) {
    if (w.canvas)
        w.canvas->repaint();
}

// A null control or one of another class fails both casts and is left alone.
void set_control_text(QWidget* control, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
}

// Reopens the drop list after a tick, so that several choices can be made in a row.
void reopen_drop_list(MontageWindow& w, int id) {
    // The combo is looked up again by id when the posted call runs. By then its page may be hidden
    // or the widget gone, and a pointer captured here could dangle.
    w.post_to_frame([&w, id] {
        if (auto* combo = qobject_cast<QComboBox*>(w.control(id)); combo && combo->isVisible())
            combo->showPopup();
    });
}

} // namespace

// Finds the grade an edit must write into. This is no plain query: on the Filters page, with
// keyframes present, it can add a keyframe at the playhead. The reference may point into a
// keyframe vector, so use it at once and don't keep it across a call that changes the keyframes.
Grade& MontageWindow::grade_target() {
    const double tolerance = half_frame(project.fps);
    if (grade_on_clip && valid_index(project.clips, selection.clip)) {
        Clip& clip = project.clips[static_cast<std::size_t>(selection.clip)];
        const double start =
            timeline_room.clip_start_time(static_cast<std::size_t>(selection.clip));
        const ItemTime at =
            item_time(playhead, start,
                      clip_length_at(project, static_cast<std::size_t>(selection.clip)), tolerance);
        // The clip's base grade is the target when nothing is keyframed, when another page is
        // open, or when the playhead lies outside the clip.
        if (clip.grade_keyframes.empty() || page != kFiltersPage || !at.within)
            return clip.grade;
        // The keyframe starts from the grade already in force at this time, so the caller's edit
        // alters only the values it writes.
        GradeKeyframe keyframe{at.clamped, grade_at(clip.grade, clip.grade_keyframes, at.clamped)};
        upsert_keyframe(clip.grade_keyframes, std::move(keyframe), tolerance);
        // The lookup comes after the upsert because an insertion can move the vector's elements.
        // It uses the same tolerance, so a keyframe slightly off the playhead is found too.
        for (GradeKeyframe& k : clip.grade_keyframes)
            if (std::fabs(k.time - at.clamped) <= tolerance)
                return k.grade;
        return clip.grade;
    }
    if (project.grade_keyframes.empty() || page != kFiltersPage)
        return project.grade;
    // Project keyframes are timed by the playhead itself, with no start to subtract and no range
    // to clamp to.
    GradeKeyframe keyframe{playhead, grade_at(project.grade, project.grade_keyframes, playhead)};
    upsert_keyframe(project.grade_keyframes, std::move(keyframe), tolerance);
    for (GradeKeyframe& k : project.grade_keyframes)
        if (std::fabs(k.time - playhead) <= tolerance)
            return k.grade;
    return project.grade;
}

// Toggles the combo's current entry in the title's animation or effect list. With keyframes and
// the playhead inside the title, the full state at that time is worked out, changed and stored as
// a keyframe; otherwise the title's own list changes. Turning the motion path on this way also
// starts path drawing.
void MontageWindow::toggle_title_choice(bool animations) {
    const int id = animations ? kTitleAnimationCombo : kTitleTextEffectCombo;
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (!combo || !valid_index(project.titles, selection.title))
        return;
    const int option = combo->currentIndex();
    const auto index = static_cast<std::size_t>(selection.title);
    Title& title = project.titles[index];
    const ItemTime at = title_time(*this, title);
    const bool keyframed = !title.keyframes.empty() && at.within;
    TitleKeyframe state;
    std::vector<std::int32_t> list;
    if (keyframed) {
        state = title_state_at(title, at.clamped);
        list = animations ? state.animations : state.effects;
    } else {
        list = animations ? title_animation_list(title) : title_effect_list(title);
    }
    // Taken before the toggle, so that drawing starts only when this very call added the path.
    const bool had_path = has_choice(list, kMotionPath);
    toggle_choice(list, option, animations ? kLastAnimation : kLastEffect);
    if (keyframed) {
        (animations ? state.animations : state.effects) = list;
        state.time = at.clamped;
        upsert_keyframe(title.keyframes, std::move(state), half_frame(project.fps));
    } else if (animations) {
        title.animations = list;
        // The single field mirrors the first entry of the list: a list of 3 and 16 gives 3, an
        // empty one gives 0.
        title.animation = list.empty() ? 0 : list.front();
    } else {
        title.effects = list;
        title.effect = list.empty() ? 0 : list.front();
    }
    normalise_project(project);
    on_project_changed();
    panels_room.refresh_title_inspector();
    panels_room.refresh_title_list();
    repaint_timeline_view(panels_room);

    bool drawing_started = false;
    if (animations && valid_index(project.titles, selection.title)) {
        // Fetched and evaluated afresh, since normalising may have altered the title after the
        // toggle.
        const Title& now = project.titles[index];
        const bool has_path =
            has_choice(!now.keyframes.empty() && title_time(*this, now).within
                           ? title_state_at(now, title_time(*this, now).clamped).animations
                           : title_animation_list(now),
                       kMotionPath);
        if (option == kMotionPath && has_path && !had_path) {
            // A path is drawn with the title's time under the playhead, so a playhead outside goes
            // to the start. The picture time of -1 stops the held picture from passing for the new
            // position.
            if (playhead < now.start || playhead > now.end) {
                playhead = now.start;
                canvas_picture.time = -1;
                panels_room.update_time_label();
                panels_room.refresh_keyframe_controls();
            }
            canvas_room.path_drawing = true;
            // Points and stroke starts belong together and must be emptied together, or old starts
            // would refer to points that are gone.
            canvas_room.path_points.clear();
            canvas_room.path_stroke_starts.clear();
            if (canvas) {
                canvas->setFocus(Qt::OtherFocusReason);
                canvas->setCursor(Qt::CrossCursor);
                canvas->update();
            }
            drawing_started = true;
        } else if (!has_path && canvas_room.path_drawing) {
            // Taking the motion path off while its path is being drawn ends the drawing too.
            end_canvas_drag();
        }
    }
    request_preview_frame();
    // The list stays closed after entry 0, and also once drawing has started, because an open
    // popup would take the mouse input the canvas needs.
    if (option > 0 && !drawing_started)
        reopen_drop_list(*this, id);
}

void MontageWindow::toggle_graphic_text_option(bool animations) {
    // While the graphic controls are being refreshed, combo changes are not the user's choices and
    // must not toggle anything.
    if (graphic_refreshing || !valid_index(project.graphics, selection.graphic))
        return;
    const int id = animations ? kGraphicAnimationCombo : kGraphicTextEffectCombo;
    auto* combo = qobject_cast<QComboBox*>(control(id));
    const int option = combo ? combo->currentIndex() : -1;
    if (option < 0)
        return;
    Graphic& graphic = project.graphics[static_cast<std::size_t>(selection.graphic)];
    std::vector<std::int32_t>& list = animations ? graphic.text_animations : graphic.text_effects;
    // Entry 0 clears the list; the others toggle, with new choices going last. From 2 and 5,
    // picking 2 leaves 5, and picking 2 again gives 5 and 2.
    if (option == 0) {
        list.clear();
    } else {
        const auto found = std::find(list.begin(), list.end(), option);
        if (found != list.end())
            list.erase(found);
        else
            list.push_back(option);
    }
    on_project_changed();
    panels_room.refresh_graphic_combo_captions();
    request_preview_frame();
    repaint_canvas_view(panels_room);
    if (option > 0)
        reopen_drop_list(*this, id);
}

void MontageWindow::toggle_path_trail() {
    if (!valid_index(project.titles, selection.title))
        return;
    const auto index = static_cast<std::size_t>(selection.title);
    const double tolerance = half_frame(project.fps);
    {
        Title& title = project.titles[index];
        const ItemTime at = title_time(*this, title);
        // Compares the unclamped time. With the playhead well before the title, the clamped time
        // would be 0 and would wrongly match a keyframe at the start.
        const bool on_keyframe = std::any_of(
            title.keyframes.begin(), title.keyframes.end(),
            [&](const TitleKeyframe& k) { return std::fabs(k.time - at.relative) <= tolerance; });
        if (on_keyframe) {
            TitleKeyframe state = title_state_at(title, at.clamped);
            state.path_trace = !state.path_trace;
            state.time = at.clamped;
            upsert_keyframe(title.keyframes, std::move(state), tolerance);
        } else {
            title.path_trace = !title.path_trace;
        }
    }
    on_project_changed();
    panels_room.refresh_title_inspector();
    if (!valid_index(project.titles, selection.title))
        return;
    const Title& title = project.titles[index];
    // Read back through the keyframes, so the steps below follow the trail setting in force at the
    // playhead, whichever place was flipped.
    const TitleKeyframe state = title_state_at(title, title_time(*this, title).clamped);
    if (state.path_trace) {
        if (!has_choice(state.animations, kMotionPath)) {
            // Tracing needs a path: choosing the motion path starts drawing one.
            if (auto* combo = qobject_cast<QComboBox*>(control(kTitleAnimationCombo))) {
                // Blocks the combo's own change signal, so the choice is handled once by
                // on_command below. A second run would toggle the motion path off again.
                const QSignalBlocker quiet(combo);
                combo->setCurrentIndex(kMotionPath);
            }
            canvas_room.path_draw_armed = true;
            on_command(kTitleAnimationCombo, kSelChange);
            repaint_canvas_view(panels_room);
            return;
        }
        // Paths traced from title text are stored as centred and skip this dialog. For others the
        // accepted cursor text goes into the text control first, because apply_title_fields takes
        // the edit from there.
        if (!state.path_centered) {
            QString cursor = QStringLiteral(".");
            if (show_writing_cursor_dialog(window(), cursor)) {
                set_control_text(control(kTitleTextEdit), cursor);
                panels_room.apply_title_fields(kTitleTextEdit);
                panels_room.refresh_title_inspector();
            }
        }
    }
    request_preview_frame();
    repaint_canvas_view(panels_room);
}

void MontageWindow::use_title_text_as_path() {
    if (!valid_index(project.titles, selection.title))
        return;
    const auto index = static_cast<std::size_t>(selection.title);
    // Works on a copy filled from the controls, so a failed trace leaves the project untouched.
    Title copy = project.titles[index];
    copy.text = to_utf8(get_window_text(control(kTitleTextEdit)));
    copy.font_file = to_utf8(get_window_text(control(kTitleFontFileEdit)));
    // Text that is no number falls back to the title's present size, and the result is held to 8
    // to 400: 5 becomes 8 and 1000 becomes 400.
    copy.size =
        std::clamp(parse_int_or(get_window_text(control(kTitleTextSizeEdit)), copy.size), 8, 400);

    // Must be set before the repaint, which draws at once. It is cleared by hand at the end, so an
    // early return added in between would leave the canvas busy.
    title_path_busy = true;
    repaint_canvas_now(*this);
    std::vector<Point> points;
    std::vector<std::size_t> starts;
    const bool traced = montage::trace_title_text(copy, points, starts);
    if (traced) {
        if (playing)
            stop_playback();
        // Opens the gesture that commit_gesture closes below; the model changes and
        // on_project_changed must stay between the two.
        gesture_active = true;
        const std::vector<std::uint64_t> strokes(starts.begin(), starts.end());
        // Generic because a title and a title keyframe carry the same path and text fields, and
        // both may need them.
        const auto write = [&](auto& target) {
            target.text = copy.text;
            target.font_file = copy.font_file;
            target.size = copy.size;
            target.path = points;
            target.path_stroke = strokes;
            target.path_trace = true;
            target.path_centered = true;
        };
        Title& title = project.titles[index];
        write(title);
        std::vector<std::int32_t> animations = title_animation_list(title);
        if (!has_choice(animations, kMotionPath))
            animations.push_back(kMotionPath);
        title.animations = animations;
        title.animation = kMotionPath;
        // A keyframed title also gets the path in a keyframe. The clamped time puts it at the
        // nearest edge when the playhead is outside: for a title from 10 to 14 and a playhead at
        // 20, that is 4. Other keyframes are not written here.
        if (!title.keyframes.empty()) {
            const double at = title_time(*this, title).clamped;
            TitleKeyframe state = title_state_at(title, at);
            write(state);
            if (!has_choice(state.animations, kMotionPath))
                state.animations.push_back(kMotionPath);
            state.time = at;
            upsert_keyframe(title.keyframes, std::move(state), half_frame(project.fps));
        }
        normalise_project(project);
        on_project_changed();
        panels_room.refresh_title_inspector();
        request_preview_frame();
        repaint_canvas_view(panels_room);
        commit_gesture();
    }
    title_path_busy = false;
    repaint_canvas_view(panels_room);
}

// Flips the stored value without reading the check box. Any id other than kClipMuteCheck means
// noise reduction.
void MontageWindow::toggle_clip_check(int id) {
    if (!valid_index(project.clips, selection.clip))
        return;
    // Remembered because playback is stopped below; restarting it afterwards lets it begin from
    // the changed project.
    const bool was_playing = playing;
    const auto index = static_cast<std::size_t>(selection.clip);
    Clip& clip = project.clips[index];
    if (id == kClipMuteCheck) {
        const double start = timeline_room.clip_start_time(index);
        const double tolerance = half_frame(project.fps);
        const ItemTime at = item_time(playhead, start, clip_length_at(project, index), tolerance);
        if (at.within && !clip.keyframes.empty()) {
            ClipKeyframe state = clip_keyframe_at(clip, at.clamped);
            state.mute = !state.mute;
            state.time = at.clamped;
            upsert_keyframe(clip.keyframes, std::move(state), tolerance);
            // Selects the keyframe just written. The selection holds timeline time, not clip time:
            // a clip starting at 10 with a keyframe at 2.5 gives 12.5.
            selection.key_kind = kClipKeyframes;
            selection.key_item = selection.clip;
            selection.key_time = start + at.clamped;
        } else {
            clip.mute = !clip.mute;
        }
    } else {
        clip.audio_noise_reduction = !clip.audio_noise_reduction;
    }
    if (playing)
        stop_playback();
    on_project_changed();
    panels_room.refresh_clip_inspector();
    repaint_timeline_view(panels_room);
    request_preview_frame();
    if (was_playing)
        start_playback();
}

void MontageWindow::set_audio_noise_reduction() {
    if (!valid_index(project.audio_clips, selection.audio))
        return;
    auto* box = qobject_cast<QAbstractButton*>(control(kAudioNoiseReductionCheck));
    // Copies the box's state instead of flipping the model; a missing box counts as unticked.
    const bool checked = box && box->isChecked();
    AudioClip& clip = project.audio_clips[static_cast<std::size_t>(selection.audio)];
    // Only a keyframe already near the playhead is changed. None is created here, so elsewhere the
    // setting goes to the whole audio clip.
    if (VolumeKeyframe* keyframe =
            find_volume_keyframe(clip, playhead - clip.start, half_frame(project.fps)))
        keyframe->noise_reduction = checked;
    else
        clip.noise_reduction = checked;
    on_project_changed();
    request_preview_frame();
    repaint_timeline_view(panels_room);
}

// Unticking also forgets the linked clip, while ticking keeps the stored one. All writes to the
// link come before on_project_changed, so the caller's reference is not used after it.
void MontageWindow::apply_link_mode(ItemLink& link, QAbstractButton* check) {
    const bool linked = check && check->isChecked();
    link.link_mode = linked ? LinkMode::linked : LinkMode::never;
    if (!linked)
        link.link_clip = 0;
    link.link_offset = 0;
    // Marks the zero offset as not yet worked out, as opposed to a real offset of zero.
    link.link_offset_known = false;
    on_project_changed();
    canvas_picture.time = -1;
    panels_room.refresh_after_change();
    request_preview_frame();
}

} // namespace vemo::gui
