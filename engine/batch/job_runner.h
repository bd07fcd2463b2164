// The job runner: carries out one planned job on the calling (worker) thread. It builds the
// settings of the task's engine operation, lets it write under a temporary name beside the final
// output, publishes the finished file and records the outcome in the progress tracker. Several
// calls may run at once on different jobs; the tracker is the only shared object it writes.
#pragma once

#include "engine/batch/options.h"
#include "engine/batch/target_size.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/job_result.h"
#include "engine/runtime/progress_tracker.h"

#include <filesystem>
#include <vector>

namespace vemo {

// Runs the job. Never throws a standard exception: every failure (MediaError, CancelledError,
// std::bad_alloc, ...) becomes {ok false, seconds, what()}, a failed tracker entry, an error line
// "<input>: <text>" (category "job") and a removed temporary. `entry` is the job's 1-based
// tracker index; `threads` the codec threads the operation may use; `cancel` may be null.
// A failed frames job removes the pictures it wrote, and its folder when this batch created it:
// `output_folder_created` says so (the planner reports the folders it created).
JobResult run_job(const Job& job, const ConvertOptions& options, ProgressTracker* tracker,
                  int entry, int threads, const CancelToken* cancel, bool output_folder_created);

// As above for callers that do not track created folders: without overwriting the planner
// always creates a fresh frames folder, with it the folder may be the user's and is kept.
JobResult run_job(const Job& job, const ConvertOptions& options, ProgressTracker* tracker,
                  int entry, int threads, const CancelToken* cancel);

// The job's cut list: for trim and audio-trim the options' parts of the job's input, for merge
// and audio-merge all of them, for every other task none.
std::vector<TimelinePart> parts_for_job(const Job& job, const ConvertOptions& options);

} // namespace vemo
