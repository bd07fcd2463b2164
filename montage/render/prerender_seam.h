// The painters a montage graph build calls for what FFmpeg cannot draw (live effects, graphics,
// spinning and traced titles), the title text-file writer and the title font lookup, as one
// record the builder receives; plus the private run folder of one build that they write into.
// default_prerender_writers() is the graphics module's painters; it needs a QGuiApplication.
// A PrerenderRun belongs to the build's thread.
#pragma once

#include "engine/runtime/cancel.h"
#include "montage/graphics/sequence_limits.h"
#include "montage/model/title_records.h"
#include "montage/model/track_records.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vemo::montage {

// Every writer returns the folder (or file) it wrote inside the run folder, or an empty path for
// nothing drawn, and reports a sequence's frame rate through the pointer. A sequence is painted
// only as far as its limits say the timeline shows it. Failures throw std::runtime_error; a
// cancel between frames throws vemo::CancelledError.
struct PrerenderWriters {
    std::function<std::filesystem::path()> make_run_folder;
    std::function<std::filesystem::path(
        const std::filesystem::path& run, const LiveEffectsChoice& effects, double duration,
        int width, int height, double fps, int n, double* rate, const SequenceLimits& limits)>
        clipfx_sequence;
    std::function<std::filesystem::path(const std::filesystem::path& run, const Graphic& graphic,
                                        int width, int height, double fps, int n, double* rate,
                                        const SequenceLimits& limits)>
        graphic_sequence;
    std::function<std::filesystem::path(const std::filesystem::path& run, const Graphic& graphic,
                                        int width, int height, int n)>
        graphic_frame;
    std::function<std::filesystem::path(const std::filesystem::path& run, const Title& piece,
                                        int width, int height, double fps, int n, double* rate,
                                        const SequenceLimits& limits)>
        title_spin_sequence;
    std::function<std::filesystem::path(const std::filesystem::path& run, const Title& piece,
                                        int width, int height, double fps, int n,
                                        double progress_at_start, double progress_per_second,
                                        bool free_path, double* rate, const SequenceLimits& limits)>
        title_trace_sequence;
    std::function<std::filesystem::path(const std::filesystem::path& run, const std::string& text,
                                        int n)>
        title_text_file;
    std::function<std::filesystem::path(const Title& title)> title_font_file;
    // The flag the sequences read between frames (may be null; owned by the caller).
    const CancelToken* cancel = nullptr;
    // A long run of drawtext titles may go into MontageGraph::video_stages (the export's
    // choice; its caller passes the pictures through them).
    bool stage_titles = false;
};

// The graphics module's painters, text-file writer and font lookup.
const PrerenderWriters& default_prerender_writers();

// The run folder of one build, made on first use and removed again unless released to the
// caller's temporary folders (a build that throws leaves nothing behind).
class PrerenderRun {
public:
    explicit PrerenderRun(const PrerenderWriters& writers) : writers_(writers) {}
    ~PrerenderRun();
    PrerenderRun(const PrerenderRun&) = delete;
    PrerenderRun& operator=(const PrerenderRun&) = delete;

    const PrerenderWriters& writers() const { return writers_; }
    // The folder, made now when it does not exist yet. Throws std::runtime_error.
    const std::filesystem::path& folder();
    // Hands the folder (if one was made) to the caller; nothing is removed afterwards.
    std::filesystem::path release();

private:
    const PrerenderWriters& writers_;
    std::filesystem::path folder_;
};

// "movie=<folder/%06d.png>:f=image2,setpts=N/(<rate>*TB)+<start>/TB": a numbered PNG sequence
// shown from `start` at `rate` frames per second. A '%' of the folder's path is doubled so the
// image2 pattern reads it as itself.
std::string sequence_source_chain(const std::filesystem::path& folder, double rate, double start);

} // namespace vemo::montage
