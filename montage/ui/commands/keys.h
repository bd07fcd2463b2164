// commands/: what the controls and keys set going: the dispatcher, keys, project and file
// commands, import, the export page, slides, the progress popup, autosave and recovery.
//
// The montage editor's keyboard shortcuts as data: which command a key press stands for, given
// the modifiers, the kind of control holding the focus and the project's state. Pure functions,
// safe from any thread except classify_key_focus (user-interface thread).
#pragma once

#include "montage/ui/controls/playhead_item.h"

#include <Qt>

class QWidget;

namespace vemo::gui {

// How the focused control treats keys: edits keep every key but save, save-as and help;
// list-like controls keep the navigation keys; a check box keeps Space.
enum class KeyFocus { kOther, kEdit, kListLike, kCheckLike };

KeyFocus classify_key_focus(const QWidget* focus);

enum class KeyCommand {
    kNone,
    kSave,
    kSaveAs,
    kHelp,
    kUndo,
    kRedo,
    kCopyRange,
    kCutRange,      // keeps the removed range's space
    kCutRangeClose, // closes the gap
    kPasteAtPlayhead,
    kTogglePlayback,
    kSeekSnapped, // to `value`
    kSplitClip,
    kSplitAudioClip,
    kZoomAtPlayhead, // to `value`
    kSetIn,
    kSetOut,
};

struct KeyDecision {
    KeyCommand command = KeyCommand::kNone;
    double value = 0;
};

struct KeyState {
    int key = 0; // Qt::Key
    Qt::KeyboardModifiers modifiers;
    KeyFocus focus = KeyFocus::kOther;
    bool has_clips = false;
    bool range_active = false;
    bool rtl = false;
    int page = 0;
    double frame_rate = 30;
    double playhead = 0;
    double duration = 0;
    double zoom = 1;
};

// The command a key press stands for; kNone lets the key travel on to the focused control.
// Alt (not AltGr) held never maps to a command.
KeyDecision decide_key(const KeyState& state);

} // namespace vemo::gui
