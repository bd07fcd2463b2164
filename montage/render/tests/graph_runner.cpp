/*
 * Runs filter graph texts and expressions through FFmpeg for the tests. run_graph parses a text,
 * puts a sink on each open output, configures the graph and then drains the sinks, stopping at the
 * first step that fails and recording it in the result. filter_rgba instead feeds one picture into
 * a chain between a buffer source and a sink, and reports a failure to the running test. evaluate
 * needs no graph and calls FFmpeg's expression evaluator directly.
 */
#include "montage/render/tests/graph_runner.h"

#include "engine/ff/holders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/eval.h>
#include <libavutil/log.h>
}

namespace vemo::montage::test {

namespace {

std::string describe(const char* step, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(step) + ": " + text;
}

// avfilter_inout_free takes the address of the pointer and frees the whole linked list, not just
// its head. The address passed is that of the local parameter, which FFmpeg then sets to null.
struct InOutDeleter {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutDeleter>;

// FFmpeg's notices ("EOF timestamp not reliable") would bury the test output.
void quiet_ffmpeg() {
    av_log_set_level(AV_LOG_ERROR);
}

} // namespace

GraphRun run_graph(const std::string& text, int max_frames) {
    quiet_ffmpeg();
    GraphRun run;
    ff::FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph) {
        run.error = "graph allocation failed";
        return run;
    }
    // Must be set before the first filter joins the graph, as later changes have no effect on its
    // threading.
    graph->nb_threads = 2;
    AVFilterInOut* raw_inputs = nullptr;
    AVFilterInOut* raw_outputs = nullptr;
    // The parser hands back the pads left open as two lists the caller owns. They go into owning
    // pointers before the result is checked, so each early return below frees them.
    const int parsed = avfilter_graph_parse2(graph.get(), text.c_str(), &raw_inputs, &raw_outputs);
    InOutPtr inputs(raw_inputs);
    InOutPtr outputs(raw_outputs);
    if (parsed < 0) {
        run.error = describe("parse", parsed);
        return run;
    }
    if (inputs) {
        run.error = "the graph has an open input";
        return run;
    }
    std::vector<AVFilterContext*> sinks;
    for (AVFilterInOut* out = outputs.get(); out; out = out->next) {
        // The kind of sink has to match the pad: a video sink can't be linked to an audio output.
        // The sinks are numbered as they are added, which keeps their names distinct inside the
        // graph.
        const AVMediaType type = avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx);
        const char* sink_name = type == AVMEDIA_TYPE_AUDIO ? "abuffersink" : "buffersink";
        AVFilterContext* sink = nullptr;
        const std::string name = "sink" + std::to_string(sinks.size());
        int rc = avfilter_graph_create_filter(&sink, avfilter_get_by_name(sink_name), name.c_str(),
                                              nullptr, nullptr, graph.get());
        if (rc >= 0)
            rc = avfilter_link(out->filter_ctx, out->pad_idx, sink, 0);
        if (rc < 0) {
            run.error = describe("sink", rc);
            return run;
        }
        sinks.push_back(sink);
    }
    if (const int rc = avfilter_graph_config(graph.get(), nullptr); rc < 0) {
        run.error = describe("configure", rc);
        return run;
    }
    // Read after configuration, so converters FFmpeg inserted by itself are in the list as well as
    // the filters of the text.
    for (unsigned i = 0; i < graph->nb_filters; ++i)
        run.filters.emplace_back(graph->filters[i]->filter->name);

    ff::FramePtr frame = ff::alloc_frame();
    for (AVFilterContext* sink : sinks) {
        // The limit lets a source without an end be tested: reaching it leaves the loop normally
        // and the run still counts as good. It applies per sink, so two outputs with the default
        // of 500 can add up to 1000 frames.
        for (int pulled = 0; pulled < max_frames; ++pulled) {
            const int rc = av_buffersink_get_frame(sink, frame.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0) {
                run.error = describe("run", rc);
                return run;
            }
            av_frame_unref(frame.get());
            ++run.frames;
        }
    }
    run.ok = true;
    return run;
}

// The names end with a null entry and the values stand in the same order. Both spellings get the
// same time, because some filters call it t and others T. NaN equals nothing, itself included, so
// a text that fails to parse also fails the caller's comparison.
double evaluate(const std::string& expression, double time) {
    static const char* const names[] = {"t", "T", nullptr};
    const double values[] = {time, time};
    double result = 0;
    if (av_expr_parse_and_eval(&result, expression.c_str(), names, values, nullptr, nullptr,
                               nullptr, nullptr, nullptr, 0, nullptr) < 0)
        return std::numeric_limits<double>::quiet_NaN();
    return result;
}

RgbaFrame filter_rgba(const RgbaFrame& in, const std::string& chain, double time) {
    quiet_ffmpeg();
    ff::FilterGraphPtr graph(avfilter_graph_alloc());
    graph->nb_threads = 1;
    // A time base of 1/1000 makes timestamps milliseconds, so a picture at 1.5 s gets a pts of
    // 1500.
    const std::string args = "video_size=" + std::to_string(in.width) + "x" +
                             std::to_string(in.height) +
                             ":pix_fmt=rgba:time_base=1/1000:pixel_aspect=1/1";
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                     nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph.get()) < 0) {
        ADD_FAILURE() << "buffer source or sink";
        return {};
    }
    // The lists are named from the outside: the source's output feeds the chain's input, so it is
    // in the outputs list under the label "in", and the sink is in the inputs list under "out".
    // The labels are copied with av_strdup because freeing the list frees them too.
    InOutPtr outputs(avfilter_inout_alloc());
    InOutPtr inputs(avfilter_inout_alloc());
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    // The parser consumes entries and rewrites both pointers, so ownership is given up before the
    // call and whatever remains is taken back after it.
    AVFilterInOut* raw_inputs = inputs.release();
    AVFilterInOut* raw_outputs = outputs.release();
    const std::string text = chain + ",format=rgba";
    int rc =
        avfilter_graph_parse_ptr(graph.get(), text.c_str(), &raw_inputs, &raw_outputs, nullptr);
    inputs.reset(raw_inputs);
    outputs.reset(raw_outputs);
    if (rc >= 0)
        rc = avfilter_graph_config(graph.get(), nullptr);
    if (rc < 0) {
        ADD_FAILURE() << describe("graph", rc) << " for " << text;
        return {};
    }

    ff::FramePtr frame = ff::alloc_frame();
    // Format and size must be set before av_frame_get_buffer, which works out the allocation from
    // them.
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = in.width;
    frame->height = in.height;
    frame->pts = std::llround(time * 1000);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    // Copied row by row, since FFmpeg may pad a line beyond width times 4 bytes.
    for (int y = 0; y < in.height; ++y)
        std::memcpy(frame->data[0] + y * frame->linesize[0], &in.pixels[y * in.width * 4],
                    in.width * 4);
    // The source takes over the frame's data and leaves the frame blank, so the same frame can
    // receive the result below. The null frame after it marks the end of the stream, which lets
    // filters that hold pictures back release them.
    rc = av_buffersrc_add_frame(source, frame.get());
    if (rc >= 0)
        rc = av_buffersrc_add_frame(source, nullptr);
    if (rc >= 0)
        rc = av_buffersink_get_frame(sink, frame.get());
    if (rc < 0) {
        ADD_FAILURE() << describe("filter", rc) << " for " << text;
        return {};
    }
    // The size comes from the filtered frame, as the chain may have scaled or cropped the picture.
    RgbaFrame out;
    out.width = frame->width;
    out.height = frame->height;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[y * out.width * 4], frame->data[0] + y * frame->linesize[0],
                    out.width * 4);
    return out;
}

} // namespace vemo::montage::test
