/*
 * Builds a caller's FFmpeg graph from text and joins its open ends to sinks. The sinks must be
 * created in the same graph first, then handed to the configuring function, which parses, links by
 * label and configures in that order. The lists of open pads that the parser returns are owned
 * here, while the graph and its filter contexts stay with the caller. After a parse error the text
 * is split and its filters are tried one by one in scratch graphs, only to make the message point
 * at the culprit.
 */
#include "montage/render/graph_config.h"

#include "engine/ff/media_error.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vemo::montage {

namespace {

// Frees the whole linked list, not just its head. FFmpeg nulls the pointer it is given, which here
// is only the local parameter.
struct InOutDeleter {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutDeleter>;

struct GraphDeleter {
    void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); }
};

// How much of a failing filter's text an error message quotes.
constexpr std::size_t kQuotedFilterChars = 300;

// The filters of a graph text, each without its link labels, split at the "," and ";" that lie
// outside quotes and escapes.
std::vector<std::string_view> filter_texts(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    bool quoted = false;
    // Runs one step past the end, where a made-up ';' closes the last piece, so no separate flush
    // is needed after the loop.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ';';
        // Skips the escaped character, so "a\,b" stays in one piece. Inside quotes a backslash is
        // an ordinary character and must not hide the closing quote.
        if (c == '\\' && !quoted) {
            ++i;
        } else if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == ';')) {
            std::string_view piece = text.substr(start, i - start);
            // Labels stand before and after the filter: "[a][b]name=args[c]".
            const auto trim_labels = [](std::string_view p) {
                // Spaces go before labels, because a label is only recognised at the very edge.
                // "[a][b]overlay=0:0[c]" ends up as "overlay=0:0"; a bracket without its partner
                // empties the piece.
                while (!p.empty() && (p.front() == ' ' || p.front() == '\n'))
                    p.remove_prefix(1);
                while (!p.empty() && p.front() == '[') {
                    const std::size_t end = p.find(']');
                    p.remove_prefix(end == std::string_view::npos ? p.size() : end + 1);
                }
                while (!p.empty() && (p.back() == ' ' || p.back() == '\n'))
                    p.remove_suffix(1);
                while (!p.empty() && p.back() == ']') {
                    const std::size_t open = p.rfind('[');
                    p.remove_suffix(open == std::string_view::npos ? p.size() : p.size() - open);
                }
                return p;
            };
            piece = trim_labels(piece);
            if (!piece.empty())
                pieces.push_back(piece);
            start = i + 1;
        }
    }
    return pieces;
}

// The first filter of the text that cannot be made on its own, cut to a few hundred characters,
// or "" when each can (the fault lies in their links). Only called after a failure: the movie
// sources open their files again.
std::string failing_filter(std::string_view text) {
    // Returns at the first piece that fails, in text order. An empty result, also given when no
    // scratch graph can be allocated, makes the caller use its general message.
    for (const std::string_view piece : filter_texts(text)) {
        std::unique_ptr<AVFilterGraph, GraphDeleter> scratch(avfilter_graph_alloc());
        if (!scratch)
            return {};
        scratch->nb_threads = 1; // no thread pool per trial
        AVFilterInOut* raw_inputs = nullptr;
        AVFilterInOut* raw_outputs = nullptr;
        // A view into the text has no terminating null, which the parser needs, hence the copy.
        const std::string one(piece);
        // A filter parsed alone has unconnected pads. Those come back in the two lists and are no
        // error, so a negative result concerns the filter itself.
        const int rc = avfilter_graph_parse2(scratch.get(), one.c_str(), &raw_inputs, &raw_outputs);
        InOutPtr inputs(raw_inputs);
        InOutPtr outputs(raw_outputs);
        if (rc < 0)
            return one.size() <= kQuotedFilterChars ? one : one.substr(0, kQuotedFilterChars) + "…";
    }
    return {};
}

} // namespace

AVFilterContext* create_graph_sink(AVFilterGraph* graph, const char* filter_name,
                                   const char* instance_name) {
    AVFilterContext* sink = nullptr;
    const AVFilter* filter = avfilter_get_by_name(filter_name);
    // An unknown filter name gets an error code too, so both failures leave through the same
    // throw. The new sink belongs to the graph and is freed with it.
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
    // Takes ownership before the result is looked at, so that every throw below releases the
    // lists.
    InOutPtr inputs(raw_inputs);
    InOutPtr outputs(raw_outputs);
    if (parsed < 0) {
        // The graph of a long project is megabytes; the message names only the filter at fault.
        const std::string culprit = failing_filter(text);
        throw ff::MediaError(parsed, culprit.empty()
                                         ? std::string("parse the montage filter graph")
                                         : "parse the montage filter graph at " + culprit);
    }
    // What remains in this list are input pads that nothing in the text feeds; no data would ever
    // reach them.
    if (inputs)
        throw std::runtime_error(
            "the montage filter graph has an input that is not fed by a movie source");

    bool video_linked = false;
    bool audio_linked = false;
    for (AVFilterInOut* out = outputs.get(); out; out = out->next) {
        // Unlabelled outputs have a null name, which strcmp must not be given.
        if (!out->name)
            continue;
        // Each label counts only when its sink was passed. Other outputs stay unlinked here, and
        // FFmpeg's configuration refuses a graph with unconnected pads.
        if (video_sink && std::strcmp(out->name, "vout") == 0) {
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
    // Checked before configuring, so that the error names the absent label instead of reporting an
    // unconnected sink.
    if (video_sink && !video_linked)
        throw std::runtime_error("the montage filter graph has no [vout] video output");
    if (audio_sink && !audio_linked)
        throw std::runtime_error("the montage filter graph has no [aout] audio output");

    // Formats are negotiated across the links here, so the sinks have to be connected by now.
    const int configured = avfilter_graph_config(graph, nullptr);
    if (configured < 0)
        throw ff::MediaError(configured, "configure the montage filter graph");
    return configured;
}

} // namespace vemo::montage
