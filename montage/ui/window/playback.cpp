// The window's side of playback: Play, Pause, the frames the worker hands over and the
// timeline strips they repaint.
#include "montage/ui/window/playback.h"
#include "montage/model/timeline.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/window/montage_window.h"
#include "montage/ui/workers/playback.h"
#include "montage/ui/workers/preview.h"

#include <QWidget>
#include <algorithm>

namespace vemo::gui {

// Only what a playback frame changes on the timeline is repainted: one band of full height from the
// level envelope's start (two seconds before the playhead, where it was and where it is) to just
// past the playhead, which holds the playhead's old and new lines and the played part of the
// waveform; and the audio effects blocks the playhead is in, whose captions follow it. A full
// repaint 30 times a second costs more than decoding the preview, and so does painting through
// a clip of several rectangles.
QRegion playback_timeline_dirty(MontageWindow& w, double old_playhead) {
    QRegion dirty;
    const TimelineMetrics m = w.timeline_room.timeline_layout();
    const QSize size = w.timeline_room.timeline_client_size();
    const TimelineRect area = timeline_track_area(m, size.width(), size.height());
    // The columns from time `a` to time `b` (either way round, mirrored or not), with a margin.
    const auto columns = [&](double a, double b) {
        const int xa = w.timeline_room.timeline_x_of_time(a, area),
                  xb = w.timeline_room.timeline_x_of_time(b, area);
        return std::pair(std::min(xa, xb) - w.dip(5), std::max(xa, xb) + w.dip(5) + 1);
    };
    const double earlier = std::min(old_playhead, w.playhead);
    const double later = std::max(old_playhead, w.playhead);
    const auto [from, to] = columns(earlier - kLevelEnvelopeSeconds, later + kLevelEnvelopeLead);
    dirty += QRect(from, 0, to - from, size.height());
    const int effects_top =
        track_row_top(*w.timeline_room.timeline_row_state, kAudioEffectRow, m.tracks_top,
                      m.row0_height, m.row_height, m.row5_height, m.row_gap);
    for (const AudioClip& clip : w.project.audio_clips) {
        const double end = clip.start + audio_clip_length(clip);
        const auto inside = [&](double t) { return t >= clip.start && t < end; };
        if (inside(old_playhead) || inside(w.playhead)) {
            const auto [a, b] = columns(clip.start, end);
            dirty += QRect(a, effects_top, b - a, w.dip(16));
        }
    }
    return dirty;
}

// ---- the window's side ----

void MontageWindow::toggle_playback() {
    if (project.clips.empty())
        return;
    if (playing) {
        playing = false;
        stop_playback();
        panels_room.update_time_label();
        panels_room.refresh_keyframe_controls();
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
    meter.has_audio = false;
    meter.level = meter.peak = 0;
    meter.clipped = false;
    meter.envelope.clear();
    canvas_picture.message.clear();
    // While playing the timeline asks for no thumbnails; the ones still waiting from the last
    // paint would otherwise be decoded beside the playback's start, when it needs the processor
    // most (a picture can cost a key frame's interval of decoding). The stop asks again.
    request_thumbnails({});
    panels_room.update_time_label();
    playback.thread = std::thread(run_playback_worker, shared, project, playhead, worker_services);
}

void MontageWindow::stop_playback() {
    // Callers that only stop (moving the playhead, editing) rely on this to leave playing.
    const bool was_playing = playing;
    playing = false;
    if (PlaybackShared* shared = slot_record(playback, playback_shared)) {
        {
            std::lock_guard lock(shared->mutex);
            shared->stop = true;
            shared->mailbox = platform::Mailbox();
        }
        shared->cancel.cancel();
        shared->wake.notify_all();
    }
    playback.stop_and_join();
    playback_shared.reset();
    meter.has_audio = false;
    meter.level = meter.peak = 0;
    meter.clipped = false;
    meter.envelope.clear();
    // Playback repainted only the playhead's strips and left the thumbnails as they were: the
    // whole timeline now, which also asks for the exact thumbnails.
    if (was_playing && timeline)
        timeline->update();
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
        // The worker's buffer becomes the canvas's image as it is: the frame is not copied again.
        QImage frame = shared->frame_buffers->wrap(std::move(pixels), width, height);
        if (frame.isNull()) {
            canvas_picture.size = QSize();
            canvas_picture.message =
                QStringLiteral("Could not allocate the playback preview frame.");
            if (canvas)
                canvas->update();
            return;
        }
        canvas_picture.bitmap = std::move(frame);
        canvas_picture.size = QSize(width, height);
        ++playback_frames_taken;
        canvas_picture.message.clear();
        canvas_picture.blank = false;
        canvas_picture.overlay_index = -1;
        const double old_playhead = playhead;
        playhead = std::clamp(video_time, 0.0, project_duration(project));
        canvas_picture.time = video_time;
        meter.level = level;
        meter.peak = peak;
        meter.has_audio = audio_active;
        meter.clipped = clipped;
        meter.envelope = std::move(envelope);
        panels_room.update_time_label();
        if (timeline)
            timeline->update(playback_timeline_dirty(*this, old_playhead));
        if (canvas)
            canvas->update();
    }
    if (!ended)
        return;
    playing = false;
    meter.has_audio = false;
    meter.level = meter.peak = 0;
    meter.clipped = false;
    meter.envelope.clear();
    if (!error.empty()) {
        canvas_picture.message = QString::fromStdString(error);
    } else {
        playhead = project_duration(project);
        canvas_picture.time = -1;
    }
    panels_room.update_time_label();
    panels_room.refresh_keyframe_controls();
    if (timeline)
        timeline->update();
    if (canvas)
        canvas->update();
    if (error.empty())
        request_preview_frame();
}

} // namespace vemo::gui
