// The encoding half of a montage export on a thread of its own. The export thread runs the
// filter graphs and queues pictures and whole audio encoder frames in the order it makes them;
// this thread feeds them to the encoders and writes the packets in that same order, so the file
// is byte for byte the one a single thread writes, while the graphs run ahead of the encoder by
// a few pictures instead of waiting on it.
#pragma once

#include "engine/ff/holders.h"
#include "montage/render/montage_encoder.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace vemo::montage {

// Pictures queued at most. A few smooth out the graphs' uneven steps (a transition, a window's
// first decode) against the encoder's; a 1080p timeline ran no faster with 8 or 16, and every
// queued picture keeps its buffers (the graphs' pools grow to match).
inline constexpr std::size_t kEncoderQueuePictures = 4;
// Queued frames of either kind at most, so sound alone (after the picture ended) is bounded too.
inline constexpr std::size_t kEncoderQueueFrames = 64;

class EncoderThread {
public:
    // The target's packet, the encoders and the output are this thread's until finish() returns
    // or the object is gone; the caller keeps them alive that long.
    EncoderThread(const MuxTarget& target, MontageEncoder& video, MontageEncoder* audio);
    // Stops without encoding what is still queued (a cancelled or failed export) and joins.
    ~EncoderThread();

    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Queue a frame for its encoder, null for the end of that stream; blocks while the queue is
    // full. Throw what the encoding failed with, once it has.
    void send_video(ff::FramePtr frame);
    void send_audio(ff::FramePtr frame);

    // Waits until everything queued is encoded and written; rethrows the encoding's failure.
    void finish();

private:
    struct Item {
        bool video = true;
        ff::FramePtr frame; // null: the end of the stream
    };

    void push(Item item);
    void loop();
    void encode(Item& item);

    const MuxTarget target_;
    MontageEncoder& video_;
    MontageEncoder* const audio_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::size_t pictures_ = 0; // pictures in queue_
    bool busy_ = false;        // an item taken from the queue is being encoded
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // last: starts once everything above exists
};

} // namespace vemo::montage
