// Runs the edit pane without a window over real files: applies a list of edits, prints the cut
// list and the pane's state, and renders the cut list with the engine's cut-list render.
//   vemo_edit_pane [--audio-only] [--do "C; ..."] [--render OUT] [--shot PNG] SRC...
// C: seek T | range A B | select I | key SEQ | drag-edge I start|end DT | move I J |
//    trim-range S E | command N
// Exit 0; 1 no usable source, render or shot failed (reason on stderr); 2 usage.
#include "engine/ops/cut_list.h"
#include "engine/runtime/progress_tracker.h"
#include "preview/edit_pane_window.h"
#include "shell/number_format.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeySequence>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: vemo_edit_pane [--audio-only] [--do \"C; ...\"] [--render OUT] [--shot PNG] SRC...\n";

// Empty items in the middle are kept, but a trailing separator adds none: "a;;b;" gives "a", ""
// and "b", and empty text gives an empty list.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, by))
        out.push_back(item);
    return out;
}

// Applies one command; false with a reason when it cannot be read.
bool apply(vemo::gui::EditPane& pane, const std::string& line, std::string& error) {
    std::istringstream in(line);
    std::string verb;
    // A blank command counts as done, so a doubled semicolon or an empty script is harmless.
    if (!(in >> verb))
        return true;
    auto fail = [&] {
        error = "cannot read command '" + line + "'";
        return false;
    };
    if (verb == "seek") {
        double t = 0;
        if (!(in >> t))
            return fail();
        pane.seek(t);
    } else if (verb == "range") {
        double a = 0, b = 0;
        if (!(in >> a >> b))
            return fail();
        pane.set_range(a, b);
    } else if (verb == "select") {
        int i = 0;
        if (!(in >> i))
            return fail();
        pane.select(i);
    } else if (verb == "key") {
        std::string sequence;
        if (!(in >> sequence))
            return fail();
        // The sequence was read up to the next space, so it has to be written without any, as in
        // "Ctrl+Z".
        const QKeySequence keys = QKeySequence::fromString(QString::fromStdString(sequence));
        if (keys.isEmpty())
            return fail();
        // Only the first combination is pressed; "Ctrl+K,Ctrl+C" sends just Ctrl+K.
        const QKeyCombination combo = keys[0];
        pane.key_press(combo.key(), combo.keyboardModifiers());
    } else if (verb == "drag-edge") {
        int i = 0;
        std::string edge;
        double dt = 0;
        if (!(in >> i >> edge >> dt) || (edge != "start" && edge != "end"))
            return fail();
        // Each drag-edge command is a whole gesture: one trim by dt seconds, then the end of the
        // drag, so the next command does not start in the middle of one.
        pane.trim_edge(i, edge == "start", dt, true);
        pane.end_drag();
    } else if (verb == "move") {
        int i = 0, j = 0;
        if (!(in >> i >> j))
            return fail();
        pane.move_segment(i, j);
    } else if (verb == "trim-range") {
        double s = 0, e = 0;
        if (!(in >> s >> e))
            return fail();
        pane.set_trim_range(s, e);
    } else if (verb == "command") {
        int n = -1;
        // The range is checked before the cast, so only 0 to kEditCommandCount - 1 can become an
        // EditCommand.
        if (!(in >> n) || n < 0 || n >= vemo::gui::kEditCommandCount)
            return fail();
        pane.run_command(static_cast<vemo::gui::EditCommand>(n));
    } else {
        return fail();
    }
    return true;
}

// Waits until the preview frame, the thumbnails the painter asked for and every waveform are in,
// then saves a grab of the pane.
bool save_shot(vemo::gui::EditPaneWindow& window, const std::string& png) {
    vemo::gui::EditPane& pane = window.pane();
    pane.wait_for_waveforms();
    QElapsedTimer timer;
    timer.start();
    // Counts idle passes in a row. One quiet pass is not enough, because the next paint may ask
    // for more thumbnails; any busy pass sets the count back to zero, and three in a row end the
    // wait.
    int settled = 0;
    while (settled < 3 && timer.elapsed() < 20000) {
        window.grab(); // paints, asking for missing thumbnails
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        bool idle = false;
        {
            const auto& shared = *pane.shared();
            // The pending flags and queues are read together under the pane's mutex, so they
            // describe one moment. The lock is released at the end of this block, before the pane
            // is asked about its frame and before the next paint.
            std::lock_guard lock(pane.shared()->mutex);
            // Idle means that nothing is still requested and also that no finished result is
            // waiting to be taken over by the pane.
            idle = !shared.frame_pending && !shared.frame_ready && shared.thumb_requests.empty() &&
                   shared.thumb_results.empty() && shared.waveform_results.empty();
        }
        // An audio-only pane is not expected to have a preview frame, so waiting for one would run
        // into the time limit.
        const bool frame_in = pane.audio_only() || pane.has_frame();
        settled = idle && frame_in ? settled + 1 : 0;
    }
    // Tests the count and not the clock, so a third idle pass that finishes just after the limit
    // still gives a picture.
    if (settled < 3) {
        std::cerr << "cannot save '" << png << "': the pictures did not arrive in time\n";
        return false;
    }
    if (!window.grab().toImage().save(QString::fromStdString(png), "PNG")) {
        std::cerr << "cannot save '" << png << "'\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when built. A variable that is set
    // but empty is treated like an unset one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication removes the options it knows from argc and argv, so the loop below sees only
    // what is left.
    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    bool audio_only = false;
    std::string script;
    std::string render;
    std::string shot;
    std::vector<std::filesystem::path> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves the loop's own index past it, so the value is not read
        // again as a source. It returns false when the option is the last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--audio-only") {
            audio_only = true;
        } else if (arg == "--do" || arg == "--render" || arg == "--shot") {
            if (!value(arg == "--do" ? script : arg == "--render" ? render : shot)) {
                std::cerr << kUsage;
                return 2;
            }
        } else if (arg.starts_with("--")) {
            std::cerr << kUsage;
            return 2;
        } else {
            sources.emplace_back(arg);
        }
    }
    if (sources.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    vemo::gui::EditClipboard clipboard;
    // Both counters are declared before the window because its callbacks hold references to them;
    // they are destroyed after it.
    int beeps = 0;
    int notified = 0;
    vemo::gui::EditPaneWindow window(clipboard, audio_only, nullptr,
                                     [] { return vemo::platform::make_null_audio_out(); });
    window.set_beep([&] { ++beeps; });
    QObject::connect(&window, &vemo::gui::EditPaneWindow::edited, [&] { ++notified; });
    window.resize(960, 540);
    vemo::gui::EditPane& pane = window.pane();
    pane.set_sources(sources, nullptr);
    window.show();
    // One usable source is enough to go on; the run stops only when none is.
    bool usable = false;
    for (const auto& s : pane.sources())
        usable = usable || s.usable;
    if (!usable) {
        std::cerr << "no usable source\n";
        return 1;
    }
    // Commands run in order on the same pane, so each sees the result of those before it. The
    // first unreadable one ends the run before anything is printed, saved or rendered.
    for (const std::string& line : split(script, ';')) {
        std::string error;
        if (!apply(pane, line, error)) {
            std::cerr << error << "\n" << kUsage;
            return 2;
        }
    }

    QApplication::processEvents(); // the queued edit notices
    // Taken once, after all edits, and used for both the printout and the render, so the two
    // agree. Times are in microseconds: 1500000 is 1.5 seconds.
    const auto parts = pane.cut_list();
    for (const auto& p : parts)
        std::printf("part\t%s\t%lld\t%lld\n", p.source.string().c_str(),
                    static_cast<long long>(p.start_us), static_cast<long long>(p.end_us));
    std::printf("edited\t%d\nplayhead\t%.6f\nbeeps\t%d\nnotified\t%d\n", pane.is_edited() ? 1 : 0,
                pane.playhead(), beeps, notified);
    // Pushes the results out before the shot and the render, which can take long, so a reader on a
    // pipe has them even if a later step fails.
    std::fflush(stdout);

    // The shot comes first, and its failure ends the run without rendering.
    if (!shot.empty() && !save_shot(window, shot))
        return 1;
    if (!render.empty()) {
        try {
            // The tracker lives inside the try block and outlasts the render call that is given
            // its address. A standard exception from the render becomes a message and exit code 1.
            vemo::ProgressTracker tracker;
            const int entry = tracker.add("render", 0);
            if (audio_only)
                vemo::ff::render_edit_audio(parts, render, vemo::ff::AudioJobSettings{}, &tracker,
                                            entry);
            else
                vemo::ff::render_edit(parts, render, vemo::ff::VideoJobSettings{}, &tracker, entry);
        } catch (const std::exception& e) {
            std::cerr << "render failed: " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}
