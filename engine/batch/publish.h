// Publishing a finished temporary over the final output, with the engine's error on failure.
// Functions over paths; safe from any thread for distinct paths.
#pragma once

#include "engine/runtime/temporary_output.h"

#include <filesystem>

namespace vemo {

// Renames `temporary` over `output` in one step, so the final name only ever holds a complete
// file and an existing output stays until it is replaced. When the rename fails the temporary is
// removed, the old output is kept, and MediaError(-5, "cannot publish '<output>': <reason>") is
// thrown.
void publish_output(const std::filesystem::path& temporary, const std::filesystem::path& output);

// The same for a held temporary.
void publish_output(TemporaryOutput& temporary);

} // namespace vemo
