// The window's side of the preview-frame worker: the request at the playhead and taking the
// result into the canvas picture.
#include "montage/ui/workers/preview.h"
#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QWidget>
#include <algorithm>

namespace vemo::gui {

namespace {

constexpr TextId kNoClipsText = TextId::select_clip_on_timeline;
constexpr TextId kCannotPreviewText = TextId::cannot_preview_file;

// Whether t lies in the leading gap or in the gap after a clip (its end excluded).
bool in_timeline_gap(const MontageWindow& w, double t) {
    const MontageProject& p = w.project;
    if (t >= 0 && t < p.timeline_leading_gap)
        return true;
    if (p.clips.size() < 2)
        return false;
    // The last clip is left out, so a time past the end of the timeline does not count as a gap.
    for (std::size_t i = 0; i + 1 < p.clips.size(); ++i) {
        const double gap = timeline_gap_after(p, i);
        if (gap <= 0)
            continue;
        // A clip that starts at 4 s, runs 6 s and has no overlap ends at 10; with a gap of 2 after
        // it, times from 10 up to but not including 12 are in the gap.
        const double end =
            w.timeline_room.clip_start_time(i) + clip_length_at(p, i) - transition_overlap(p, i);
        if (t >= end && t < end + gap)
            return true;
    }
    return false;
}

QSize canvas_render_size(const QWidget* canvas) {
    // Without a canvas widget a fixed size stands in; a collapsed canvas still gives at least 1 x
    // 1, so the render size is never zero.
    if (!canvas)
        return QSize(960, 540);
    return QSize(std::max(1, canvas->width()), std::max(1, canvas->height()));
}

} // namespace

// Settles an empty project, a gap or a clip without a source on the spot; otherwise it fills the
// one shared request record and wakes the worker, whose result on_preview_frame_ready takes. A
// later call overwrites the same fields, so requests do not queue up.
void MontageWindow::request_preview_frame() {
    canvas_picture.time = playhead;
    canvas_picture.blank = false;
    auto clear_picture = [this] {
        canvas_picture.bitmap = QImage();
        canvas_picture.size = QSize();
        if (canvas)
            canvas->update();
    };
    if (project.clips.empty()) {
        canvas_picture.message = ui_text(kNoClipsText);
        clear_picture();
        return;
    }
    // Tested before the clip lookup, so a playhead in a gap shows a blank picture and not a
    // neighbouring clip.
    if (in_timeline_gap(*this, playhead)) {
        canvas_picture.blank = true;
        canvas_picture.message.clear();
        clear_picture();
        return;
    }
    const std::size_t index = timeline_room.clip_index_at(playhead);
    const Clip& clip = project.clips[index];
    if (clip.source.empty()) {
        canvas_picture.message = QStringLiteral("The selected clip has no source file.");
        if (canvas)
            canvas->update();
        return;
    }
    PreviewShared* shared = slot_record(preview, preview_shared);
    if (!shared) {
        preview_shared = std::make_shared<PreviewShared>();
        preview.shared = preview_shared;
        shared = preview_shared.get();
    }
    // Clip keyframes and the clip's grade are read in time since the clip's start, the project's
    // grade in timeline time: with a clip starting at 10 and the playhead at 12.5, they get 2.5
    // and 12.5.
    const double local = playhead - timeline_room.clip_start_time(index);
    const ClipKeyframe key = clip_keyframe_at(clip, local);
    const QSize size = preview_canvas_override.isValid() ? preview_canvas_override
                                                         : canvas_render_size(canvas.data());
    {
        // The whole request is written under one lock, so the worker cannot read a mix of two
        // requests.
        std::lock_guard lock(shared->mutex);
        shared->source_path = clip.source;
        shared->source_time = timeline_room.clip_source_time(index, playhead);
        shared->rotation = clip.rotation;
        shared->tilt = clip.tilt;
        shared->fill = clip.fill_frame;
        shared->zoom = key.zoom;
        shared->pan_x = key.pan_x;
        shared->pan_y = key.pan_y;
        // The cast makes this a floating-point division (1920 x 1080 gives about 1.78), and a
        // height below 2 divides by 1, never by zero.
        shared->project_aspect =
            static_cast<double>(project.width) / (project.height < 2 ? 1 : project.height);
        shared->playhead = playhead;
        shared->clip_grade = grade_at(clip.grade, clip.grade_keyframes, local);
        shared->project_grade = grade_at(project.grade, project.grade_keyframes, playhead);
        shared->overlays = project.video_overlays;
        shared->selected_overlay = selection.overlay;
        shared->canvas_width = size.width();
        shared->canvas_height = size.height();
        shared->number = ++preview_requests;
        shared->pending = true;
        // signal_preview_stop empties the mailbox when it sets stop; a request made after that
        // must not put it back.
        if (!shared->stop)
            shared->mailbox = mailbox;
    }
    // The thread starts with the first request, once the record is filled, and is then reused: it
    // stays joinable until it is joined.
    if (!preview.thread.joinable())
        preview.thread =
            std::thread(run_preview_worker, preview_shared, worker_services.open_decoder);
    shared->wake.notify_one();
}

void MontageWindow::on_preview_frame_ready() {
    PreviewShared* shared = slot_record(preview, preview_shared);
    if (!shared)
        return;
    bool has_frame = false;
    int width = 0, height = 0;
    std::string error;
    std::vector<std::uint8_t> pixels;
    {
        std::lock_guard lock(shared->mutex);
        // A result is taken once; a repeated notification finds ready cleared and changes nothing.
        if (!shared->ready)
            return;
        shared->ready = false;
        ++preview_results;
        preview_answered = shared->answered;
        has_frame = shared->has_frame;
        width = shared->width;
        height = shared->height;
        canvas_picture.source_aspect = shared->frame_aspect;
        canvas_picture.frame_aspect = shared->project_aspect;
        canvas_picture.overlay_rect = shared->selection_rect;
        canvas_picture.overlay_rects = shared->overlay_rects;
        canvas_picture.overlay_index = shared->selection_index;
        error = shared->error;
        // Moved, not copied, which keeps the lock short; the clear below leaves the shared buffer
        // empty in either case.
        if (has_frame)
            pixels = std::move(shared->pixels);
        shared->pixels.clear();
    }
    // Dividing avoids overflow in width * height * 4, and the width test comes first to rule out
    // division by zero. For 640 x 360, 921600 bytes give 360 rows and pass; one byte less gives
    // 359 and is refused.
    if (!has_frame || width <= 0 || height <= 0 ||
        pixels.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
        canvas_picture.message =
            error.empty() ? ui_text(kCannotPreviewText) : QString::fromStdString(error);
        canvas_picture.bitmap = QImage();
        canvas_picture.size = QSize();
        if (canvas)
            canvas->update();
        return;
    }
    if (!copy_into_preview_image(canvas_picture.bitmap, pixels.data(), width, height)) {
        canvas_picture.size = QSize();
        return;
    }
    canvas_picture.size = QSize(width, height);
    canvas_picture.message.clear();
    if (canvas)
        canvas->update();
}

// Only signals and does not wait, so the caller can go on while the worker winds down;
// stop_preview_worker does the waiting.
void MontageWindow::signal_preview_stop() {
    PreviewShared* shared = slot_record(preview, preview_shared);
    if (!shared)
        return;
    {
        std::lock_guard lock(shared->mutex);
        shared->stop = true;
        shared->mailbox = platform::Mailbox();
    }
    shared->cancel.cancel();
    shared->wake.notify_all();
}

// The order matters: the worker is told to stop before the join, which would otherwise wait on a
// thread still expecting requests, and the window drops its record last.
void MontageWindow::stop_preview_worker() {
    signal_preview_stop();
    preview.stop_and_join();
    preview_shared.reset();
}

} // namespace vemo::gui
