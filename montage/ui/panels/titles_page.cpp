// The Titles page: the selected title's fields read from the page into the project, the
// project evaluated at the playhead written back into the page, and the page's commands (add,
// remove, colour, font file). Keyframed fields go into the keyframe at the playhead while the
// playhead lies within half a frame of the title's span and the title has keyframes.
#include "montage/graphics/title_font.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/model/timeline.h"
#include "montage/ui/controls/choice_combo.h"
#include "montage/ui/controls/combo_fillers.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/controls/number_parsing.h"
#include "montage/ui/controls/playhead_item.h"
#include "montage/ui/dialogs/font_file_dialog.h"
#include "montage/ui/panels/page_lists.h"
#include "montage/ui/panels/room.h"
#include "shell/utf8_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cwchar>

namespace vemo::gui {
namespace {

// Carries the selected title between the project and the page in both directions.
// apply_title_fields reads the controls into the title and, where it is edited in a keyframe, into
// that keyframe; refresh_title_inspector evaluates the title at the playhead and writes the result
// back with signals blocked, so a refresh is not mistaken for an edit. The methods share
// editor.selection.title, an index into project.titles that is -1 for no title, and valid_title
// has to hold before it is used as one. Edits end in host.on_project_changed; adding and removing
// titles also go through refresh_after_change.
bool valid_title(const PanelsRoom& w) {
    return w.editor.selection.title >= 0 &&
           static_cast<std::size_t>(w.editor.selection.title) < w.editor.project.titles.size();
}

// Writes a control's text without notifications; a control with the keyboard focus keeps
// what the user is typing.
void put_text(QWidget* widget, const QString& text) {
    if (!widget || widget->hasFocus())
        return;
    // The text is set only when it differs, because setText and setPlainText reset the cursor and
    // clear the undo history even for equal text.
    const QSignalBlocker quiet(widget);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (line->text() != text)
            line->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (plain->toPlainText() != text)
            plain->setPlainText(text);
    }
}

// The blocker keeps currentIndexChanged from reaching connected handlers, which would otherwise
// run as if the user had chosen the entry. An index of -1 leaves the combo with nothing selected.
void put_index(QWidget* widget, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index);
    }
}

void put_check(QWidget* widget, bool on) {
    if (auto* box = qobject_cast<QAbstractButton*>(widget)) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
}

// Gives -1 both for a widget that is no combo and for a combo without a selection. Callers rely on
// that: index_in turns it into 0, and the title type is left unchanged.
int combo_index(const QWidget* widget) {
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo ? combo->currentIndex() : -1;
}

// The whole text as hexadecimal, as a C reader stopping at the terminating zero does: blanks,
// a sign and "0x" accepted, saturating at 32 bits; false when anything else is left over.
bool whole_hex(const QString& text, int& out) {
    if (text.isEmpty())
        return false;
    const std::wstring wide = text.toStdWString();
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(wide.c_str(), &end, 16);
    // An end pointer still at the start means no digits were read; one that stops before the
    // terminating zero means trailing characters. Both return before `out` is written, so the
    // caller's preset value survives.
    if (end == wide.c_str() || *end != L'\0')
        return false;
    // The cap makes a 64-bit unsigned long give the same result as a 32-bit one. "123456789"
    // becomes FFFFFFFF and then FFFFFF, while "1FF8000" stays below the cap and only loses its top
    // digit, giving FF8000.
    const unsigned long saturated = std::min<unsigned long>(value, 0xFFFFFFFFUL);
    out = static_cast<int>(saturated & 0xFFFFFFUL);
    return true;
}

// The file the titles are really drawn with for a stored font file name (a Windows path names
// its installed stand-in); the stored text itself when no font file is usable at all.
QString used_font_file(const std::string& stored) {
    // Only the font file of the probe is filled in. The refresh shows this function's result and
    // apply_title_fields compares the field with it, so both have to go through here for an
    // untouched field to be recognised.
    Title probe;
    probe.font_file = stored;
    try {
        return QString::fromStdString(montage::find_title_font_file(probe).string());
    } catch (const std::exception&) {
        return from_utf8(stored);
    }
}

// 0..n-1 as itself, anything else 0.
int index_in(int index, int n) {
    return index >= 0 && index < n ? index : 0;
}

// The combo paints its face from the project on every paint; its window text carries the same
// caption for everything that reads the control's text (empty without a selected title).
void show_title_caption(PanelsRoom& w, bool animations) {
    auto* combo = qobject_cast<QComboBox*>(
        w.host.control(animations ? kTitleAnimationCombo : kTitleTextEffectCombo));
    if (!combo)
        return;
    {
        const QSignalBlocker quiet(combo);
        // A combo box draws its placeholder text only while no entry is current, so the index has
        // to be -1 for the caption set below to appear.
        combo->setCurrentIndex(-1);
    }
    const auto* choices = dynamic_cast<const ChoiceCombo*>(combo);
    combo->setPlaceholderText(choices && choices->has_item() ? choices->face_text() : QString());
    combo->repaint();
}

} // namespace

// `id` is the control that triggered the call, yet the other fields are read as well. It matters
// only for the start and end fields, which leave the keyframed values alone.
void PanelsRoom::apply_title_fields(int id) {
    host.note_seam("apply_title_fields");
    if (!valid_title(*this))
        return;
    Title& title = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
    title.entrance = index_in(combo_index(host.control(kTitleEntranceCombo)), 6);
    title.exit = index_in(combo_index(host.control(kTitleExitCombo)), 6);
    // The current duration is passed as the fallback for text that gives no number, and the clamp
    // then applies to either value: a typed 0 becomes 0.05 and 45 becomes 30.
    title.entrance_duration =
        std::clamp(parse_double_or(get_window_text(host.control(kTitleEntranceDurationEdit)),
                                   title.entrance_duration),
                   0.05, 30.0);
    title.exit_duration = std::clamp(
        parse_double_or(get_window_text(host.control(kTitleExitDurationEdit)), title.exit_duration),
        0.05, 30.0);
    title.emphasis = index_in(combo_index(host.control(kTitleEmphasisCombo)), 8);
    title.emphasis_duration =
        std::clamp(parse_double_or(get_window_text(host.control(kTitleEmphasisDurationEdit)),
                                   title.emphasis_duration),
                   0.05, 30.0);
    title.animation_speed =
        std::clamp(parse_double_or(get_window_text(host.control(kTitleAnimationSpeedEdit)),
                                   title.animation_speed),
                   0.25, 4.0);
    // The curve is taken from the entry's data, not its position in the list. No combo, no
    // selection or data outside 0..4 all end as 0.
    title.ease = 0;
    if (auto* ease = qobject_cast<QComboBox*>(host.control(kTitleMotionCurveCombo));
        ease && ease->currentIndex() >= 0) {
        const int data = ease->currentData().toInt();
        title.ease = data >= 0 && data <= 4 ? data : 0;
    }
    // Preset because whole_hex leaves it untouched when the text is not a complete hexadecimal
    // number.
    int colour = title.color;
    whole_hex(get_window_text(host.control(kTitleColourEdit)), colour);

    // Start is stored before end because the end limit is measured from the new start: with start
    // 5 and a typed end of 3, the title ends at 5.1. A field that does not parse keeps its stored
    // time.
    double value = 0;
    if (parse_number_wide(to_utf8(get_window_text(host.control(kTitleStartEdit))), value))
        title.start = std::max(0.0, value);
    if (parse_number_wide(to_utf8(get_window_text(host.control(kTitleEndEdit))), value))
        title.end = std::max(value, title.start + 0.1);

    // Moving the start changes which moment of the title the playhead stands on, while the page
    // still shows the values of the old moment. Writing them now would stamp them onto a different
    // time, so edits to the span skip this block.
    if (id != kTitleStartEdit && id != kTitleEndEdit) {
        const double tolerance = half_frame(editor.project.fps);
        const ItemTime at =
            item_time(editor.playhead, title.start, title.end - title.start, tolerance);
        // Begins from the title's state at the playhead, so whatever the page does not supply,
        // such as path_trace, keeps its value at that time.
        TitleKeyframe k = title_state_at(title, at.clamped);
        const int kind = combo_index(host.control(kTitleTypeCombo));
        if (kind >= 0 && kind <= static_cast<int>(kLastTitleKind))
            k.kind = static_cast<TitleKind>(kind);
        k.text = to_utf8(get_window_text(host.control(kTitleTextEdit)));
        k.size = std::clamp(parse_int_or(get_window_text(host.control(kTitleTextSizeEdit)), k.size),
                            8, 400);
        // The field shows the file in use; the project keeps the name it stores until the
        // user types another.
        if (const QString typed = get_window_text(host.control(kTitleFontFileEdit));
            typed != used_font_file(k.font_file))
            k.font_file = to_utf8(typed);
        k.color = colour;
        k.path_speed = std::clamp(
            parse_double_or(get_window_text(host.control(kTitleSpeedEdit)), k.path_speed), 0.1,
            10.0);
        // The title's own fields take the edited state even when it has keyframes; the keyframe is
        // written in addition. This has to come before the upsert below, which moves the text and
        // font name out of `k`.
        title.kind = k.kind;
        title.text = k.text;
        title.size = k.size;
        title.font_file = k.font_file;
        title.color = k.color;
        title.path_speed = k.path_speed;
        title.path_trace = k.path_trace;
        if (!title.keyframes.empty() && at.within) {
            k.time = at.clamped;
            upsert_keyframe(title.keyframes, std::move(k), tolerance);
        }
    }
    // Runs before the notification and the repaints, so that they see the normalised project.
    normalise_project(editor.project);
    host.on_project_changed();
    refresh_title_list();
    repaint_timeline_view(*this);
    repaint_canvas_view(*this);
    host.request_preview_frame();
}

// Fills the page from the title's state at the playhead, or clears and disables it when no title
// is selected. Values go in through the put_ helpers, so no change signals are sent, and a field
// with the focus is not rewritten by this call.
void PanelsRoom::refresh_title_inspector() {
    host.note_seam("refresh_title_inspector");
    repaint_timeline_view(*this);
    // The id tables end with a negative id. With `with_path_buttons` false the two path buttons
    // are passed over and keep their present state, rather than being disabled with the rest.
    auto enable = [this](bool on, bool with_path_buttons) {
        for (const int* tab : {kTitleTextTabIds, kTitleTimingTabIds, kTitleAnimationTabIds}) {
            for (const int* id = tab; *id >= 0; ++id) {
                if (!with_path_buttons && (*id == kTextAsPathButton || *id == kImageAsPathButton))
                    continue;
                if (QWidget* c = host.control(*id))
                    c->setEnabled(on);
            }
        }
        // The loop above reaches controls by id only; the label beside the speed field hangs on
        // its child-control record and has to be switched separately.
        if (const ChildControl* speed = host.child_control(kTitleSpeedEdit); speed && speed->label)
            speed->label->setEnabled(on);
    };
    if (valid_title(*this)) {
        enable(true, true);
        const Title& title =
            editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
        const TitleKeyframe k = title_state_at(title, editor.playhead - title.start);
        put_index(host.control(kTitleTypeCombo), static_cast<int>(k.kind));
        put_text(host.control(kTitleTextEdit), from_utf8(k.text));
        put_text(host.control(kTitleTextSizeEdit), QString::number(k.size));
        // Padded to six upper-case digits, so 255 shows as 0000FF; whole_hex reads the same form
        // back.
        put_text(host.control(kTitleColourEdit),
                 QStringLiteral("%1").arg(k.color & 0xFFFFFF, 6, 16, QChar('0')).toUpper());
        put_text(host.control(kTitleFontFileEdit), used_font_file(k.font_file));
        put_text(host.control(kTitleStartEdit),
                 QString::fromStdString(format_timecode(title.start, true)));
        put_text(host.control(kTitleEndEdit),
                 QString::fromStdString(format_timecode(title.end, true)));
        put_check(host.control(kTitleLinkedCheck), title.link.link_clip != 0);
        put_text(host.control(kTitleSpeedEdit), QString::number(k.path_speed, 'f', 2));
        put_index(host.control(kTitleEntranceCombo), index_in(title.entrance, 6));
        put_index(host.control(kTitleExitCombo), index_in(title.exit, 6));
        put_index(host.control(kTitleEmphasisCombo), index_in(title.emphasis, 8));
        put_text(host.control(kTitleEntranceDurationEdit),
                 QString::number(title.entrance_duration, 'f', 2));
        put_text(host.control(kTitleExitDurationEdit),
                 QString::number(title.exit_duration, 'f', 2));
        put_text(host.control(kTitleEmphasisDurationEdit),
                 QString::number(title.emphasis_duration, 'f', 2));
        put_text(host.control(kTitleAnimationSpeedEdit),
                 QString::number(title.animation_speed, 'f', 2));
        // Selected by the entry's data, matching how apply_title_fields reads it; a plain index
        // could pick another curve if the list order differs from the data.
        if (auto* ease = qobject_cast<QComboBox*>(host.control(kTitleMotionCurveCombo))) {
            const QSignalBlocker quiet(ease);
            select_combo_by_data(ease, title.ease);
        }
        if (QWidget* trail = host.control(kMotionPathTrailButton))
            trail->update();
        show_title_caption(*this, true);
        show_title_caption(*this, false);
        if (QWidget* pick = host.control(kTitleColourButton))
            pick->update();
        // Everything below is the state without a selected title.
        return;
    }
    put_index(host.control(kTitleTypeCombo), -1);
    for (int id : {kTitleTextEdit, kTitleTextSizeEdit, kTitleColourEdit, kTitleFontFileEdit,
                   kTitleStartEdit, kTitleEndEdit, kTitleSpeedEdit, kTitleEntranceDurationEdit,
                   kTitleEmphasisDurationEdit, kTitleExitDurationEdit, kTitleAnimationSpeedEdit})
        put_text(host.control(id), QString());
    put_check(host.control(kTitleLinkedCheck), false);
    show_title_caption(*this, true);
    show_title_caption(*this, false);
    for (int id : {kTitleEntranceCombo, kTitleEmphasisCombo, kTitleExitCombo})
        put_index(host.control(id), 0);
    enable(false, false);
    host.end_canvas_drag();
    for (int id : {kMotionPathTrailButton, kTitleColourButton})
        if (QWidget* c = host.control(id))
            c->update();
}

void PanelsRoom::refresh_title_combo_caption(bool animations) {
    host.note_seam("refresh_title_combo_caption");
    show_title_caption(*this, animations);
}

// Places a new title at the playhead, or at the first free moment after it when other titles are
// in the way, and then selects it and moves the playhead to its start.
void PanelsRoom::add_title() {
    host.note_seam("add_title");
    host.end_canvas_drag();
    Title title;
    double s = std::max(editor.playhead, 0.0);
    // Repeats until a full pass moves nothing, because the titles need not be sorted. With titles
    // 4..6 and 0..4 stored in that order and the playhead at 1, the first pass moves to 4, the
    // second to 6 and the third confirms it. Each move goes to an end later than `s`, so the loop
    // finishes.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Title& other : editor.project.titles)
            if (other.start <= s && s < other.end) {
                s = other.end;
                moved = true;
            }
    }
    title.start = s;
    // Four seconds, cut at the end of the project: in a 10-second project a title at 8 ends at 10.
    // At 10 nothing would remain, so the check below gives it the full length, to 14.
    title.end = std::min(s + 4, project_duration(editor.project));
    if (title.end <= s + 0.1)
        title.end = s + 4;
    editor.playhead = s;
    editor.project.titles.push_back(std::move(title));
    // push_back put the new title last, so the last index is the one to select.
    editor.selection.title = static_cast<int>(editor.project.titles.size()) - 1;
    normalise_project(editor.project);
    host.on_project_changed();
    refresh_after_change();
    host.update_window_title();
}

void PanelsRoom::remove_selected_titles() {
    host.note_seam("remove_selected_titles");
    std::set<int> rows = effective_selection(editor.selection.multi_titles, editor.selection.title);
    // Drops row numbers that no longer match a title, since the erasing below does not check them.
    // If none remain, the project is left untouched and no change is reported.
    std::erase_if(rows, [this](int r) {
        return r < 0 || static_cast<std::size_t>(r) >= editor.project.titles.size();
    });
    if (rows.empty())
        return;
    const int first = *rows.begin();
    host.end_canvas_drag();
    // Goes from the highest row down, because each erase shifts the later titles and would make
    // higher row numbers wrong.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        editor.project.titles.erase(editor.project.titles.begin() + *it);
    // These row numbers refer to the list as it was before the erase.
    editor.selection.multi_titles.clear();
    const int count = static_cast<int>(editor.project.titles.size());
    // Selects whatever now stands where the first removed title was, or the last title if that
    // place is gone. Removing rows 1 and 3 of five selects row 1, formerly row 2; removing 3 and 4
    // leaves three titles and selects row 2.
    editor.selection.title = count == 0 ? -1 : std::min(first, count - 1);
    host.on_project_changed();
    refresh_after_change();
    host.update_window_title();
}

namespace {

// Writes `apply` into the keyframe at the playhead when the title is edited in one, else into
// the title itself.
template <typename Apply> void write_keyframed(PanelsRoom& w, Apply apply) {
    // Indexes without a check, so callers must have tested valid_title first.
    Title& title = w.editor.project.titles[static_cast<std::size_t>(w.editor.selection.title)];
    const double tolerance = half_frame(w.editor.project.fps);
    const ItemTime at =
        item_time(w.editor.playhead, title.start, title.end - title.start, tolerance);
    if (!title.keyframes.empty() && at.within) {
        // The full state at this time is sampled before `apply` changes one field, so a newly
        // inserted keyframe holds the title's other values as they were there.
        TitleKeyframe k = title_state_at(title, at.clamped);
        k.time = at.clamped;
        apply(k.font_file, k.color);
        upsert_keyframe(title.keyframes, std::move(k), tolerance);
    } else {
        apply(title.font_file, title.color);
    }
}

} // namespace

// Offers the font stored for the playhead's moment and writes the choice back to the same place
// through write_keyframed. A font_dialog that has been set takes the place of the built-in dialog;
// cancelling changes nothing.
void PanelsRoom::choose_title_font() {
    host.note_seam("choose_title_font");
    if (!valid_title(*this))
        return;
    const Title& title = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
    const ItemTime at = item_time(editor.playhead, title.start, title.end - title.start,
                                  half_frame(editor.project.fps));
    const TitleKeyframe k = title_state_at(title, at.clamped);
    QString chosen;
    // The dialog gets the stored name, not the substitute file that the page's font field may
    // show.
    const QString current = from_utf8(k.font_file);
    const bool ok = font_dialog ? font_dialog(host.window(), current, chosen)
                                : show_font_dialog(host.window(), current, chosen,
                                                   editor.file_picker, [this] { beep(); });
    if (!ok)
        return;
    const std::string file = to_utf8(chosen);
    write_keyframed(*this, [&](std::string& font_file, std::int32_t&) { font_file = file; });
    refresh_title_inspector();
    host.on_project_changed();
}

// Works like choose_title_font, but without a colour_picker set it does nothing. The colour is cut
// to its low 24 bits on the way into the picker and again before it is stored.
void PanelsRoom::pick_title_colour() {
    host.note_seam("pick_title_colour");
    if (!valid_title(*this))
        return;
    const Title& title = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
    const ItemTime at = item_time(editor.playhead, title.start, title.end - title.start,
                                  half_frame(editor.project.fps));
    const TitleKeyframe k = title_state_at(title, at.clamped);
    int chosen = k.color;
    if (!colour_picker || !colour_picker(host.window(), k.color & 0xFFFFFF, chosen,
                                         editor.dialog_memory->title_colours))
        return;
    write_keyframed(*this, [&](std::string&, std::int32_t& colour) { colour = chosen & 0xFFFFFF; });
    refresh_title_inspector();
    host.on_project_changed();
}

} // namespace vemo::gui
