// The window's side of playback: Play, Pause, the frames the worker hands over and the
// timeline strips they repaint.
#include "montage/ui/workers/playback.h"
#include "montage/model/timeline.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/workers/preview.h"

#include <QWidget>
#include <algorithm>

namespace vemo::gui {

namespace {

// Repaints only what a playback frame changes on the timeline: the waveform and audio effects
// rows (the level envelope) and the strip the playhead left and entered. A full repaint 30
// times a second costs more than decoding the preview.
void invalidate_playback_timeline(MontageWindow& w, double old_playhead) {
    if (!w.timeline)
        return;
    const TimelineMetrics m = w.timeline_layout();
    const QSize size = w.timeline_client_size();
    const TimelineRect area = timeline_track_area(m, size.width(), size.height());
    const TimelineRowState& rows = *w.timeline_row_state;
    const int left = w.dip(108), right = size.width() - w.dip(10);
    const struct {
        int row, height;
    } strips[] = {{kWaveformRow, w.dip(28)}, {kWaveformRow + 1, w.dip(16)}};
    for (const auto& strip : strips) {
        const int top = track_row_top(rows, strip.row, m.tracks_top, m.row0_height, m.row_height,
                                      m.row5_height, m.row_gap);
        w.timeline->update(QRect(left, top, std::max(right - left, 0), strip.height));
    }
    const int a = w.timeline_x_of_time(old_playhead, area);
    const int b = w.timeline_x_of_time(w.playhead, area);
    const int from = std::min(a, b) - w.dip(5), to = std::max(a, b) + w.dip(5) + 1;
    w.timeline->update(QRect(from, 0, to - from, size.height()));
}

} // namespace

// ---- the window's side ----

void MontageWindow::toggle_playback() {
    if (project.clips.empty())
        return;
    if (playing) {
        playing = false;
        stop_playback();
        update_time_label();
        refresh_keyframe_controls();
        request_preview_frame();
        if (timeline)
            timeline->update();
        return;
    }
    if (playhead >= project_duration(project) - 0.01)
        playhead = 0;
    start_playback();
}

void MontageWindow::start_playback() {
    stop_playback();
    auto shared = std::make_shared<PlaybackShared>();
    shared->mailbox = mailbox;
    playback_shared = shared;
    playback.shared = shared;
    playing = true;
    meter_has_audio = false;
    meter_level = meter_peak = 0;
    meter_clipped = false;
    level_envelope.clear();
    preview_message.clear();
    update_time_label();
    playback.thread = std::thread(run_playback_worker, shared, project, playhead, worker_services);
}

void MontageWindow::stop_playback() {
    // Callers that only stop (moving the playhead, editing) rely on this to leave playing.
    playing = false;
    if (PlaybackShared* shared = slot_record(playback, playback_shared)) {
        {
            std::lock_guard lock(shared->mutex);
            shared->stop = true;
            shared->mailbox = platform::Mailbox();
        }
        shared->cancel = true;
        shared->wake.notify_all();
    }
    playback.stop_and_join();
    playback_shared.reset();
    meter_has_audio = false;
    meter_level = meter_peak = 0;
    meter_clipped = false;
    level_envelope.clear();
}

void MontageWindow::on_playback_frame() {
    PlaybackShared* shared = slot_record(playback, playback_shared);
    if (!shared)
        return;
    bool got_frame = false, ended = false, audio_active = false, clipped = false;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    double video_time = 0, level = 0, peak = 0;
    std::deque<LevelPoint> envelope;
    std::string error;
    {
        std::lock_guard lock(shared->mutex);
        shared->posted = false;
        if (shared->new_frame) {
            shared->new_frame = false;
            got_frame = true;
            pixels = std::move(shared->pixels);
            shared->pixels.clear();
            width = shared->width;
            height = shared->height;
            video_time = shared->video_time;
            level = shared->level;
        }
        peak = shared->peak;
        audio_active = shared->audio_active;
        clipped = shared->clipped;
        envelope = shared->envelope;
        playback_output = shared->output_name;
        if (shared->finished && !shared->finish_taken) {
            shared->finish_taken = true;
            ended = true;
            error = shared->error;
        }
    }
    if (got_frame && width > 0 && height > 0 &&
        pixels.size() / 4 / static_cast<std::size_t>(width) >= static_cast<std::size_t>(height)) {
        if (!copy_into_preview_image(preview_bitmap, pixels.data(), width, height)) {
            preview_size = QSize();
            preview_message = QStringLiteral("Could not allocate the playback preview frame.");
            if (canvas)
                canvas->update();
            return;
        }
        preview_size = QSize(width, height);
        ++playback_frames_taken;
        preview_message.clear();
        preview_blank = false;
        preview_overlay_index = -1;
        const double old_playhead = playhead;
        playhead = std::clamp(video_time, 0.0, project_duration(project));
        preview_time = video_time;
        meter_level = level;
        meter_peak = peak;
        meter_has_audio = audio_active;
        meter_clipped = clipped;
        level_envelope = std::move(envelope);
        update_time_label();
        invalidate_playback_timeline(*this, old_playhead);
        if (canvas)
            canvas->update();
    }
    if (!ended)
        return;
    playing = false;
    meter_has_audio = false;
    meter_level = meter_peak = 0;
    meter_clipped = false;
    level_envelope.clear();
    if (!error.empty()) {
        preview_message = QString::fromStdString(error);
    } else {
        playhead = project_duration(project);
        preview_time = -1;
    }
    update_time_label();
    refresh_keyframe_controls();
    if (timeline)
        timeline->update();
    if (canvas)
        canvas->update();
    if (error.empty())
        request_preview_frame();
}

} // namespace vemo::gui
