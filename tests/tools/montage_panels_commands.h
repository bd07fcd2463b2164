// The montage editor tool's side-panel commands and answers, done as a user would:
//   page <n>                  clicks the rail row of page n
//   playhead <t>              moves the playhead as the timeline does
//   select <list> <r>[,<r>…]  clicks row r of list <list>, Ctrl-clicks the further rows
//   keys <id> <text>          tabs to control <id> (an edit's text selected) and types <text>
//                             key by key; the focus stays there
//   slide <id> <pos>          drags the thumb of slider <id> to <pos> and lets it go
//   bench apply|keyframe|undo <n>  n timed repeats of a transition duration typed into 477 and
//                             applied, an Add keyframe at the playhead on the current page
//                             (moved 0.1 s on each time, 39 places), or an undo:
//                             "bench <what>: n=<n> median=<ms> max=<ms> rss=<kB>" (resident
//                             memory after the last); "bench rss" prints "bench rss: <kB>"
//   --colour RRGGBB|cancel    answers the colour pickers in order; then they cancel
//   --panel                   after the script: "playhead: <t>", "focus: <id>", "beeps: <n>",
//                             then per side-panel control
//                             "ctl\t<id>\t<shown>\t<enabled>\t<x y w h>\t<value>" and per list
//                             row "row\t<list>\t<i>\t<selected>\t<text>"
// Values: an edit's text; a check box "0|1 <text>"; a combo "<index> <text>"; a slider
// "<position> <value label>"; anything else its text. User-interface thread only.
#pragma once

#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/layout/frame.h"
#include "montage/ui/window/montage_window.h"
#include "testing/gui/montage_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSlider>

#include <algorithm>
#include <fstream>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::tools {

struct PanelsToolOptions {
    bool panel = false;
    std::deque<std::string> colours; // "RRGGBB" or "cancel", in order
};

// Consumes argv[i] (and its value) when it is one of the options above; false otherwise.
inline bool parse_panels_option(int argc, char** argv, int& i, PanelsToolOptions& options) {
    const std::string a = argv[i];
    if (a == "--panel") {
        options.panel = true;
        return true;
    }
    if (i + 1 >= argc)
        return false;
    const std::string v = argv[i + 1];
    if (a == "--colour") {
        options.colours.push_back(v);
        ++i;
        return true;
    }
    return false;
}

// Installs the colour answers on the editor; each picker takes the next, Cancel once used up.
inline void apply_panels_options(vemo::gui::MontageWindow& w, const PanelsToolOptions& options) {
    auto queue = std::make_shared<std::deque<std::string>>(options.colours);
    w.panels_room.colour_picker = [queue](QWidget*, int, int& chosen, vemo::gui::CustomColours&) {
        if (queue->empty())
            return false;
        const std::string next = queue->front();
        queue->pop_front();
        if (next == "cancel")
            return false;
        chosen = static_cast<int>(std::strtoul(next.c_str(), nullptr, 16) & 0xFFFFFF);
        return true;
    };
}

inline bool is_panels_verb(const std::string& verb) {
    return verb == "page" || verb == "playhead" || verb == "select" || verb == "keys" ||
           verb == "slide" || verb == "bench";
}

// The process's resident memory in kB, 0 when it cannot be read.
inline long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

inline void run_panels_bench(vemo::gui::MontageWindow& w, const std::string& what, int n) {
    if (what == "rss") {
        std::printf("bench rss: %ld\n", resident_kb());
        return;
    }
    std::vector<double> ms;
    auto* duration = qobject_cast<QLineEdit*>(w.control(vemo::gui::kTransitionDurationEdit));
    for (int i = 0; i < n; ++i) {
        QElapsedTimer clock;
        if (what == "apply") {
            if (!duration)
                break;
            duration->setText(QString::number(0.5 + (i % 20) * 0.1, 'f', 2));
            clock.start();
            w.on_command(vemo::gui::kTransitionDurationEdit, vemo::gui::MontageWindow::kKillFocus);
        } else if (what == "keyframe") {
            // Inside a 4 s first clip: inserts, then replacements on the second round.
            w.timeline_room.set_playhead(0.05 + 0.1 * (i % 39));
            clock.start();
            w.panels_room.toggle_keyframe(true, false);
        } else if (what == "undo") {
            clock.start();
            w.undo();
        } else {
            std::fprintf(stderr, "bench: unknown %s\n", what.c_str());
            return;
        }
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        pump(0);
    }
    if (ms.empty()) {
        std::printf("bench %s: n=0\n", what.c_str());
        return;
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("bench %s: n=%zu median=%.2f max=%.2f rss=%ld\n", what.c_str(), ms.size(),
                sorted[sorted.size() / 2], sorted.back(), resident_kb());
}

inline void send_click(QWidget* target, const QPoint& at, Qt::KeyboardModifiers modifiers) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

// True when the command is one of this header's; `select <kind> <i>` (a word, not a list id)
// is left to the tool's own select.
inline bool run_panels_command(vemo::gui::MontageWindow& w, const std::string& verb,
                               const std::string& arg) {
    if (!is_panels_verb(verb))
        return false;
    const auto [first, rest] = split_verb(arg);
    if (verb == "page") {
        const int page = std::atoi(first.c_str());
        for (const auto& row : w.nav_rows)
            if (row.kind == gui::kNavPageRow && row.page == page) {
                send_click(w.window(), row.row.center(), Qt::NoModifier);
                pump(0);
                return true;
            }
        std::fprintf(stderr, "page: no rail row %d\n", page);
        return true;
    }
    if (verb == "bench") {
        run_panels_bench(w, first, std::max(1, std::atoi(rest.c_str())));
        return true;
    }
    if (verb == "playhead") {
        w.timeline_room.set_playhead(std::atof(first.c_str()));
        pump(0);
        return true;
    }
    if (verb == "select") {
        if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos)
            return false;
        auto* list = qobject_cast<QListWidget*>(w.page_list(std::atoi(first.c_str())));
        if (!list) {
            std::fprintf(stderr, "select: no list %s\n", first.c_str());
            return true;
        }
        std::stringstream rows(rest);
        std::string item;
        bool first_row = true;
        while (std::getline(rows, item, ',')) {
            const int r = std::atoi(item.c_str());
            if (r < 0 || r >= list->count()) {
                std::fprintf(stderr, "select: no row %d\n", r);
                continue;
            }
            list->scrollToItem(list->item(r));
            send_click(list->viewport(), list->visualItemRect(list->item(r)).center(),
                       first_row ? Qt::NoModifier : Qt::ControlModifier);
            first_row = false;
            pump(0);
        }
        return true;
    }
    QWidget* control = w.control(std::atoi(first.c_str()));
    if (!control) {
        std::fprintf(stderr, "%s: no control %s\n", verb.c_str(), first.c_str());
        return true;
    }
    if (verb == "keys") {
        // The control's own window: the Filters search box lives in a tool window.
        if (QWidget* frame = control->window(); frame && !frame->isActiveWindow())
            QApplication::setActiveWindow(frame);
        // As Tab reaches it: an edit's text is selected, so the keys replace it.
        control->setFocus(Qt::TabFocusReason);
        pump(0);
        const QString text = QString::fromStdString(rest);
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(
                QApplication::focusWidget() ? QApplication::focusWidget() : control, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(
                QApplication::focusWidget() ? QApplication::focusWidget() : control, &release);
        }
        pump(0);
        return true;
    }
    // slide
    auto* slider = qobject_cast<QSlider*>(control);
    if (!slider) {
        std::fprintf(stderr, "slide: no slider %s\n", first.c_str());
        return true;
    }
    // What a thumb drag reports: pressed, moved while tracking, released.
    slider->setSliderDown(true);
    slider->setSliderPosition(std::atoi(rest.c_str()));
    slider->setSliderDown(false);
    pump(0);
    return true;
}

inline QString panels_value_text(const vemo::gui::MontageWindow::ChildControl& c) {
    QWidget* widget = c.widget;
    if (auto* check = qobject_cast<QAbstractButton*>(widget); check && check->isCheckable())
        return QStringLiteral("%1 %2").arg(check->isChecked() ? 1 : 0).arg(check->text());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return QStringLiteral("%1 %2").arg(combo->currentIndex()).arg(combo->currentText());
    if (auto* slider = qobject_cast<QSlider*>(widget))
        return QStringLiteral("%1 %2")
            .arg(slider->sliderPosition())
            .arg(c.value ? c.value->text() : QString());
    return vemo::gui::get_window_text(widget);
}

inline void print_panels_state(vemo::gui::MontageWindow& w) {
    std::printf("playhead: %g\n", w.playhead);
    QWidget* focus = QApplication::focusWidget();
    std::printf("focus: %d\n", focus ? focus->objectName().toInt() : 0);
    std::printf("beeps: %d\n", w.panels_room.beeps);
    for (const auto& c : w.child_controls) {
        if (!c.widget || c.id == 0 || c.page < 0)
            continue;
        const QRect g = c.widget->geometry();
        QString value = panels_value_text(c);
        value.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), ' ');
        std::printf("ctl\t%d\t%d\t%d\t%d %d %d %d\t%s\n", c.id, c.widget->isVisible() ? 1 : 0,
                    c.widget->isEnabled() ? 1 : 0, g.x(), g.y(), g.width(), g.height(),
                    value.toUtf8().constData());
    }
    for (const int id : {vemo::gui::kClipList, vemo::gui::kTransitionList, vemo::gui::kTitleList,
                         vemo::gui::kGraphicList, vemo::gui::kAudioList, vemo::gui::kOverlayList}) {
        auto* list = qobject_cast<QListWidget*>(w.page_list(id));
        if (!list)
            continue;
        for (int i = 0; i < list->count(); ++i)
            std::printf("row\t%d\t%d\t%d\t%s\n", id, i, list->item(i)->isSelected() ? 1 : 0,
                        list->item(i)->text().toUtf8().constData());
    }
}

} // namespace vemo::tools
