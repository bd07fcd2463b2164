// The Audio tracks page (the selected audio clip's timing, fades, volume, pan, bands and noise
// reduction) and the music block of the Filters page. Typed times that do not read keep the old
// value; out-of-range values are clamped without a word.
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/room.h"
#include "montage/ui/panels/trackbars_fields.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vemo::gui {

using namespace panel_fields;

// Carries values both ways between the controls of the two blocks and the project: the apply
// methods read the edits, clamp and store them, the refresh methods write the stored state back.
// The selected clip is found through editor.selection.audio, a row in the project's audio clips
// that can be -1 or out of date, so it is checked before it is used as an index. Fades, volume,
// pan, bands and noise reduction are shown as evaluated at the playhead. An edit reaches the model
// first, and the host is told of the change afterwards.
void PanelsRoom::apply_audio_clip_fields() {
    if (!valid_row(editor.project.audio_clips, editor.selection.audio))
        return;
    AudioClip& clip = editor.project.audio_clips[static_cast<std::size_t>(editor.selection.audio)];
    double v = 0;
    // A start typed as 35 in a 20 s project becomes 20. The inner max keeps the upper bound from
    // dropping below 0, which std::clamp does not allow.
    if (read_time(host.control(kAudioStartEdit), v))
        clip.start = std::clamp(v, 0.0, std::max(0.0, project_duration(editor.project)));
    // In and Out get just a lower bound here; how they relate to each other and to the source
    // length is settled by fit_source_range once both are read.
    if (read_time(host.control(kAudioInEdit), v))
        clip.in = std::max(v, 0.0);
    if (read_time(host.control(kAudioOutEdit), v))
        clip.out = std::max(v, 0.0);

    // Keyframe times count from the clip's start, so playhead 12 with start 10 looks for a
    // keyframe around 2 s. The start used is the one stored a few lines above.
    VolumeKeyframe* target =
        find_volume_keyframe(clip, editor.playhead - clip.start, half_frame(editor.project.fps));
    // A keyframe under the playhead takes the fade; without one the clip's own fade changes. A
    // typed 45 is stored as 30.
    if (read_time(host.control(kAudioFadeInEdit), v))
        (target ? target->fade_in : clip.fade_in) = std::clamp(v, 0.0, 30.0);
    if (read_time(host.control(kAudioFadeOutEdit), v))
        (target ? target->fade_out : clip.fade_out) = std::clamp(v, 0.0, 30.0);

    fit_source_range(clip.in, clip.out, clip.source_duration);
    normalise_project(editor.project);
    refresh_audio_clip_list();
    // Reported after fitting and normalising, so the host sees the final values and not the raw
    // typed ones.
    host.on_project_changed();
    host.request_preview_frame();
    repaint_timeline_view(*this);
}

// Fills the controls from the selected clip at the playhead, or blanks and disables them when no
// valid clip is selected.
void PanelsRoom::refresh_audio_clip_inspector() {
    const bool ok = valid_row(editor.project.audio_clips, editor.selection.audio);
    // Walks the ids numerically, so it depends on these controls having consecutive ids; a new id
    // placed inside the range is switched along with them.
    for (int id = kAudioStartEdit; id <= kAudioAddKeyframeButton; ++id)
        enable(host.control(id), ok);
    // Off until the last lines find a keyframe under the playhead; the early return below leaves
    // it off.
    enable(host.control(kAudioRemoveKeyframeButton), false);
    enable(host.control(kRemoveAudioButton), ok);
    enable(host.control(kSplitAudioButton), ok);
    // Null when the control was not made or has no read-out.
    const auto value_label = [this](int id) -> QLabel* {
        const ChildControl* c = host.child_control(id);
        return c ? c->value.data() : nullptr;
    };
    const auto slider = [this](int id) { return qobject_cast<QSlider*>(host.control(id)); };

    if (!ok) {
        for (int id = kAudioStartEdit; id <= kAudioFadeOutEdit; ++id)
            set_text_unless_focused(host.control(id), QString());
        for (int id : {kAudioVolumeSlider, kAudioPanSlider, kAudioLowEqSlider, kAudioMidEqSlider,
                       kAudioHighEqSlider})
            set_slider_value(host.control(id), 0);
        set_label_text(value_label(kAudioVolumeSlider), QStringLiteral("0%"));
        set_label_text(value_label(kAudioPanSlider), QStringLiteral("0%"));
        for (int id : {kAudioLowEqSlider, kAudioMidEqSlider, kAudioHighEqSlider})
            set_label_text(value_label(id), QStringLiteral("0.0 dB"));
        set_check(host.control(kAudioNoiseReductionCheck), false);
        // Must leave here: the code below indexes the clip list with the selection.
        return;
    }

    const AudioClip& clip =
        editor.project.audio_clips[static_cast<std::size_t>(editor.selection.audio)];
    set_text_unless_focused(host.control(kAudioStartEdit), timecode_text(clip.start));
    set_text_unless_focused(host.control(kAudioInEdit), timecode_text(clip.in));
    // An out point not above In counts as unset, and the source length is shown instead: in 2, out
    // 0 and a 10 s source show 10. If that is unknown too, the field is left empty.
    const double shown_out = clip.out > clip.in ? clip.out : clip.source_duration;
    set_text_unless_focused(host.control(kAudioOutEdit),
                            shown_out > 0 ? timecode_text(shown_out) : QString());

    // Can be negative or beyond the clip's end when the playhead is elsewhere; the state is still
    // evaluated, and just the keyframe buttons depend on the range.
    const double t = editor.playhead - clip.start;
    const VolumeKeyframe state = volume_keyframe_at(clip, t);
    set_text_unless_focused(host.control(kAudioFadeInEdit), timecode_text(state.fade_in));
    set_text_unless_focused(host.control(kAudioFadeOutEdit), timecode_text(state.fade_out));
    // Rounded once so that slider and read-out agree: a volume of 1.25 gives 125 and "125%".
    const long volume = std::lround(state.volume * 100);
    set_slider_value(host.control(kAudioVolumeSlider), static_cast<int>(volume));
    set_label_text(value_label(kAudioVolumeSlider),
                   QString::fromStdString(fmt::format("{}%", volume)));
    // While the pan slider has focus its handle is left alone, but the read-out below still
    // follows the clip.
    if (QSlider* pan = slider(kAudioPanSlider); pan && !pan->hasFocus())
        set_slider_value(pan, static_cast<int>(std::lround(state.pan * 100)));
    // The sign is always written: 0.25 shows "+25%" and 0 shows "+0%".
    set_label_text(value_label(kAudioPanSlider),
                   QString::fromStdString(fmt::format("{:+.0f}%", state.pan * 100)));
    set_db_slider(slider(kAudioLowEqSlider), value_label(kAudioLowEqSlider), state.eq_low_db);
    set_db_slider(slider(kAudioMidEqSlider), value_label(kAudioMidEqSlider), state.eq_mid_db);
    set_db_slider(slider(kAudioHighEqSlider), value_label(kAudioHighEqSlider), state.eq_high_db);
    set_check(host.control(kAudioNoiseReductionCheck), state.noise_reduction);

    // Same half-frame tolerance as in apply_audio_clip_fields, so Remove is offered for the
    // keyframe that the fade edits would change.
    const double tolerance = half_frame(editor.project.fps);
    const bool within = t >= -tolerance && t <= audio_clip_length(clip) + tolerance;
    enable(host.control(kAudioAddKeyframeButton), within);
    enable(host.control(kAudioRemoveKeyframeButton),
           within && has_keyframe_near(clip.volume_keyframes, t, tolerance));
}

void PanelsRoom::remove_selected_audio_clips() {
    std::vector<int> rows;
    // Rows that no longer exist are dropped here, so the erasing below stays in range.
    for (int row : effective_selection(editor.selection.multi_audio, editor.selection.audio))
        if (valid_row(editor.project.audio_clips, row))
            rows.push_back(row);
    if (rows.empty())
        return;
    // Erases from the back so that earlier indexes stay valid: with rows 1 and 3, erasing 1 first
    // would move 3 to 2. This needs the rows in ascending order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        editor.project.audio_clips.erase(editor.project.audio_clips.begin() + *it);
    editor.selection.multi_audio.clear();
    // Selects what moved into the first removed place: taking 1 and 3 from five clips selects 1,
    // taking the last one (4) selects 3.
    editor.selection.audio =
        editor.project.audio_clips.empty()
            ? -1
            : std::clamp(rows.front(), 0, static_cast<int>(editor.project.audio_clips.size()) - 1);
    host.on_project_changed();
    refresh_after_change();
}

void PanelsRoom::apply_music_fields() {
    editor.project.audio.music = path_from_text(get_window_text(host.control(kMusicFileEdit)));
    // Text that does not parse falls back to the stored fade, and the clamp applies to either:
    // "40" becomes 30.
    editor.project.audio.fade_in =
        std::clamp(parse_double_or(get_window_text(host.control(kMusicFadeInEdit)),
                                   editor.project.audio.fade_in),
                   0.0, 30.0);
    editor.project.audio.fade_out =
        std::clamp(parse_double_or(get_window_text(host.control(kMusicFadeOutEdit)),
                                   editor.project.audio.fade_out),
                   0.0, 30.0);
    // Writes the clamped numbers back before the change is reported.
    refresh_project_audio();
    host.on_project_changed();
}

void PanelsRoom::refresh_project_audio() {
    refresh_grade_controls();
    const ProjectAudio& audio = editor.project.audio;
    const auto value_label = [this](int id) -> QLabel* {
        const ChildControl* c = host.child_control(id);
        return c ? c->value.data() : nullptr;
    };
    const long volume = std::lround(audio.music_volume * 100);
    set_slider_value(host.control(kMusicVolumeSlider), static_cast<int>(volume));
    set_label_text(value_label(kMusicVolumeSlider),
                   QString::fromStdString(fmt::format("{}%", volume)));
    set_text_unless_focused(host.control(kMusicFileEdit), text_from_path(audio.music));
    set_text_unless_focused(host.control(kMusicFadeInEdit),
                            QString::fromStdString(fmt::format("{:.2f}", audio.fade_in)));
    set_text_unless_focused(host.control(kMusicFadeOutEdit),
                            QString::fromStdString(fmt::format("{:.2f}", audio.fade_out)));
    set_check(host.control(kDuckMusicCheck), audio.duck);
    set_check(host.control(kMuteOriginalCheck), audio.mute);
    // Only the display is rounded: a ratio of 3.6 shows as "4x" and stays 3.6 in the project.
    const long ratio = std::lround(audio.duck_ratio);
    set_slider_value(host.control(kDuckingStrengthSlider), static_cast<int>(ratio));
    set_label_text(value_label(kDuckingStrengthSlider),
                   QString::fromStdString(fmt::format("{}x", ratio)));
    if (auto* speed = qobject_cast<QComboBox*>(host.control(kDuckingSpeedCombo))) {
        // Blocks the combo's signals so that filling it in does not look like a choice by the
        // user.
        const QSignalBlocker quiet(speed);
        // A speed outside 0 to 2 is shown as 1 without changing the project. The count check below
        // leaves a combo with too few entries as it is.
        const int index = audio.duck_speed >= 0 && audio.duck_speed <= 2 ? audio.duck_speed : 1;
        if (index < speed->count())
            speed->setCurrentIndex(index);
    }
    enable(host.control(kDuckingStrengthSlider), audio.duck);
    enable(host.control(kDuckingSpeedCombo), audio.duck);
}

void PanelsRoom::browse_music_file() {
    FileRequest request;
    request.kind = FileRequest::Kind::open_one;
    request.title = ui_text(TextId::music_file);
    request.filters = filters_from_text(ui_text(TextId::media_files_filter));
    request.start = text_from_path(editor.project.audio.music);
    // An empty answer means nothing was chosen, and the project stays untouched.
    const QStringList chosen = editor.file_picker(host.window(), request);
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return;
    // Stores the path directly instead of calling apply_music_fields, so half-typed fades are not
    // read along with it.
    editor.project.audio.music = path_from_text(chosen.front());
    set_control_text(host.control(kMusicFileEdit), chosen.front());
    host.on_project_changed();
}

} // namespace vemo::gui
