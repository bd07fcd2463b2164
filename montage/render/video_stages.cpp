/*
 * Sends each picture through a chain of separate filter graphs, one per stage text. Configuring
 * builds them in order, each starting with a buffer source described by the sink before it, and
 * keeps graph, source and sink at the same index of three lists. Passing a frame then walks those
 * lists, so configuration has to come first.
 */
#include "montage/render/video_stages.h"

#include "engine/ff/media_error.h"
#include "montage/render/graph_config.h"

#include <stdexcept>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace vemo::montage {

namespace {

// Used both to create the source in the graph text and to find it again by instance name, so both
// uses must agree.
constexpr const char* kSourceName = "buffer@vemo_stage_source";
constexpr int kStageThreads = 1;

void check(int rc, const char* step) {
    if (rc < 0)
        throw ff::MediaError(rc, step);
}

// A buffer source taking exactly what the sink before it delivers.
std::string source_for(const AVFilterContext* sink) {
    const AVRational tb = av_buffersink_get_time_base(sink);
    const AVRational sar = av_buffersink_get_sample_aspect_ratio(sink);
    // An unknown aspect ratio of 0/1 becomes 1/1. The closing separator lets the stage text follow
    // directly.
    return std::string(kSourceName) + "=video_size=" + std::to_string(av_buffersink_get_w(sink)) +
           "x" + std::to_string(av_buffersink_get_h(sink)) +
           ":pix_fmt=" + std::to_string(av_buffersink_get_format(sink)) +
           ":time_base=" + std::to_string(tb.num) + "/" + std::to_string(tb.den) +
           ":pixel_aspect=" + std::to_string(sar.num > 0 ? sar.num : 1) + "/" +
           std::to_string(sar.den > 0 ? sar.den : 1) + kStageInputLabel + ";\n";
}

} // namespace

void VideoStages::configure(const std::vector<std::string>& texts, AVFilterContext* sink) {
    for (const std::string& text : texts) {
        ff::FilterGraphPtr graph(avfilter_graph_alloc());
        if (!graph)
            throw std::bad_alloc();
        // Drawtext draws on one thread; a pool per stage would only add threads by the hundred.
        graph->nb_threads = kStageThreads;
        AVFilterContext* next = create_graph_sink(graph.get(), "buffersink", "vemo_stage_sink");
        // Reads the previous sink's negotiated size and format, so that sink's graph must already
        // be configured.
        configure_montage_graph(graph.get(), source_for(sink) + text, next, nullptr);
        AVFilterContext* source = avfilter_graph_get_filter(graph.get(), kSourceName);
        if (!source)
            throw std::runtime_error("a title stage has no picture source");
        // The graph owns its source and sink, so the plain pointers stored beside it are valid
        // only while it lives.
        graphs_.push_back(std::move(graph));
        sources_.push_back(source);
        sinks_.push_back(next);
        sink = next;
    }
}

void VideoStages::pass(AVFrame* frame) {
    for (std::size_t k = 0; k < graphs_.size(); ++k) {
        // Feeding takes over a counted frame's references and empties it, which lets the same
        // frame receive this stage's output and carry it to the next.
        check(av_buffersrc_add_frame(sources_[k], frame), "feed a title stage");
        const int rc = av_buffersink_get_frame(sinks_[k], frame);
        // Each stage must return one picture for each one fed; a filter that waits for more input
        // would leave nothing to pass on.
        if (rc == AVERROR(EAGAIN))
            throw std::runtime_error("a title stage held a picture back");
        check(rc, "read a title stage");
    }
}

} // namespace vemo::montage
