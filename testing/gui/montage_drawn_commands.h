// The montage editor tool's commands over the owner-drawn controls and the busy overlay:
//   grab <id> <out.png> [<W>x<H>] [disabled|down|hover|focus]
//       paints control <id> (found by its object name) into a PNG, at that size when given
//       (the control keeps its own size afterwards), in that state
//   busy <text> [cancel]   shows the busy overlay; with "cancel" its Cancel action counts its
//                          runs and then disables Cancel, as the caption job's does
//   busy-close             a close request on the overlay (Alt+F4)
//   busy-hide              hides the overlay
// and the state lines they are checked by. User-interface thread only.
#pragma once

#include "montage/ui/controls/drawn_button.h"
#include "montage/ui/window/busy_overlay.h"
#include "montage/ui/window/montage_window.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::tools {

// How many times the "busy ... cancel" action has run in this process.
inline int& drawn_cancel_count() {
    static int count = 0;
    return count;
}

// The control named `id` in the editor frame (the busy overlay's Cancel included); null if none.
inline QWidget* find_drawn_control(vemo::gui::MontageWindow& window, const QString& id) {
    QWidget* frame = window.window();
    if (!frame)
        return nullptr;
    return frame->findChild<QWidget*>(id);
}

// Paints `control` in `state` ("" the present one) at its present size.
inline QImage grab_drawn_control(QWidget& control, const std::string& state) {
    if (auto* button = dynamic_cast<vemo::gui::DrawnButton*>(&control)) {
        vemo::gui::DrawnButton::Look look = button->current_look();
        look.disabled = look.disabled || state == "disabled";
        look.pressed = look.pressed || state == "down";
        look.hovered = look.hovered || state == "hover";
        look.focused = look.focused || state == "focus";
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        button->paint(painter, look);
        painter.end();
        return image;
    }
    const bool was_enabled = control.isEnabled();
    auto* button = qobject_cast<QAbstractButton*>(&control);
    const bool was_down = button && button->isDown();
    if (state == "disabled")
        control.setEnabled(false);
    if (state == "down" && button)
        button->setDown(true);
    if (state == "hover")
        control.setAttribute(Qt::WA_UnderMouse, true);
    if (state == "focus")
        control.setFocus(Qt::OtherFocusReason);
    const QImage image = control.grab().toImage();
    if (state == "hover")
        control.setAttribute(Qt::WA_UnderMouse, false);
    if (button)
        button->setDown(was_down);
    control.setEnabled(was_enabled);
    return image;
}

// True when `verb` is one of the commands above (whatever its outcome; failures are told on
// standard error); false for any other verb.
inline bool run_drawn_command(vemo::gui::MontageWindow& window, const std::string& verb,
                              const std::string& arg) {
    if (verb == "grab") {
        std::istringstream in(arg);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        if (words.size() < 2) {
            std::fprintf(stderr, "grab: usage: grab <id> <out.png> [<W>x<H>] [state]\n");
            return true;
        }
        int width = 0, height = 0;
        std::string state;
        for (std::size_t i = 2; i < words.size(); ++i) {
            if (std::sscanf(words[i].c_str(), "%dx%d", &width, &height) == 2)
                continue;
            state = words[i];
        }
        if (!state.empty() && state != "disabled" && state != "down" && state != "hover" &&
            state != "focus") {
            std::fprintf(stderr, "grab: unknown state %s\n", state.c_str());
            return true;
        }
        QWidget* control = find_drawn_control(window, QString::fromStdString(words[0]));
        if (!control) {
            std::fprintf(stderr, "grab: no control %s\n", words[0].c_str());
            return true;
        }
        const QSize old_size = control->size();
        if (width > 0 && height > 0)
            control->resize(width, height);
        const QImage image = grab_drawn_control(*control, state);
        control->resize(old_size);
        if (!image.save(QString::fromStdString(words[1]), "PNG"))
            std::fprintf(stderr, "grab: cannot write %s\n", words[1].c_str());
        return true;
    }
    if (verb == "busy") {
        std::string text = arg;
        const std::string suffix = " cancel";
        const bool cancel = text == "cancel" ||
                            (text.size() > suffix.size() &&
                             text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0);
        if (cancel)
            text.erase(text.size() >= suffix.size() ? text.size() - suffix.size() : 0);
        std::function<void()> action;
        if (cancel)
            action = [&window] {
                ++drawn_cancel_count();
                if (window.busy.cancel)
                    window.busy.cancel->setEnabled(false);
            };
        vemo::gui::show_busy_overlay(window, QString::fromStdString(text), std::move(action));
        return true;
    }
    if (verb == "busy-close") {
        vemo::gui::request_busy_overlay_close(window);
        return true;
    }
    if (verb == "busy-hide") {
        vemo::gui::hide_busy_overlay(window);
        return true;
    }
    return false;
}

// Prints "busy: x y w h <cancel shown> <cancel enabled>" (the overlay in the frame's client
// coordinates; "busy: hidden" while it is not shown) and "cancelled: <n>".
inline void print_drawn_state(vemo::gui::MontageWindow& window) {
    QWidget* frame = window.window();
    QWidget* overlay = window.busy.overlay;
    if (frame && overlay && overlay->isVisible()) {
        const QPoint at = frame->mapFromGlobal(overlay->pos());
        const bool shown = window.busy.cancel && window.busy.cancel->isVisibleTo(overlay);
        const bool enabled = window.busy.cancel && window.busy.cancel->isEnabled();
        std::printf("busy: %d %d %d %d %d %d\n", at.x(), at.y(), overlay->width(),
                    overlay->height(), shown ? 1 : 0, enabled ? 1 : 0);
    } else {
        std::printf("busy: hidden\n");
    }
    std::printf("cancelled: %d\n", drawn_cancel_count());
}

} // namespace vemo::tools
