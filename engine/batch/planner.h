// The batch planner: turns the files and folders a user named, a task, an output folder and the
// options into the list of jobs to run, each with a final output path that collides neither with
// another job's output, nor with an input of the batch, nor (unless overwriting) with an existing
// file. Runs on the calling thread; calls share nothing.
#pragma once

#include "engine/batch/options.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vemo {

// Clears `jobs` and fills it. Returns false only when the output folder cannot be created (the
// reason is logged, category "batch"); true otherwise, also when nothing was planned. Throws
// std::filesystem::filesystem_error when walking a folder fails, std::bad_alloc.
// `created_folders`, when given, receives the frames folders this call created (as opposed to
// existing folders it reuses under `overwrite`).
bool plan_batch(int task, const std::vector<std::filesystem::path>& inputs,
                const std::filesystem::path& out_dir, const ConvertOptions& options,
                std::vector<Job>& jobs,
                std::vector<std::filesystem::path>* created_folders = nullptr);

// Appends the files of `inputs` in order to `files`: a folder contributes the regular files under
// it that suit the task, in walk order, and names the others in one warning (category "batch");
// a file is taken as it is; anything else is skipped with a warning. Throws
// std::filesystem::filesystem_error when walking a folder fails.
void expand_inputs(const std::vector<std::filesystem::path>& inputs, int task,
                   std::vector<std::filesystem::path>& files);

// The output extension of a task, with its dot (".mp4").
std::string output_extension(int task, const ConvertOptions& options);

// The first free output path for one input in `out_dir`: stem + extension, "_converted" when that
// would be the input itself, numbered "_1", "_2", ... when taken (an existing file is free when
// overwriting, unless it is the input).
std::filesystem::path output_path_for(const std::filesystem::path& input,
                                      const std::filesystem::path& out_dir,
                                      const std::string& extension, bool overwrite);

// The case-folded form under which output names are compared: ASCII and the letters of valid UTF-8
// lower-cased, other bytes kept.
std::string fold_case(const std::string& text);

} // namespace vemo
