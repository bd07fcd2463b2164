/*
 * Runs the project through the preview graph flat out, gathers the interleaved stereo samples in
 * memory, and writes them as a WAV file once the graph has ended. mix_down does the work and
 * reports failure through its return value and the error text. The outer function clears the
 * results first and turns exceptions into the same kind of failure. The output path is only
 * replaced as the last step, after reading and writing have both succeeded.
 */
#include "montage/render/timeline_audio.h"

#include "engine/ops/wav_pcm16.h"
#include "engine/runtime/temporary_output.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/render/preview_session_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace vemo::montage {

namespace {

constexpr int kSampleRate = 48000;

// Closes the session on every way out of the mix-down.
struct SessionCloser {
    std::unique_ptr<PreviewSession>& session;
    ~SessionCloser() { close_preview_session(session); }
};

bool mix_down(const MontageProject& source, const std::filesystem::path& wav_path, double& seconds,
              const CancelToken* cancel, std::string& error,
              const std::function<void(double, double)>& progress) {
    // Normalising changes the project, so it works on a copy and the caller's project stays as it
    // was.
    MontageProject project = source;
    normalise_project(project);
    if (project.clips.empty()) {
        error = "the project has no clips to listen to";
        return false;
    }
    std::unique_ptr<PreviewSession> session;
    // Declared after the session, so it is destroyed first and still finds the pointer it refers
    // to.
    SessionCloser closer{session};
    // One graph: the mix-down must be the export's sound, with no window cuts.
    if (!open_realtime_preview(session, project, 32, 18, error, 0.0, PreviewPace::flat_out, 0))
        return false;

    // The length the graph runs: project_duration of a project read from a file knows no
    // source lengths yet and would give 0 for clips used whole.
    const double duration = session->duration > 0 ? session->duration : project_duration(project);
    std::vector<std::int16_t> mix;
    // Two values per frame: 10 seconds reserve 960000 values, which spares repeated regrowing of a
    // large buffer.
    if (duration > 0)
        mix.reserve(2 * static_cast<std::size_t>(std::trunc(duration * kSampleRate)));
    if (progress)
        progress(0, duration);

    // Progress moves in thousandths of the length but at least half a second: a 60 s project
    // reports every 0.5 s, a 7200 s one every 7.2 s.
    const double step = std::max(duration / 1000, 0.5);
    double reported = 0;
    PreviewChunk chunk;
    for (;;) {
        if (is_cancelled(cancel, std::memory_order_relaxed)) {
            error = "cancelled";
            return false;
        }
        // The flag also reaches the read, so a graph that stalls cannot hold the caller.
        const int result = read_preview_frame(session, chunk, error, cancel);
        // 1 is the normal end of the stream and 2 a failure; with other results the chunk's
        // samples are appended.
        if (result == 1)
            break;
        if (result == 2)
            return false;
        mix.insert(mix.end(), chunk.samples.begin(), chunk.samples.end());
        if (progress) {
            // Counts the time from the samples gathered so far: 96000 values are one second.
            const double collected = static_cast<double>(mix.size()) / (2.0 * kSampleRate);
            if (collected - reported >= step) {
                progress(std::min(duration, collected), duration);
                reported = collected;
            }
        }
    }
    if (progress)
        progress(duration, duration);
    if (mix.empty()) {
        error = "the project produced no audio to listen to";
        return false;
    }
    const std::uint64_t frames = mix.size() / 2;
    TemporaryOutput temporary(wav_path);
    if (!write_wav_pcm16(temporary.path(), kSampleRate, 2, mix.data(), frames, error))
        return false;
    // Reached only when the whole file has been written, so a failed write never gets as far as
    // the real path.
    if (const std::error_code failure = temporary.publish()) {
        error = "cannot replace the WAV file: " + failure.message();
        return false;
    }
    seconds = static_cast<double>(frames) / kSampleRate;
    return true;
}

} // namespace

bool write_timeline_audio_wav(const MontageProject& project, const std::filesystem::path& wav_path,
                              double& seconds, const CancelToken* cancel, std::string& error,
                              const std::function<void(double, double)>& progress) {
    error.clear();
    seconds = 0;
    try {
        return mix_down(project, wav_path, seconds, cancel, error, progress);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to mix the audio of this timeline";
    } catch (const std::exception& e) {
        error = e.what();
    }
    // An exception may come at any point of the mix-down, so the length goes back to 0 to match
    // the false result.
    seconds = 0;
    return false;
}

} // namespace vemo::montage
