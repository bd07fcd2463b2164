// Test support: a montage graph text configured as the export does and pulled to its end, with
// the pictures at chosen frame numbers as RGBA and every output sample.
#pragma once

#include "montage/render/montage_graph.h"
#include "montage/render/rgba_frame.h"

#include <map>
#include <string>
#include <vector>

namespace vemo::montage::test {

struct MontageOutput {
    std::string error;                  // empty when the graph ran to its end
    std::map<long, RgbaFrame> pictures; // by frame number, for the numbers asked for
    long frames = 0;
    std::vector<float> samples; // interleaved stereo
};

// The graph must have been built with pixel format RGBA (26) and sample format float (3); its
// pictures pass through its video stages, if it has any.
MontageOutput pull_montage(const MontageGraph& graph, const std::vector<long>& wanted);

// The project's pictures and sound for a graph built from real files: the one-call form tests
// use most (RGBA and float, both switches on, no offset).
MontageGraph build_for_test(const MontageProject& project,
                            const std::vector<TimelineClipSource>& sources,
                            const std::vector<AudioClip>& audio, double duration,
                            bool with_audio = true,
                            const PrerenderWriters& writers = default_prerender_writers());

// One source for a whole file from 0 to `seconds`, as the export fills it.
TimelineClipSource whole_source(const std::filesystem::path& path, double seconds, double fps,
                                bool has_audio);

} // namespace vemo::montage::test
