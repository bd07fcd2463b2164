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

// Moves a held temporary to its output's name without replacing anything: when another run took
// the name since the plan was made, the next free numbered name (stem_1.ext, ...) is used and
// temporary.output() names it. Failures throw as publish_output does.
void claim_output(TemporaryOutput& temporary);

// Moves every file of `staging` into `folder` under its own name, replacing what is there in one
// step per file (a link of that name is replaced, never written through). Throws MediaError(-5,
// "cannot publish '<file>': <reason>") when a move fails.
void publish_folder_files(const std::filesystem::path& staging,
                          const std::filesystem::path& folder);

} // namespace vemo
