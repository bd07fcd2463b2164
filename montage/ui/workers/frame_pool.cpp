/*
 * Lends out pixel buffers and lets an image borrow one without a copy. A buffer leaves through
 * take, is filled by its holder and goes into wrap, whose image returns it through release_wrapped
 * and give_back. The spare list is the only shared state, and each access to it holds the mutex.
 */
#include "montage/ui/workers/frame_pool.h"

#include "montage/ui/workers/preview.h"

namespace vemo::gui {

namespace {

// What an image over a pooled buffer holds until its last copy is gone.
struct WrappedBuffer {
    std::shared_ptr<FrameBufferPool> pool;
    std::vector<std::uint8_t> pixels;
};

void release_wrapped(void* info) {
    std::unique_ptr<WrappedBuffer> wrapped(static_cast<WrappedBuffer*>(info));
    wrapped->pool->give_back(std::move(wrapped->pixels));
}

} // namespace

std::vector<std::uint8_t> FrameBufferPool::take() {
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return {};
    std::vector<std::uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void FrameBufferPool::give_back(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() == 0)
        return;
    std::lock_guard lock(mutex_);
    if (spare_.size() < kSpareBuffers)
        spare_.push_back(std::move(buffer));
}

std::size_t FrameBufferPool::spare_count() const {
    std::lock_guard lock(mutex_);
    return spare_.size();
}

QImage FrameBufferPool::wrap(std::vector<std::uint8_t> pixels, int width, int height) {
    if (width <= 0 || height <= 0 ||
        pixels.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
        give_back(std::move(pixels));
        return QImage();
    }
    // The record holds a share of the pool, so the pool outlives its images. This needs a pool
    // that is itself owned by a shared_ptr.
    auto wrapped = std::make_unique<WrappedBuffer>(WrappedBuffer{shared_from_this(), {}});
    wrapped->pixels = std::move(pixels);
    // Read after the move, from the vector that will keep the memory alive.
    uchar* data = wrapped->pixels.data();
    QImage image(data, width, height, static_cast<qsizetype>(width) * 4, kPreviewImageFormat,
                 release_wrapped, wrapped.get());
    if (image.isNull()) {
        give_back(std::move(wrapped->pixels));
        return QImage();
    }
    // The image owns it now: its last copy calls release_wrapped.
    wrapped.release();
    return image;
}

} // namespace vemo::gui
