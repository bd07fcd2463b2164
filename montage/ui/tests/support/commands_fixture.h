// What the command tests share: an editor over a private data folder whose questions, message
// boxes and file dialogs answer from scripts, and the media the commands are fed.
#pragma once

#include "montage/ui/window/montage_window.h"
#include "testing/fixtures.h"
#include "testing/gui/scratch_data.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QThread>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vemo::gui::testing_commands {

// 4 s 640x360 25 fps h264 with a 44.1 kHz tone; a second one of another colour.
inline std::filesystem::path clip_a() {
    return vemo::testing::ffmpeg_fixture(
        "cmd_a.mp4", {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=4", "-f", "lavfi", "-i",
                      "sine=f=440:d=4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                      "yuv420p", "-c:a", "aac", "-shortest"});
}
inline std::filesystem::path clip_b() {
    return vemo::testing::ffmpeg_fixture(
        "cmd_b.mp4", {"-f", "lavfi", "-i", "color=c=navy:s=640x360:r=25:d=4", "-f", "lavfi", "-i",
                      "sine=f=660:d=4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                      "yuv420p", "-c:a", "aac", "-shortest"});
}
// Picture only, 4 s.
inline std::filesystem::path silent_clip() {
    return vemo::testing::ffmpeg_fixture(
        "cmd_silent.mp4", {"-f", "lavfi", "-i", "color=c=gray:s=320x180:r=25:d=4", "-c:v",
                           "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

class CommandsFixture {
public:
    CommandsFixture() { open_window(); }
    ~CommandsFixture() {
        // A closed frame waits for its deferred delete; its timeline still points here.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
    }

    // A fresh editor in the same data folder, answering through this fixture (the one before it
    // must be gone: the recovery folder has one editor at a time).
    void open_window() {
        window = std::make_unique<MontageWindow>(nullptr);
        window->suppress_recovery_offer = true;
        window->asker = [this](QWidget*, const Question& q) {
            asked.push_back(q.text);
            asked_icons.push_back(q.icon);
            if (answers.empty())
                return false;
            const bool yes = answers.front();
            answers.pop_front();
            return yes;
        };
        window->teller = [this](QWidget*, const QString&, const QString& text, bool error) {
            told.push_back(text);
            told_as_error.push_back(error);
        };
        window->file_picker = [this](QWidget*, const FileRequest& r) {
            requests.push_back(r);
            if (picks.empty())
                return QStringList();
            QStringList answer = picks.front();
            picks.pop_front();
            return answer;
        };
        window->create();
    }

    void pick(const std::filesystem::path& p) {
        picks.push_back({QString::fromStdU16String(p.u16string())});
    }
    void pick_cancel() { picks.push_back({}); }

    QStringList log_lines() const {
        if (!window->export_log)
            return {};
        return window->export_log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int count_log(const QString& head) const {
        int n = 0;
        for (const QString& line : log_lines())
            if (line.startsWith(head))
                ++n;
        return n;
    }

    vemo::testing::ScratchData data;
    std::unique_ptr<MontageWindow> window;
    std::deque<bool> answers;
    std::vector<QString> asked;
    std::vector<Question::Icon> asked_icons;
    std::vector<QString> told;
    std::vector<bool> told_as_error;
    std::deque<QStringList> picks;
    std::vector<FileRequest> requests;
};

inline void pump_ms(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

inline bool pump_until(const std::function<bool()>& done, int timeout_ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace vemo::gui::testing_commands
