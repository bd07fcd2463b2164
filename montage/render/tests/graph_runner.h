// Test support: runs graph texts and expressions through FFmpeg itself, so the builders' texts
// are checked by the parser and filters that will read them, not by the code that wrote them.
#pragma once

#include "montage/render/rgba_frame.h"

#include <string>
#include <vector>

namespace vemo::montage::test {

struct GraphRun {
    bool ok = false;
    std::string error;                // the failing step and FFmpeg's message
    int frames = 0;                   // frames pulled from all open outputs together
    std::vector<std::string> filters; // filter names of the configured graph, in graph order
};

// Parses the text (open outputs only, no open inputs), puts a buffer sink on every open output,
// configures the graph and pulls every sink to its end, at most max_frames per sink.
GraphRun run_graph(const std::string& text, int max_frames = 500);

// The expression evaluated with t and T set to `time`; NaN when FFmpeg cannot parse it.
double evaluate(const std::string& expression, double time);

// One RGBA picture at `time` seconds through "[in]<chain>,format=rgba[out]"; an empty frame
// when the graph fails (the failure is added to the running test).
RgbaFrame filter_rgba(const RgbaFrame& in, const std::string& chain, double time = 0);

} // namespace vemo::montage::test
