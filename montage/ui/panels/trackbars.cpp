// The side-panel sliders: each step writes its value into the project at once (into the
// keyframe at the playhead where the item is keyframed there), rewrites the value label beside
// it and asks for a fresh preview, so the user sees the effect while dragging. Qt reports the
// new position through actionTriggered before the value is set, so the handler reads
// sliderPosition(); valueChanged is never used because refreshes set values too.
#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/panels/room.h"
#include "shell/ui_text.h"

#include <QAbstractSlider>
#include <QLabel>

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace vemo::gui {
namespace {

// Turns slider movement into project changes. connect_side_panel_controls attaches the known
// sliders, and on_trackbar then finds the slider's record in editor.child_controls, picks a branch
// by its id, converts the integer position to the project's unit and updates the label. Changes
// end in host.on_project_changed. During a mouse drag editor.gesture_active is set, and releasing
// the slider calls host.commit_gesture. The controls must be in editor.child_controls before the
// connecting is done.
template <typename T> bool valid(const std::vector<T>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Called for each slider step, so equal text is skipped, as is a control that has no label.
void set_label(QLabel* label, const QString& text) {
    if (label && label->text() != text)
        label->setText(text);
}

// The tests are ranges, so they depend on the numeric order of the ids: the equaliser bands, for
// one, are covered by lying between audio volume and pan. A new slider needs an id inside a range
// here and a branch in on_trackbar.
bool is_side_panel_slider(int id) {
    return (id >= kBrightnessSlider && id <= kFilmGrainSlider) || id == kMusicVolumeSlider ||
           id == kDuckingStrengthSlider || (id >= kAudioVolumeSlider && id <= kAudioPanSlider) ||
           (id >= kOverlaySizeSlider && id <= kOverlayVolumeSlider);
}

} // namespace

// Applies one slider step. Widgets that are no slider, have no record or carry an id without a
// branch are ignored, and so are clip and overlay sliders while no valid item is selected; none of
// these reaches on_project_changed.
void PanelsRoom::on_trackbar(QWidget* trackbar) {
    auto* slider = qobject_cast<QAbstractSlider*>(trackbar);
    if (!slider)
        return;
    const ChildControl* record = nullptr;
    for (const ChildControl& c : editor.child_controls)
        if (c.widget == slider) {
            record = &c;
            break;
        }
    if (!record)
        return;
    const int id = record->id;
    QLabel* value_label = record->value;
    QLabel* caption = record->label;
    const int position = slider->sliderPosition();
    const double tolerance = half_frame(editor.project.fps);
    // Set by the grade and audio clip branches. Music volume, ducking strength and overlay volume
    // leave it false and ask for no frame, and the overlay picture branch makes its own request.
    bool preview_after = false;

    if (id >= kBrightnessSlider && id <= kFilmGrainSlider) {
        Grade& grade = host.grade_target();
        // Brightness, contrast and saturation are stored as hundredths of the position, grain as
        // the position itself: 35 gives a contrast of 0.35 but a grain of 35.
        const double v = position / 100.0;
        if (id == kBrightnessSlider)
            grade.brightness = v;
        else if (id == kContrastSlider)
            grade.contrast = v;
        else if (id == kSaturationSlider)
            grade.saturation = v;
        else
            grade.grain = position;
        set_label(value_label, id == kFilmGrainSlider
                                   ? q(fmt::format("{}", std::lround(grade.grain)))
                                   : q(fmt::format("{:.2f}", v)));
        preview_after = true;
    } else if (id == kMusicVolumeSlider) {
        editor.project.audio.music_volume = position / 100.0;
        set_label(value_label,
                  q(fmt::format("{}%", std::lround(editor.project.audio.music_volume * 100))));
    } else if (id == kDuckingStrengthSlider) {
        editor.project.audio.duck_ratio = position;
        set_label(value_label, q(fmt::format("{}x", std::lround(editor.project.audio.duck_ratio))));
    } else if (id >= kAudioVolumeSlider && id <= kAudioPanSlider) {
        if (!valid(editor.project.audio_clips, editor.selection.audio))
            return;
        AudioClip& clip =
            editor.project.audio_clips[static_cast<std::size_t>(editor.selection.audio)];
        // Time relative to the clip's start, not clamped to its length; it is used below to look
        // for an existing keyframe.
        const double local = editor.playhead - clip.start;
        if (id == kAudioVolumeSlider) {
            const double v = position / 100.0;
            const ItemTime at =
                item_time(editor.playhead, clip.start, audio_clip_length(clip), tolerance);
            if (!clip.volume_keyframes.empty() && at.within) {
                // Takes the whole state at this time, so a keyframe added by a volume change also
                // holds the pan and band values that applied there.
                VolumeKeyframe state = volume_keyframe_at(clip, at.clamped);
                state.volume = v;
                state.time = at.clamped;
                upsert_keyframe(clip.volume_keyframes, state, tolerance);
            } else {
                clip.volume = v;
            }
            // Shows `v` and not clip.volume, because the value may have gone into a keyframe.
            // Rounding matters here: 0.29 * 100 comes out just under 29 in floating point and
            // would be cut to 28.
            set_label(value_label, q(fmt::format("{}%", std::lround(v * 100))));
            refresh_audio_clip_list();
        } else {
            // Pan and the bands go into a keyframe only when one sits at the playhead: a move
            // elsewhere changes the clip's own value and adds no keyframe.
            VolumeKeyframe* keyframe = find_volume_keyframe(clip, local, tolerance);
            if (id == kAudioPanSlider) {
                const double v = position / 100.0;
                (keyframe ? keyframe->pan : clip.pan) = v;
                // The sign is always written: 0.25 shows as +25% and -0.5 as -50%.
                set_label(value_label, q(fmt::format("{:+.0f}%", v * 100)));
            } else {
                // Positions count tenths of a decibel, so -35 means -3.5 dB.
                const double db = position / 10.0;
                // Binds a reference to the field itself, in the keyframe if one was found and
                // otherwise in the clip, so the single assignment below reaches the right place.
                double& band =
                    id == kAudioLowEqSlider   ? (keyframe ? keyframe->eq_low_db : clip.eq_low_db)
                    : id == kAudioMidEqSlider ? (keyframe ? keyframe->eq_mid_db : clip.eq_mid_db)
                                              : (keyframe ? keyframe->eq_high_db : clip.eq_high_db);
                band = db;
                set_label(value_label, q(fmt::format("{:.1f} dB", db)));
            }
        }
        preview_after = true;
    } else if (id == kOverlayVolumeSlider) {
        if (!valid(editor.project.video_overlays, editor.selection.overlay))
            return;
        VideoOverlay& overlay =
            editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
        overlay.volume = position / 100.0;
        // Overlay volume and opacity have their figure in the caption itself, so the name is
        // written again with it, as in "name - 50%".
        set_label(caption, q(fmt::format("{} - {:.0f}%", ui_text(TextId::volume).toStdString(),
                                         overlay.volume * 100)));
    } else if (id >= kOverlaySizeSlider && id <= kOverlayOpacitySlider) {
        if (!valid(editor.project.video_overlays, editor.selection.overlay))
            return;
        VideoOverlay& overlay =
            editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
        const double h = position / 100.0;
        // Generic so that the same choice of field serves both the overlay and its keyframe type,
        // which share these member names. The last case takes the remaining id of the range,
        // opacity.
        const auto set_field = [id, h](auto& target) {
            if (id == kOverlaySizeSlider)
                target.width = h;
            else if (id == kOverlayXSlider)
                target.x = h;
            else if (id == kOverlayYSlider)
                target.y = h;
            else
                target.opacity = h;
        };
        const ItemTime at =
            item_time(editor.playhead, overlay.start, overlay_length(overlay), tolerance);
        if (!overlay.keyframes.empty() && at.within) {
            // The state is sampled first and one field replaced, so a new keyframe does not
            // disturb the overlay's other values at this time.
            OverlayKeyframe state = overlay_keyframe_at(overlay, at.clamped);
            set_field(state);
            state.time = at.clamped;
            upsert_keyframe(overlay.keyframes, state, tolerance);
        } else {
            set_field(overlay);
        }
        if (id == kOverlayOpacitySlider)
            set_label(caption, q(fmt::format("{} - {:.0f}%", ui_text(TextId::opacity).toStdString(),
                                             h * 100)));
        refresh_overlay_list();
        host.request_preview_frame();
        repaint_timeline_view(*this);
    } else {
        return;
    }

    host.on_project_changed();
    if (preview_after) {
        host.request_preview_frame();
        repaint_timeline_view(*this);
    }
}

// Meant to be called once: the connections are lambdas, which Qt cannot recognise as duplicates,
// so a second call would handle each step twice.
void PanelsRoom::connect_side_panel_controls() {
    // Serves as the context object of the connections, so Qt removes them when the window is
    // destroyed. Without a window nothing is connected.
    QWidget* frame = host.window();
    if (!frame)
        return;
    for (const ChildControl& c : editor.child_controls) {
        auto* slider = qobject_cast<QAbstractSlider*>(c.widget.data());
        if (!slider || !is_side_panel_slider(c.id))
            continue;
        QObject::connect(slider, &QAbstractSlider::actionTriggered, frame, [this, slider](int a) {
            if (editor.closing || a == QAbstractSlider::SliderNoAction)
                return;
            // Only a drag with the handle held down counts as a gesture. Keys and the mouse wheel
            // also arrive here, but have no release to end one. The flag is set before on_trackbar
            // so that it already holds when the change is reported.
            if (a == QAbstractSlider::SliderMove && slider->isSliderDown())
                editor.gesture_active = true;
            on_trackbar(slider);
        });
        QObject::connect(slider, &QAbstractSlider::sliderReleased, frame, [this] {
            if (!editor.closing)
                host.commit_gesture();
        });
    }
    connect_filters_dropdown();
}

} // namespace vemo::gui
