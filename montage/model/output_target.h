// Whether a file about to be written (an export, a subtitle file, a sound mix-down) would land on
// the project's own file or on one of the files the project is made of. Plain functions over
// their arguments and the file system's answers; safe from any thread.
#pragma once

#include "montage/model/montage_project.h"

#include <filesystem>
#include <string>

namespace vemo {

// Whether both name one existing file, under any spelling or link (false for an empty path or
// any file-system error).
bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The sentence that refuses `output`, or empty when it may be written: "the output file is the
// project file itself; choose another name" (also before the project file exists: the same
// absolute path once "." and ".." are resolved) and "the output file is one of the project's
// source files; choose another name" (clips, audio clips, overlays, the music, graphic
// pictures, slide pictures).
std::string output_target_error(const MontageProject& project, const std::filesystem::path& output);

} // namespace vemo
