// Playing a montage from any timeline time: the export's filter graph made smaller and at most
// 30 fps, ending in RGBA frames and 48 kHz 16-bit stereo that are pulled chunk by chunk.
// A long timeline plays in windows cut by the export's rules: a session opens only the window at
// its start time, builds the next one on a thread of its own while the current one plays (its
// sources seeking to their key frames and its first frame and sound already decoded there), and
// reads on from it at the exact frame and sample.
// A session belongs to the one thread that opens, reads and closes it; only the cancel flag of
// read_preview_frame may be set from another thread.
#pragma once

#include "engine/runtime/cancel.h"
#include "montage/model/montage_project.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemo::montage {

// One running preview graph, owned by its holder (std::unique_ptr<PreviewSession>). Its filter
// graph and frames are FFmpeg's, so the record is defined in the render module's own
// preview_session_state.h: a module that plays a montage never compiles FFmpeg's headers.
struct PreviewSession;

} // namespace vemo::montage

// A holder frees its session where the record is complete (preview_session.cpp), so that
// std::unique_ptr<PreviewSession> works wherever only this header is seen.
template <> struct std::default_delete<vemo::montage::PreviewSession> {
    void operator()(vemo::montage::PreviewSession* session) const noexcept;
};

namespace vemo::montage {

// How a chunk's frame is laid out: RGBA bytes, or one opaque RGB32 word a pixel (0xffRRGGBB in
// native order, the layout of the window surfaces a player draws on, so that showing a frame
// takes no pass of its own over the picture).
enum class PreviewPixels { rgba, rgb32 };

// One frame and the sound up to its end, with timeline times. The caller owns and may reuse it;
// `layout` is the caller's choice, kept by every read, and one session is read in one layout.
// Without a frame the pixels are empty in RGBA and left as they were in RGB32 (a buffer a read
// writes over, keeping its size).
struct PreviewChunk {
    PreviewPixels layout = PreviewPixels::rgba;
    bool has_video = false;
    bool has_audio = false;
    int width = 0;
    int height = 0;
    double video_time = 0;             // timeline seconds of the frame
    double audio_time = 0;             // timeline seconds of the first sample
    std::vector<std::uint8_t> pixels;  // in `layout`, rows top first, width x 4 bytes each
    std::vector<std::int16_t> samples; // interleaved stereo, 48000 Hz

    // Timeline seconds just after the last sample.
    double audio_end() const {
        return audio_time + static_cast<double>(samples.size() / 2) / 48000.0;
    }
};

// How a session will be read: flat out (a mix-down, a tool) with as many filter threads as the
// machine offers and a few decoder threads per source, or paced at the frame rate (playback), where
// a few threads keep up with room to spare and cost less processor time than one woken per
// processor every frame.
enum class PreviewPace { flat_out, paced };

// How long a preview window runs before it may end and how many clips it holds at most (the
// export's cut rules apply). Shorter than the export's: a window only has to stay ahead of the
// playback, and every seek opens one.
inline constexpr double kPreviewWindowSeconds = 4;
inline constexpr std::size_t kPreviewWindowClips = 4;

// Opens a session no larger than max_width x max_height (never enlarged, even sizes) from the
// timeline time start_seconds. A session the holder held before is closed first, its temporary
// files removed. False with `error` set and the holder empty on any failure; never throws.
// window_seconds <= 0 opens the whole rest of the timeline as one graph (a mix-down that must
// match the export's one sound graph).
bool open_realtime_preview(std::unique_ptr<PreviewSession>& session, const MontageProject& project,
                           int max_width, int max_height, std::string& error, double start_seconds,
                           PreviewPace pace = PreviewPace::flat_out,
                           double window_seconds = kPreviewWindowSeconds);

// Fills the chunk with at most one frame and the audio up to its end. 0: the chunk holds
// something; 1: both streams have ended; 2: `error` set (no session, a read or format error,
// "cancelled" when the flag is seen set, or "the filter graph stopped producing frames" after
// 5000 rounds in which neither sink delivered anything). The session stays open after a 2.
// Never throws.
int read_preview_frame(std::unique_ptr<PreviewSession>& session, PreviewChunk& chunk,
                       std::string& error, const CancelToken* cancel = nullptr);

// False for an empty holder, else whether the graph has an audio output.
bool preview_session_has_audio(const std::unique_ptr<PreviewSession>& session);

// Removes the session's temporary files and folders (errors ignored) and frees it, after waiting
// for a next window that is being built (its files are removed too).
void close_preview_session(std::unique_ptr<PreviewSession>& session) noexcept;

// Installs the replacement (or nothing) and frees the old session, leaving its temporary files
// on disk: the caller has taken them over or removes them itself. Windows the old session had
// not reached yet are closed with their files.
void reset_preview_session(std::unique_ptr<PreviewSession>& session,
                           PreviewSession* replacement) noexcept;

// The project from timeline time t on, shifted so that t becomes 0. Titles are kept whole
// (earlier ones get a negative start), a project grade over time starts with the grade in
// effect at t, and the project sound does not fade in again. Probes sources whose length the
// cut needs; a source that cannot be probed counts as length 0. Throws std::bad_alloc only.
MontageProject project_subrange(const MontageProject& project, double t);

// The filter graph text the session was configured with, for tools that replay it; empty for an
// empty holder.
const std::string& preview_graph_text(const std::unique_ptr<PreviewSession>& session);

} // namespace vemo::montage
