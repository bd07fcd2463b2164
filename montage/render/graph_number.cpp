#include "montage/render/graph_number.h"

#include <fmt/format.h>

#include <iterator>

namespace vemo::montage {

std::string format_graph_number(double value) {
    // {fmt} ignores the C locale unless asked, so the separator is always a point.
    return fmt::format("{:.6f}", value);
}

void append_graph_number(std::string& out, double value) {
    fmt::format_to(std::back_inserter(out), "{:.6f}", value);
}

} // namespace vemo::montage
