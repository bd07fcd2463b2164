// The montage editor tool's options and commands over the background workers:
//   --canvas <W>x<H>     the preview render size in place of the canvas's
//   --null-audio         playback sound into the null output on the steady clock
//   still <t> <out.png|->  the still at t: "frame <w>x<h> aspect=<a>" and "overlay <k> <l> <t>
//                          <r> <b>" per overlay shown, or "blank", or "message <text>"
//   play <from> <s>      plays s seconds from `from`: "frame <time> <w>x<h> level=<l> peak=<p>
//                        clipped=<0|1> at=<ms since Play>" per frame taken, "end playhead=<t>
//                        message=<text>", "output: <device|null>"
//   waveforms            "waveform <name> <seconds> <peaks>" per cached waveform
//   thumbs <clip> <ms>...  "thumb <ms> <w>x<h>" or "failed" per time
// Each prints "log: <line>" per line the editor logged meanwhile. A command that gets no answer
// within 10 s reports it; the caller then exits with 1. User-interface thread only.
#pragma once

#include "montage/model/timeline.h"
#include "montage/ui/window/montage_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::tools {

struct WorkersToolOptions {
    int canvas_width = 0, canvas_height = 0;
    bool null_audio = false;
};

// Consumes argv[i] (and its value) when it is one of the options above; false otherwise.
inline bool parse_workers_option(int argc, char** argv, int& i, WorkersToolOptions& options) {
    const std::string a = argv[i];
    if (a == "--null-audio") {
        options.null_audio = true;
        return true;
    }
    if (a == "--canvas" && i + 1 < argc) {
        int w = 0, h = 0;
        if (std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2 && w >= 1 && h >= 1) {
            options.canvas_width = w;
            options.canvas_height = h;
        } else {
            std::fprintf(stderr, "--canvas: expected <W>x<H>\n");
        }
        ++i;
        return true;
    }
    return false;
}

// Applies the options to an editor before its first request.
inline void apply_workers_options(vemo::gui::MontageWindow& window,
                                  const WorkersToolOptions& options) {
    if (options.null_audio)
        window.worker_services = vemo::gui::default_worker_services(true);
    if (options.canvas_width > 0)
        window.preview_canvas_override = QSize(options.canvas_width, options.canvas_height);
}

// Runs events until `done` or the timeout; whether `done` came true.
// Sleeps in the event loop between events; the tick bounds each wait.
inline bool pump_workers_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline QString workers_log_text(vemo::gui::MontageWindow& window) {
    return window.export_log ? window.export_log->toPlainText() : QString();
}

inline void print_workers_log_since(vemo::gui::MontageWindow& window, const QString& before) {
    const QString now = workers_log_text(window);
    const QString added = now.startsWith(before) ? now.mid(before.size()) : now;
    for (const QString& line : added.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::printf("log: %s\n", line.toUtf8().constData());
}

enum class WorkersCommand { not_mine, done, timed_out };

inline WorkersCommand run_workers_command(vemo::gui::MontageWindow& window, const std::string& verb,
                                          const std::string& arg) {
    using vemo::gui::ThumbnailRequest;
    if (verb != "still" && verb != "play" && verb != "waveforms" && verb != "thumbs")
        return WorkersCommand::not_mine;
    std::istringstream in(arg);
    const QString log_before = workers_log_text(window);
    bool answered = true;
    if (verb == "still") {
        double t = 0;
        std::string out;
        in >> t >> out;
        if (window.playing)
            window.toggle_playback();
        window.playhead = std::max(0.0, t);
        // What an earlier still left; a request without a thread sets them again at once.
        window.canvas_picture.message.clear();
        window.canvas_picture.blank = false;
        window.refresh_preview();
        const bool threaded =
            window.canvas_picture.message.isEmpty() && !window.canvas_picture.blank;
        // The answer to this request: the frame asked for at open (or by an earlier command) may
        // still be on its way.
        const std::uint64_t asked = window.preview_requests;
        if (threaded)
            answered = pump_workers_until([&] { return window.preview_answered >= asked; });
        if (!answered) {
        } else if (window.canvas_picture.blank) {
            std::printf("blank\n");
        } else if (!window.canvas_picture.message.isEmpty()) {
            std::printf("message %s\n", window.canvas_picture.message.toUtf8().constData());
        } else {
            std::printf("frame %dx%d aspect=%.4f\n", window.canvas_picture.size.width(),
                        window.canvas_picture.size.height(), window.canvas_picture.source_aspect);
            for (std::size_t k = 0; k < window.canvas_picture.overlay_rects.size(); ++k) {
                const QRect r = window.canvas_picture.overlay_rects[k];
                if (r.isNull())
                    continue;
                std::printf("overlay %zu %d %d %d %d\n", k, r.x(), r.y(), r.x() + r.width(),
                            r.y() + r.height());
            }
            if (!out.empty() && out != "-" &&
                !window.canvas_picture.bitmap.save(QString::fromStdString(out), "PNG"))
                std::fprintf(stderr, "still: cannot write %s\n", out.c_str());
        }
    } else if (verb == "play") {
        double from = 0, seconds = 0;
        in >> from >> seconds;
        if (window.playing)
            window.toggle_playback();
        window.playhead = std::max(0.0, from);
        window.toggle_playback();
        int shown = window.playback_frames_taken;
        QElapsedTimer clock;
        clock.start();
        qint64 last_answer = 0;
        QTimer tick;
        tick.start(20);
        while (window.playing && clock.elapsed() < static_cast<qint64>(seconds * 1000)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (window.playback_frames_taken != shown) {
                shown = window.playback_frames_taken;
                last_answer = clock.elapsed();
                std::printf("frame %.3f %dx%d level=%.3f peak=%.3f clipped=%d at=%lld\n",
                            window.canvas_picture.time, window.canvas_picture.size.width(),
                            window.canvas_picture.size.height(), window.meter.level,
                            window.meter.peak, window.meter.clipped ? 1 : 0,
                            static_cast<long long>(last_answer));
            }
            if (clock.elapsed() - last_answer > 10000) {
                answered = false;
                break;
            }
        }
        if (window.playing)
            window.toggle_playback();
        std::printf("end playhead=%.3f message=%s\n", window.playhead,
                    window.canvas_picture.message.toUtf8().constData());
        std::printf("output: %s\n",
                    window.playback_output.empty() ? "null" : window.playback_output.c_str());
    } else if (verb == "waveforms") {
        window.request_waveforms();
        std::vector<std::filesystem::path> sources;
        for (const auto& clip : window.project.clips)
            sources.push_back(clip.source);
        for (const auto& clip : window.project.audio_clips)
            sources.push_back(clip.source);
        for (const auto& overlay : window.project.video_overlays)
            sources.push_back(overlay.source);
        sources.push_back(window.project.audio.music);
        std::erase_if(sources, [](const auto& p) { return p.empty(); });
        answered = pump_workers_until([&] {
            auto* shared = vemo::gui::slot_record(window.waveform, window.waveform_shared);
            if (!shared)
                return true;
            std::lock_guard lock(shared->mutex);
            for (const auto& p : sources)
                if (!window.waveform_cache.count(p) && shared->queued.count(p))
                    return false;
            return true;
        });
        for (const auto& [path, waveform] : window.waveform_cache)
            std::printf("waveform %s %.3f %zu\n", path.filename().string().c_str(),
                        waveform.duration_s, waveform.peaks.size());
    } else {
        int clip = -1;
        in >> clip;
        std::vector<std::int64_t> times;
        for (std::int64_t ms = 0; in >> ms;)
            times.push_back(ms);
        if (clip < 0 || clip >= static_cast<int>(window.project.clips.size())) {
            std::fprintf(stderr, "thumbs: no clip %d\n", clip);
            return WorkersCommand::done;
        }
        const std::filesystem::path path = window.project.clips[clip].source;
        std::vector<ThumbnailRequest> wanted;
        for (std::int64_t ms : times)
            wanted.push_back({path, ms});
        auto settled = [&] {
            if (window.thumbnail_failed.count(path))
                return true;
            const auto found = window.thumbnail_cache.find(path);
            for (std::int64_t ms : times)
                if (found == window.thumbnail_cache.end() || !found->second.count(ms))
                    return false;
            return true;
        };
        // The painter asks again on every paint; so does this until every time is answered.
        answered = pump_workers_until([&] {
            if (settled())
                return true;
            window.request_thumbnails(wanted);
            return false;
        });
        const auto found = window.thumbnail_cache.find(path);
        for (std::int64_t ms : times) {
            if (found != window.thumbnail_cache.end() && found->second.count(ms)) {
                const auto& entry = found->second.at(ms);
                std::printf("thumb %lld %dx%d\n", static_cast<long long>(ms), entry.width,
                            entry.height);
            } else {
                std::printf("thumb %lld failed\n", static_cast<long long>(ms));
            }
        }
    }
    print_workers_log_since(window, log_before);
    if (!answered)
        std::printf("error: no answer within 10 s\n");
    std::fflush(stdout);
    return answered ? WorkersCommand::done : WorkersCommand::timed_out;
}

} // namespace vemo::tools
