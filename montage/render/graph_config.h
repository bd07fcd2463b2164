// Turning a montage graph text into a running FFmpeg filter graph: the buffer sinks the callers
// pull from, and the parse, self-containment check, [vout]/[aout] linking and configuration.
// A graph belongs to the one thread that builds and pulls it.
#pragma once

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace vemo::montage {

// One instance of the named sink filter ("buffersink", "abuffersink") in the graph, without
// options. Throws vemo::ff::MediaError "create the <instance> filter graph sink".
AVFilterContext* create_graph_sink(AVFilterGraph* graph, const char* filter_name,
                                   const char* instance_name);

// Parses the text, requires every input to be fed inside it, links [vout] to the video sink
// when one is given (a sound-only graph has none) and [aout] to audio_sink when given, then
// configures the graph; returns the configuration's non-negative result. Throws std::runtime_error
// for a parse failure (with the whole text), an unfed input or a missing [vout]/[aout], and
// vemo::ff::MediaError for a failed link or configuration. On a throw the caller frees the graph.
int configure_montage_graph(AVFilterGraph* graph, const std::string& text,
                            AVFilterContext* video_sink, AVFilterContext* audio_sink);

} // namespace vemo::montage
