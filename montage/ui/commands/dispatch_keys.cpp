// The editor's keyboard shortcuts: the application-wide key filter hands every key press here
// first; the decision table is montage/ui/commands/keys.h.
#include "montage/model/timeline.h"
#include "montage/ui/commands/keys.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vemo::gui {

namespace {

// The widget a key event is aimed at, when it lies inside `frame`'s own window: dialogs and the
// busy overlay are windows of their own and get no editor keys.
bool inside_frame(QWidget* frame, QObject* target) {
    auto* widget = qobject_cast<QWidget*>(target);
    return widget && frame && (widget == frame || frame->isAncestorOf(widget));
}

// The control whose class decides: the focused one when the press reached `target` on its way
// up from it (a key the control ignored travels to its parents), else the target itself.
QWidget* deciding_control(QObject* target) {
    auto* widget = qobject_cast<QWidget*>(target);
    QWidget* focus = QApplication::focusWidget();
    if (widget && focus && focus != widget && widget->isAncestorOf(focus))
        return focus;
    return widget;
}

} // namespace

bool MontageWindow::pretranslate_key(QObject* target, QEvent* event) {
    if (!event || event->type() != QEvent::KeyPress || closing)
        return false;
    QWidget* frame = window();
    if (!frame || !frame->isEnabled() || !inside_frame(frame, target))
        return false;
    if (busy.overlay && busy.overlay->isVisible())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);

    KeyState state;
    state.key = key->key();
    state.modifiers = key->modifiers();
    state.focus = classify_key_focus(deciding_control(target));
    state.has_clips = !project.clips.empty();
    state.range_active = timeline_room.range.active;
    state.rtl = ui_is_rtl();
    state.page = page;
    state.frame_rate = project.fps;
    state.playhead = playhead;
    state.duration = project_duration(project);
    state.zoom = timeline_room.timeline_zoom;
    const KeyDecision decision = decide_key(state);

    switch (decision.command) {
    case KeyCommand::kNone:
        return false;
    case KeyCommand::kSave:
    case KeyCommand::kSaveAs:
        apply_focused_edit();
        on_save_project(decision.command == KeyCommand::kSaveAs);
        break;
    case KeyCommand::kHelp:
        if (help_page)
            help_page(frame);
        break;
    case KeyCommand::kUndo:
        undo();
        break;
    case KeyCommand::kRedo:
        redo();
        break;
    case KeyCommand::kCopyRange:
        timeline_room.copy_range();
        break;
    case KeyCommand::kCutRange:
    case KeyCommand::kCutRangeClose:
        timeline_room.cut_range(decision.command == KeyCommand::kCutRangeClose);
        break;
    case KeyCommand::kPasteAtPlayhead:
        timeline_room.paste_range(-1);
        break;
    case KeyCommand::kTogglePlayback:
        toggle_playback();
        break;
    case KeyCommand::kSeekSnapped:
        timeline_room.seek_snapped(decision.value);
        break;
    case KeyCommand::kSplitClip:
        timeline_room.split_clip_at_playhead();
        break;
    case KeyCommand::kSplitAudioClip:
        timeline_room.split_audio_clip_at_playhead();
        break;
    case KeyCommand::kZoomAtPlayhead:
        timeline_room.zoom_timeline_at(decision.value, -1);
        break;
    case KeyCommand::kSetIn:
    case KeyCommand::kSetOut:
        timeline_room.set_in_out_at_playhead(decision.command == KeyCommand::kSetIn);
        break;
    }
    return true;
}

void MontageWindow::apply_focused_edit() {
    QWidget* frame = window();
    QWidget* focus = QApplication::focusWidget();
    if (!frame || !focus || focus == frame || !frame->isAncestorOf(focus) ||
        classify_key_focus(focus) != KeyFocus::kEdit)
        return;
    // Taking the focus runs the edit's focus-out handling, which applies its text.
    frame->setFocus(Qt::OtherFocusReason);
    if (QApplication::focusWidget() == focus)
        // Without an active window Qt moves no focus: apply it as the focus-out would.
        on_command(focus->objectName().toInt(), kKillFocus);
}

} // namespace vemo::gui
