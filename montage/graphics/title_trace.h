// A title's text as the outlines of its glyphs, in ems around the text's centre, for the traced
// title writer to draw stroke by stroke as if written by hand.
// Pure functions of their arguments; safe from any thread (fonts load per call).
#pragma once

#include "montage/model/title_records.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace vemo::montage {

struct TitleOutline {
    std::vector<vemo::Point> points;        // ((x - cx) / em, (y - cy) / em), y downwards
    std::vector<std::size_t> stroke_starts; // first point of every figure, 0 included
};

// The outlines of the title's text at em = max(4 x size, 72) pixels from `font_file`: one stroke
// per figure (outer contour or hole), curves sampled 8 times a segment (fewer past 16384
// points), figures under 0.015 em both ways dropped. Empty on every failure (font not loading,
// empty text, no outline), else at least 2 points.
TitleOutline outline_title_text(const vemo::Title& title, const std::filesystem::path& font_file);

// outline_title_text with the title's font file (or its installed stand-in, or Segoe UI's).
// True with the outputs replaced on success; false with them untouched when nothing came out.
bool trace_title_text(const vemo::Title& title, std::vector<vemo::Point>& points,
                      std::vector<std::size_t>& stroke_starts);

} // namespace vemo::montage
