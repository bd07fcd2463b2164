#include "montage/render/graph_config.h"

#include "engine/ff/media_error.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace vemo::montage {

namespace {

struct InOutDeleter {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutDeleter>;

} // namespace

AVFilterContext* create_graph_sink(AVFilterGraph* graph, const char* filter_name,
                                   const char* instance_name) {
    AVFilterContext* sink = nullptr;
    const AVFilter* filter = avfilter_get_by_name(filter_name);
    const int rc =
        filter ? avfilter_graph_create_filter(&sink, filter, instance_name, nullptr, nullptr, graph)
               : AVERROR_FILTER_NOT_FOUND;
    if (rc < 0)
        throw ff::MediaError(rc, std::string("create the ") + instance_name + " filter graph sink");
    return sink;
}

int configure_montage_graph(AVFilterGraph* graph, const std::string& text,
                            AVFilterContext* video_sink, AVFilterContext* audio_sink) {
    AVFilterInOut* raw_inputs = nullptr;
    AVFilterInOut* raw_outputs = nullptr;
    const int parsed = avfilter_graph_parse2(graph, text.c_str(), &raw_inputs, &raw_outputs);
    InOutPtr inputs(raw_inputs);
    InOutPtr outputs(raw_outputs);
    if (parsed < 0)
        throw std::runtime_error("parse the montage filter graph failed: " + text + " [" +
                                 std::to_string(parsed) + "]");
    if (inputs)
        throw std::runtime_error(
            "the montage filter graph has an input that is not fed by a movie source");

    bool video_linked = false;
    bool audio_linked = false;
    for (AVFilterInOut* out = outputs.get(); out; out = out->next) {
        if (!out->name)
            continue;
        if (std::strcmp(out->name, "vout") == 0) {
            if (const int rc = avfilter_link(out->filter_ctx, out->pad_idx, video_sink, 0); rc < 0)
                throw ff::MediaError(rc, "connect the montage video output");
            video_linked = true;
        } else if (audio_sink && std::strcmp(out->name, "aout") == 0) {
            if (const int rc = avfilter_link(out->filter_ctx, out->pad_idx, audio_sink, 0); rc < 0)
                throw ff::MediaError(rc, "connect the montage audio output");
            audio_linked = true;
        }
    }
    inputs.reset();
    outputs.reset();
    if (!video_linked)
        throw std::runtime_error("the montage filter graph has no [vout] video output");
    if (audio_sink && !audio_linked)
        throw std::runtime_error("the montage filter graph has no [aout] audio output");

    const int configured = avfilter_graph_config(graph, nullptr);
    if (configured < 0)
        throw ff::MediaError(configured, "configure the montage filter graph");
    return configured;
}

} // namespace vemo::montage
