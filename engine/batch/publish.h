// Temporary output names and publishing a finished temporary over the final output. Functions
// over paths; safe from any thread for distinct paths.
#pragma once

#include <filesystem>

namespace vemo {

// The name a job writes to before publishing: the output's stem + ".vemo-tmp" + its extension,
// in the output's folder (clip.mp4 -> clip.vemo-tmp.mp4).
std::filesystem::path temporary_output_path(const std::filesystem::path& output);

// Renames `temporary` over `output` in one step, so the final name only ever holds a complete
// file and an existing output stays until it is replaced. When the rename fails the temporary is
// removed, the old output is kept, and MediaError(-5, "cannot publish '<output>': <reason>") is
// thrown.
void publish_output(const std::filesystem::path& temporary, const std::filesystem::path& output);

} // namespace vemo
