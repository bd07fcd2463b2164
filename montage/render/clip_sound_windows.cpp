/*
 * Renders the sound of a clip track piece by piece, so that the filter graph of just one run of
 * clips is open at a time. Planning cuts the track into consecutive windows at clips long enough
 * to start one. The reader then pulls samples from the current window's graph through a queue,
 * holds back the tail that the next window's first crossfade needs, and on a window's end feeds
 * that tail and the new window into a small join graph. The result is one continuous 48 kHz stereo
 * stream in a single sample format, which the mix graph takes in through a named buffer source.
 */
#include "montage/render/clip_sound_windows.h"

#include "engine/ff/media_error.h"
#include "montage/render/export_threads.h"
#include "montage/render/graph_config.h"
#include "montage/render/montage_sound.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace vemo::montage {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
// A clip whose sound a window may start with keeps this much of it clear of both crossfades, so
// that rounding the fades to samples never lets them meet.
constexpr double kClearSeconds = 0.1;
// Samples held back beyond a crossfade's own: the join passes the surplus through unchanged, so
// the crossfade's rounding to samples never runs short.
constexpr int kHoldMarginSamples = 4800;
// The longest run of samples one call hands out.
constexpr int kRunSamples = 4096;

// FFmpeg reports errors as negative numbers, so zero and positive sample counts pass.
void check(int rc, const char* step) {
    if (rc < 0)
        throw ff::MediaError(rc, step);
}

std::string sample_format_name(int sample_format) {
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(sample_format));
    return name ? name : "fltp";
}

// A buffer source of the instance name ("abuffer@...") taking 48 kHz stereo samples with pts in
// samples.
std::string buffer_source(const char* name, int sample_format) {
    // With a time base of 1/48000 a pts is a sample position: 48000 lies one second in.
    return std::string(name) + "=time_base=1/" + std::to_string(kSampleRate) +
           ":sample_rate=" + std::to_string(kSampleRate) +
           ":sample_fmt=" + sample_format_name(sample_format) + ":channel_layout=stereo";
}

// ",aformat=..." holding a stream to 48 kHz stereo in the sample format.
std::string format_tail(int sample_format) {
    return ",aformat=sample_rates=" + std::to_string(kSampleRate) +
           ":channel_layouts=stereo:sample_fmts=" + sample_format_name(sample_format);
}

// Samples from a window or a join go into buffers of one sample format; any other would be
// misread or refused further on.
void require_format(const AVFrame* frame, int sample_format) {
    if (frame->format != sample_format)
        throw std::runtime_error(
            std::string("the clip sound arrived as ") +
            (av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format))
                 ? av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format))
                 : "an unknown sample format") +
            " instead of " + sample_format_name(sample_format));
}

// FFmpeg 5.1 reads a ";" at the very end as the start of a nameless filter.
std::string without_last_separator(std::string text) {
    if (text.ends_with(";\n"))
        text.resize(text.size() - 2);
    return text;
}

// Allocates an audio frame of count samples in the format.
void make_samples(AVFrame* frame, int sample_format, int count) {
    // The frame is emptied first because av_frame_get_buffer must not be given one that still owns
    // buffers. Format, sample count and channel layout have to be set before that call, which
    // sizes the planes from them.
    av_frame_unref(frame);
    frame->format = sample_format;
    frame->sample_rate = kSampleRate;
    frame->nb_samples = count;
    av_channel_layout_default(&frame->ch_layout, kChannels);
    check(av_frame_get_buffer(frame, 0), "allocate clip sound samples");
}

AVFilterContext* named_filter(AVFilterGraph* graph, const char* name) {
    AVFilterContext* filter = avfilter_graph_get_filter(graph, name);
    if (!filter)
        throw std::runtime_error(std::string("the clip sound graph has no filter ") + name);
    return filter;
}

// The part before "@" picks the filter type. The complete string is the instance name that
// named_filter looks up after the graph is built, so both places must use the same constant.
constexpr const char* kTailName = "abuffer@vemo_join_tail";
constexpr const char* kHeadName = "abuffer@vemo_join_head";

} // namespace

// The windows cover clips first_clip up to but not including end_clip, without gaps. Each starts
// out reaching to the last clip and is shortened when the next one opens. The limits are lower
// bounds for a cut: where a clip is not clear, the window grows on to the next clear one.
std::vector<SoundWindow> plan_clip_sound_windows(const std::vector<TimelineClipSource>& sources,
                                                 const std::vector<double>& transition_lengths,
                                                 double window_seconds, std::size_t window_clips) {
    const std::size_t n = sources.size();
    std::vector<SoundWindow> windows{SoundWindow{0, n}};
    // Written as a negation so that NaN, like zero or a negative length, gives one window for the
    // whole track.
    if (n == 0 || !(window_seconds > 0))
        return windows;
    // The crossfades of the whole track are left-nested; a window starting at clip i nests them
    // the other way round there, which gives the same samples while clip i's own sound between
    // its two crossfades passes through both untouched.
    const auto clear = [&](std::size_t i) {
        // Entry i - 1 is the transition into clip i, so this must not run for clip 0. With
        // overlaps of 1.0 s before and 0.5 s after, the clip has to be longer than 1.6 s.
        const double before = clip_sound_overlap(transition_lengths, i - 1);
        const double after = i + 1 < n ? clip_sound_overlap(transition_lengths, i) : 0.0;
        return before + after + kClearSeconds < sources[i].duration;
    };
    double length = 0;
    std::size_t held = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The test for i > 0 comes first to protect clear(). With 10 s clips and a 25 s window,
        // length is 30 at clip 3, so the first window holds clips 0 to 2 if clip 3 is clear.
        if (i > 0 && (length >= window_seconds || held >= window_clips) && clear(i)) {
            windows.back().end_clip = i;
            windows.push_back(SoundWindow{i, n});
            length = 0;
            held = 0;
        }
        // Adds full durations without taking off the overlaps, so a window can sound shorter than
        // this sum.
        length += sources[i].duration;
        ++held;
    }
    return windows;
}

std::string clip_sound_mix_graph(const MontageProject& project, const std::vector<AudioClip>& audio,
                                 double duration, int sample_format) {
    std::ostringstream graph;
    // The classic locale keeps the decimal point a "."; a comma would separate filters in the
    // graph text.
    graph.imbue(std::locale::classic());
    write_sound_mix_over(graph, project, audio, duration, sample_format,
                         buffer_source(kClipSoundSourceName, sample_format));
    return without_last_separator(graph.str());
}

ClipSoundWindows::ClipSoundWindows(const MontageProject& project,
                                   const std::vector<TimelineClipSource>& sources,
                                   const std::vector<double>& transition_lengths,
                                   std::vector<SoundWindow> windows, int sample_format)
    : project_(project), sources_(sources), transition_lengths_(transition_lengths),
      windows_(std::move(windows)), sample_format_(sample_format), pulled_(ff::alloc_frame()),
      fed_(ff::alloc_frame()) {
    if (windows_.empty())
        throw std::runtime_error("the clip sound needs at least one window");
    // One sample is enough to start with, since av_audio_fifo_write enlarges the queue when
    // needed.
    held_.reset(av_audio_fifo_alloc(static_cast<AVSampleFormat>(sample_format_), kChannels, 1));
    if (!held_)
        throw std::bad_alloc();
    open_window(0);
}

void ClipSoundWindows::open_window(std::size_t k) {
    // The sinks belong to their graphs, so the pointers are cleared along with them. A null
    // join_sink_ also tells pull() that this window has no join.
    join_graph_.reset();
    join_head_ = join_sink_ = nullptr;
    clips_graph_.reset();
    clips_sink_ = nullptr;

    const SoundWindow& window = windows_[k];
    std::ostringstream text;
    text.imbue(std::locale::classic());
    write_clip_sound_window(text, project_, sources_, transition_lengths_, window.first_clip,
                            window.end_clip, sample_format_);
    clips_graph_.reset(avfilter_graph_alloc());
    if (!clips_graph_)
        throw std::bad_alloc();
    clips_graph_->nb_threads = kSoundGraphThreads;
    clips_sink_ = create_graph_sink(clips_graph_.get(), "abuffersink", "vemo_clip_sound_sink");
    configure_montage_graph(clips_graph_.get(), without_last_separator(text.str()), nullptr,
                            clips_sink_);
    window_ = k;

    if (k > 0) {
        // The same overlap and the same 0.001 s threshold decided the holdback of the window
        // before. Both places must agree: held samples without a join would skip the crossfade,
        // and a join without them would have no tail to fade.
        const double overlap = clip_sound_overlap(transition_lengths_, window.first_clip - 1);
        if (overlap > 0.001)
            open_join(overlap);
    }
    holdback_ = 0;
    if (k + 1 < windows_.size()) {
        const double next = clip_sound_overlap(transition_lengths_, windows_[k + 1].first_clip - 1);
        // A 0.5 s crossfade holds back 24000 + 4800 = 28800 samples. The last window, and one
        // followed by a plain cut, hold back nothing.
        if (next > 0.001)
            holdback_ = static_cast<int>(std::llround(next * kSampleRate)) + kHoldMarginSamples;
    }
}

// The held tail of the window before goes in whole; this window's samples follow as the
// crossfade asks for them.
void ClipSoundWindows::open_join(double overlap) {
    const std::string text = buffer_source(kTailName, sample_format_) + "[tail];\n" +
                             buffer_source(kHeadName, sample_format_) + "[head];\n" +
                             "[tail][head]" + clip_sound_crossfade(overlap) +
                             format_tail(sample_format_) + "[aout]";
    join_graph_.reset(avfilter_graph_alloc());
    if (!join_graph_)
        throw std::bad_alloc();
    join_graph_->nb_threads = kSoundGraphThreads;
    join_sink_ = create_graph_sink(join_graph_.get(), "abuffersink", "vemo_join_sink");
    configure_montage_graph(join_graph_.get(), text, nullptr, join_sink_);
    AVFilterContext* tail = named_filter(join_graph_.get(), kTailName);
    join_head_ = named_filter(join_graph_.get(), kHeadName);

    // This empties the queue, so the tail leaves it before any joined samples are written to it.
    // The count can be below the holdback when the window gave fewer samples, and with none the
    // tail is just closed.
    const int count = av_audio_fifo_size(held_.get());
    if (count > 0) {
        make_samples(fed_.get(), sample_format_, count);
        check(av_audio_fifo_read(held_.get(), reinterpret_cast<void**>(fed_->extended_data), count),
              "read the held clip sound");
        fed_->pts = 0;
        check(av_buffersrc_add_frame(tail, fed_.get()), "feed the clip sound join");
    }
    // A null frame marks the end of the input; without it the join would keep waiting for more
    // tail.
    check(av_buffersrc_add_frame(tail, nullptr), "close the clip sound join");
    // The new window's timestamps continue where the tail stops: after a tail of 28800 samples its
    // first frame gets pts 28800.
    head_pts_ = count;
    head_closed_ = false;
}

// Returns FFmpeg's code for one frame of the current window, joined or direct. The join's output
// is asked for first, and the window is read only when the join reports EAGAIN, so little piles up
// inside the graph.
int ClipSoundWindows::pull(AVFrame* frame) {
    if (!join_sink_)
        return av_buffersink_get_frame(clips_sink_, frame);
    for (;;) {
        const int rc = av_buffersink_get_frame(join_sink_, frame);
        // Once the head is closed there is nothing left to feed, so even EAGAIN goes back to the
        // caller instead of looping forever.
        if (rc != AVERROR(EAGAIN) || head_closed_)
            return rc;
        const int got = av_buffersink_get_frame(clips_sink_, fed_.get());
        if (got == AVERROR_EOF) {
            check(av_buffersrc_add_frame(join_head_, nullptr), "close the clip sound join");
            head_closed_ = true;
            continue;
        }
        check(got, "read the clip sound");
        require_format(fed_.get(), sample_format_);
        // The window's own pts are replaced by a running sample count. The buffer source then
        // takes over the frame's reference, which leaves fed_ free for the next round.
        fed_->pts = head_pts_;
        head_pts_ += fed_->nb_samples;
        check(av_buffersrc_add_frame(join_head_, fed_.get()), "feed the clip sound join");
    }
}

// Fills the frame with the next run of samples and returns true, or returns false at the end and
// on every later call. The frame's earlier contents are released, so a caller can pass the same
// one again.
bool ClipSoundWindows::next(AVFrame* frame) {
    for (;;) {
        const int queued = av_audio_fifo_size(held_.get());
        const int keep = ended_ ? 0 : holdback_;
        // Samples are pulled only when the queue is down to the holdback. When a window ends, what
        // is left in the queue is therefore exactly the tail for the next join.
        if (queued > keep) {
            const int count = std::min(queued - keep, kRunSamples);
            make_samples(frame, sample_format_, count);
            check(av_audio_fifo_read(held_.get(), reinterpret_cast<void**>(frame->extended_data),
                                     count),
                  "read the clip sound");
            // The count runs on across windows, so the timestamps have no jump where one window
            // follows another.
            frame->pts = samples_out_;
            samples_out_ += count;
            return true;
        }
        if (ended_)
            return false;
        const int rc = pull(pulled_.get());
        if (rc == AVERROR_EOF) {
            if (window_ + 1 < windows_.size())
                open_window(window_ + 1);
            else
                ended_ = true;
            continue;
        }
        // These graphs get all their input from within, so a request for more input can never be
        // met and is treated as a failure.
        if (rc == AVERROR(EAGAIN))
            throw std::runtime_error("the clip sound graph stopped producing samples");
        check(rc, "read the clip sound");
        require_format(pulled_.get(), sample_format_);
        const int written = av_audio_fifo_write(
            held_.get(), reinterpret_cast<void**>(pulled_->extended_data), pulled_->nb_samples);
        // Released before the result is checked, so the frame is empty even if the write failed.
        av_frame_unref(pulled_.get());
        check(written, "hold the clip sound");
    }
}

} // namespace vemo::montage
