/*
 * Checks how a key press becomes a command. A KeyState carries the key, its modifiers, the kind of
 * control that has the focus and a few facts about the project, and decide_key turns it into a
 * command, with a target value for seeking and zooming. One test runs a table of such states, and
 * another checks the computed targets. The last covers classify_key_focus, which sorts a widget
 * into the focus kinds that decide_key relies on to leave a key to an edit, a list or a check box.
 */
#include "montage/ui/commands/keys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace vemo::gui {
namespace {

constexpr auto kNoMods = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;

// One row of the command table. The name is printed when the row fails. What a row does not give,
// such as zoom, page and frame rate, keeps the defaults of KeyState.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    KeyFocus focus;
    bool has_clips;
    bool range;
    KeyCommand expected;
};

// The playhead stands at 2 s of 10, inside the timeline, so no row depends on being at either end.
KeyState state_for(const KeyCase& c) {
    KeyState s;
    s.key = c.key;
    s.modifiers = c.mods;
    s.focus = c.focus;
    s.has_clips = c.has_clips;
    s.range_active = c.range;
    s.playhead = 2;
    s.duration = 10;
    return s;
}

TEST(MontageKeys, CommandTable) {
    using F = KeyFocus;
    using K = KeyCommand;
    // Each row builds its own state, so rows can be added in any order. Many come in pairs that
    // differ in one modifier or in the focus, to fix where a shortcut stops. A row expecting kNone
    // means the key is not taken here and stays with the focused control.
    const KeyCase cases[] = {
        {"Ctrl+S in an edit saves", Qt::Key_S, kCtrl, F::kEdit, false, false, K::kSave},
        {"Ctrl+Shift+S saves as", Qt::Key_S, kCtrl | kShift, F::kEdit, true, false, K::kSaveAs},
        {"F1 anywhere is help", Qt::Key_F1, kNoMods, F::kEdit, false, false, K::kHelp},
        {"Shift+F1 is not", Qt::Key_F1, kShift, F::kOther, true, false, K::kNone},
        {"Ctrl+Z in an edit is the edit's", Qt::Key_Z, kCtrl, F::kEdit, true, false, K::kNone},
        {"Ctrl+Z in a list undoes", Qt::Key_Z, kCtrl, F::kListLike, true, false, K::kUndo},
        {"Ctrl+Shift+Z is nothing", Qt::Key_Z, kCtrl | kShift, F::kOther, true, false, K::kNone},
        {"Ctrl+Y redoes, empty project too", Qt::Key_Y, kCtrl, F::kOther, false, false, K::kRedo},
        {"Home in a list is the list's", Qt::Key_Home, kNoMods, F::kListLike, true, false,
         K::kNone},
        {"Ctrl+C without a range travels on", Qt::Key_C, kCtrl, F::kOther, true, false, K::kNone},
        {"Ctrl+C with a range copies", Qt::Key_C, kCtrl, F::kOther, true, true, K::kCopyRange},
        {"Ctrl+C in a list is the list's", Qt::Key_C, kCtrl, F::kListLike, true, true, K::kNone},
        {"Ctrl+X keeps the space", Qt::Key_X, kCtrl, F::kOther, true, true, K::kCutRange},
        {"Ctrl+Shift+X closes the gap", Qt::Key_X, kCtrl | kShift, F::kOther, true, true,
         K::kCutRangeClose},
        {"Ctrl+V pastes without a range", Qt::Key_V, kCtrl, F::kOther, false, false,
         K::kPasteAtPlayhead},
        {"Space plays", Qt::Key_Space, kNoMods, F::kOther, true, false, K::kTogglePlayback},
        {"Space in a list plays", Qt::Key_Space, kNoMods, F::kListLike, true, false,
         K::kTogglePlayback},
        {"Space on a check box is the box's", Qt::Key_Space, kNoMods, F::kCheckLike, true, false,
         K::kNone},
        {"Ctrl+Space is nothing", Qt::Key_Space, kCtrl, F::kOther, true, false, K::kNone},
        {"S splits", Qt::Key_S, kNoMods, F::kListLike, true, false, K::kSplitClip},
        {"Shift+S is nothing", Qt::Key_S, kShift, F::kOther, true, false, K::kNone},
        {"Ctrl+B splits", Qt::Key_B, kCtrl, F::kOther, true, false, K::kSplitClip},
        {"Ctrl+Shift+B is nothing", Qt::Key_B, kCtrl | kShift, F::kOther, true, false, K::kNone},
        {"B alone is nothing", Qt::Key_B, kNoMods, F::kOther, true, false, K::kNone},
        {"[ sets in", Qt::Key_BracketLeft, kNoMods, F::kListLike, true, false, K::kSetIn},
        {"{ (shifted [) sets in", Qt::Key_BraceLeft, kShift, F::kOther, true, false, K::kSetIn},
        {"] sets out", Qt::Key_BracketRight, kNoMods, F::kOther, true, false, K::kSetOut},
        {"} sets out", Qt::Key_BraceRight, kShift, F::kOther, true, false, K::kSetOut},
        {"+ in a list is the list's", Qt::Key_Plus, kNoMods, F::kListLike, true, false, K::kNone},
        {"Ctrl+= is nothing", Qt::Key_Equal, kCtrl, F::kOther, true, false, K::kNone},
        {"Alt+Space is nothing", Qt::Key_Space, Qt::AltModifier, F::kOther, true, false, K::kNone},
        {"Alt+Ctrl+S is nothing", Qt::Key_S, Qt::AltModifier | kCtrl, F::kOther, true, false,
         K::kNone},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(decide_key(state_for(c)).command, c.expected) << c.name;

    // An empty project consumes none of the playhead and edit keys.
    for (int key : {int(Qt::Key_Space), int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Home),
                    int(Qt::Key_End), int(Qt::Key_S), int(Qt::Key_Plus), int(Qt::Key_Minus),
                    int(Qt::Key_BracketLeft), int(Qt::Key_BracketRight)}) {
        // Only the key is set, so this state has no clips, and that alone must be enough to refuse
        // all these keys.
        KeyState s;
        s.key = key;
        EXPECT_EQ(decide_key(s).command, KeyCommand::kNone) << key;
    }
    // Ctrl+B needs its own check because the loop sets no modifiers, and B alone does nothing even
    // with clips.
    KeyState ctrl_b;
    ctrl_b.key = Qt::Key_B;
    ctrl_b.modifiers = kCtrl;
    EXPECT_EQ(decide_key(ctrl_b).command, KeyCommand::kNone);
}

TEST(MontageKeys, SeekZoomAndSplitTargets) {
    KeyState s;
    s.has_clips = true;
    s.frame_rate = 25;
    s.playhead = 2;
    s.duration = 12.5;
    // Zooming in doubles this value and zooming out halves it, so the checks below expect 8 or 2.
    s.zoom = 4;
    // Each call changes a copy, so keys do not affect one another. The lambda refers to s itself,
    // so the direction and the page set further down apply to the calls after them.
    const auto with = [&](int key, Qt::KeyboardModifiers mods) {
        KeyState k = s;
        k.key = key;
        k.modifiers = mods;
        return decide_key(k);
    };
    EXPECT_EQ(with(Qt::Key_Right, kNoMods).command, KeyCommand::kSeekSnapped);
    // At 25 fps one frame is 0.04 s, so the arrows lead from 2 to 2.04 or 1.96. With Shift the
    // step is a whole second.
    EXPECT_DOUBLE_EQ(with(Qt::Key_Right, kNoMods).value, 2.04);
    EXPECT_DOUBLE_EQ(with(Qt::Key_Left, kNoMods).value, 1.96);
    EXPECT_DOUBLE_EQ(with(Qt::Key_Right, kShift).value, 3.0);
    EXPECT_EQ(with(Qt::Key_Right, kCtrl).command, KeyCommand::kNone);
    // Ctrl and Shift do not stop End, which goes to the duration, although Ctrl does stop the
    // arrow in the check above.
    EXPECT_DOUBLE_EQ(with(Qt::Key_End, kCtrl | kShift).value, 12.5);
    EXPECT_DOUBLE_EQ(with(Qt::Key_Home, kNoMods).value, 0.0);
    // Both the main keyboard's and the keypad's plus and minus, in either shift state.
    EXPECT_DOUBLE_EQ(with(Qt::Key_Equal, kNoMods).value, 8.0);
    EXPECT_DOUBLE_EQ(with(Qt::Key_Plus, kShift).value, 8.0);
    EXPECT_DOUBLE_EQ(with(Qt::Key_Plus, Qt::KeypadModifier).value, 8.0);
    EXPECT_DOUBLE_EQ(with(Qt::Key_Minus, Qt::KeypadModifier).value, 2.0);
    EXPECT_DOUBLE_EQ(with(Qt::Key_Underscore, kShift).value, 2.0);
    EXPECT_EQ(with(Qt::Key_Minus, kNoMods).command, KeyCommand::kZoomAtPlayhead);

    // In a right-to-left layout the arrows swap: Left now moves forward in time and Right moves
    // back.
    s.rtl = true;
    EXPECT_DOUBLE_EQ(with(Qt::Key_Left, kNoMods).value, 2.04);
    EXPECT_DOUBLE_EQ(with(Qt::Key_Right, kNoMods).value, 1.96);

    // The page decides what a split acts on: with page 6 both split keys cut the audio clip.
    s.page = 6;
    EXPECT_EQ(with(Qt::Key_S, kNoMods).command, KeyCommand::kSplitAudioClip);
    EXPECT_EQ(with(Qt::Key_B, kCtrl).command, KeyCommand::kSplitAudioClip);

    // A damaged frame rate steps by a second below 1 fps and by 1/120 s above 120.
    EXPECT_DOUBLE_EQ(frame_step(0), 1.0);
    EXPECT_DOUBLE_EQ(frame_step(-3), 1.0);
    EXPECT_DOUBLE_EQ(frame_step(500), 1.0 / 120);
    EXPECT_DOUBLE_EQ(frame_step(30), 1.0 / 30);
}

// The widgets are never shown or focused. The function judges them by their type, so it can be
// called on them directly.
TEST(MontageKeys, FocusKinds) {
    // The frame is declared first and so destroyed last. The children on the stack remove
    // themselves from it before it goes, and it does not try to delete them.
    QWidget frame;
    QLineEdit line(&frame);
    QPlainTextEdit plain(&frame);
    QSpinBox spin(&frame);
    QListWidget list(&frame);
    QComboBox combo(&frame);
    QSlider slider(&frame);
    QCheckBox check(&frame);
    QRadioButton radio(&frame);
    QPushButton push(&frame);
    EXPECT_EQ(classify_key_focus(&line), KeyFocus::kEdit);
    EXPECT_EQ(classify_key_focus(&plain), KeyFocus::kEdit);
    // A spin box types through a line edit inside it, so that inner widget is the one tested, and
    // it must count as an edit like any other.
    EXPECT_EQ(classify_key_focus(spin.findChild<QLineEdit*>()), KeyFocus::kEdit);
    EXPECT_EQ(classify_key_focus(&list), KeyFocus::kListLike);
    EXPECT_EQ(classify_key_focus(&combo), KeyFocus::kListLike);
    EXPECT_EQ(classify_key_focus(&slider), KeyFocus::kListLike);
    EXPECT_EQ(classify_key_focus(&check), KeyFocus::kCheckLike);
    EXPECT_EQ(classify_key_focus(&radio), KeyFocus::kCheckLike);
    EXPECT_EQ(classify_key_focus(&push), KeyFocus::kOther);
    EXPECT_EQ(classify_key_focus(&frame), KeyFocus::kOther);
    // No focused widget at all is a valid input and is treated like a plain one.
    EXPECT_EQ(classify_key_focus(nullptr), KeyFocus::kOther);
}

} // namespace
} // namespace vemo::gui
