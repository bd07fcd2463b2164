/*
 * Holds a picture's area to the budget in three ways: by a size the caller already knows, by a
 * decoder option, and inside the decoder's own buffer callback. The callback can only hand FFmpeg
 * an error code, so it leaves the refused size in the guard's atomics, and throw_if_refused()
 * turns that into the exception after the decode has failed.
 */
#include "engine/ff/picture_budget.h"

#include "engine/runtime/text.h"

#include <fmt/format.h>

#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace vemo::ff {

namespace {

constexpr std::int64_t kPixelsPerMegapixel = 1'000'000;

bool past_budget(std::int64_t width, std::int64_t height) {
    // The 64-bit product cannot overflow for two int sizes. 12000x10000 is exactly 120,000,000 and
    // passes; 12001x10000 does not.
    return width > 0 && height > 0 && width * height > kPicturePixelBudget;
}

} // namespace

std::string picture_budget_message(const std::filesystem::path& file, int width, int height) {
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    return fmt::format("'{}' is a picture of {}x{} pixels ({} megapixels); pictures above {} "
                       "megapixels are not read",
                       display_path(file), width, height,
                       (pixels + kPixelsPerMegapixel / 2) / kPixelsPerMegapixel,
                       kPicturePixelBudget / kPixelsPerMegapixel);
}

void check_picture_budget(const std::filesystem::path& file, int width, int height) {
    if (past_budget(width, height))
        throw std::runtime_error(picture_budget_message(file, width, height));
}

void limit_picture_pixels(AVDictionary** options) {
    av_dict_set_int(options, "max_pixels", kPicturePixelBudget, 0);
}

void PictureBudgetGuard::watch(AVCodecContext* decoder) {
    // A static callback has no `this`, so opaque leads it back to the guard.
    decoder->opaque = this;
    decoder->get_buffer2 = &PictureBudgetGuard::get_buffer;
}

int PictureBudgetGuard::get_buffer(AVCodecContext* decoder, AVFrame* frame, int flags) {
    auto* guard = static_cast<PictureBudgetGuard*>(decoder->opaque);
    if (past_budget(frame->width, frame->height)) {
        guard->refused_width_.store(frame->width);
        guard->refused_height_.store(frame->height);
        return AVERROR(ERANGE);
    }
    return avcodec_default_get_buffer2(decoder, frame, flags);
}

void PictureBudgetGuard::throw_if_refused(const std::filesystem::path& file) const {
    const int width = refused_width_.load();
    // Zero means nothing was refused, since past_budget() is true only for positive sizes.
    if (width > 0)
        throw std::runtime_error(picture_budget_message(file, width, refused_height_.load()));
}

} // namespace vemo::ff
