// A colour grade as filters of the montage graph: the chain of one grade (eq, grayscale, grain
// and the 23 looks in their fixed order), and a keyframed grade as one graded copy per keyframe
// segment shown in its own time window over the ungraded stream.
// Pure text building; safe from any thread; never throws except std::bad_alloc.
#pragma once

#include "montage/model/grade.h"

#include <ostream>
#include <string>
#include <vector>

namespace vemo::montage {

// Brightness 0, contrast 1, saturation 1 (exactly; a NaN is not neutral), no grayscale, no grain
// and every look off.
bool grade_is_neutral(const Grade& grade);

// Appends the grade's filters, each starting with a comma (callers write "null" first). An empty
// expression stands for the grade's own constant; a non-empty one makes eq evaluate per frame.
// Nothing for a neutral grade without expressions.
void clip_look_filters(std::ostream& graph, const Grade& grade,
                       const std::string& brightness_expression,
                       const std::string& contrast_expression,
                       const std::string& saturation_expression);

// Appends whole chains (each ending ";\n") that read in_label (e.g. "[cbase0]") and end in the
// label it stores in out_label and returns: one graded chain "[<prefix>out]" without keyframes
// (or with a duration of at most 0.001 s), else a split into one copy per keyframe segment, each
// with the segment's switches and grain and the continuous brightness, contrast and saturation,
// overlaid in turn within its window. Keyframe times are the stream's own seconds.
std::string& grade_segment_filters(std::string& out_label, std::ostream& graph,
                                   const std::string& in_label, const Grade& base,
                                   const std::vector<GradeKeyframe>& keyframes, double duration,
                                   const std::string& prefix);

} // namespace vemo::montage
