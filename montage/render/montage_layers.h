// The layers drawn over the main track before the titles: video overlays, the clips' live
// effects and the graphics (the last two painted beforehand into PNG sequences in the build's
// run folder). Each writes chains from the current video label and leaves a new one.
// Text building on the build's thread; overlay sources are probed, painters may run.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/render/montage_graph.h"
#include "montage/render/prerender_seam.h"

#include <ostream>
#include <string>
#include <vector>

namespace vemo::montage {

// Picture-in-picture videos in list order, on timeline time, as wide as keyed. Throws
// std::bad_alloc only.
void write_video_overlays(std::ostream& graph, const MontageProject& project, double duration,
                          std::string& current);

// Each clip's live effects as a full-frame sequence over the clip's span. Throws what the
// painters throw.
void write_clip_live_effects(std::ostream& graph, const MontageProject& project,
                             const std::vector<TimelineClipSource>& sources, double duration,
                             PrerenderRun& run, std::string& current);

// Shapes, pictures and text art in list order, static ones as one picture. Throws what the
// painters throw.
void write_graphics(std::ostream& graph, const MontageProject& project, double duration,
                    PrerenderRun& run, std::string& current);

} // namespace vemo::montage
