// File-type tests by extension (ASCII lower-cased, compared with fixed lists) and the inputs each
// task accepts. Pure functions of the path; safe from any thread; they never throw.
#pragma once

#include "engine/batch/options.h"

#include <filesystem>
#include <string>

namespace vemo {

bool is_video_file(const std::filesystem::path& path);
bool is_audio_file(const std::filesystem::path& path);
bool is_image_file(const std::filesystem::path& path);
bool is_subtitle_file(const std::filesystem::path& path);

// The extension with its dot, ASCII letters lower-cased; empty when there is none. Bytes outside
// ASCII are kept as they are.
std::string lowercase_extension(const std::filesystem::path& path);

// Whether the file is an input the task accepts; false for tasks outside the known range.
bool is_input_for_task(const std::filesystem::path& file, TaskKind task);

// The extensions a task takes from a folder, in the lists' order: ".mkv, .mov, ..."; empty for
// tasks outside the known range.
std::string task_input_extensions(TaskKind task);

} // namespace vemo
