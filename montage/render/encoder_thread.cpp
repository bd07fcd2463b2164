/*
 * Passes frames through a bounded queue to one worker, which encodes them one at a time in queue
 * order. One mutex guards the queue, its counts and the flags, and one condition variable serves
 * producer, worker and finish alike, so each change of state wakes all waiters. The first failure
 * ends the worker, and push and finish rethrow it from then on.
 */
#include "montage/render/encoder_thread.h"

#include <utility>

namespace vemo::montage {

EncoderThread::EncoderThread(const MuxTarget& target, MontageEncoder& video,
                             MontageEncoder* audio)
    : target_(target), video_(video), audio_(audio), thread_([this] { loop(); }) {}

EncoderThread::~EncoderThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void EncoderThread::send_video(ff::FramePtr frame) {
    push(Item{true, std::move(frame)});
}

void EncoderThread::send_audio(ff::FramePtr frame) {
    push(Item{false, std::move(frame)});
}

void EncoderThread::push(Item item) {
    // An end marker is no picture, so it can still enter while the picture limit is reached.
    const bool picture = item.video && item.frame;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return failure_ || (queue_.size() < kEncoderQueueFrames &&
                            (!picture || pictures_ < kEncoderQueuePictures));
    });
    if (failure_)
        std::rethrow_exception(failure_);
    queue_.push_back(std::move(item));
    if (picture)
        ++pictures_;
    lock.unlock();
    changed_.notify_all();
}

void EncoderThread::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || (queue_.empty() && !busy_); });
    if (failure_)
        std::rethrow_exception(failure_);
}

void EncoderThread::loop() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Tested before the queue is touched, so stopping drops what is still waiting.
            if (stopping_)
                return;
            item = std::move(queue_.front());
            queue_.pop_front();
            if (item.video && item.frame)
                --pictures_;
            // Set under the lock that removed the item; otherwise finish could see an empty queue
            // and return before the item is encoded.
            busy_ = true;
        }
        changed_.notify_all();
        std::exception_ptr failure;
        try {
            encode(item);
        } catch (...) {
            failure = std::current_exception();
        }
        item.frame.reset(); // the picture's buffers go back to the graph's pools now
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            failure_ = failure;
        }
        changed_.notify_all();
        if (failure)
            return;
    }
}

void EncoderThread::encode(Item& item) {
    // A sound item requires that the constructor was given an audio encoder.
    MontageEncoder& encoder = item.video ? video_ : *audio_;
    encode_frame(target_, encoder.context.get(), encoder.stream, item.frame.get());
    if (item.video && item.frame)
        encoder.pictures_sent = true;
}

} // namespace vemo::montage
