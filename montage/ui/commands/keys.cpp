/*
 * Turns a key press into one editor command or none, without carrying anything out or keeping
 * state. classify_key_focus yields the KeyFocus that KeyState carries, and decide_key works from
 * that struct alone. Its checks run in a fixed order: save and help, then the edits that keep all
 * other keys, then the Ctrl commands, and last the keys that need a clip. Moving a check changes
 * which control loses a key.
 */
#include "montage/ui/commands/keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

namespace vemo::gui {

KeyFocus classify_key_focus(const QWidget* focus) {
    if (!focus)
        return KeyFocus::kOther;
    // A spin box's keys go to its line edit, so it counts as an edit too.
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus))
        return KeyFocus::kEdit;
    if (qobject_cast<const QAbstractItemView*>(focus) || qobject_cast<const QComboBox*>(focus) ||
        qobject_cast<const QAbstractSlider*>(focus))
        return KeyFocus::kListLike;
    if (qobject_cast<const QCheckBox*>(focus) || qobject_cast<const QRadioButton*>(focus))
        return KeyFocus::kCheckLike;
    return KeyFocus::kOther;
}

namespace {

// Both signs share a key on common keyboards, so zooming in works with or without Shift.
bool is_plus(int key) {
    return key == Qt::Key_Plus || key == Qt::Key_Equal;
}
bool is_minus(int key) {
    return key == Qt::Key_Minus || key == Qt::Key_Underscore;
}

} // namespace

KeyDecision decide_key(const KeyState& s) {
    const bool ctrl = s.modifiers & Qt::ControlModifier;
    const bool shift = s.modifiers & Qt::ShiftModifier;
    if (s.modifiers & Qt::AltModifier)
        return {};
    const int key = s.key;

    // Saving and help act whatever holds the focus, edits included.
    if (ctrl && key == Qt::Key_S)
        return {shift ? KeyCommand::kSaveAs : KeyCommand::kSave};
    if (key == Qt::Key_F1 && !ctrl && !shift)
        return {KeyCommand::kHelp};
    if (s.focus == KeyFocus::kEdit)
        return {};
    const bool in_list = s.focus == KeyFocus::kListLike;

    if (ctrl) {
        if (key == Qt::Key_Z && !shift)
            return {KeyCommand::kUndo};
        if (key == Qt::Key_Y && !shift)
            return {KeyCommand::kRedo};
        // A list keeps Ctrl+C, X and V for itself, while undo and redo above act there too. A Ctrl
        // key not matched here goes on to the switch, where Ctrl+B is found.
        if (!in_list) {
            if (key == Qt::Key_C && s.range_active)
                return {KeyCommand::kCopyRange};
            if (key == Qt::Key_X && s.range_active)
                return {shift ? KeyCommand::kCutRangeClose : KeyCommand::kCutRange};
            if (key == Qt::Key_V)
                return {KeyCommand::kPasteAtPlayhead};
        }
    }
    // Comes after the Ctrl commands, so undo, redo and paste also work in a project without clips.
    if (!s.has_clips)
        return {};

    switch (key) {
    case Qt::Key_Space:
        if (!ctrl && s.focus != KeyFocus::kCheckLike)
            return {KeyCommand::kTogglePlayback};
        return {};
    case Qt::Key_End:
        return in_list ? KeyDecision{} : KeyDecision{KeyCommand::kSeekSnapped, s.duration};
    case Qt::Key_Home:
        return in_list ? KeyDecision{} : KeyDecision{KeyCommand::kSeekSnapped, 0.0};
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (ctrl || in_list)
            return {};
        const double step = shift ? 1.0 : frame_step(s.frame_rate);
        // In a right-to-left layout the arrows swap: with the playhead at 2.0, Shift+Left seeks to
        // 3.0.
        const bool forward = (key == Qt::Key_Right) != s.rtl;
        return {KeyCommand::kSeekSnapped, s.playhead + (forward ? step : -step)};
    }
    case Qt::Key_B:
        // B splits only with Ctrl and without Shift, S only without both; each leaves the switch
        // for the shared split below.
        if (!ctrl || shift)
            return {};
        break;
    case Qt::Key_S:
        if (ctrl || shift)
            return {};
        break;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return ctrl ? KeyDecision{} : KeyDecision{KeyCommand::kSetIn};
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return ctrl ? KeyDecision{} : KeyDecision{KeyCommand::kSetOut};
    default:
        // Zoom goes by doubling and halving, so one step each way returns to the same value.
        if (!ctrl && !in_list && is_plus(key))
            return {KeyCommand::kZoomAtPlayhead, s.zoom * 2};
        if (!ctrl && !in_list && is_minus(key))
            return {KeyCommand::kZoomAtPlayhead, s.zoom * 0.5};
        return {};
    }
    // Ctrl+B and S: split at the playhead, the audio track's clip on the Audio page.
    return {s.page == 6 ? KeyCommand::kSplitAudioClip : KeyCommand::kSplitClip};
}

} // namespace vemo::gui
