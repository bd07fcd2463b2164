// workers/: the editor's background threads (preview frames, playback, waveforms, thumbnails),
// their slots and the real services they work through.
//
// The montage editor's background workers as the window sees them: the records each worker
// shares with the window (always under the record's mutex), the caches the timeline painter
// reads, and the replaceable services (decoders, the preview session, the sound output) through
// which the workers do their work. The records derive from WorkerShared, so a WorkerSlot holds
// them; everything else here is a plain value owned by the user-interface thread.
#pragma once

#include "engine/runtime/cancel.h"
#include "montage/model/grade.h"
#include "montage/model/montage_project.h"
#include "montage/render/preview_session.h"
#include "montage/ui/workers/frame_pool.h"
#include "montage/ui/workers/slot.h"
#include "preview/media_details.h"
#include "preview/preview_frame.h"
#include "preview/waveform.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vemo::gui {

// A thumbnail the timeline painter wants: a source and a time in it, in milliseconds.
struct ThumbnailRequest {
    std::filesystem::path path;
    std::int64_t time_ms = 0;
    bool operator==(const ThumbnailRequest&) const = default;
};

// A thumbnail in the window's cache; `stamp` orders them by last use (the painter refreshes it).
struct CachedThumbnail {
    QImage bitmap; // kPreviewImageFormat (workers/preview.h)
    int width = 0;
    int height = 0;
    std::int64_t stamp = 0;
};

// The level of one slice of played sound: min and max of the mono mix (L + R) / 65536.
struct LevelPoint {
    double time_s = 0;
    float min = 0;
    float max = 0;
};

// The level envelope the timeline draws during playback: the points of the last two seconds
// played, up to a little after the playhead.
constexpr double kLevelEnvelopeSeconds = 2.0;
constexpr double kLevelEnvelopeLead = 0.05;

// Decodes single pictures of a file (a PreviewSource by default). One thread uses one object.
class StillDecoder {
public:
    virtual ~StillDecoder() = default;
    // False with the reason in `error` when the file cannot be opened.
    virtual bool open(const std::filesystem::path& path, std::string& error) = 0;
    // The picture at `seconds`, fitted into the box; false with the reason in `error`. A
    // decoder that can be slow gives up (false, "cancelled") once `cancel` (may be null) is set.
    virtual bool frame_at(double seconds, int box_width, int box_height, PreviewFrame& out,
                          std::string& error, const CancelToken* cancel) = 0;
    // The open file's details; an empty record while closed.
    virtual MediaDetails details() const = 0;
    // Asked before open by work in the background: the least processor time in all, even if
    // each picture takes longer. A decoder without that choice ignores it.
    virtual void economise() {}
};

// The playing project's pictures and sound (the real-time preview session by default). One
// thread opens, reads and closes it; `cancel` may be set from any thread.
class PlaybackSource {
public:
    virtual ~PlaybackSource() = default;
    // False with `error` set when the project cannot be played from `start_seconds`.
    virtual bool open(const MontageProject& project, int max_width, int max_height,
                      std::string& error, double start_seconds) = 0;
    // 0 data, 1 both streams ended, 2 failure with `error` set.
    virtual int read(montage::PreviewChunk& chunk, std::string& error,
                     const CancelToken* cancel) = 0;
    virtual bool has_audio() const = 0;
    virtual void close() noexcept = 0;
};

// One block of sound handed to a SoundOutput; the output marks where it ends in its stream.
struct SoundBuffer {
    std::vector<std::int16_t> samples; // interleaved stereo, 48000 Hz
    std::int64_t end_frame = 0;        // set by write: stream frames up to its end
    bool prepared = false;
};

// The playback thread's sound device, in the manner of a wave-out device: every call that can
// fail returns 0 or the device's error number. Used by one thread only.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual int open() = 0;
    virtual int pause() = 0;
    virtual int restart() = 0;
    virtual int prepare(SoundBuffer& buffer) = 0;
    virtual int write(SoundBuffer& buffer) = 0;
    // Whether the played position has passed the buffer's end.
    virtual bool done(const SoundBuffer& buffer) = 0;
    virtual int unprepare(SoundBuffer& buffer) = 0;
    // Drops everything queued; done() is then true for every buffer written before.
    virtual void reset() = 0;
    virtual void close() noexcept = 0;
    // Called often by the thread: moves queued sound on to the device.
    virtual void service() {}
    // "null" for the output that plays on the steady clock.
    virtual std::string device_name() const = 0;
};

// How the workers reach decoders, the session and the sound output; tests replace them.
struct WorkerServices {
    std::function<std::unique_ptr<StillDecoder>()> open_decoder;
    std::function<std::unique_ptr<PlaybackSource>()> open_session;
    std::function<std::unique_ptr<SoundOutput>()> open_sound;
    std::function<Waveform(const std::filesystem::path&, int, const CancelToken*)> extract_waveform;
};

// Lowers the calling thread's scheduling priority (and that of the decoder threads it starts
// afterwards), so that timeline thumbnails and waveforms yield to the still at the playhead and
// to playback on a busy machine. Does nothing where threads have no priority of their own.
void lower_background_priority() noexcept;

// The default services; with `null_audio` the sound plays into nothing on the steady clock.
WorkerServices default_worker_services(bool null_audio = false);

// The project frame inside a width x height picture: centred, of the aspect, at least 1 x 1;
// the whole picture for a size or aspect that is not positive.
QRect fit_aspect(int width, int height, double aspect);

// What the window asks the preview worker to draw; the worker copies it out under the mutex.
struct PreviewRequest {
    std::filesystem::path source_path;
    double source_time = 0;
    int rotation = 0;
    double tilt = 0;
    bool fill = false;
    double zoom = 1.0, pan_x = 0, pan_y = 0;
    double project_aspect = 16.0 / 9.0;
    double playhead = 0;
    Grade clip_grade, project_grade;
    std::vector<VideoOverlay> overlays;
    int selected_overlay = -1;
    int canvas_width = 960, canvas_height = 540;
    // Counts the window's requests: an answer names the one it was made for, so that a caller
    // waiting for its own still is not handed an earlier one.
    std::uint64_t number = 0;
};

// The request and the answer, shared with the preview worker (guarded by the mutex; `stop` and
// `mailbox` are the base's, cleared together by a stop).
struct PreviewShared : WorkerShared, PreviewRequest {
    CancelToken cancel; // set with stop: a running decode gives up
    bool pending = false;
    // The answer.
    QRect selection_rect;
    std::vector<QRect> overlay_rects;
    int selection_index = -1;
    double frame_aspect = 16.0 / 9.0;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    std::string error;
    std::uint64_t answered = 0; // the number of the request this answer was made for
    bool has_frame = false;
    bool ready = false;
};

struct PlaybackShared : WorkerShared {
    CancelToken cancel;
    // Where the frames' buffers come from and go back to; set once here, so read without the
    // mutex. `pixels` below is one of its buffers, in RGB32 words.
    const std::shared_ptr<FrameBufferPool> frame_buffers = std::make_shared<FrameBufferPool>();
    bool new_frame = false;
    bool finished = false;
    bool finish_taken = false;
    bool posted = false;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    double video_time = 0;
    double level = 0, peak = 0;
    bool audio_active = false;
    bool clipped = false;
    std::deque<LevelPoint> envelope;
    std::string error;
    std::string output_name; // the sound device played on, "null" for none
};

struct WaveformResult {
    std::filesystem::path path;
    Waveform waveform;
    std::string error;
};

struct WaveformShared : WorkerShared {
    CancelToken cancel;
    std::deque<std::filesystem::path> requests;
    std::set<std::filesystem::path> queued;
    std::vector<WaveformResult> results;
};

struct ThumbnailResult {
    std::filesystem::path path;
    std::int64_t time_ms = 0;
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::string error;
};

struct TimelineThumbnailShared : WorkerShared {
    CancelToken cancel;
    std::deque<ThumbnailRequest> requests;
    std::optional<ThumbnailRequest> in_progress;
    std::vector<ThumbnailResult> results;
};

// The slot's record when it is the typed record the window made for it; null otherwise (an
// empty slot, or one a test filled with a plain record).
template <class T> T* slot_record(const WorkerSlot& slot, const std::shared_ptr<T>& typed) {
    return typed && slot.shared.get() == static_cast<WorkerShared*>(typed.get()) ? typed.get()
                                                                                 : nullptr;
}

} // namespace vemo::gui
