// Opens the montage editor as the converter window does (with a stand-in owner), runs a list of
// commands on it, answers its questions in order, and prints its state. Each --answer answers
// the next question, of two buttons or of Yes/No/Cancel (Cancel is a No where there is no
// Cancel); once they are used up, questions answer No.
//   vemo_montage_window [--no-owner] [--no-offer] [--lang <0-9>] [--size <W>x<H>] [--controls]
//                       [--geometry] [--save <out.vemo>] [--canvas <W>x<H>] [--null-audio]
//                       [--answer yes|no|cancel]... [--colour RRGGBB|cancel]... [--panel]
//                       [--pick <path>|cancel]... [--do "<cmd>; ..."] [<project.vemo>]
// Commands: rename <text>, gesture <n>, undo, redo, saved, close, wait <ms>, playhead <t>,
// select clip|title|audio|overlay|graphic|transition <i> [<j>], page <n>, and those of
// montage_drawn_commands.h (grab, busy, busy-close, busy-hide) and montage_dispatch_commands.h
// (click, choose, type, key, wheel, show) and montage_workers_commands.h (still, play,
// waveforms, thumbs), montage_panels_commands.h (page, playhead, select <list>, keys, slide <id>
// <pos>; --colour, --panel) and montage_commands_commands.h (open, save, save-as,
// import, add-audio, add-overlay, export, autosave, slide <theme> <layout> <s> <title> <body>,
// artist) and montage_dialog_commands.h (d:click, d:type, d:keys, d:choose, d:tick, d:at, d:dat,
// d:slide, d:key, d:panel: in the modal dialog the command before them opened).
// --geometry prints the frame's layout after the script; --save writes the project after it.
// --controls lists every child control in creation order, "<id>\t<kind>\t<page>\t<text>" (id 0
// without one, page "-" for the header strip; the text is a button's or check box's own, else
// the caption's before it, else the control's own), each followed by "item\t<text>" per combo
// row, "range\t<min>\t<max>\t<page step>" for a slider and "tip\t<text>" for a tooltip.
// Exit 0; 1 when the project cannot be loaded or saved, the editor cannot be created, the
// workers or a dialog get no answer within 10 s or a d: command finds no dialog open; 2 usage.
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/window/montage_window.h"
#include "shell/number_format.h"
#include "shell/ui_text.h"
#include "testing/gui/montage_dispatch_commands.h"
#include "testing/gui/montage_drawn_commands.h"
#include "testing/gui/montage_script.h"
#include "tests/tools/montage_commands_commands.h"
#include "tests/tools/montage_dialog_commands.h"
#include "tests/tools/montage_layout_commands.h"
#include "tests/tools/montage_panels_commands.h"
#include "tests/tools/montage_workers_commands.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QSlider>
#include <QWidget>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using vemo::gui::MontageWindow;
using vemo::tools::pump;
using vemo::tools::StandInOwner;
using vemo::tools::trim;

namespace {

// The answers of a Yes/No/Cancel question, in the numbers the editor's asker gives them.
enum class Answer : int { yes = 0, no = 1, cancel = 2 };

int usage() {
    std::fprintf(stderr, "usage: vemo_montage_window [--no-owner] [--no-offer] [--lang <0-9>] "
                         "[--size <W>x<H>] [--controls] [--geometry] [--save <out.vemo>] "
                         "[--canvas <W>x<H>] [--null-audio] [--answer yes|no|cancel]... "
                         "[--colour RRGGBB|cancel]... [--panel] [--pick <path>|cancel]... "
                         "[--do \"<cmd>; ...\"] [<project.vemo>]\n"
                         "  in a dialog a command opened: d:click <id>, d:type <id> <text>, "
                         "d:keys <id> <text>, d:choose <id> <i>, d:tick <id> <row>, "
                         "d:at|d:dat <id> <x> <y>, d:slide <id> <pos>, d:key <sequence> [<id>], "
                         "d:panel\n");
    return 2;
}

void print_line(const char* head, const QString& text) {
    std::printf("%s\t%s\n", head, text.toUtf8().constData());
}

void print_controls(const MontageWindow& w) {
    using Kind = MontageWindow::ControlKind;
    for (const MontageWindow::ChildControl& c : w.child_controls) {
        QWidget* widget = c.widget;
        if (!widget)
            continue;
        const bool own_text = c.kind == Kind::button0 || c.kind == Kind::button1 ||
                              c.kind == Kind::button2 || c.kind == Kind::check ||
                              c.kind == Kind::label || c.kind == Kind::value ||
                              c.kind == Kind::static_text;
        const QString text =
            !own_text && c.label ? c.label->text() : vemo::gui::get_window_text(widget);
        const std::string page = c.page < 0 ? std::string("-") : std::to_string(c.page);
        std::printf("%d\t%s\t%s\t%s\n", c.id, MontageWindow::control_kind_name(c.kind),
                    page.c_str(), text.toUtf8().constData());
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                print_line("item", combo->itemText(i));
        if (auto* slider = qobject_cast<QSlider*>(widget))
            std::printf("range\t%d\t%d\t%d\n", slider->minimum(), slider->maximum(),
                        slider->pageStep());
        if (!widget->toolTip().isEmpty())
            print_line("tip", widget->toolTip());
    }
}

// The frame's regions, rail rows and controls as the layout placed them.
void print_geometry(MontageWindow& w) {
    vemo::tools::print_layout_geometry(w);
}

} // namespace

int main(int argc, char** argv) {
    bool no_owner = false, no_offer = false, list_controls = false, geometry = false;
    std::string save_path;
    vemo::tools::WorkersToolOptions workers_options;
    vemo::tools::PanelsToolOptions panels_options;
    int lang = 0, width = 0, height = 0;
    std::deque<Answer> answers;
    std::vector<std::string> commands;
    std::string project_path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (vemo::tools::parse_workers_option(argc, argv, i, workers_options) ||
            vemo::tools::parse_panels_option(argc, argv, i, panels_options))
            continue;
        if (vemo::tools::parse_commands_option(argc, argv, i))
            continue;
        if (a == "--no-owner") {
            no_owner = true;
        } else if (a == "--no-offer") {
            no_offer = true;
        } else if (a == "--controls") {
            list_controls = true;
        } else if (a == "--geometry") {
            geometry = true;
        } else if (a == "--save" && has_value) {
            save_path = argv[++i];
        } else if (a == "--lang" && has_value) {
            const std::string v = argv[++i];
            if (v.size() != 1 || v[0] < '0' || v[0] > '9')
                return usage();
            lang = v[0] - '0';
        } else if (a == "--size" && has_value) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)
                return usage();
        } else if (a == "--answer" && has_value) {
            const std::string v = argv[++i];
            if (v != "yes" && v != "no" && v != "cancel")
                return usage();
            answers.push_back(v == "yes" ? Answer::yes : v == "no" ? Answer::no : Answer::cancel);
        } else if (a == "--do" && has_value) {
            for (std::string& step : vemo::tools::split_steps(argv[++i]))
                commands.push_back(std::move(step));
        } else if (!a.empty() && a[0] != '-' && project_path.empty()) {
            project_path = a;
        } else {
            return usage();
        }
    }
    for (const std::string& cmd : commands) {
        const std::string verb = cmd.substr(0, cmd.find(' '));
        if (vemo::tools::is_panels_verb(verb) || vemo::tools::is_dialog_verb(verb))
            continue;
        const bool known = verb == "rename" || verb == "gesture" || verb == "undo" ||
                           verb == "redo" || verb == "saved" || verb == "close" || verb == "wait" ||
                           verb == "grab" || verb == "busy" || verb == "busy-close" ||
                           verb == "busy-hide" || verb == "click" || verb == "choose" ||
                           verb == "type" || verb == "key" || verb == "wheel" || verb == "show" ||
                           verb == "playhead" || verb == "select" || verb == "page" ||
                           verb == "still" || verb == "play" || verb == "waveforms" ||
                           verb == "thumbs" || vemo::tools::is_commands_verb(verb);
        if (!known)
            return usage();
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    QApplication::setQuitOnLastWindowClosed(false);
    vemo::gui::set_ui_language(lang);
    QApplication::setLayoutDirection(vemo::gui::ui_layout_direction());

    vemo::MontageProject loaded;
    if (!project_path.empty()) {
        std::string error;
        if (!vemo::load_project(project_path, loaded, error)) {
            std::printf("error: %s\n", error.c_str());
            return 1;
        }
        vemo::normalise_project(loaded);
    }

    StandInOwner owner;
    owner.setWindowTitle(vemo::gui::ui_text(vemo::gui::TextId::vemo_media_studio));
    if (!no_owner)
        owner.show();
    auto editor = std::make_unique<MontageWindow>(no_owner ? nullptr : &owner);
    MontageWindow* raw = editor.get();
    const auto next_answer = [&answers](const QString& caption, const QString& text) {
        std::printf("question: %s | %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
        if (answers.empty())
            return Answer::no;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    };
    raw->asker = [next_answer](QWidget*, const vemo::gui::Question& q) {
        return next_answer(q.caption, q.text) == Answer::yes;
    };
    raw->panels_room.three_way_asker = [next_answer](QWidget*, const QString& caption,
                                                     const QString& text) {
        return static_cast<int>(next_answer(caption, text));
    };
    raw->suppress_recovery_offer = no_offer;
    vemo::tools::install_commands_answers(*raw);
    vemo::tools::apply_workers_options(*raw, workers_options);
    vemo::tools::apply_panels_options(*raw, panels_options);
    if (width > 0)
        raw->work_area_override = QRect(0, 0, width, height);
    if (!raw->create()) {
        std::printf("error: Cannot open the montage workspace.\n");
        return 1;
    }
    owner.editor = std::move(editor);
    raw->show();
    if (!project_path.empty())
        raw->install_project(std::move(loaded));
    pump(0);

    // The editor may be gone after "close": every command then does nothing.
    const auto alive = [&]() -> MontageWindow* {
        return owner.editor ? owner.editor.get() : nullptr;
    };
    // With no owner nobody deletes the editor; its frame is gone all the same.
    std::unique_ptr<MontageWindow> orphan = no_owner ? std::move(owner.editor) : nullptr;
    const auto editor_now = [&]() -> MontageWindow* { return orphan ? orphan.get() : alive(); };
    vemo::tools::EditorKeyHook key_hook(editor_now);
    app.installEventFilter(&key_hook);

    bool timed_out = false;
    vemo::tools::DialogCommands dialogs(commands, timed_out);
    for (const std::string& cmd : commands) {
        if (const vemo::tools::DialogStep step = dialogs.take(cmd);
            step != vemo::tools::DialogStep::run) {
            if (step == vemo::tools::DialogStep::stop)
                break;
            continue;
        }
        const auto space = cmd.find(' ');
        const std::string verb = cmd.substr(0, space);
        const std::string arg =
            space == std::string::npos ? std::string() : trim(cmd.substr(space));
        MontageWindow* w = editor_now();
        if (verb == "wait") {
            pump(std::max(0, std::atoi(arg.c_str())));
            continue;
        }
        if (!w)
            continue;
        if (vemo::tools::run_drawn_command(*w, verb, arg)) {
            pump(0);
            continue;
        }
        if (vemo::tools::run_dispatch_command(*w, key_hook, verb, arg))
            continue;
        // "slide <id> <pos>" drags a slider's thumb; the five-word form adds a slide clip.
        const bool slider_drag =
            verb == "slide" &&
            QString::fromStdString(arg).split(' ', Qt::SkipEmptyParts).size() == 2;
        if (!slider_drag && vemo::tools::run_commands_command(*w, verb, arg))
            continue;
        const vemo::tools::WorkersCommand worked = vemo::tools::run_workers_command(*w, verb, arg);
        if (worked == vemo::tools::WorkersCommand::timed_out) {
            std::printf("error: no answer from the workers within 10 s\n");
            timed_out = true;
            break;
        }
        if (worked == vemo::tools::WorkersCommand::done ||
            vemo::tools::run_panels_command(*w, verb, arg))
            continue;
        if (verb == "rename") {
            w->project.name = arg;
            w->on_project_changed();
        } else if (verb == "gesture") {
            const int n = std::max(0, std::atoi(arg.c_str()));
            const std::string base = w->project.name;
            w->gesture_active = true;
            for (int i = 1; i <= n; ++i) {
                w->project.name = base + " " + std::to_string(i);
                w->on_project_changed();
            }
            w->commit_gesture();
        } else if (verb == "undo") {
            w->undo();
        } else if (verb == "redo") {
            w->redo();
        } else if (verb == "saved") {
            w->mark_saved();
        } else if (verb == "playhead") {
            w->timeline_room.set_playhead(std::atof(arg.c_str()));
        } else if (verb == "page") {
            w->page = std::atoi(arg.c_str());
        } else if (verb == "select") {
            // The selection the page lists would make; without them, set directly.
            int i = -1, j = -1;
            char kind[16] = {};
            std::sscanf(arg.c_str(), "%15s %d %d", kind, &i, &j);
            const std::string k = kind;
            if (k == "clip")
                w->selection.clip = i;
            else if (k == "title")
                w->selection.title = i;
            else if (k == "audio")
                w->selection.audio = i;
            else if (k == "overlay")
                w->selection.overlay = i;
            else if (k == "graphic")
                w->selection.graphic = i;
            else if (k == "transition") {
                w->selection.transition_boundary = i;
                w->selection.transition_index = j;
            }
        } else if (verb == "close") {
            if (QWidget* frame = w->window())
                frame->close();
            pump(0);
        }
    }
    pump(0);

    MontageWindow* w = editor_now();
    const bool open = w && w->is_open();
    int exit_code = timed_out ? 1 : 0;
    if (w && !save_path.empty()) {
        std::string error;
        if (!vemo::save_project(w->project, save_path, error)) {
            std::printf("error: %s\n", error.c_str());
            exit_code = 1;
        }
    }
    if (w && geometry)
        print_geometry(*w);
    if (w) {
        if (list_controls)
            print_controls(*w);
        vemo::tools::print_drawn_state(*w);
        if (panels_options.panel)
            vemo::tools::print_panels_state(*w);
        QWidget* frame = w->window();
        std::printf("title: %s\n", frame ? frame->windowTitle().toUtf8().constData() : "");
        const QRect g = frame ? frame->geometry() : QRect();
        std::printf("geometry: %d %d %d %d\n", g.x(), g.y(), g.width(), g.height());
        const QSize m = frame ? frame->minimumSize() : QSize();
        std::printf("minimum: %d %d\n", m.width(), m.height());
        std::printf("page: %d\n", w->page);
        std::printf("status: %d\n", w->status_text_id);
        std::printf("undo: %zu\n", w->undo_stack.size());
        std::printf("redo: %zu\n", w->redo_stack.size());
        std::printf("modified: %d\n", w->modified ? 1 : 0);
        std::printf("name: %s\n", w->project.name.c_str());
        std::printf("project: %dx%d %g fps\n", w->project.width, w->project.height, w->project.fps);
        std::printf("playhead: %g\n", w->playhead);
    }
    std::printf("open: %d\n", open ? 1 : 0);
    return exit_code;
}
