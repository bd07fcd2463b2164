// Titles of the montage graph: one drawtext filter per title piece or animation step (its text
// read from a file, never expanded), or a pre-painted sequence for what drawtext cannot turn or
// trace; pieces are cut at the title's keyframes and drawn in list order, later ones on top.
// Text building on the build's thread; the text-file writer and painters write files.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/render/montage_graph.h"
#include "montage/render/prerender_seam.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace vemo::montage {

// The whole title's motion-path clock beside one piece.
struct TitlePathTiming {
    double title_start = 0;  // TS
    double title_length = 1; // TL = max(end - start, 0.001)
    double progress_at_start = 0;
    double progress_per_second = 0;
};

// One call of build_title_drawtext: the piece (read only) and what the builder decides for it.
struct TitleDrawtext {
    const Title* piece = nullptr;
    std::vector<std::int32_t> animations;
    std::vector<std::int32_t> effects;
    double length = 0; // L = end - start
    double fade = 0;   // D = min(L / 3, 0.5)
    TitlePathTiming timing;
    int width = 0; // output frame
    int height = 0;
    std::filesystem::path font_file;
    std::filesystem::path text_file;
    int number = 1;    // N: the label [vt<N>]
    std::string label; // the output label instead of [vt<N>] when not empty
    std::int32_t size = 64;
    std::uint32_t color = 0xFFFFFF;
    std::string enable;
};

// Appends one drawtext chain reading `current` and sets current to "[vt<N>]" (or the call's
// label). Throws
// std::bad_alloc only.
void build_title_drawtext(std::ostream& graph, std::string& current, const TitleDrawtext& call);

// Every title's pieces over the picture; text files go to result.temp_files. A long run of
// drawtext pieces is drawn in time segments of the picture (segment ... concat), each holding
// only the pieces that meet it: FFmpeg looks over every filter of a graph for each step it
// runs, so a chain of N pieces that every frame passes costs N * N a frame. Painted pieces are
// painted only up to the timeline's `duration`. Throws what the font lookup, the text-file writer
// and the painters throw.
void write_montage_titles(std::ostream& graph, const MontageProject& project, double duration,
                          bool prerender, PrerenderRun& run, MontageGraph& result,
                          std::string& current);

// The segment texts of the stepwise form: the characters' byte offsets (plus the length) of a
// UTF-8 text, and the order in which random tile reveals them (seeded by the text).
std::vector<std::size_t> utf8_character_offsets(const std::string& text);
std::vector<std::size_t> random_tile_order(const std::string& text, std::size_t count);

} // namespace vemo::montage
