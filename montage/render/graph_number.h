// The one way a number is written into a montage filter-graph text: fixed notation, six
// decimals, a point as separator whatever the process locale. Pure; safe from any thread.
#pragma once

#include <string>

namespace vemo::montage {

// "{:.6f}": 2.5 -> "2.500000", -0.0 -> "-0.000000", 0.0000004 -> "0.000000". Never throws except
// std::bad_alloc.
std::string format_graph_number(double value);

// Appends format_graph_number(value) to out without a temporary string.
void append_graph_number(std::string& out, double value);

} // namespace vemo::montage
