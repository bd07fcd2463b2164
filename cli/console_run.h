// The console program's run: parsing the command line, planning the batch, running the jobs on a
// worker pool with a progress line, printing one result line per job in plan order and a
// summary. Called once, from the main thread.
#pragma once

#include "cli/command_line.h"
#include "engine/runtime/cancel.h"

namespace vemo {

// Parses and runs; returns the exit status (0 all jobs succeeded, help, version; 1 a job failed,
// nothing to do, the output folder cannot be made; 2 usage errors). Lets standard exceptions
// escape (folder walk errors, threads that cannot start).
// `cancel` (may be null) stops the run: jobs not started yet and running ones end as cancelled,
// and their result lines and the summary are still printed.
int parse_and_run(int argc, char** argv, const CancelToken* cancel = nullptr);

// parse_and_run with escaped standard exceptions turned into "fatal: <text>" on standard error
// and status 1; the signals' cancel flag is the run's.
class StopSignals;
int run_guarded(int argc, char** argv, const StopSignals* signals = nullptr);

// The running half for a parsed request, writing results to `out`.
int run_request(const ConsoleRequest& request, std::FILE* out, const CancelToken* cancel = nullptr);

} // namespace vemo
