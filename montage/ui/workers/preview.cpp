// The preview-frame worker: the thread that renders the picture at the requested time (the
// window's side is window/preview.cpp).
#include "montage/ui/workers/preview.h"

#include "montage/model/keyframes.h"
#include "montage/model/timeline.h"
#include "montage/render/colour_grade.h"
#include "montage/render/frame_transform.h"
#include "montage/render/rgb32_row.h"
#include "montage/ui/workers/messages.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

namespace vemo::gui {

namespace {

// Caps only the enlarged size: preview_decode_box never goes below the canvas, so a canvas wider
// than this is still decoded at its own width.
constexpr int kDecodeLimit = 4096;

// The request as the worker copies it out of the record.
using PreviewJob = PreviewRequest;

// Filled by the worker without a lock, then moved into the shared record under the mutex.
struct PreviewAnswer {
    bool has_frame = false;
    std::string error;
    montage::RgbaFrame frame;
    double frame_aspect = 16.0 / 9.0;
    QRect selection_rect;
    // Parallel to the request's overlays; an overlay not showing at the playhead keeps an empty
    // rectangle, so indices still match.
    std::vector<QRect> overlay_rects;
    int selection_index = -1;
};

// Keeps decoders open from one request to the next: one for the clip, replaced when its path
// changes, and one per overlay source. render dereferences the clip's decoder, so open_clip must
// have returned true first.
class PreviewRenderer {
public:
    explicit PreviewRenderer(std::function<std::unique_ptr<StillDecoder>()> open_decoder)
        : open_decoder_(std::move(open_decoder)) {}

    // False when the clip cannot be opened (the answer holds the error).
    bool open_clip(const std::filesystem::path& path, std::string& error) {
        if (clip_ && clip_path_ == path)
            return true;
        // The old clip is forgotten before the new one opens, so after a failed open the next
        // request for the same path tries again instead of matching line-by-line on a stale path.
        clip_.reset();
        clip_path_.clear();
        auto decoder = open_decoder_();
        if (!decoder->open(path, error)) {
            if (error.empty())
                error = "cannot open the clip";
            return false;
        }
        clip_ = std::move(decoder);
        clip_path_ = path;
        return true;
    }

    PreviewAnswer render(const PreviewJob& job, const CancelToken& cancel) {
        PreviewAnswer answer;
        answer.overlay_rects.assign(job.overlays.size(), QRect());
        const int w = std::max(1, job.canvas_width), h = std::max(1, job.canvas_height);
        const QSize box = preview_decode_box(w, h, job.fill, job.zoom, clip_->details());
        PreviewFrame decoded;
        if (!clip_->frame_at(job.source_time, box.width(), box.height(), decoded, answer.error,
                             &cancel)) {
            return answer;
        }
        // A reference, so the framing, grading and blending below all edit the answer's own
        // pixels.
        montage::RgbaFrame& frame = answer.frame;
        frame.pixels = std::move(decoded.pixels);
        frame.width = decoded.width;
        frame.height = decoded.height;
        answer.frame_aspect =
            montage::rotate_and_tilt_frame(frame, job.rotation, job.fill, job.zoom, job.pan_x,
                                           job.pan_y, job.project_aspect, w, h, job.tilt);
        if (!frame.usable()) {
            answer.error = "the clip's frame is empty";
            return answer;
        }
        // The seed depends only on the source time in milliseconds, so the same still gets the
        // same seed each time: 2.5 s gives 2500, and 0 s gives 1.
        const auto seed = static_cast<std::uint32_t>(
            std::max<long long>(1, std::llround(job.source_time * 1000.0)));
        montage::apply_colour_grade(frame, job.clip_grade, seed, job.playhead);
        // The project grade works on the result of the clip grade, with a different seed. Overlays
        // are blended afterwards, so neither grade touches them.
        montage::apply_colour_grade(frame, job.project_grade, seed ^ 0xA511E9B3u, job.playhead);

        const QRect project_frame = fit_aspect(w, h, job.project_aspect);
        for (std::size_t k = 0; k < job.overlays.size(); ++k) {
            const VideoOverlay& overlay = job.overlays[k];
            const double local = job.playhead - overlay.start;
            // The end is exclusive: an overlay starting at 2 s and lasting 3 s shows at 2 s but no
            // longer at 5 s.
            if (!(overlay.start <= job.playhead &&
                  job.playhead < overlay.start + overlay_length(overlay)))
                continue;
            const OverlayKeyframe state = overlay_keyframe_at(overlay, local);
            StillDecoder* decoder = overlay_decoder(overlay.source, answer.error);
            if (!decoder)
                return answer;
            // The width is a share of the project frame, not of the canvas: 0.25 of a 960-pixel
            // frame gives a box 240 wide. The height may take the whole frame.
            const int box_w =
                std::max(1, static_cast<int>(std::lround(project_frame.width() * state.width)));
            PreviewFrame picture;
            std::string error;
            // Converts project time to overlay source time: with start 10, in 4 and the playhead
            // at 12, the picture comes from second 6.
            if (!decoder->frame_at(local + overlay.in, box_w, project_frame.height(), picture,
                                   error, &cancel)) {
                answer.error =
                    "cannot decode video overlay " + overlay.source.string() + ": " + error;
                return answer;
            }
            const int ow = picture.width, oh = picture.height;
            // The position is a share of the free space, not of the frame: a 240-pixel picture in
            // a 960-pixel frame with x 0.5 starts 360 pixels in, and with x 1 it touches the right
            // edge.
            const int x0 = project_frame.x() +
                           static_cast<int>(std::lround((project_frame.width() - ow) * state.x));
            const int y0 = project_frame.y() +
                           static_cast<int>(std::lround((project_frame.height() - oh) * state.y));
            const QRect rect(x0, y0, ow, oh);
            // The rectangle before rotation; blend_overlay turns the picture about this
            // rectangle's centre.
            answer.overlay_rects[k] = rect;
            if (static_cast<int>(k) == job.selected_overlay) {
                answer.selection_rect = rect;
                answer.selection_index = static_cast<int>(k);
            }
            // Overlays are blended in list order, so a later one covers an earlier one; clipping
            // to the project frame keeps them off the rest of the canvas.
            blend_overlay(frame, picture, x0, y0, project_frame, state.opacity, overlay.rotation);
        }
        // Set last, so each early return above reports a failure.
        answer.has_frame = true;
        return answer;
    }

private:
    // Opens a source on first use and keeps it for the renderer's life, so overlays of the same
    // file share one decoder. A failed open is not stored and is tried again on the next request.
    StillDecoder* overlay_decoder(const std::filesystem::path& path, std::string& error_out) {
        auto found = overlays_.find(path);
        if (found != overlays_.end())
            return found->second.get();
        auto decoder = open_decoder_();
        std::string error;
        if (!decoder->open(path, error)) {
            error_out = "cannot open video overlay " + path.string() + ": " + error;
            return nullptr;
        }
        return overlays_.emplace(path, std::move(decoder)).first->second.get();
    }

    std::function<std::unique_ptr<StillDecoder>()> open_decoder_;
    std::unique_ptr<StillDecoder> clip_;
    std::filesystem::path clip_path_;
    std::map<std::filesystem::path, std::unique_ptr<StillDecoder>> overlays_;
};

// Integer blend of straight alpha, leaving the target's alpha alone. Opaque 200 over 100 at
// opacity 0.5 gives a = 128 and (128 * 200 + 100 * 127) / 255 = 150. The opacity must stay within
// 0..1 for both weights to stay within 0..255.
void blend_pixel(std::uint8_t* dst, const std::uint8_t* src, double opacity) {
    const int a = static_cast<int>(std::lround(src[3] * opacity));
    for (int c = 0; c < 3; ++c)
        dst[c] = static_cast<std::uint8_t>((a * src[c] + dst[c] * (255 - a)) / 255);
}

} // namespace

int preview_supersampling(bool fill, double zoom) {
    // A zoom that is not finite counts as 1, since converting NaN to an integer below would be
    // undefined.
    const double z = std::isfinite(zoom) ? std::clamp(zoom, 1.0, 4.0) : 1.0;
    // Rounded up so that the decode is not smaller than the zoom needs: fill at zoom 1.5 gives 3,
    // and fill at zoom 3 would give 6 but stops at 4.
    return std::clamp(static_cast<int>(std::ceil((fill ? 2.0 : 1.0) * z)), 1, 4);
}

QSize preview_decode_box(int width, int height, bool fill, double zoom,
                         const MediaDetails& details) {
    const int s = preview_supersampling(fill, zoom);
    int limit = kDecodeLimit;
    const int larger = std::max(details.width, details.height);
    if (details.has_video && !details.is_still && larger >= 1)
        limit = std::min(larger, kDecodeLimit);
    // Each side is limited separately: a 960 x 540 canvas with fill at zoom 1 asks for 1920 x
    // 1080, which a 1280 x 720 video reduces to 1280 x 1080.
    return QSize(std::max(width, std::min(width * s, limit)),
                 std::max(height, std::min(height * s, limit)));
}

void blend_overlay(montage::RgbaFrame& picture, const PreviewFrame& overlay, int x0, int y0,
                   const QRect& clip, double opacity, double degrees) {
    const int ow = overlay.width, oh = overlay.height;
    if (!picture.usable() || ow <= 0 || oh <= 0 ||
        overlay.pixels.size() < static_cast<std::size_t>(ow) * oh * 4)
        return;
    // Keeps every target pixel inside the picture's buffer, which dst_at does not check.
    const QRect area = clip.intersected(QRect(0, 0, picture.width, picture.height));
    if (area.isEmpty())
        return;
    auto dst_at = [&](int x, int y) {
        return picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
    };
    auto src_at = [&](int x, int y) {
        return overlay.pixels.data() + (static_cast<std::size_t>(y) * ow + x) * 4;
    };
    if (std::abs(degrees) <= 0.01) {
        const QRect target = QRect(x0, y0, ow, oh).intersected(area);
        // QRect's bottom and right are inclusive, hence <=; an empty intersection has its bottom
        // above its top, so nothing is drawn.
        for (int y = target.top(); y <= target.bottom(); ++y)
            for (int x = target.left(); x <= target.right(); ++x)
                blend_pixel(dst_at(x, y), src_at(x - x0, y - y0), opacity);
        return;
    }
    const double theta = degrees * std::numbers::pi / 180.0;
    const double cs = std::cos(theta), sn = std::sin(theta);
    const double cx = x0 + ow / 2.0, cy = y0 + oh / 2.0;
    // Half the diagonal reaches the corners at any angle: a 300 x 400 picture needs 250 pixels
    // around its centre.
    const double r = std::hypot(ow / 2.0, oh / 2.0);
    const QRect square =
        QRect(QPoint(static_cast<int>(std::floor(cx - r)), static_cast<int>(std::floor(cy - r))),
              QPoint(static_cast<int>(std::ceil(cx + r)), static_cast<int>(std::ceil(cy + r))))
            .intersected(area);
    // Walks target pixels and looks up the source pixel for each, so the turned picture has no
    // holes.
    for (int py = square.top(); py <= square.bottom(); ++py) {
        for (int px = square.left(); px <= square.right(); ++px) {
            const double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
            // The inverse rotation, from the pixel's centre to the nearest source pixel. At 90
            // degrees a target pixel right of the centre reads from above the source's centre, so
            // positive angles turn clockwise on screen.
            const int sx = static_cast<int>(std::floor(dx * cs + dy * sn + ow / 2.0));
            const int sy = static_cast<int>(std::floor(dy * cs - dx * sn + oh / 2.0));
            if (sx >= 0 && sx < ow && sy >= 0 && sy < oh)
                blend_pixel(dst_at(px, py), src_at(sx, sy), opacity);
        }
    }
}

void run_preview_worker(std::shared_ptr<PreviewShared> shared,
                        std::function<std::unique_ptr<StillDecoder>()> open_decoder) {
    // Lives outside the loop so that its decoders survive between requests.
    PreviewRenderer renderer(std::move(open_decoder));
    for (;;) {
        PreviewJob job;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stop || shared->pending; });
            if (shared->stop)
                return;
            // Cleared under the same lock as the copy: requests made during a render collapse into
            // the newest, and one made after the copy sets the flag again.
            shared->pending = false;
            // Copies only the request part of the record, so the rendering below can run without
            // holding the mutex.
            job = static_cast<const PreviewRequest&>(*shared);
        }
        if (job.source_path.empty())
            continue;
        PreviewAnswer answer;
        try {
            if (renderer.open_clip(job.source_path, answer.error))
                answer = renderer.render(job, shared->cancel);
        } catch (const std::exception& e) {
            answer = PreviewAnswer();
            answer.error = e.what();
        }
        // A failure at an overlay comes after the clip's frame was built, so the partial picture
        // is dropped here rather than published with zero dimensions.
        if (!answer.has_frame) {
            answer.frame = montage::RgbaFrame();
            answer.frame_aspect = 16.0 / 9.0;
            answer.selection_index = -1;
            answer.selection_rect = QRect();
        }
        {
            std::lock_guard lock(shared->mutex);
            // A stop may have come during the render; the answer is then discarded.
            if (shared->stop)
                return;
            shared->has_frame = answer.has_frame;
            shared->answered = job.number;
            shared->ready = true;
            shared->error = answer.has_frame ? std::string() : answer.error;
            shared->width = answer.has_frame ? answer.frame.width : 0;
            shared->height = answer.has_frame ? answer.frame.height : 0;
            shared->frame_aspect = answer.frame_aspect;
            shared->selection_rect = answer.selection_rect;
            shared->overlay_rects = std::move(answer.overlay_rects);
            shared->selection_index = answer.selection_index;
            shared->pixels = std::move(answer.frame.pixels);
        }
        // Must come after the lock is released, because post_unless_stopped takes the same
        // non-recursive mutex.
        shared->post_unless_stopped(montage_message::kPreviewReady, MessageArgs{});
    }
}

// Copies RGBA bytes into the image, reusing it at equal size; false when it cannot be made.
bool copy_into_preview_image(QImage& image, const std::uint8_t* pixels, int width, int height) {
    // A null image has no size, so a first call with a real size allocates here.
    if (image.width() != width || image.height() != height ||
        image.format() != kPreviewImageFormat) {
        image = QImage(width, height, kPreviewImageFormat);
        if (image.isNull())
            return false;
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Source rows are tightly packed, while scanLine gives the image's own row start and detaches
    // an image whose data is shared.
    for (int y = 0; y < height; ++y)
        montage::rgba_row_to_rgb32(pixels + row * static_cast<std::size_t>(y), image.scanLine(y),
                                   width);
    return true;
}

} // namespace vemo::gui
