// The picture's last passes as small graphs of their own: a long run of drawtext titles is cut
// into stages of a few dozen filters, each a graph fed by a buffer source, because FFmpeg looks
// over every filter of a graph at each step it runs, so one graph of N titles costs N x N a
// frame while N / k stages of k cost N x k. One object belongs to the thread that pulls it.
#pragma once

#include "engine/ff/holders.h"

#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
}

struct AVFrame;

namespace vemo::montage {

// The label a stage text reads its pictures from; the text ends in [vout].
inline constexpr const char* kStageInputLabel = "[vstage]";

class VideoStages {
public:
    VideoStages() = default;
    VideoStages(VideoStages&&) noexcept = default;
    VideoStages& operator=(VideoStages&&) noexcept = default;

    // Configures the stage texts in order, each fed with the pictures of the one before; the
    // first takes what `sink` delivers (a configured buffer sink). Throws vemo::ff::MediaError or
    // std::runtime_error when a stage does not configure, std::bad_alloc.
    void configure(const std::vector<std::string>& texts, AVFilterContext* sink);

    bool empty() const { return graphs_.empty(); }

    // Passes one picture through every stage, in place. Throws vemo::ff::MediaError, and
    // std::runtime_error when a stage holds a picture back.
    void pass(AVFrame* frame);

private:
    std::vector<ff::FilterGraphPtr> graphs_;
    std::vector<AVFilterContext*> sources_;
    std::vector<AVFilterContext*> sinks_;
};

} // namespace vemo::montage
