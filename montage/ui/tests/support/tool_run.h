// The tool tests run a developer tool as its own program, as a script would: its exit status
// and what it printed.
#pragma once

#include "testing/fixtures.h"

#include <string>
#include <utility>
#include <vector>

namespace vemo::gui::tool_test {

struct ToolRun {
    int code = -1;
    std::string out, err;
};

inline ToolRun run(const char* tool, std::vector<std::string> args) {
    args.insert(args.begin(), tool);
    ToolRun result;
    result.code = vemo::testing::run_program(args, &result.out, &result.err);
    return result;
}

// Whether the tool printed exactly this line.
inline bool has_line(const ToolRun& run, const std::string& line) {
    return run.out.find(line + "\n") != std::string::npos;
}

} // namespace vemo::gui::tool_test
