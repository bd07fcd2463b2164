/*
 * Queues PCM samples in a fixed ring of buffers and hands them out as bytes or whole frames,
 * oldest first. A byte offset marks how far the oldest buffer is used up. Both ways of taking
 * advance it through take_bytes, so they can be mixed on one queue.
 */
#include "platform/pcm_buffers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vemo::platform {

namespace {
constexpr std::size_t frame_bytes = AudioOut::channels * sizeof(std::int16_t);
}

void check_pcm_span(std::span<const std::int16_t> samples) {
    if (samples.empty() || samples.size() % AudioOut::channels != 0 ||
        samples.size() > AudioOut::buffer_samples)
        throw std::invalid_argument("A sound buffer holds whole stereo frames, 1 to " +
                                    std::to_string(AudioOut::buffer_samples / 2) +
                                    " of them, not " + std::to_string(samples.size()) + " values.");
}

std::size_t PcmBuffers::queued_bytes() const {
    std::size_t bytes = 0;
    for (int i = 0; i < size_; ++i)
        bytes += ring_[(head_ + i) % AudioOut::buffer_count].count * sizeof(std::int16_t);
    // The offset is 0 whenever the queue is empty, so this cannot wrap below zero.
    return bytes - front_taken_;
}

void PcmBuffers::push(std::span<const std::int16_t> samples) {
    // In a full ring this is head_ again: an unchecked push would overwrite the oldest sound.
    Buffer& buffer = ring_[(head_ + size_) % AudioOut::buffer_count];
    std::copy(samples.begin(), samples.end(), buffer.samples.begin());
    buffer.count = samples.size();
    ++size_;
}

void PcmBuffers::clear() {
    head_ = 0;
    size_ = 0;
    front_taken_ = 0;
}

std::span<const std::byte> PcmBuffers::front_bytes() const {
    if (size_ == 0)
        return {};
    const Buffer& buffer = ring_[head_];
    const auto* bytes = reinterpret_cast<const std::byte*>(buffer.samples.data());
    return {bytes + front_taken_, buffer.count * sizeof(std::int16_t) - front_taken_};
}

void PcmBuffers::take_bytes(std::size_t n) {
    if (size_ == 0)
        return;
    // Clamped, so the offset can meet the buffer's end but not skip past the equality test below.
    front_taken_ += std::min(n, front_bytes().size());
    if (front_taken_ == ring_[head_].count * sizeof(std::int16_t)) {
        head_ = (head_ + 1) % AudioOut::buffer_count;
        --size_;
        front_taken_ = 0;
    }
}

// For 120 frames with buffers of 100 and 50 queued, takes 100, then 20, leaving the offset at 80
// bytes.
std::int64_t PcmBuffers::consume_frames(std::int64_t frames) {
    std::int64_t taken = 0;
    while (taken < frames && size_ > 0) {
        const std::size_t available = front_bytes().size() / frame_bytes;
        const auto want = static_cast<std::size_t>(frames - taken);
        const std::size_t n = std::min(available, want);
        take_bytes(n * frame_bytes);
        taken += static_cast<std::int64_t>(n);
        // With 2 bytes left n is 0; unless they are dropped, uncounted, the loop would never end.
        if (available == 0)
            take_bytes(front_bytes().size()); // a stray part frame after a partial take
    }
    return taken;
}

} // namespace vemo::platform
