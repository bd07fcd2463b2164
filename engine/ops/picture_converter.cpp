/*
 * Scales a decoded picture into the caller's frame, either directly or through an RGBA work
 * picture that is turned upright and laid over white before a second conversion. Each path ends in
 * the same output scaler. Scalers and work frames outlive a call and are replaced when their sizes
 * differ, or for scalers also the formats or ranges, so a run of like pictures pays for the setup
 * once.
 */
#include "engine/ops/picture_converter.h"

#include "engine/ff/media_error.h"
#include "engine/ff/pix_fmt.h"
#include "engine/ops/picture_orientation.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace vemo::ff {

namespace {

// The format test needs the frame's original format: the scaler is given only the plain twin, so a
// full range implied by the format has to be passed on as a range flag.
bool is_full_range(const AVFrame* frame, bool marked_full) {
    return marked_full || frame->color_range == AVCOL_RANGE_JPEG ||
           plain_twin(frame->format) != frame->format;
}

int coefficient_space(const AVFrame* frame) {
    return frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
}

} // namespace

// The ranges are given before the context is initialised: an unscaled fast path chosen at
// initialisation would otherwise copy limited-range values into a full-range target.
bool PictureConverter::CachedScaler::scale(const AVFrame* source, AVFrame* target,
                                           bool full_range_target) {
    const int src_range = is_full_range(source, false) ? 1 : 0;
    const int dst_range = is_full_range(target, full_range_target) ? 1 : 0;
    const int wanted[8] = {source->width, source->height, plain_twin(source->format), src_range,
                           target->width, target->height, plain_twin(target->format), dst_range};
    // The key describes the last context that was initialised successfully; one differing value
    // out of the eight is enough to rebuild.
    if (!context || !std::equal(std::begin(wanted), std::end(wanted), std::begin(key))) {
        context.reset(sws_alloc_context());
        if (!context)
            return false;
        SwsContext* c = context.get();
        av_opt_set_int(c, "srcw", source->width, 0);
        av_opt_set_int(c, "srch", source->height, 0);
        av_opt_set_int(c, "src_format", wanted[2], 0);
        av_opt_set_int(c, "src_range", src_range, 0);
        av_opt_set_int(c, "dstw", target->width, 0);
        av_opt_set_int(c, "dsth", target->height, 0);
        av_opt_set_int(c, "dst_format", wanted[6], 0);
        av_opt_set_int(c, "dst_range", dst_range, 0);
        av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0);
        if (sws_init_context(c, nullptr, nullptr) < 0) {
            // Without this, a later call whose values match the key of the earlier success would
            // scale with an uninitialised context.
            context.reset();
            return false;
        }
        // Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point,
        // leaves the picture's levels unadjusted.
        sws_setColorspaceDetails(c, sws_getCoefficients(coefficient_space(source)), src_range,
                                 sws_getCoefficients(SWS_CS_DEFAULT), dst_range, 0, 1 << 16,
                                 1 << 16);
        std::copy(std::begin(wanted), std::end(wanted), std::begin(key));
    }
    sws_scale(context.get(), source->data, source->linesize, 0, source->height, target->data,
              target->linesize);
    return true;
}

PictureConverter::PictureConverter(Orientation orientation, Texts texts)
    : orientation_(orientation), texts_(texts) {}

void PictureConverter::ensure_rgba(FramePtr& frame, int width, int height, const char* text) {
    if (frame && frame->width == width && frame->height == height)
        return;
    frame = alloc_frame();
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = width;
    frame->height = height;
    if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0) {
        // A frame left here would have the wanted size but no buffers, and the next call would
        // accept it as ready.
        frame.reset();
        throw MediaError(rc, text);
    }
}

void PictureConverter::convert(const AVFrame* picture, AVFrame* target, bool flatten,
                               bool full_range_target) {
    if (orientation_.upright() && !flatten) {
        if (!to_target_.scale(picture, target, full_range_target))
            throw MediaError(invalid_argument_code, texts_.output_scaler);
        return;
    }
    const bool sideways = orientation_.sideways();
    const int upright_w = target->width;
    const int upright_h = target->height;
    // Scaling happens before the turn, so a sideways picture is scaled to the exchanged size: for
    // a 1080x1920 target the work picture is 1920x1080, and the turned one 1080x1920.
    ensure_rgba(rgba_, sideways ? upright_h : upright_w, sideways ? upright_w : upright_h,
                texts_.rgba_frame);
    if (!to_rgba_.scale(picture, rgba_.get(), false))
        throw MediaError(invalid_argument_code, texts_.rgba_scaler);
    AVFrame* upright = rgba_.get();
    if (!orientation_.upright()) {
        ensure_rgba(turned_, upright_w, upright_h, texts_.oriented_frame);
        orient_rgba(rgba_.get(), turned_.get(), orientation_);
        upright = turned_.get();
    }
    // Works in place on a work frame, so the caller's picture keeps its alpha.
    if (flatten)
        flatten_on_white(upright);
    if (!to_target_.scale(upright, target, full_range_target))
        throw MediaError(invalid_argument_code, texts_.output_scaler);
}

} // namespace vemo::ff
