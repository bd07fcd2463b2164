// Runs timeline operations of the montage editor on a project and prints the outcome: the
// project is loaded as Open leaves it (source lengths probed, history reset) into a hidden
// editor whose timeline has the given client size.
//   vemo_timeline [--size WxH] [--rtl] [--do "STEP; ..."] [--save OUT.vemo] [--shot OUT.png]
//                 PROJECT.vemo
// Steps: playhead T, seek T, zoom Z X (X -1: no pointer), zoom-reset, range A B, clear, copy,
// cut, cut-close, delete, delete-close, paste T (-1: at the playhead), select clip|audio I,
// move-clip D, set-in, set-out, split, split-audio, undo, redo; queries x T, time X, row Y.
// Input sent to the timeline view as a user's (keys meet the editor's shortcuts first):
// press X Y [shift|ctrl], move X Y, release X Y, drag X1 Y1 X2 Y2 [shift|ctrl] (ten moves),
// lose-grab, hover X Y (prints "cursor arrow|we|all"), rclick X Y then optionally menu N (the
// context menu's item 1-5 to choose, 0 none; "menu N grayed" when it cannot be chosen),
// mclick X Y, mdrag X1 X2 Y, wheel X Y N [shift|ctrl], hwheel X Y N, key SEQ (QKeySequence).
// --shot writes a grab of the timeline once its pictures are in (10 s at most).
// Exit 0 when the steps ran, 1 when the project cannot be loaded or saved or the shot cannot be
// written, 2 for bad usage.
#include "engine/ff/probe.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/model/timeline.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/window/montage_window.h"
#include "shell/number_format.h"
#include "shell/ui_text.h"
#include "testing/gui/montage_dispatch_commands.h"
#include "testing/gui/montage_script.h"
#include "tests/tools/montage_timeline_shot_commands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

using vemo::MontageProject;
using vemo::gui::MontageWindow;

namespace {

// Returns the exit status as well as printing, so main can leave with `return usage();` from
// wherever it finds a bad argument.
int usage() {
    std::fprintf(stderr, "usage: vemo_timeline [--size WxH] [--rtl] [--do \"STEP; ...\"] "
                         "[--save OUT.vemo] [--shot OUT.png] PROJECT.vemo\n");
    return 2;
}

// Accepts the text only if the number reaches its last character: "2.5" gives 2.5, but in "2.5s"
// from_chars stops at the s, ptr differs from end and the result is false. `out` has been written
// by then, so callers must go by the return value. A leading plus sign or an empty text is refused
// too.
bool parse_number(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// The same whole-text rule for integers: "3.5" stops at the point and is refused, as is a value
// too large for an int.
bool parse_int(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Splits at runs of spaces and tabs, so no word is ever empty: "zoom  2 -1" gives "zoom", "2" and
// "-1". A blank text gives no words at all, which parse_step must check before it reads the verb.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto begin = text.find_first_not_of(" \t", at);
        if (begin == std::string::npos)
            break;
        const auto end = text.find_first_of(" \t", begin);
        // For the last word there is no blank after it, so npos serves as the length and substr
        // takes the rest of the text.
        words.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        at = end == std::string::npos ? text.size() : end;
    }
    return words;
}

// One parsed step: its verb and its numbers (a select step's list in `target`).
struct Step {
    std::string verb;
    // "clip" or "audio" for a select step; for a key step, the text of the key sequence.
    std::string target;
    // Whole-number arguments are kept here as well; a double holds any int exactly, so the casts
    // back in run_step lose nothing.
    double a = 0, b = 0;
    std::vector<double> numbers; // the input steps' coordinates and counts
    std::string modifier;        // "", "shift" or "ctrl"
};

// An input step: `count` numbers, then for `modifiable` steps an optional shift or ctrl.
bool parse_input_step(const std::vector<std::string>& words, std::size_t count, bool modifiable,
                      Step& step) {
    // The verb is not counted. The subtraction cannot wrap, because parse_step has already refused
    // a step without words.
    const std::size_t args = words.size() - 1;
    if (args != count && !(modifiable && args == count + 1))
        return false;
    for (std::size_t i = 1; i <= count; ++i) {
        double v = 0;
        if (!parse_number(words[i], v))
            return false;
        step.numbers.push_back(v);
    }
    // The extra word can only be the modifier: "wheel 40 20 1 ctrl" has count 3 and args 4, so
    // words[4] is "ctrl". Any other word there makes the step invalid.
    if (args == count + 1) {
        step.modifier = words[count + 1];
        return step.modifier == "shift" || step.modifier == "ctrl";
    }
    return true;
}

// Checks the verb, the argument count and the number formats before any window exists, so the run
// functions can index `numbers` without tests of their own. `step` must come in fresh, since input
// steps append to its numbers. A blank text or an unknown verb gives false.
bool parse_step(const std::string& text, Step& step) {
    const std::vector<std::string> words = words_of(text);
    if (words.empty())
        return false;
    step.verb = words[0];
    const std::size_t args = words.size() - 1;
    const std::string& v = step.verb;
    if (v == "zoom-reset" || v == "clear" || v == "copy" || v == "cut" || v == "cut-close" ||
        v == "delete" || v == "delete-close" || v == "set-in" || v == "set-out" || v == "split" ||
        v == "split-audio" || v == "undo" || v == "redo")
        return args == 0;
    if (v == "playhead" || v == "seek" || v == "paste" || v == "x")
        return args == 1 && parse_number(words[1], step.a);
    if (v == "press" || v == "wheel")
        return parse_input_step(words, v == "press" ? 2 : 3, true, step);
    if (v == "drag")
        return parse_input_step(words, 4, true, step);
    if (v == "move" || v == "release" || v == "hover" || v == "rclick" || v == "mclick")
        return parse_input_step(words, 2, false, step);
    if (v == "mdrag" || v == "hwheel")
        return parse_input_step(words, 3, false, step);
    // The range test may read numbers[0] because && reaches it only after the one number has been
    // parsed.
    if (v == "menu")
        return parse_input_step(words, 1, false, step) && step.numbers[0] >= 0 &&
               step.numbers[0] <= 5;
    if (v == "lose-grab")
        return args == 0;
    if (v == "key") {
        // Taken from the raw text and not from the words, since a sequence may hold blanks, as in
        // "Ctrl+K, Ctrl+C". Only blanks can stand before the verb, so the first "key" found is the
        // verb itself and + 3 steps past it.
        const std::size_t at = text.find("key") + 3;
        step.target = vemo::tools::trim(text.substr(at));
        // send_key reads the first key of the sequence, so a text that Qt turns into an empty
        // sequence has to be refused here.
        return !step.target.empty() &&
               !QKeySequence::fromString(QString::fromStdString(step.target)).isEmpty();
    }
    int whole = 0;
    // Parsed as an int although step.a is a double, so that "row 3.5" is refused rather than cut
    // to 3.
    if (v == "move-clip" || v == "time" || v == "row") {
        if (args != 1 || !parse_int(words[1], whole))
            return false;
        step.a = whole;
        return true;
    }
    if (v == "zoom") {
        if (args != 2 || !parse_number(words[1], step.a) || !parse_int(words[2], whole))
            return false;
        step.b = whole;
        return true;
    }
    if (v == "range")
        return args == 2 && parse_number(words[1], step.a) && parse_number(words[2], step.b);
    // run_step takes every target other than "clip" to mean the audio list, so a new list name
    // needs a change there as well as here.
    if (v == "select") {
        if (args != 2 || (words[1] != "clip" && words[1] != "audio") || !parse_int(words[2], whole))
            return false;
        step.target = words[1];
        step.a = whole;
        return true;
    }
    return false;
}

// Source lengths as Open fills them: the video stream's for clips and overlays, the
// container's for audio clips; an item whose source cannot be probed keeps its value.
void probe_sources(MontageProject& project) {
    // A result of 0 stands for "length unknown"; the loops below store only lengths above 0, which
    // is how an item keeps its value. Probed durations are in microseconds: 2500000 becomes 2.5 s.
    const auto probed = [](const std::filesystem::path& source, bool video) -> double {
        std::error_code ec;
        if (source.empty() || !std::filesystem::exists(source, ec) || ec)
            return 0;
        // One unreadable source must not end the run. The message goes to stderr, which keeps it
        // out of the state printed on stdout.
        try {
            const vemo::ff::MediaInfo info = vemo::ff::probe_media(source);
            return (video ? info.video_duration_us : info.duration_us) / 1e6;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Cannot probe %s: %s\n", source.filename().string().c_str(),
                         e.what());
            return 0;
        }
    };
    for (vemo::Clip& clip : project.clips)
        if (const double length = probed(clip.source, true); length > 0)
            clip.source_duration = length;
    for (vemo::AudioClip& clip : project.audio_clips)
        if (const double length = probed(clip.source, false); length > 0)
            clip.source_duration = length;
    for (vemo::VideoOverlay& overlay : project.video_overlays)
        if (const double length = probed(overlay.source, true); length > 0)
            overlay.source_duration = length;
    // Comes after the loops so that it works on the probed lengths and not on those read from the
    // project file.
    vemo::normalise_project(project);
}

// The empty string of a step without a modifier ends at NoModifier; parse_input_step has let no
// other word through.
Qt::KeyboardModifiers modifiers_of(const std::string& modifier) {
    if (modifier == "shift")
        return Qt::ShiftModifier;
    if (modifier == "ctrl")
        return Qt::ControlModifier;
    return Qt::NoModifier;
}

// The casts drop the fraction towards zero: 12.9 becomes 12.
QPoint point_of(double x, double y) {
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

// Sends one mouse event to the timeline view as the window system would deliver it.
void send_mouse(MontageWindow& w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
    if (!w.timeline)
        return;
    // `button` is the one that changes and `held` those down after the event: a press names its
    // button in both, a move only in `held`, a release only in `button`.
    QMouseEvent event(type, QPointF(at), QPointF(w.timeline->mapToGlobal(at)), button, held,
                      modifiers);
    // sendEvent returns once the event has been handled, so the next step or print already sees
    // its effect, and the event can live on the stack.
    QApplication::sendEvent(w.timeline, &event);
}

// A button pressed at `from`, ten moves to `to`, released there.
void send_drag(MontageWindow& w, QPoint from, QPoint to, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers) {
    // From x 100 to x 150 the moves go to 105, 110 and so on up to 150. The tenth lands exactly on
    // `to`, so the release comes where the last move ended. With equal ends the ten moves are
    // still sent, all at one point.
    send_mouse(w, QEvent::MouseButtonPress, from, button, button, modifiers);
    for (int i = 1; i <= 10; ++i) {
        const QPoint at = from + (to - from) * i / 10;
        send_mouse(w, QEvent::MouseMove, at, Qt::NoButton, button, modifiers);
    }
    send_mouse(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
}

void send_wheel(MontageWindow& w, QPoint at, QPoint delta, Qt::KeyboardModifiers modifiers) {
    if (!w.timeline)
        return;
    // The pixel delta stays empty and the whole movement is in the angle delta, as with a plain
    // mouse wheel.
    QWheelEvent event(QPointF(at), QPointF(w.timeline->mapToGlobal(at)), QPoint(), delta,
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.timeline, &event);
}

// Every shape but the two named prints as "arrow", so the output does not tell other shapes apart.
const char* cursor_name(Qt::CursorShape shape) {
    switch (shape) {
    case Qt::SizeHorCursor:
        return "we";
    case Qt::SizeAllCursor:
        return "all";
    default:
        return "arrow";
    }
}

// Right-clicks at `at` and chooses item `choice` (0: none) of the menu that opens.
void send_right_click(MontageWindow& w, QPoint at, int choice) {
    // Stands in for showing the menu and returns the chosen number at once. It must be in place
    // before the mouse events, which are what open the menu. The cast is unchecked, so the widget
    // handed over has to be a QMenu.
    w.timeline_room.timeline_menu_runner = [choice](QWidget& menu, const QPoint&) {
        for (QAction* action : static_cast<QMenu&>(menu).actions()) {
            if (action->isSeparator() || action->data().toInt() != choice)
                continue;
            // A grayed item is reported and then left, so the runner ends with 0, the same answer
            // as when nothing is chosen.
            if (action->isEnabled())
                return choice;
            std::printf("menu %d grayed\n", choice);
        }
        return 0;
    };
    send_mouse(w, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    send_mouse(w, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    // The runner holds for this click only; the next rclick step installs one with its own choice.
    w.timeline_room.timeline_menu_runner = nullptr;
}

// Presses the key sequence's first key on the timeline view; the editor's shortcuts see it first.
void send_key(MontageWindow& w, const std::string& text) {
    if (!w.timeline)
        return;
    // Index 0 exists because parse_step refused empty sequences. Of "Ctrl+K, Ctrl+C" only Ctrl+K
    // is pressed.
    const QKeyCombination combination = QKeySequence::fromString(QString::fromStdString(text))[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(w.timeline, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(w.timeline, &release);
}

// True when the step was an input step.
bool run_input_step(MontageWindow& w, const Step& s, int menu_choice) {
    const std::string& v = s.verb;
    const std::vector<double>& n = s.numbers;
    const Qt::KeyboardModifiers mods = modifiers_of(s.modifier);
    if (v == "press") {
        send_mouse(w, QEvent::MouseButtonPress, point_of(n[0], n[1]), Qt::LeftButton,
                   Qt::LeftButton, mods);
    } else if (v == "move" || v == "hover") {
        // A move counts as made with the left button down only while the timeline says a drag is
        // on, that is, after a press that began one. A hover has no button held even then.
        const Qt::MouseButtons held =
            v == "move" && w.timeline_room.timeline_drag.dragging ? Qt::LeftButton : Qt::NoButton;
        send_mouse(w, QEvent::MouseMove, point_of(n[0], n[1]), Qt::NoButton, held, mods);
        // The move has been handled by now, so this is the cursor in force at the hovered point.
        if (v == "hover" && w.timeline)
            std::printf("cursor %s\n", cursor_name(w.timeline->cursor().shape()));
    } else if (v == "release") {
        send_mouse(w, QEvent::MouseButtonRelease, point_of(n[0], n[1]), Qt::LeftButton,
                   Qt::NoButton, mods);
    } else if (v == "drag") {
        send_drag(w, point_of(n[0], n[1]), point_of(n[2], n[3]), Qt::LeftButton, mods);
    } else if (v == "lose-grab") {
        // Played by sending the view the event that a deactivated window gets, without touching
        // the window itself.
        if (w.timeline) {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(w.timeline, &deactivate);
        }
    } else if (v == "rclick") {
        send_right_click(w, point_of(n[0], n[1]), menu_choice);
    } else if (v == "menu") {
        // Consumed by the right click before it; alone there is no menu to choose from.
        std::fprintf(stderr, "vemo_timeline: menu without a right click before it\n");
    } else if (v == "mclick") {
        // A click is a drag whose ends are equal: a press, ten moves on the spot and a release.
        send_drag(w, point_of(n[0], n[1]), point_of(n[0], n[1]), Qt::MiddleButton, mods);
    } else if (v == "mdrag") {
        // The step's order is X1 X2 Y, so n[2] is the height of both ends and the drag is purely
        // horizontal.
        send_drag(w, point_of(n[0], n[2]), point_of(n[1], n[2]), Qt::MiddleButton, mods);
    } else if (v == "wheel" || v == "hwheel") {
        // Qt counts 120 units for one notch of a wheel: N = 1 gives 120, -2 gives -240 and 0.5
        // gives 60.
        const int delta = static_cast<int>(std::lround(n[2] * 120));
        send_wheel(w, point_of(n[0], n[1]), v == "wheel" ? QPoint(0, delta) : QPoint(delta, 0),
                   mods);
    } else if (v == "key") {
        send_key(w, s.target);
    } else {
        // Tells main to pass the step on to run_step. An input verb that parse_step accepts but
        // that has no branch here would end there without any effect or message.
        return false;
    }
    return true;
}

// Calls the editor's operations directly, without events, where run_input_step goes through the
// view. Only x, time and row print something here; an unmatched verb does nothing, so this chain
// has to be kept in step with parse_step.
void run_step(MontageWindow& w, const Step& s) {
    const std::string& v = s.verb;
    if (v == "playhead") {
        w.timeline_room.set_playhead(s.a);
    } else if (v == "seek") {
        w.timeline_room.seek_snapped(s.a);
    } else if (v == "zoom") {
        w.timeline_room.zoom_timeline_at(s.a, static_cast<int>(s.b));
    } else if (v == "zoom-reset") {
        w.timeline_room.set_timeline_zoom(1, 0, 0);
    } else if (v == "range") {
        // As a drag on the ruler from A to B ends.
        if (w.timeline_room.start_range_selection(s.a)) {
            // Reached only if the start was accepted; otherwise the drag and the finish are both
            // left out.
            w.timeline_room.drag_range_selection(s.b);
            w.timeline_room.finish_range_selection();
        }
    } else if (v == "clear") {
        w.timeline_room.clear_range();
    } else if (v == "copy") {
        w.timeline_room.copy_range();
    } else if (v == "cut" || v == "cut-close") {
        // Plain and closing forms share one call; the flag is true only for the "-close" verb.
        w.timeline_room.cut_range(v == "cut-close");
    } else if (v == "delete" || v == "delete-close") {
        w.timeline_room.remove_range(v == "delete-close");
    } else if (v == "paste") {
        w.timeline_room.paste_range(s.a);
    } else if (v == "select") {
        (s.target == "clip" ? w.selection.clip : w.selection.audio) = static_cast<int>(s.a);
    } else if (v == "move-clip") {
        w.timeline_room.move_selected_clip(static_cast<int>(s.a));
    } else if (v == "set-in" || v == "set-out") {
        w.timeline_room.set_in_out_at_playhead(v == "set-in");
    } else if (v == "split") {
        w.timeline_room.split_clip_at_playhead();
    } else if (v == "split-audio") {
        w.timeline_room.split_audio_clip_at_playhead();
    } else if (v == "undo") {
        w.undo();
    } else if (v == "redo") {
        w.redo();
    } else if (v == "x") {
        // The track area is asked for at each query and not kept, so the answer fits the layout
        // that the earlier steps left.
        std::printf("x %d\n",
                    w.timeline_room.timeline_x_of_time(s.a, w.timeline_room.timeline_track_area()));
    } else if (v == "time") {
        std::printf("time %.6f\n",
                    w.timeline_room.timeline_time_at_x(static_cast<int>(s.a),
                                                       w.timeline_room.timeline_track_area()));
    } else if (v == "row") {
        const vemo::gui::TimelineMetrics m = w.timeline_room.timeline_layout();
        std::printf("row %d\n",
                    vemo::gui::track_row_at_y(*w.timeline_room.timeline_row_state,
                                              static_cast<int>(s.a), m.tracks_top, m.row0_height,
                                              m.row_height, m.row5_height, m.row_gap));
    }
}

// Prints the single values first, then one tab-separated line for each item, with its index after
// its kind. Times have six decimals.
void print_state(const MontageWindow& w) {
    const MontageProject& p = w.project;
    std::printf("playhead %.6f\n", w.playhead);
    std::printf("zoom %.6f\n", w.timeline_room.timeline_zoom);
    std::printf("scroll %.6f\n", w.timeline_room.timeline_scroll);
    std::printf("range %d %.6f %.6f\n", w.timeline_room.range.active ? 1 : 0,
                w.timeline_room.range.start, w.timeline_room.range.end);
    std::printf("undo %zu\n", w.undo_stack.size());
    std::printf("redo %zu\n", w.redo_stack.size());
    std::printf("duration %.6f\n", vemo::project_duration(p));
    std::printf("selected clip %d title %d audio %d overlay %d graphic %d transition %d %d\n",
                w.selection.clip, w.selection.title, w.selection.audio, w.selection.overlay,
                w.selection.graphic, w.selection.transition_boundary, w.selection.transition_index);
    std::printf("keyframe %d %d %.6f\n", w.selection.key_kind, w.selection.key_item,
                w.selection.key_time);
    std::printf("vscroll %d\n", w.timeline_room.timeline_row_state->vertical_scroll);
    // spans[i] belongs to p.clips[i]. A clip line therefore gives the place on the timeline first
    // and the in and out points within the source after it.
    const std::vector<vemo::gui::ClipSpan> spans = vemo::gui::clip_start_times(p);
    for (std::size_t i = 0; i < p.clips.size(); ++i)
        std::printf("clip\t%zu\t%s\t%.6f\t%.6f\t%.6f\t%.6f\n", i,
                    p.clips[i].source.filename().string().c_str(), spans[i].start, spans[i].end,
                    p.clips[i].in, p.clips[i].out);
    for (std::size_t i = 0; i < p.audio_clips.size(); ++i) {
        const vemo::AudioClip& a = p.audio_clips[i];
        // Audio clips and overlays store a start and have a computed length, so the end is a sum:
        // start 10 and length 5 print as 10 and 15. Titles and graphics store their end.
        std::printf("audio\t%zu\t%.6f\t%.6f\n", i, a.start, a.start + vemo::audio_clip_length(a));
    }
    for (std::size_t i = 0; i < p.video_overlays.size(); ++i) {
        const vemo::VideoOverlay& o = p.video_overlays[i];
        std::printf("overlay\t%zu\t%.6f\t%.6f\n", i, o.start, o.start + vemo::overlay_length(o));
    }
    for (std::size_t i = 0; i < p.titles.size(); ++i)
        std::printf("title\t%zu\t%.6f\t%.6f\n", i, p.titles[i].start, p.titles[i].end);
    for (std::size_t i = 0; i < p.graphics.size(); ++i)
        std::printf("graphic\t%zu\t%.6f\t%.6f\n", i, p.graphics[i].start, p.graphics[i].end);
    // The number printed is that of the boundary, not a running count, so it repeats when one
    // boundary has several transitions.
    for (std::size_t b = 0; b < p.transitions.size(); ++b)
        for (const vemo::Transition& t : p.transitions[b])
            std::printf("transition\t%zu\t%d\t%.6f\n", b, t.type, t.duration);
}

} // namespace

// Reads all arguments before Qt starts or the project is touched, so bad usage leaves nothing half
// done. The steps then run in the order given, and the state is printed before the shot and the
// project are written.
int main(int argc, char** argv) {
    int width = 1000, height = 260;
    bool rtl = false;
    std::vector<Step> steps;
    std::string project_path, save_path, shot_path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last matches no branch, since the project path
        // may not begin with a dash, and so ends in usage().
        const bool has_value = i + 1 < argc;
        if (a == "--size" && has_value) {
            char tail = 0;
            // `tail` catches what follows the size: "1000x260" converts two fields, "1000x260px"
            // three, and the latter is refused.
            if (std::sscanf(argv[++i], "%dx%d%c", &width, &height, &tail) != 2 || width < 1 ||
                height < 1)
                return usage();
        } else if (a == "--rtl") {
            rtl = true;
        } else if (a == "--do" && has_value) {
            for (const std::string& text : vemo::tools::split_steps(argv[++i])) {
                // A new Step for each text, because parsing appends to its numbers. Several --do
                // options add up in their order.
                Step step;
                if (!parse_step(text, step)) {
                    std::fprintf(stderr, "vemo_timeline: bad step \"%s\"\n", text.c_str());
                    return usage();
                }
                steps.push_back(step);
            }
        } else if (a == "--save" && has_value) {
            save_path = argv[++i];
        } else if (a == "--shot" && has_value) {
            shot_path = argv[++i];
        } else if (!a.empty() && a[0] != '-' && project_path.empty()) {
            project_path = a;
        } else {
            return usage();
        }
    }
    if (project_path.empty())
        return usage();

    // Must be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin. A value the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Has to follow the QApplication, whose constructor takes over the environment's locale on
    // Unix systems.
    vemo::gui::use_c_number_format();
    QApplication::setQuitOnLastWindowClosed(false);
    vemo::gui::set_ui_language(rtl ? vemo::gui::kArabicLanguage : 0);
    // The direction is derived from the language, so the language must be set first.
    QApplication::setLayoutDirection(vemo::gui::ui_layout_direction());

    MontageProject loaded;
    std::string error;
    if (!vemo::load_project(project_path, loaded, error)) {
        std::fprintf(stderr, "vemo_timeline: cannot load %s: %s\n", project_path.c_str(),
                     error.c_str());
        return 1;
    }
    probe_sources(loaded);
    loaded.document_path = project_path;

    vemo::tools::StandInOwner owner;
    // The editor gets the owner's address and is owned by it; `w` stays valid only as long as
    // owner.editor is not replaced.
    owner.editor = std::make_unique<MontageWindow>(&owner);
    MontageWindow& w = *owner.editor;
    w.suppress_recovery_offer = true;
    if (!w.create()) {
        std::fprintf(stderr, "vemo_timeline: cannot create the montage window\n");
        return 1;
    }
    w.timeline_rect = QRect(0, 0, width, height);
    if (w.timeline)
        w.timeline->resize(width, height);
    // `loaded` is moved from here; from now on the project is w.project.
    w.install_project(std::move(loaded));
    vemo::tools::pump(0);

    vemo::tools::EditorKeyHook key_hook([&owner] { return owner.editor.get(); });
    // Installed on the application, the filter sees a key event before the view it is sent to,
    // which is how shortcuts come first.
    app.installEventFilter(&key_hook);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Comparing the count before and after shows whether this step set a status. One that sets
        // several prints only the last.
        const int statuses = w.status_changes;
        int menu_choice = 0;
        // The menu step is used up here by ++i, so the loop does not run it by itself. `step` was
        // bound before that and still refers to the right click.
        if (step.verb == "rclick" && i + 1 < steps.size() && steps[i + 1].verb == "menu")
            menu_choice = static_cast<int>(steps[++i].numbers[0]);
        if (!run_input_step(w, step, menu_choice))
            run_step(w, step);
        if (w.status_changes != statuses)
            std::printf("status %d %d %s\n", w.status_text_id, w.status_is_warning ? 1 : 0,
                        vemo::gui::ui_text_utf8_for(0, w.status_text_id));
    }
    vemo::tools::pump(0);
    print_state(w);
    // Flushed here so that the state is out before the shot, which can take seconds or fail.
    std::fflush(stdout);

    // A failed shot returns before the save below, so then no project is written either.
    if (!shot_path.empty() && !vemo::tools::save_timeline_shot(w, shot_path, 10000)) {
        std::fprintf(stderr, "vemo_timeline: cannot write %s\n", shot_path.c_str());
        return 1;
    }
    if (!save_path.empty() && !vemo::save_project(w.project, save_path, error)) {
        std::fprintf(stderr, "vemo_timeline: cannot save %s: %s\n", save_path.c_str(),
                     error.c_str());
        return 1;
    }
    return 0;
}
