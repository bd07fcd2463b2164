// Add and Remove keyframe at the playhead on the six pages whose items carry keyframes, the
// Delete key on a keyframe chosen on the timeline, and the controls whose state follows the
// playhead. A keyframe "at" a time lies within half a frame of it.
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/panels/room.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vemo::gui {
namespace {

// Half the length of one frame in seconds: 25 fps gives 0.02. The rate is held to 1..120, so 0
// gives 0.5 rather than a division by zero, and a NaN or infinite rate counts as 30.
double keyframe_tolerance(double fps) {
    const double f = std::isfinite(fps) ? std::clamp(fps, 1.0, 120.0) : 30.0;
    return 0.5 / f;
}

template <typename Items> bool valid(const Items& items, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < items.size();
}

// Gives the first keyframe in list order within the tolerance, not the nearest one. The time must
// be local to the item, except for the project grade, whose keyframes are compared with the
// playhead itself.
template <typename Keyframe>
std::optional<std::size_t> keyframe_at(const std::vector<Keyframe>& list, double local,
                                       double tolerance) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::fabs(list[i].time - local) <= tolerance)
            return i;
    return std::nullopt;
}

// One page's keyframed item: where its local time starts, how long it is, and what owner kind
// the timeline calls it.
struct KeyframeTarget {
    KeyframeOwner owner_kind = kNoKeyframeOwner;
    // Index into the project's list for this kind, or -1 for the project grade; the selection
    // stores the same -1.
    int item = -1;
    double start = 0;  // timeline time of local 0
    double length = 0; // upper bound of the local time
    // Set when the keyframes belong to the whole project: local time is then the playhead, and
    // start and length are not used.
    bool project_grade = false;
    // Chooses the time stored in the selection: the playhead when set, otherwise start plus the
    // keyframe's local time. The two can differ slightly, because the local time is clamped to the
    // item.
    bool timeline_time_is_playhead = false;
};

void set_enabled(QWidget* w, bool on) {
    if (w && w->isEnabled() != on)
        w->setEnabled(on);
}

// Leaves the field alone while the user types in it, and skips equal text because
// QLineEdit::setText moves the cursor and clears the undo history. A null widget fails the cast
// and is ignored.
void set_text_unless_focused(QWidget* w, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(w);
    if (!edit || edit->hasFocus() || edit->text() == text)
        return;
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

void set_slider_unless_focused(QWidget* w, int value) {
    auto* slider = qobject_cast<QSlider*>(w);
    if (!slider || slider->hasFocus())
        return;
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

} // namespace

// The page and its selection pick a target, the playhead becomes a time local to it, and act edits
// the matching list. Returns true just when a keyframe list changed. Clip and overlay fields are
// applied before the range check, so a false result does not mean the project is untouched. The
// confirm flag matters for removal alone.
bool PanelsRoom::toggle_keyframe(bool add, bool confirm) {
    const double tolerance = keyframe_tolerance(editor.project.fps);
    KeyframeTarget target;
    switch (editor.page) {
    case kTimelinePage:
        if (!valid(editor.project.clips, editor.selection.clip))
            return false;
        // Values typed but not applied yet would otherwise be lost under the new keyframe.
        apply_clip_fields();
        // Applying the fields works on the same editor state, so the index is checked again before
        // the clip is read.
        if (!valid(editor.project.clips, editor.selection.clip))
            return false;
        target = {
            kClipKeyframes, editor.selection.clip,
            clip_timeline_start(editor.project, static_cast<std::size_t>(editor.selection.clip)),
            clip_length_at(editor.project, static_cast<std::size_t>(editor.selection.clip))};
        break;
    case kTitlesPage: {
        if (!valid(editor.project.titles, editor.selection.title))
            return false;
        const Title& t = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
        target = {kTitleKeyframes, editor.selection.title, t.start, t.end - t.start};
        target.timeline_time_is_playhead = true;
        break;
    }
    case kShapesPage: {
        if (!valid(editor.project.graphics, editor.selection.graphic))
            return false;
        const Graphic& g =
            editor.project.graphics[static_cast<std::size_t>(editor.selection.graphic)];
        // The floor of 0.001 keeps the upper bound above zero even when end equals or precedes
        // start, since std::clamp below needs its bounds in order.
        target = {kGraphicKeyframes, editor.selection.graphic, g.start,
                  std::max(std::max(g.end - g.start, 0.0), 0.001)};
        break;
    }
    case kFiltersPage:
        // Without a valid clip the command falls back to the project grade, even when
        // grade_on_clip is set. refresh_keyframe_controls makes the same choice, so buttons and
        // command look at the same list.
        if (editor.grade_on_clip && valid(editor.project.clips, editor.selection.clip))
            target = {
                kGradeKeyframes, editor.selection.clip,
                clip_timeline_start(editor.project,
                                    static_cast<std::size_t>(editor.selection.clip)),
                clip_length_at(editor.project, static_cast<std::size_t>(editor.selection.clip))};
        else
            target = {kGradeKeyframes, -1, 0, 0, true};
        target.timeline_time_is_playhead = true;
        break;
    case kAudioPage: {
        if (!valid(editor.project.audio_clips, editor.selection.audio))
            return false;
        const AudioClip& a =
            editor.project.audio_clips[static_cast<std::size_t>(editor.selection.audio)];
        target = {kVolumeKeyframes, editor.selection.audio, a.start, audio_clip_length(a)};
        break;
    }
    case kOverlaysPage: {
        if (!valid(editor.project.video_overlays, editor.selection.overlay))
            return false;
        apply_overlay_fields();
        if (!valid(editor.project.video_overlays, editor.selection.overlay))
            return false;
        const VideoOverlay& o =
            editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
        target = {kOverlayKeyframes, editor.selection.overlay, o.start, overlay_length(o)};
        break;
    }
    default:
        return false;
    }

    double local = editor.playhead;
    if (!target.project_grade) {
        local = editor.playhead - target.start;
        // Half a frame of slack is allowed at both ends, then the clamp pulls the time back
        // inside. At 25 fps, an item starting at 4 s with length 3 accepts a playhead of 7.01:
        // local 3.01 is below 3.02 and becomes 3. A playhead of 7.05 is refused.
        if (local < -tolerance || local > target.length + tolerance)
            return false;
        local = std::clamp(local, 0.0, target.length);
    }

    // Applies the command to one keyframe list; `evaluate` gives the item's state at a time.
    bool changed = false;
    const auto act = [&](auto& list, auto evaluate) {
        const auto found = keyframe_at(list, local, tolerance);
        if (!add) {
            if (!found)
                return;
            // Asked after the lookup, so there is no question about a keyframe that does not
            // exist. Declining leaves changed false, and the function ends without a refresh.
            if (confirm && !host.confirm_delete_keyframe())
                return;
            // Worked out before the erase, because afterwards the found index names another
            // keyframe or lies past the end.
            const double removed_at = target.timeline_time_is_playhead
                                          ? editor.playhead
                                          : target.start + list[*found].time;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*found));
            // Clears the selection if it points at the removed keyframe, so that a later Delete
            // does not go after it. Kind, item and time must match; a keyframe chosen elsewhere
            // stays selected.
            if (editor.selection.key_kind == target.owner_kind &&
                editor.selection.key_item == target.item &&
                std::fabs(editor.selection.key_time - removed_at) <= tolerance) {
                editor.selection.key_kind = kNoKeyframeOwner;
                editor.selection.key_item = -1;
            }
            changed = true;
            return;
        }
        // The state is evaluated before the list changes, so the keyframe records the values in
        // force at that time. The time is then set separately, because an evaluator need not fill
        // it in: the grade one below sets just the grade.
        auto keyframe = evaluate(local);
        keyframe.time = local;
        upsert_keyframe(list, keyframe, tolerance);
        // The keyframe just written becomes the selected one, so delete_selected_keyframe would
        // act on it next.
        editor.selection.key_kind = target.owner_kind;
        editor.selection.key_item = target.item;
        editor.selection.key_time =
            target.timeline_time_is_playhead ? editor.playhead : target.start + local;
        changed = true;
    };

    // The project grade's -1 becomes 0 for the cast. That 0 is not used to read a clip, because
    // the conditionals in the grade case then take the project branch, which also works with an
    // empty clip list.
    const auto index = static_cast<std::size_t>(std::max(target.item, 0));
    switch (target.owner_kind) {
    case kClipKeyframes: {
        Clip& clip = editor.project.clips[index];
        act(clip.keyframes, [&](double t) { return clip_keyframe_at(clip, t); });
        break;
    }
    case kTitleKeyframes: {
        Title& title = editor.project.titles[index];
        act(title.keyframes, [&](double t) { return title_state_at(title, t); });
        break;
    }
    case kGraphicKeyframes: {
        Graphic& graphic = editor.project.graphics[index];
        act(graphic.keyframes, [&](double t) { return graphic_keyframe_at(graphic, t); });
        break;
    }
    case kGradeKeyframes: {
        Grade& base =
            target.project_grade ? editor.project.grade : editor.project.clips[index].grade;
        // Must pick the same owner as base, since grade_at reads both together.
        auto& list = target.project_grade ? editor.project.grade_keyframes
                                          : editor.project.clips[index].grade_keyframes;
        act(list, [&](double t) {
            GradeKeyframe k;
            k.grade = grade_at(base, list, t);
            return k;
        });
        break;
    }
    case kVolumeKeyframes: {
        AudioClip& audio = editor.project.audio_clips[index];
        act(audio.volume_keyframes, [&](double t) { return volume_keyframe_at(audio, t); });
        break;
    }
    case kOverlayKeyframes: {
        VideoOverlay& overlay = editor.project.video_overlays[index];
        act(overlay.keyframes, [&](double t) { return overlay_keyframe_at(overlay, t); });
        break;
    }
    default:
        break;
    }
    if (!changed)
        return false;

    switch (target.owner_kind) {
    case kTitleKeyframes:
        refresh_title_inspector();
        break;
    case kGraphicKeyframes:
        refresh_graphic_inspector();
        break;
    case kGradeKeyframes:
        refresh_project_audio();
        break;
    case kVolumeKeyframes:
        refresh_audio_clip_inspector();
        break;
    case kOverlayKeyframes:
        refresh_overlay_inspector();
        break;
    default:
        break;
    }
    // Normalising comes before the notification, so the host is told about the project in its
    // normalised form. The preview is requested last, after the panels are refreshed.
    normalise_project(editor.project);
    host.on_project_changed();
    refresh_after_change();
    host.request_preview_frame();
    return true;
}

// Goes through the Remove command instead of erasing directly. It selects the owner, opens its
// page and moves the playhead, because toggle_keyframe finds its target from those three. They
// stay changed even if the user declines the question.
void PanelsRoom::delete_selected_keyframe() {
    const int item = editor.selection.key_item;
    switch (editor.selection.key_kind) {
    // With no keyframe selected, Delete acts like Remove on the current page at the current
    // playhead.
    case kNoKeyframeOwner:
        toggle_keyframe(false, true);
        if (editor.timeline)
            editor.timeline->update();
        return;
    case kClipKeyframes:
        editor.selection.clip = item;
        show_page(kTimelinePage);
        break;
    case kVolumeKeyframes:
        editor.selection.audio = item;
        show_page(kAudioPage);
        break;
    case kOverlayKeyframes:
        editor.selection.overlay = item;
        show_page(kOverlaysPage);
        break;
    case kTitleKeyframes:
        editor.selection.title = item;
        show_page(kTitlesPage);
        break;
    case kGradeKeyframes:
        // An item below 0 marks a project grade keyframe. grade_on_clip has to match, because
        // toggle_keyframe uses it to choose between the clip's list and the project's.
        if (item < 0) {
            editor.grade_on_clip = false;
        } else {
            editor.selection.clip = item;
            editor.grade_on_clip = true;
        }
        show_page(kFiltersPage);
        break;
    case kGraphicKeyframes:
        editor.selection.graphic = item;
        show_page(kShapesPage);
        break;
    default:
        return;
    }
    // The stored time is a timeline time. For a clip starting at 10 s with a keyframe at local 2.5
    // it is 12.5, and toggle_keyframe turns it back into 2.5 for the lookup.
    timeline_room.set_playhead(editor.selection.key_time);
    toggle_keyframe(false, true);
    if (editor.timeline)
        editor.timeline->update();
}

// Shows the selected clip, audio clip and overlay as they are at the playhead, whatever page is
// open, then sets the Add and Remove buttons. The flags start as false, so a missing clip, audio
// clip, overlay or title disables its buttons. Remove needs the conditions of Add plus a keyframe
// at the playhead.
void PanelsRoom::refresh_keyframe_controls() {
    const double tolerance = keyframe_tolerance(editor.project.fps);
    // The same limits as in toggle_keyframe, so that Add is not offered at a time the command
    // would refuse.
    const auto inside = [&](double local, double length) {
        return local >= -tolerance && local <= length + tolerance;
    };

    bool clip_add = false, clip_remove = false;
    if (valid(editor.project.clips, editor.selection.clip)) {
        const auto i = static_cast<std::size_t>(editor.selection.clip);
        const Clip& clip = editor.project.clips[i];
        // Not clamped here, so it can be negative or past the clip's end. The range decides the
        // buttons, not whether values are shown.
        const double local = editor.playhead - clip_timeline_start(editor.project, i);
        const ClipKeyframe state = clip_keyframe_at(clip, local);
        set_text_unless_focused(host.control(kClipZoomEdit), QString::number(state.zoom, 'f', 2));
        QWidget* volume = host.control(kClipVolumeEdit);
        // The mute box waits together with the volume field while the user types a volume. If the
        // volume control is missing, the mute box is still updated.
        if (!volume || !volume->hasFocus()) {
            set_text_unless_focused(volume, QString::number(state.audio_volume, 'f', 2));
            if (auto* mute = qobject_cast<QAbstractButton*>(host.control(kClipMuteCheck))) {
                const QSignalBlocker quiet(mute);
                mute->setChecked(state.mute);
                const QString text = ui_text(TextId::mute_clip_audio) + QStringLiteral(" \u2014 ") +
                                     ui_text(state.mute ? TextId::enabled : TextId::disabled);
                if (mute->text() != text)
                    mute->setText(text);
            }
        }
        clip_add = editor.page == kTimelinePage && inside(local, clip_length_at(editor.project, i));
        clip_remove = clip_add && keyframe_at(clip.keyframes, local, tolerance).has_value();
    }
    set_enabled(host.control(kClipAddKeyframeButton), clip_add);
    set_enabled(host.control(kClipRemoveKeyframeButton), clip_remove);

    bool audio_add = false, audio_remove = false;
    if (valid(editor.project.audio_clips, editor.selection.audio)) {
        const AudioClip& a =
            editor.project.audio_clips[static_cast<std::size_t>(editor.selection.audio)];
        const double local = editor.playhead - a.start;
        // Slider and label share one rounded percentage: a volume of 0.75 gives 75 and "75%". The
        // label follows the playhead even while the slider has focus.
        const long v = std::lround(100 * volume_keyframe_at(a, local).volume);
        set_slider_unless_focused(host.control(kAudioVolumeSlider), static_cast<int>(v));
        if (const ChildControl* c = host.child_control(kAudioVolumeSlider); c && c->value)
            c->value->setText(QStringLiteral("%1%").arg(v));
        audio_add = editor.page == kAudioPage && inside(local, audio_clip_length(a));
        audio_remove = audio_add && keyframe_at(a.volume_keyframes, local, tolerance).has_value();
    }
    set_enabled(host.control(kAudioAddKeyframeButton), audio_add);
    set_enabled(host.control(kAudioRemoveKeyframeButton), audio_remove);

    bool overlay_add = false, overlay_remove = false;
    if (valid(editor.project.video_overlays, editor.selection.overlay)) {
        const VideoOverlay& o =
            editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
        const double local = editor.playhead - o.start;
        const OverlayKeyframe state = overlay_keyframe_at(o, local);
        set_slider_unless_focused(host.control(kOverlaySizeSlider),
                                  static_cast<int>(std::lround(100 * state.width)));
        set_slider_unless_focused(host.control(kOverlayXSlider),
                                  static_cast<int>(std::lround(100 * state.x)));
        set_slider_unless_focused(host.control(kOverlayYSlider),
                                  static_cast<int>(std::lround(100 * state.y)));
        QWidget* opacity = host.control(kOverlayOpacitySlider);
        // Unlike the audio volume label, this one waits with its slider, so neither changes while
        // the slider has focus.
        if (!opacity || !opacity->hasFocus()) {
            set_slider_unless_focused(opacity, static_cast<int>(std::lround(100 * state.opacity)));
            if (const ChildControl* c = host.child_control(kOverlayOpacitySlider); c && c->label)
                c->label->setText(QStringLiteral("%1 - %2%")
                                      .arg(ui_text(TextId::opacity),
                                           QString::number(100 * state.opacity, 'f', 0)));
        }
        overlay_add = editor.page == kOverlaysPage && inside(local, overlay_length(o));
        overlay_remove = overlay_add && keyframe_at(o.keyframes, local, tolerance).has_value();
    }
    set_enabled(host.control(kOverlayAddKeyframeButton), overlay_add);
    set_enabled(host.control(kOverlayRemoveKeyframeButton), overlay_remove);

    bool title_add = false, title_remove = false;
    if (valid(editor.project.titles, editor.selection.title)) {
        const Title& t = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
        const double local = editor.playhead - t.start;
        title_add = editor.page == kTitlesPage && inside(local, t.end - t.start);
        title_remove = title_add && keyframe_at(t.keyframes, local, tolerance).has_value();
    }
    set_enabled(host.control(kTitleAddKeyframeButton), title_add);
    set_enabled(host.control(kTitleRemoveKeyframeButton), title_remove);

    bool grade_add = false, grade_remove = false;
    if (editor.grade_on_clip && valid(editor.project.clips, editor.selection.clip)) {
        const auto i = static_cast<std::size_t>(editor.selection.clip);
        const double local = editor.playhead - clip_timeline_start(editor.project, i);
        grade_add = inside(local, clip_length_at(editor.project, i));
        grade_remove =
            grade_add &&
            keyframe_at(editor.project.clips[i].grade_keyframes, local, tolerance).has_value();
    } else {
        // The project grade has no start or end, so the page alone decides Add, and the lookup
        // takes the playhead without subtracting a start.
        grade_add = editor.page == kFiltersPage;
        grade_remove =
            grade_add &&
            keyframe_at(editor.project.grade_keyframes, editor.playhead, tolerance).has_value();
    }
    set_enabled(host.control(kGradeAddKeyframeButton), grade_add);
    set_enabled(host.control(kGradeRemoveKeyframeButton), grade_remove);

    if (editor.page == kFiltersPage)
        refresh_grade_controls();
}

} // namespace vemo::gui
