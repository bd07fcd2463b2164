// The edit pane's frame worker, waveform workers, result hand-over and playback.
#include "preview/edit_pane.h"

#include "engine/runtime/logger.h"
#include "preview/waveform.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

constexpr int kThumbWidth = 192;
constexpr int kThumbHeight = 108;
// Fixes the time scale of the stored peaks: peak 100 belongs to 2.5 s. paint_timeline() in
// edit_pane_window_paint.cpp uses the same number as a literal, so both must change together.
constexpr int kPeaksPerSecond = 40;
// About 33 ticks a second; each tick fetches a frame, moves the playhead and checks for the end of
// the segment.
constexpr int kPlayTimerMs = 30;

// Receives the workers' wake-ups and the play timer on the user-interface thread.
class EditInbox : public QObject {
public:
    explicit EditInbox(EditPane& pane) : pane_(pane) {}
    bool event(QEvent* e) override {
        if (e->type() == platform::private_event_type(kEditResultEvent)) {
            pane_.take_worker_results();
            return true;
        }
        // Other events must reach QObject, which is what turns timer events into calls of
        // timerEvent().
        return QObject::event(e);
    }

protected:
    void timerEvent(QTimerEvent*) override { pane_.on_play_timer(); }

private:
    EditPane& pane_;
};

// Both workers call this with the shared mutex held. stop_workers() detaches the target under the
// same mutex, so a wake-up cannot be posted halfway through the detaching.
void post_wake(const platform::Mailbox& target) {
    target.post(std::make_unique<QEvent>(platform::private_event_type(kEditResultEvent)));
}

// Serves preview frames and thumbnails one at a time until stop is set. The mutex is held while
// requests and results are touched and released while decoding, so the interface does not wait for
// a decode. The media cache belongs to this thread alone and needs no lock.
void edit_frame_worker(std::shared_ptr<EditPane::Shared> shared) {
    EditMediaCache cache;
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] {
            return shared->stop || shared->frame_pending || !shared->thumb_requests.empty();
        });
        if (shared->stop)
            break;
        // A preview frame goes ahead of all waiting thumbnails, so moving the playhead does not
        // wait for the queue.
        const bool frame_request = shared->frame_pending;
        std::filesystem::path path;
        double time = 0.0;
        int width = kThumbWidth;
        int height = kThumbHeight;
        int time_ms = 0;
        if (frame_request) {
            path = shared->frame_path;
            time = shared->frame_time;
            width = shared->frame_width;
            height = shared->frame_height;
            // Cleared before the lock is released: a request that arrives during the decode sets
            // it again and is served in the next round.
            shared->frame_pending = false;
        } else {
            path = shared->thumb_requests.front().path;
            time_ms = shared->thumb_requests.front().time_ms;
            time = time_ms / 1000.0;
            shared->thumb_requests.pop_front();
        }
        // Copied under the lock because it is called outside it.
        const auto hook = shared->before_decode;
        lock.unlock();
        if (hook)
            hook(frame_request, path, time);
        PreviewFrame frame;
        // If the source cannot be opened or the frame cannot be read, the frame stays empty and is
        // still handed over. take_worker_results() leaves the preview as it was in that case.
        if (PreviewSource* source = cache.get(path)) {
            std::string error;
            if (!source->frame_at(time, width, height, frame, error))
                frame = {};
        }
        lock.lock();
        // Stop may have been set during the decode; the result is then dropped, since nobody will
        // collect it.
        if (shared->stop)
            break;
        if (frame_request) {
            // There is one slot for the preview frame, so a newer one replaces one that was not
            // collected in time. Thumbnails queue up instead.
            shared->frame_ready = true;
            shared->frame = std::move(frame);
        } else {
            shared->thumb_results.push_back({path, time_ms, std::move(frame)});
        }
        post_wake(shared->target);
    }
}

// Handles one source and ends. The extraction runs without the lock and can be cut short through
// stop_flag, which outlives it because the thread holds its own reference to the shared state.
void edit_waveform_worker(std::shared_ptr<EditPane::Shared> shared, std::filesystem::path path) {
    Waveform wave;
    try {
        wave = extract_waveform(path, kPeaksPerSecond, &shared->stop_flag);
    } catch (const std::exception&) {
        wave = {}; // a source without peaks; not worth a message
    }
    std::lock_guard lock(shared->mutex);
    if (shared->stop)
        return;
    shared->waveform_results.push_back({path, wave.duration_s, std::move(wave.peaks)});
    post_wake(shared->target);
}

} // namespace

EditPane::EditPane(EditClipboard& clipboard, bool audio_only, EditPaneHooks hooks,
                   platform::AudioOutFactory audio)
    : clipboard_(clipboard), audio_only_(audio_only), hooks_(std::move(hooks)),
      audio_(std::move(audio)), shared_(std::make_shared<Shared>()),
      inbox_(std::make_unique<EditInbox>(*this)) {}

// The timer is stopped while the inbox still exists, and the workers are joined before the members
// they report to go away.
EditPane::~EditPane() {
    kill_timer();
    stop_workers();
    player_.reset();
}

// The target is set and stop cleared before any thread starts, since a worker that found stop set
// would end at once. The frame worker has to come before the other two calls: both return without
// doing anything when it is not running.
void EditPane::start() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->target = platform::Mailbox(inbox_.get());
        shared_->stop = false;
        shared_->stop_flag.reset();
    }
    if (!frame_worker_.joinable())
        frame_worker_ = std::thread(edit_frame_worker, shared_);
    start_waveform_workers();
    request_frame();
}

QSize EditPane::preview_size() const {
    QSize size = hooks_.preview_size ? hooks_.preview_size() : QSize(640, 360);
    // A collapsed preview may report zero; the decoder and the player get at least 1 x 1.
    return {std::max(size.width(), 1), std::max(size.height(), 1)};
}

// Asks the worker for the picture under the playhead. It does nothing during playback, when the
// player delivers the frames, so callers that stop playback must clear playing_ first. A request
// still waiting is overwritten, so the worker decodes just the latest position.
void EditPane::request_frame() {
    if (audio_only_ || segments_.empty() || !frame_worker_.joinable() || playing_)
        return;
    // At the very end there is no frame left to show, so the last one is used: with 10 s in total
    // and a frame step of 0.04 s, the time is 9.96 s.
    const double t = std::min(playhead_, std::max(total_duration() - frame_step(), 0.0));
    double o = 0.0;
    const int i = segment_at(t, &o);
    if (i < 0)
        return;
    const EditSegment& seg = segments_[static_cast<std::size_t>(i)];
    const EditSource& source = sources_[static_cast<std::size_t>(seg.source)];
    if (!source.details.has_video)
        return;
    const QSize box = preview_size();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->frame_pending = true;
        shared_->frame_path = source.path;
        shared_->frame_time = seg.in_s + o;
        shared_->frame_width = box.width();
        shared_->frame_height = box.height();
    }
    shared_->wake.notify_one();
}

void EditPane::preview_resized() {
    if (playing_ && player_) {
        const QSize box = preview_size();
        player_->set_output_size(box.width(), box.height());
        return;
    }
    request_frame();
}

// Replaces the whole queue instead of adding to it. Indices that match no source are skipped. The
// worker gets paths rather than indices, because the list of sources may change before the result
// is back.
void EditPane::request_thumbnails(const std::vector<std::pair<int, int>>& wanted) {
    std::deque<ThumbRequest> list;
    for (const auto& [source, time_ms] : wanted)
        if (source >= 0 && source < static_cast<int>(sources_.size()))
            list.push_back({sources_[static_cast<std::size_t>(source)].path, time_ms});
    {
        std::lock_guard lock(shared_->mutex);
        shared_->thumb_requests = std::move(list);
    }
    shared_->wake.notify_one();
}

void EditPane::start_waveform_workers() {
    // Before start() there is no one to hand peaks to; start() comes back here.
    if (!frame_worker_.joinable())
        return;
    for (EditSource& source : sources_) {
        if (!source.usable || !source.details.has_audio || source.waveform_started)
            continue;
        // Marks the source so that a later call, made after more sources were added, does not
        // start a second thread for it.
        source.waveform_started = true;
        waveform_workers_.emplace_back(edit_waveform_worker, shared_, source.path);
    }
}

void EditPane::wait_for_waveforms() {
    for (std::thread& t : waveform_workers_)
        if (t.joinable())
            t.join();
    waveform_workers_.clear();
}

// Sets stop under the mutex, so the frame worker cannot miss it between testing its condition and
// going to sleep. The joins come after the mutex is released, because a worker needs it to finish
// its round.
void EditPane::stop_workers() {
    if (!shared_)
        return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->stop_flag.cancel();
        shared_->target.detach();
        shared_->target = {};
    }
    shared_->wake.notify_all();
    if (frame_worker_.joinable())
        frame_worker_.join();
    wait_for_waveforms();
}

void EditPane::clear_media() {
    thumbs_.clear();
    has_frame_ = false;
    shown_frame_ = {};
    player_.reset();
    // With no source noted, the next play_segment() opens a new player.
    player_source_ = -1;
    std::lock_guard lock(shared_->mutex);
    shared_->thumb_requests.clear();
}

// Takes everything out under the lock and handles it afterwards, so the workers are held up
// briefly and the hooks run without the mutex. One call may collect the results of several
// wake-ups; the later ones then find nothing.
void EditPane::take_worker_results() {
    bool frame_ready = false;
    PreviewFrame frame;
    std::vector<ThumbResult> thumbs;
    std::vector<WaveformResult> waves;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->frame_ready) {
            shared_->frame_ready = false;
            frame = std::move(shared_->frame);
            frame_ready = true;
        }
        thumbs.swap(shared_->thumb_results);
        waves.swap(shared_->waveform_results);
    }
    // A still that arrives after playback has begun is dropped, or it would flash up between the
    // player's frames.
    if (frame_ready && !playing_ && !frame.pixels.empty())
        show_frame(frame);
    for (const ThumbResult& r : thumbs) {
        // Results are matched by path; a negative index means the source is no longer in the list,
        // and its result is discarded.
        const int i = source_index(r.path, false);
        if (i >= 0)
            thumbs_.insert({i, r.time_ms}, image_from_frame(r.frame));
    }
    for (WaveformResult& r : waves) {
        const int i = source_index(r.path, false);
        if (i < 0)
            continue;
        normalise_peaks(r.peaks);
        sources_[static_cast<std::size_t>(i)].peaks = std::move(r.peaks);
    }
    call(hooks_.repaint);
}

void EditPane::show_frame(const PreviewFrame& frame) {
    QImage image = image_from_frame(frame);
    // A frame that gives no image leaves the previous picture standing.
    if (image.isNull())
        return;
    shown_frame_ = std::move(image);
    has_frame_ = true;
    call(hooks_.repaint_preview);
}

void EditPane::start_timer() {
    // An id of 0 means no timer is running, so a second start does not create a second timer.
    if (timer_id_ == 0)
        timer_id_ = inbox_->startTimer(kPlayTimerMs, Qt::PreciseTimer);
}

void EditPane::kill_timer() {
    if (timer_id_ != 0 && inbox_)
        inbox_->killTimer(timer_id_);
    timer_id_ = 0;
}

void EditPane::toggle_play() {
    if (segments_.empty())
        return;
    if (playing_) {
        playing_ = false;
        kill_timer();
        if (player_)
            player_->pause();
        // Asks for a still at the paused position; this works here because playing_ is already
        // false.
        request_frame();
    } else {
        // Within 10 ms of the end, play starts again from the beginning.
        if (playhead_ >= total_duration() - 0.01)
            playhead_ = 0.0;
        double o = 0.0;
        const int i = segment_at(playhead_, &o);
        if (i < 0)
            return;
        playing_ = true;
        play_segment(i, o);
        // play_segment() clears playing_ when the source cannot be opened, and then no timer must
        // start.
        if (playing_)
            start_timer();
    }
    call(hooks_.repaint);
}

// Plays from offset_s seconds into the segment. The player is kept while the source stays the
// same, so moving within one file costs a seek and not a new open.
void EditPane::play_segment(int index, double offset_s) {
    if (index < 0 || index >= static_cast<int>(segments_.size()))
        return;
    const EditSegment& seg = segments_[static_cast<std::size_t>(index)];
    if (!player_ || player_source_ != seg.source) {
        player_.reset();
        // The new player is kept in a local until it has opened, so a failure leaves player_ empty
        // rather than half set up.
        auto player = std::make_unique<ClipPlayer>(audio_);
        std::string error;
        if (!player->open(sources_[static_cast<std::size_t>(seg.source)].path, error)) {
            log_warning("edit", "playback failed: {}", error);
            playing_ = false;
            player_source_ = -1;
            kill_timer();
            return;
        }
        player_ = std::move(player);
        player_source_ = seg.source;
        ++player_opens_;
    }
    const QSize box = preview_size();
    player_->set_output_size(box.width(), box.height());
    player_->seek(seg.in_s + offset_s);
    ++player_seeks_;
    player_->play();
    playing_index_ = index;
}

void EditPane::on_play_timer() {
    // The segments may have changed since the last tick, so the index is checked again before it
    // is used.
    if (!playing_ || !player_ || playing_index_ < 0 ||
        playing_index_ >= static_cast<int>(segments_.size())) {
        playing_ = false;
        kill_timer();
        return;
    }
    PreviewFrame frame;
    if (player_->take_frame(frame))
        show_frame(frame);
    const EditSegment seg = segments_[static_cast<std::size_t>(playing_index_)];
    const double p = player_->position();
    // Turns the player's source time into timeline time: for a segment that starts at 30 s and is
    // cut in at 12 s, position 15 s puts the playhead at 33 s. The clamp keeps an overrun from
    // showing as time in the next segment.
    playhead_ = segment_start(playing_index_) + std::clamp(p - seg.in_s, 0.0, seg.length());
    // Ends the segment half a frame early, so the frame after the cut is not shown: with a step of
    // 0.04 s and an out point of 20 s, that is at 19.98 s. A player that has stopped by itself
    // counts as the end too.
    if (p >= seg.out_s - frame_step() * 0.5 || !player_->is_playing()) {
        const int next = playing_index_ + 1;
        if (next >= static_cast<int>(segments_.size())) {
            playing_ = false;
            kill_timer();
            player_->pause();
            // Set exactly to the end, so the next toggle_play() starts from the beginning.
            playhead_ = total_duration();
        } else {
            const EditSegment& n = segments_[static_cast<std::size_t>(next)];
            if (n.source == seg.source && std::abs(n.in_s - seg.out_s) < 0.02 &&
                player_->is_playing())
                playing_index_ = next; // a split: the sound plays on without a seek
            else
                play_segment(next, 0.0);
        }
    }
    call(hooks_.repaint);
}

// Times outside the timeline are pulled to its ends. During playback the sound and picture jump to
// the new place; otherwise a single frame is requested.
void EditPane::seek(double t) {
    playhead_ = std::clamp(t, 0.0, total_duration());
    if (playing_) {
        double o = 0.0;
        const int i = segment_at(playhead_, &o);
        if (i >= 0)
            play_segment(i, o);
    } else {
        request_frame();
    }
    call(hooks_.repaint);
}

void EditPane::stop_playback() {
    if (!playing_)
        return;
    // Must be cleared before request_frame(), which returns early while playing.
    playing_ = false;
    kill_timer();
    if (player_)
        player_->pause();
    request_frame();
    call(hooks_.repaint);
}

} // namespace vemo::gui
