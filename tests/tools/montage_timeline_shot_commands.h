// The timeline tool's picture of the timeline view: save_timeline_shot waits until the pictures
// and sound pictures the timeline needs are in (or the time is up), then writes a grab of the
// timeline as a PNG. User-interface thread only.
#pragma once

#include "montage/ui/window/montage_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <string>

namespace vemo::tools {

// (The slots hold exactly these records.) Whether a worker of the timeline still has requests
// waiting or in work, or results not yet taken by the window.
inline bool timeline_workers_busy(vemo::gui::MontageWindow& window) {
    bool busy = false;
    if (auto* shared =
            static_cast<vemo::gui::TimelineThumbnailShared*>(window.thumbnail.shared.get())) {
        std::lock_guard lock(shared->mutex);
        busy = busy || !shared->requests.empty() || shared->in_progress || !shared->results.empty();
    }
    if (auto* shared = static_cast<vemo::gui::WaveformShared*>(window.waveform.shared.get())) {
        std::lock_guard lock(shared->mutex);
        busy = busy || !shared->requests.empty() || !shared->results.empty();
    }
    return busy;
}

// Asks for the waveforms of every source, then repaints the timeline until a paint leaves nothing
// to fetch (each paint asks again for what it
// lacks) or `timeout_ms` (at most 10 s) pass, then writes the grab to `png` under a temporary
// name. False, with nothing written, when there is no timeline or the file cannot be written.
inline bool save_timeline_shot(vemo::gui::MontageWindow& window, const std::string& png,
                               int timeout_ms) {
    QWidget* timeline = window.timeline;
    if (!timeline || timeline->size().isEmpty())
        return false;
    // A hidden frame lays itself out at its first grab, which would place the timeline anew:
    // let that happen first, then give the timeline back the size it was asked to have.
    const QSize size = timeline->size();
    if (QWidget* frame = window.window())
        frame->grab();
    timeline->grab();
    window.timeline_rect = QRect(QPoint(0, 0), size);
    timeline->resize(size);
    window.request_waveforms();
    QElapsedTimer clock;
    clock.start();
    const int limit = std::clamp(timeout_ms, 0, 10000);
    for (;;) {
        timeline->grab(); // paints, and so asks for the thumbnails it lacks
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!timeline_workers_busy(window) || clock.elapsed() >= limit)
            break;
        QThread::msleep(20);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage image = timeline->grab().toImage();
    QSaveFile file(QString::fromStdString(png));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG"))
        return false;
    return file.commit();
}

} // namespace vemo::tools
