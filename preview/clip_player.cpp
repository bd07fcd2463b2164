/*
 * Decodes a media file on a background thread and matches its pictures to the sound being played.
 * run() reads packets; video goes through the decoder and scaler into queue, and present() moves
 * due pictures to latest, where take_frame() picks them up. Sound is resampled into pending, and
 * feed() hands it to the device in whole blocks. The public methods mostly set flags and clock
 * values under the mutex and wake the thread, which acts on them in its next pass. Decoders,
 * demuxer and pending belong to the thread while it runs, so open() and close() touch them only
 * before it starts or after it is joined.
 */
#include "preview/clip_player.h"

#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/probe.h"
#include "engine/ops/audio_pipeline.h"
#include "engine/runtime/logger.h"
#include "preview/frame_scaler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace vemo::gui {

namespace {

using platform::AudioOut;
using namespace std::chrono_literals;

constexpr std::size_t kBlock = AudioOut::buffer_samples; // 4096 values, 2048 stereo frames
constexpr std::size_t kBacklog = 96000;                  // one second of stereo values
constexpr double kRate = AudioOut::sample_rate;

// One scaled picture; time is in seconds from the file's start, with the container's origin
// already subtracted, so it compares directly with the playback clock.
struct Picture {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double time = 0.0;
};

// Frees the layout on scope exit. A channel layout can own a heap-allocated channel map, so a
// plain member copy would free it twice; hence no copying.
struct LayoutHolder {
    AVChannelLayout value{};
    LayoutHolder() = default;
    LayoutHolder(const LayoutHolder&) = delete;
    LayoutHolder& operator=(const LayoutHolder&) = delete;
    ~LayoutHolder() { av_channel_layout_uninit(&value); }
};

// A frame's layout, or the decoder's, with an unspecified channel order read as the default
// layout of that many channels.
void frame_layout(const AVFrame* frame, const AVCodecContext* decoder, AVChannelLayout& out) {
    const AVChannelLayout& source =
        frame->ch_layout.nb_channels > 0 ? frame->ch_layout : decoder->ch_layout;
    // Neither the frame nor the decoder knows a channel count, so stereo is assumed.
    if (source.nb_channels < 1) {
        av_channel_layout_default(&out, 2);
        return;
    }
    // An unspecified order skips the copy altogether; a failed copy ends in the same fallback,
    // which keeps the channel count and only assumes the order.
    if (source.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&out, &source) < 0) {
        av_channel_layout_uninit(&out);
        av_channel_layout_default(&out, source.nb_channels);
    }
}

} // namespace

// The static start is initialised once even if two threads call first together. Callers here use
// only differences between two readings.
double monotonic_seconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Everything the caller and the player thread share. Fields that both sides change while the
// thread runs need the mutex or are atomic; the rest is set up before the thread starts and then
// used by it alone, or only read.
struct ClipPlayer::State {
    platform::AudioOutFactory audio_factory;

    ff::InputFormatPtr input;
    int video_index = -1;
    int audio_index = -1;
    ff::CodecContextPtr video_decoder;
    ff::CodecContextPtr audio_decoder;
    ff::FramePtr frame;
    ff::PacketPtr packet;
    FrameScaler scaler;
    ff::SwrContextPtr resampler;
    LayoutHolder resampler_layout;
    // Together with resampler_layout and resampler_rate this records the input the current
    // resampler was built for; ensure_resampler() compares each frame against them.
    int resampler_format = -1;
    int resampler_rate = 0;
    double duration = 0.0;
    AVRational video_time_base{1, 30};
    AVRational audio_time_base{1, 48000};
    // Container time of the file's start in microseconds. It is subtracted from timestamps and
    // added to seek targets: with an origin of 1,400,000, timestamp 126000 in a 1/90000 time base
    // is 1.4 s and becomes picture time 0.
    std::int64_t origin_us = 0;
    // Written by the caller without the mutex. Width and height are loaded separately, so one
    // picture may mix an old and a new value; the next one uses both new ones.
    std::atomic<std::int32_t> output_width{0};
    std::atomic<std::int32_t> output_height{0};

    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool playing = false;
    bool seek_requested = false;
    double seek_target = 0.0;
    // The media time callers see. The player thread refreshes it on each playing pass; pause(),
    // seek() and play() also set it.
    double position = 0.0;
    std::deque<Picture> queue;
    Picture latest;
    bool has_frame = false;
    // Goes up with each presented picture. take_frame() copies it to taken_serial, so equal values
    // mean there is nothing new to hand out.
    std::uint64_t serial = 0;
    std::uint64_t taken_serial = 0;

    // Replaced only by the player thread (under the mutex) or while it is not running.
    std::unique_ptr<AudioOut> device;
    // Interleaved stereo samples waiting for the device; two values make one frame.
    std::vector<std::int16_t> pending;
    std::vector<std::int16_t> block;
    // Media time that corresponds to device position zero.
    double audio_base = 0.0;
    // Without a device, media time is clock_base plus the steady time elapsed since clock_start;
    // the two must be set together.
    double clock_base = 0.0;
    double clock_start = 0.0;
    // The first sound after an open or seek is lined up with audio_base: leading samples before
    // it are dropped, a late start is padded with silence, so the sample clock tells media time.
    bool align_audio = true;
    std::vector<Picture> spare; // pixel buffers for reuse, player thread only

    bool sound() const { return device && audio_index >= 0; }

    // Needs the mutex held. With a device the frames played set the time: audio_base 10 and
    // position 24000 at 48 kHz give 10.5 s. Without one the steady clock runs while playing, and
    // the stored position holds while paused.
    double clock_locked() const {
        if (device)
            return static_cast<double>(device->position()) / kRate + audio_base;
        if (playing)
            return monotonic_seconds() - clock_start + clock_base;
        return position;
    }

    // Keeps at most 40 buffers so that steady playback need not allocate one per picture; beyond
    // that the picture stays with the caller and is freed there.
    void recycle(Picture&& p) {
        if (spare.size() < 40)
            spare.push_back(std::move(p));
    }
    void clear_queue_locked() {
        while (!queue.empty()) {
            recycle(std::move(queue.front()));
            queue.pop_front();
        }
    }
    // Needs the mutex and a non-empty queue. The swap puts the previously shown picture at the
    // front, from where its buffer is recycled.
    void present_front_locked() {
        std::swap(latest, queue.front());
        recycle(std::move(queue.front()));
        queue.pop_front();
        has_frame = true;
        ++serial;
    }

    // Shows every picture that is due, so the last one wins and late ones are skipped: at clock
    // 2.0, pictures at 1.96 and 2.00 are both presented, latest ends as 2.00, and 2.04 stays
    // queued. Right after an open or seek, when nothing is shown yet, one picture up to 0.25 s
    // early is accepted.
    void present(double clock) {
        std::lock_guard lock(mutex);
        if (!queue.empty() && queue.front().time <= clock + 0.001) {
            while (!queue.empty() && queue.front().time <= clock + 0.001)
                present_front_locked();
        } else if (!has_frame && !queue.empty() && queue.front().time <= clock + 0.25) {
            present_front_locked();
        }
    }

    double clock() const {
        std::lock_guard lock(mutex);
        return clock_locked();
    }

    // Writes whole blocks only. A shorter rest waits in pending for more sound, or for
    // at_end_of_file() to pad it.
    void feed() {
        if (!device)
            return;
        while (device->free_buffers() > 0 && pending.size() >= kBlock) {
            device->write(std::span<const std::int16_t>(pending.data(), kBlock));
            pending.erase(pending.begin(), pending.begin() + kBlock);
        }
    }

    void disable_sound(const char* why) {
        log_warning("audio", "preview sound disabled: {}", why);
        resampler.reset();
        pending.clear();
        // Without its sound the output would stand still; the steady clock takes over from
        // where the sound was.
        std::unique_ptr<AudioOut> gone;
        {
            std::lock_guard lock(mutex);
            // Must be read while device is still set; after the move clock_locked() would use the
            // steady clock with an outdated clock_start.
            clock_base = clock_locked();
            clock_start = monotonic_seconds();
            audio_index = -1;
            gone = std::move(device);
        }
        // Done after the mutex is released, so callers asking for the position do not wait for the
        // device.
        if (gone)
            gone->reset();
    }

    void queue_picture(const AVFrame* f) {
        if (f->width < 1 || f->height < 1)
            return;
        const std::int32_t ow = output_width.load();
        const std::int32_t oh = output_height.load();
        // One factor for both sides keeps the proportions, and the 1.0 prevents enlarging. A
        // 1920x1080 frame for a 960x720 area gets min(1, 0.667, 0.5) = 0.5, hence 960x540.
        double factor = 1.0;
        if (ow >= 1 && oh >= 1)
            factor = std::min(
                {1.0, static_cast<double>(oh) / f->height, static_cast<double>(ow) / f->width});
        // Rounds, then clears the lowest bit, with 2 as the minimum: 640.5 rounds to 641 and
        // becomes 640.
        const auto even = [](double v) {
            return std::max<std::int32_t>(2, static_cast<std::int32_t>(std::lround(v)) & ~1);
        };
        Picture picture;
        if (!spare.empty()) {
            picture = std::move(spare.back());
            spare.pop_back();
        }
        picture.width = even(f->width * factor);
        picture.height = even(f->height * factor);
        // A picture that cannot be scaled is left out, but its buffer goes back to spare.
        if (scaler.scale(f, picture.width, picture.height, picture.pixels) !=
            FrameScaler::Result::ok) {
            recycle(std::move(picture));
            return;
        }
        std::int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = f->pts;
        if (ts != AV_NOPTS_VALUE) {
            picture.time = static_cast<double>(ts) * av_q2d(video_time_base) -
                           static_cast<double>(origin_us) / 1e6;
        } else {
            // Without a timestamp the picture takes the current position and is due at once. This
            // lock ends with the block; the mutex is not recursive, so the lock below would
            // deadlock otherwise.
            std::lock_guard lock(mutex);
            picture.time = position;
        }
        std::lock_guard lock(mutex);
        queue.push_back(std::move(picture));
    }

    void receive_video() {
        // One packet can yield no picture or several, so this reads until the decoder wants more
        // input, has ended or fails.
        while (avcodec_receive_frame(video_decoder.get(), frame.get()) >= 0) {
            queue_picture(frame.get());
            av_frame_unref(frame.get());
        }
    }

    void decode_video(const AVPacket* p) {
        const int rc = avcodec_send_packet(video_decoder.get(), p);
        // EAGAIN and end of stream still leave finished pictures to collect. On other errors this
        // packet is skipped and reading goes on with the next.
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
            return;
        receive_video();
    }

    // Makes sure resampler fits this frame before convert() reads its planes. False means no
    // resampler exists afterwards, and decode_audio() then turns the sound off.
    bool ensure_resampler(const AVFrame* f, int rate) {
        LayoutHolder in;
        frame_layout(f, audio_decoder.get(), in.value);
        if (resampler && f->format == resampler_format && rate == resampler_rate &&
            av_channel_layout_compare(&in.value, &resampler_layout.value) == 0)
            return true;
        // A layout change mid-stream (a 5.1 programme followed by stereo) needs a new resampler:
        // the old one would read planes the frame does not have. What the old one holds is
        // played first.
        if (resampler)
            convert(nullptr, 0);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* raw = nullptr;
        const int rc =
            swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_S16, AudioOut::sample_rate, &in.value,
                                static_cast<AVSampleFormat>(f->format), rate, 0, nullptr);
        // Ownership is taken before the check, so a context that was allocated but fails to
        // initialise is freed by the reset below.
        resampler.reset(raw);
        if (rc < 0 || !raw || swr_init(raw) < 0) {
            resampler.reset();
            return false;
        }
        av_channel_layout_uninit(&resampler_layout.value);
        av_channel_layout_copy(&resampler_layout.value, &in.value);
        resampler_format = f->format;
        resampler_rate = rate;
        return true;
    }

    // Appends what the resampler makes of the input (null input drains it).
    int convert(const std::uint8_t** data, int samples) {
        // An upper bound that includes samples the resampler still holds, so the output buffer is
        // large enough.
        const int expected = swr_get_out_samples(resampler.get(), samples);
        if (expected <= 0)
            return 0;
        const std::size_t old = pending.size();
        // Grows pending to the upper bound, converts in place and trims to what was produced. With
        // 100 values waiting, 1000 frames expected and 960 produced, the size goes from 100 to
        // 2100 and then to 2020.
        pending.resize(old + static_cast<std::size_t>(expected) * 2);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(pending.data() + old)};
        const int produced = swr_convert(resampler.get(), out, expected, data, samples);
        pending.resize(old + static_cast<std::size_t>(std::max(produced, 0)) * 2);
        return std::max(produced, 0);
    }

    // Shifts the sound just appended at index first_value so that it starts at audio_base. Values
    // before that index are left alone.
    void line_up(const AVFrame* f, std::size_t first_value) {
        // Cleared before the timestamp check: a frame without a timestamp is taken to start at
        // audio_base as it is.
        align_audio = false;
        std::int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = f->pts;
        if (ts == AV_NOPTS_VALUE)
            return;
        double base;
        {
            std::lock_guard lock(mutex);
            base = audio_base;
        }
        const double start = static_cast<double>(ts) * av_q2d(audio_time_base) -
                             static_cast<double>(origin_us) / 1e6;
        const double gap = start - base;
        const auto frames = static_cast<std::int64_t>(std::llround(std::fabs(gap) * kRate));
        // After a seek to 10.0, a frame starting at 9.99 has a gap of -0.01 s, which is 480 frames
        // or 960 values to drop. The minimum keeps the drop within this frame's own sound.
        if (gap < 0) {
            const std::size_t drop =
                std::min(pending.size() - first_value, static_cast<std::size_t>(frames) * 2);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(first_value),
                          pending.begin() + static_cast<std::ptrdiff_t>(first_value + drop));
            // Still before the target: the next frame lines up again.
            if (pending.size() == first_value)
                align_audio = true;
        } else if (gap > 0 && gap < 10.0) {
            pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(first_value),
                           static_cast<std::size_t>(frames) * 2, 0);
        }
    }

    void decode_audio(const AVPacket* p) {
        if (avcodec_send_packet(audio_decoder.get(), p) < 0)
            return;
        while (audio_index >= 0 && avcodec_receive_frame(audio_decoder.get(), frame.get()) >= 0) {
            const int rate =
                frame->sample_rate > 0 ? frame->sample_rate : audio_decoder->sample_rate;
            // Without a usable rate or resampler the whole sound is given up; the pictures go on
            // by the steady clock.
            if (rate < 1 || !ensure_resampler(frame.get(), rate)) {
                av_frame_unref(frame.get());
                disable_sound("the sound cannot be resampled");
                return;
            }
            // Remembered before convert() appends, so line_up() can tell this frame's sound from
            // what was already waiting.
            const std::size_t first = pending.size();
            // extended_data reaches all planes of planar sound, even when there are more channels
            // than the frame's fixed data array holds.
            convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            if (align_audio)
                line_up(frame.get(), first);
            av_frame_unref(frame.get());
        }
    }

    // Moves demuxer, decoders, output and clocks to t together, on the player thread. When paused
    // it also decodes ahead until there is a picture to show.
    void perform_seek(double t) {
        const auto target = static_cast<std::int64_t>(t * 1'000'000.0) + origin_us;
        // Streams without timestamps (a raw .h264) cannot seek by time, and a failed attempt
        // leaves the demuxer at the end; the start is still reachable by its byte offset.
        if (avformat_seek_file(input.get(), -1, INT64_MIN, target, INT64_MAX, 0) < 0 && t <= 0)
            av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BYTE);
        // Drops reference pictures and buffered output from the old place. It also ends draining,
        // so a decoder that reached the end of the file accepts packets again.
        if (video_decoder)
            avcodec_flush_buffers(video_decoder.get());
        if (audio_decoder)
            avcodec_flush_buffers(audio_decoder.get());
        // Whatever the resampler holds belongs before the seek point.
        resampler.reset();
        if (device)
            device->reset();
        pending.clear();
        align_audio = true;
        bool is_playing;
        {
            std::lock_guard lock(mutex);
            clear_queue_locked();
            has_frame = false;
            // All clock bases restart at t, whichever clock is in use. The device was reset above,
            // and audio_base is the media time of its position zero.
            position = audio_base = clock_base = t;
            clock_start = monotonic_seconds();
            is_playing = playing;
        }
        // While playing, run() decodes and presents in its normal passes; without video there is
        // no picture to look for.
        if (is_playing || !video_decoder)
            return;
        // Paused: show the first picture decoded from the seek point.
        for (int read = 0; read < 600; ++read) {
            // Stops at the first pass that finds a queued picture. The limit of 600 packets keeps
            // a seek from reading on through a long stretch without one.
            if (queue_length() > 0)
                break;
            const int rc = av_read_frame(input.get(), packet.get());
            if (rc < 0) {
                // The decoder may still hold pictures back, so it is drained here; the flag keeps
                // at_end_of_file() from doing it a second time.
                if (avcodec_send_packet(video_decoder.get(), nullptr) >= 0)
                    video_drained = true;
                receive_video();
                break;
            }
            // Only video is decoded here. Sound packets passed over are not played; align_audio is
            // still set, so later sound is lined up with t when playback starts.
            if (packet->stream_index == video_index)
                decode_video(packet.get());
            av_packet_unref(packet.get());
        }
        std::lock_guard lock(mutex);
        // A newer seek arrived while this one decoded: its picture would show a place the user
        // has already left.
        if (seek_requested)
            return;
        // The queue size stands for "none found". For t = 5 and pictures at 5.0, 5.2 and 5.4,
        // newest becomes 1, two pictures are presented and 5.2 stays visible.
        std::size_t newest = queue.size();
        for (std::size_t i = 0; i < queue.size(); ++i)
            if (queue[i].time <= t + 0.251)
                newest = i;
        if (newest < queue.size()) {
            for (std::size_t i = 0; i <= newest; ++i)
                present_front_locked();
        } else if (!queue.empty() && queue.front().time <= t + 0.5) {
            present_front_locked();
        }
    }

    // Takes the mutex itself, so it must not be called with the lock held.
    std::size_t queue_length() const {
        std::lock_guard lock(mutex);
        return queue.size();
    }

    // Ends early for a stop or a seek only; a pause is noticed when the short wait runs out.
    void sleep(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, d, [this] { return stop || seek_requested; });
    }

    // End of file: drain the video decoder once, then let the clock run (on silence when there
    // is an output) until every queued picture has been shown and the output is empty.
    void at_end_of_file() {
        // A null packet makes the decoder release the pictures it still holds. The flag is set
        // first, so later passes at the end do not send it again.
        if (video_decoder && !video_drained) {
            video_drained = true;
            if (avcodec_send_packet(video_decoder.get(), nullptr) >= 0)
                receive_video();
        }
        const bool queued_pictures = queue_length() > 0;
        if (device) {
            // The device takes whole blocks, so the tail is filled with silence: 5000 values leave
            // a rest of 904, and 3192 zeros bring pending to 8192.
            const std::size_t rest = pending.size() % kBlock;
            if (rest != 0)
                pending.resize(pending.size() + kBlock - rest, 0);
            if (queued_pictures && pending.empty() && device->free_buffers() > 0)
                pending.resize(kBlock, 0);
        } else {
            pending.clear();
        }
        feed();
        present(clock());
        // Used-up input is not the end yet: pictures, waiting sound or occupied device buffers
        // keep playback alive for another pass.
        const bool busy = queue_length() > 0 || !pending.empty() ||
                          (device && device->free_buffers() < AudioOut::buffer_count);
        if (busy) {
            sleep(10ms);
            return;
        }
        std::lock_guard lock(mutex);
        playing = false;
        // Setting the position to the exact duration lets the next play() recognise the end and
        // start over.
        if (duration > 0)
            position = duration;
    }

    // The player thread's loop. Each pass handles a stop first, then a seek, then idles when
    // paused; otherwise it either waits with full buffers or reads one packet.
    void run() {
        for (;;) {
            bool seek = false;
            double target = 0;
            bool is_playing;
            {
                std::unique_lock lock(mutex);
                if (stop)
                    return;
                if (seek_requested) {
                    // Only the last target is kept, so several seek() calls made before this pass
                    // lead to a single seek.
                    seek_requested = false;
                    seek = true;
                    target = seek_target;
                }
                is_playing = playing;
                if (!seek && !is_playing) {
                    wake.wait_for(lock, 25ms, [this] { return stop || seek_requested || playing; });
                    continue;
                }
            }
            if (seek) {
                video_drained = false;
                perform_seek(target);
                // Starts a new pass so that a stop, pause or newer seek that came in meanwhile is
                // seen before decoding.
                continue;
            }

            bool enough = false;
            double now_clock;
            {
                std::lock_guard lock(mutex);
                position = now_clock = clock_locked();
                const std::size_t q = queue.size();
                const bool has_sound = sound();
                const int free = has_sound ? device->free_buffers() : 0;
                // The device has room but less than a block is ready, so decoding must go on or
                // the sound breaks off.
                const bool needs = has_sound && free > 0 && pending.size() < kBlock;
                const bool backlog = has_sound && pending.size() > kBacklog;
                // Nine queued pictures are enough unless the sound is short: with 3000 values
                // pending and a free buffer, reading continues. More than a second of sound is
                // also enough, but with video only if a picture is queued.
                enough = (q > 8 && !needs) || (backlog && (!video_decoder || q > 0));
                if (has_sound && q > 30 && free == AudioOut::buffer_count &&
                    pending.size() < kBlock) {
                    // The sound ended before the pictures: silence keeps the clock running.
                    pending.resize(kBlock, 0);
                    enough = true;
                }
            }
            if (enough) {
                feed();
                present(now_clock);
                sleep(5ms);
                continue;
            }

            const int rc = av_read_frame(input.get(), packet.get());
            // As long as playing stays set, the following passes read the end again and return
            // here, until at_end_of_file() has played everything out.
            if (rc == AVERROR_EOF) {
                at_end_of_file();
                continue;
            }
            // Other read errors stop playback, and the position stays at the last clock value.
            if (rc < 0) {
                std::lock_guard lock(mutex);
                playing = false;
                continue;
            }
            if (packet->stream_index == video_index && video_decoder)
                decode_video(packet.get());
            else if (packet->stream_index == audio_index && audio_index >= 0)
                decode_audio(packet.get());
            av_packet_unref(packet.get());
            feed();
            present(clock());
            const std::size_t q = queue_length();
            // With more than two pictures waiting or a full device there is no hurry; otherwise
            // the next packet is read at once to build up a reserve.
            if (q > 2 || (device && device->free_buffers() == 0))
                sleep(5ms);
        }
    }

    bool video_drained = false;
};

ClipPlayer::ClipPlayer(platform::AudioOutFactory audio) : state_(std::make_unique<State>()) {
    state_->audio_factory = std::move(audio);
}
// The thread refers to the heap-allocated State, not to this object, so a move can happen while it
// runs. The source is left with a null state_, which is why the methods check for it.
ClipPlayer::ClipPlayer(ClipPlayer&&) noexcept = default;
ClipPlayer& ClipPlayer::operator=(ClipPlayer&& other) noexcept {
    if (this != &other) {
        // The old thread must be joined before its State is destroyed; destroying a joinable
        // std::thread ends the program.
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}
ClipPlayer::~ClipPlayer() {
    close();
}

namespace {

// Returns null on any failure. open() treats that as an error for video, but goes on silently for
// sound.
ff::CodecContextPtr open_decoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return {};
    ff::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return {};
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        context->thread_count = 0; // as many as the machine offers, as the ffmpeg tool does
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return {};
    return context;
}

} // namespace

bool ClipPlayer::open(const std::filesystem::path& path, std::string& error) {
    // Joins any earlier player thread, so the fields below can be filled in without the lock.
    close();
    if (!state_)
        state_ = std::make_unique<State>();
    State& s = *state_;
    try {
        s.input = ff::open_input(path);
        s.video_index = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        s.audio_index = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    } catch (const std::exception& e) {
        error = e.what();
        close();
        return false;
    }
    // A missing stream is reported as a negative error code; each such code becomes -1, the value
    // tested elsewhere.
    s.video_index = std::max(s.video_index, -1);
    s.audio_index = std::max(s.audio_index, -1);
    if (s.video_index < 0 && s.audio_index < 0) {
        error = "no playable stream";
        close();
        return false;
    }
    const std::int64_t duration_us = ff::format_duration_us(s.input.get());
    s.duration = static_cast<double>(duration_us) / 1e6;
    s.origin_us = ff::input_origin_us(s.input.get());
    if (s.video_index >= 0) {
        const AVStream* stream = s.input->streams[s.video_index];
        s.video_decoder = open_decoder(stream);
        if (!s.video_decoder) {
            error = "cannot open the video decoder";
            close();
            return false;
        }
        s.video_time_base = stream->time_base;
    }
    if (s.audio_index >= 0) {
        const AVStream* stream = s.input->streams[s.audio_index];
        s.audio_decoder = open_decoder(stream);
        s.audio_time_base = stream->time_base;
        if (s.audio_decoder) {
            try {
                s.device = s.audio_factory ? s.audio_factory() : platform::open_audio_out();
            } catch (const std::exception& e) {
                log_warning("audio", "no sound output for the preview: {}", e.what());
            }
        }
        // Sound needs both a decoder and an output. If either is missing all of it is dropped, so
        // the clock does not wait for a device that gets no samples.
        if (!s.audio_decoder || !s.device) {
            s.audio_decoder.reset();
            s.device.reset();
            s.audio_index = -1;
        }
    }
    s.packet = ff::alloc_packet();
    s.frame = ff::alloc_frame();
    {
        std::lock_guard lock(s.mutex);
        s.stop = s.playing = s.seek_requested = false;
        s.position = s.audio_base = s.clock_base = 0.0;
        s.clear_queue_locked();
        s.has_frame = false;
    }
    s.align_audio = true;
    s.video_drained = false;
    // Started last, once everything run() uses is in place.
    s.thread = std::thread([&s] { s.run(); });
    return true;
}

void ClipPlayer::close() {
    if (!state_)
        return;
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.stop = true;
        s.playing = false;
    }
    s.wake.notify_all();
    // The thread uses the device, decoders and demuxer without the lock, so they may be released
    // only after this join.
    if (s.thread.joinable())
        s.thread.join();
    if (s.device)
        s.device->reset();
    s.device.reset();
    s.input.reset();
    s.video_decoder.reset();
    s.audio_decoder.reset();
    s.resampler.reset();
    s.pending.clear();
    s.video_index = s.audio_index = -1;
    s.duration = 0;
    s.origin_us = 0;
    std::lock_guard lock(s.mutex);
    s.position = 0;
    s.clear_queue_locked();
    s.has_frame = false;
    s.seek_requested = false;
}

bool ClipPlayer::is_open() const {
    return state_ && state_->input;
}

void ClipPlayer::play() {
    if (!is_open())
        return;
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.playing)
            return;
        // With a duration of 60, a position of 59.96 counts as the end and playback restarts from
        // 0.
        if (s.duration > 0 && s.position >= s.duration - 0.05) {
            s.seek_requested = true;
            s.seek_target = 0;
            s.position = 0;
        }
        // The steady clock continues from the held position, so time spent paused does not count.
        s.clock_base = s.position;
        s.clock_start = monotonic_seconds();
        if (s.device)
            s.device->restart();
        s.playing = true;
    }
    s.wake.notify_all();
}

void ClipPlayer::pause() {
    if (!state_)
        return;
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (!s.playing)
            return;
        // Read before playing is cleared: without a device clock_locked() would otherwise return
        // the older stored position.
        s.position = s.clock_locked();
        s.playing = false;
        s.clock_base = s.position;
        if (s.device)
            s.device->pause();
    }
    s.wake.notify_all();
}

bool ClipPlayer::is_playing() const {
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return state_->playing;
}

double ClipPlayer::position() const {
    if (!state_)
        return 0;
    std::lock_guard lock(state_->mutex);
    return state_->position;
}

void ClipPlayer::seek(double seconds) {
    if (!is_open())
        return;
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        // A target that is not finite goes to 0, since clamping a NaN would not give a usable
        // time.
        const double target =
            s.duration > 0 && std::isfinite(seconds) ? std::clamp(seconds, 0.0, s.duration) : 0.0;
        s.seek_requested = true;
        s.seek_target = target;
        // A picture not yet taken belongs to the place before this seek.
        s.has_frame = false;
        s.position = s.clock_base = target;
        s.clock_start = monotonic_seconds();
    }
    s.wake.notify_all();
}

void ClipPlayer::set_output_size(std::int32_t width, std::int32_t height) {
    if (!state_)
        return;
    // Takes effect for pictures scaled from now on; those already queued keep their size.
    state_->output_width = std::max(width, 0);
    state_->output_height = std::max(height, 0);
}

bool ClipPlayer::take_frame(PreviewFrame& out) {
    if (!state_)
        return false;
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    // has_frame hides a picture from before a seek even when its serial was never handed out.
    if (!s.has_frame || s.serial == s.taken_serial)
        return false;
    // Copies rather than moves, so latest keeps its buffer for recycling and out can reuse its own
    // capacity.
    out.pixels.assign(s.latest.pixels.begin(), s.latest.pixels.end());
    out.width = s.latest.width;
    out.height = s.latest.height;
    out.time_s = s.latest.time;
    s.taken_serial = s.serial;
    return true;
}

double ClipPlayer::duration() const {
    // Read without the lock because only open() and close() write it, on the caller's thread.
    return state_ ? state_->duration : 0.0;
}

bool ClipPlayer::has_video() const {
    return state_ && state_->video_decoder != nullptr;
}

bool ClipPlayer::has_sound() const {
    if (!state_)
        return false;
    // Needs the lock because disable_sound() can drop the device on the player thread at any time
    // during playback.
    std::lock_guard lock(state_->mutex);
    return state_->sound();
}

} // namespace vemo::gui
