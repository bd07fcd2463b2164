// What the montage editor's developer tools and its tests share: a stand-in owner that deletes the
// editor when its frame is gone (as the converter window does), the "--do" step list and an event
// pump. User-interface thread only.
#pragma once

#include "montage/ui/window/montage_window.h"
#include "montage/ui/workers/messages.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace vemo::tools {

class StandInOwner : public QWidget {
public:
    std::unique_ptr<vemo::gui::MontageWindow> editor;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User + vemo::gui::montage_message::kClosed) {
            editor.reset();
            return true;
        }
        return QWidget::event(e);
    }
};

inline std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// "a 1; b; ; c" -> {"a 1", "b", "c"}.
inline std::vector<std::string> split_steps(const std::string& list) {
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = list.find(';', start);
        std::string step = trim(list.substr(start, end == std::string::npos ? end : end - start));
        if (!step.empty())
            steps.push_back(std::move(step));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return steps;
}

// A step's verb and the rest of it, trimmed.
inline std::pair<std::string, std::string> split_verb(const std::string& step) {
    const auto space = step.find(' ');
    if (space == std::string::npos)
        return {step, {}};
    return {step.substr(0, space), trim(step.substr(space))};
}

// Handles what is pending, then runs the event loop for `ms` milliseconds without spinning (a
// waiting loop, not repeated processEvents calls); deferred deletes included.
inline void pump(int ms) {
    QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (ms <= 0)
        return;
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace vemo::tools
