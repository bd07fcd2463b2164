// The state a converter-window batch shares between the window and its threads, and the body of
// the coordinator thread: the jobs run on a pool, their results are collected in file order and
// one private event tells the window that the batch is over. The mutex guards statuses, counters
// and flags; the cancel flag is atomic; the tracker locks itself.
#pragma once

#include "engine/batch/options.h"
#include "engine/runtime/cancel.h"
#include "engine/runtime/progress_tracker.h"
#include "platform/mailbox.h"
#include "shell/job_list_row.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemo::gui {

struct RunContext {
    std::mutex mutex;
    std::shared_ptr<ProgressTracker> tracker;
    std::shared_ptr<CancelToken> cancel;
    std::vector<int> entries;      // tracker entry of each job
    std::vector<std::size_t> rows; // the job list row of each job
    // 0 until the job starts, 1 while it runs, then 2 done, 3 failed, 4 cancelled.
    std::vector<int> statuses;
    std::vector<std::string> reasons; // a failed job's message, else empty
    // Where a done job's output went: the planned name, or the next free one another run left.
    std::vector<std::filesystem::path> outputs;
    std::uint64_t collected = 0;
    std::uint64_t failed = 0; // failed while the cancel flag was clear
    bool running = false;
    bool finished = false;
    bool cancel_requested = false;
    bool notify = true; // the coordinator posts the end event only while set
};

struct BatchThreadArgs {
    std::shared_ptr<RunContext> context;
    platform::Mailbox window; // receives private event `finished_event`
    int finished_event = 0;
    ConvertOptions options;
    std::vector<Job> jobs;
    std::vector<std::filesystem::path> created_folders; // frames folders the planner made
    unsigned concurrency = 1;                           // at least 1
    unsigned machine_threads = 0; // the machine's thread count; 0: default_worker_count()
};

// The list a batch shows. Rows already done stay as they are, in their places: a second Start
// converts only what is left. Each planned job takes the place of the row it came from (a merge
// that of its first file); rows the planner left out go. job_rows receives each job's row.
std::vector<JobListRow> batch_rows(const std::vector<JobListRow>& rows,
                                   const std::vector<Job>& jobs,
                                   std::vector<std::size_t>& job_rows);

// Runs every job and posts the end event. Never throws: a failure of the coordinator itself is
// logged as "batch failed: {}", and the statuses of jobs that never ended stay as they were.
void coordinate_batch(BatchThreadArgs args);

} // namespace vemo::gui
