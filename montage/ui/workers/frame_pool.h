// The pixel buffers of playback frames: the playback thread fills one, the window shows it as an
// image without copying it, and the buffer comes back here when the image lets it go, so that
// playing allocates nothing per frame. Thread-safe: any thread may take, give back or wrap.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vemo::gui {

class FrameBufferPool : public std::enable_shared_from_this<FrameBufferPool> {
public:
    // At most this many spare buffers are kept; more are freed (the prebuffer of a start may
    // hold many frames at once, playing needs a few).
    static constexpr std::size_t kSpareBuffers = 4;

    // A spare buffer as it was given back (its size and stale pixels kept, for a read to write
    // over); an empty one when none is spare.
    std::vector<std::uint8_t> take();
    // Keeps the buffer for a later take while fewer than kSpareBuffers are spare.
    void give_back(std::vector<std::uint8_t> buffer);
    std::size_t spare_count() const;

    // An image of kPreviewImageFormat (workers/preview.h) over `pixels`, which must hold
    // width x height RGB32 words, rows top first; the buffer comes back to this pool when the
    // last copy of the image is gone. A null image (and the buffer given back) for a size the
    // buffer does not hold.
    QImage wrap(std::vector<std::uint8_t> pixels, int width, int height);

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> spare_;
};

} // namespace vemo::gui
