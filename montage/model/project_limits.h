// The sizes no real project reaches: counts of clips, items and keyframes beyond which a project
// is refused with one sentence before anything is built from it. Plain functions; safe from any
// thread.
#pragma once

#include "montage/model/montage_project.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

// At most this many of each: clips, audio clips, video overlays, transitions, titles, graphics,
// and keyframes of all kinds together.
inline constexpr std::size_t kProjectItemLimit = 100000;

// The largest project file the reader takes: a project at every count limit at once stays well
// below it, while a file of gigabytes would take several times its size in memory to read.
inline constexpr std::uintmax_t kProjectFileSizeLimit = std::uintmax_t{256} << 20;

// "the project file is larger than 256 MB, more than a project file can be"
std::string project_file_size_sentence();

// "the project holds more than 100000 <what>, more than a project can have"
std::string project_limit_sentence(std::string_view what);

// The sentence for the first count of the project beyond the limit, or empty; with `added`, for
// the project once those titles are appended. Save, SRT import and speech to text ask it before
// they write or change anything, so that no project the reader would refuse comes into being.
std::string project_limit_error(const MontageProject& project,
                                const std::vector<Title>& added = {});

} // namespace vemo
