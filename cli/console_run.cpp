/*
 * Carries a command line through to an exit status: run_guarded calls parse_and_run, which checks
 * the scanned request and hands it to run_request. There the planner fills a job list, each job
 * goes to the thread pool with its own entry in a shared progress tracker, and the futures are
 * read back in plan order. A display thread draws from the same tracker meanwhile, so result lines
 * are written through it until it is stopped for the summary.
 */
#include "cli/console_run.h"

#include "cli/progress_line.h"
#include "cli/stop_signals.h"
#include "engine/batch/job_runner.h"
#include "engine/batch/planner.h"
#include "engine/ff/ffmpeg_log.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"
#include "engine/runtime/thread_pool.h"
#include "engine/runtime/worker_count.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

#include <fmt/format.h>

namespace vemo {

namespace fs = std::filesystem;

namespace {

// Files matched, yet no job was planned: the planner has logged why (an output folder that
// cannot be made, such as frames into a read-only folder); the summary must not blame the inputs.
void report_empty_plan(const ConsoleRequest& request) {
    std::vector<fs::path> files;
    // Expands the inputs again only to tell two causes apart: nothing matched, or files matched
    // but no job came of them.
    expand_inputs(request.inputs, static_cast<int>(request.task), files);
    // The second message points to errors above it, so the logged lines must be out first.
    Logger::instance().flush();
    if (files.empty() || is_merge_task(static_cast<int>(request.task)))
        std::fputs("no matching input files\n", stderr);
    else
        std::fputs("no output could be created for the matching input files (see the errors "
                   "above)\n",
                   stderr);
}

} // namespace

int run_request(const ConsoleRequest& request, std::FILE* out, const CancelToken* cancel) {
    std::vector<Job> jobs;
    std::vector<fs::path> created_folders;
    if (!plan_batch(static_cast<int>(request.task), request.inputs, request.out_dir,
                    request.options, jobs, &created_folders))
        return 1;
    if (jobs.empty()) {
        report_empty_plan(request);
        return 1;
    }

    // Testing the sign before the cast keeps a limit of -1 from becoming a huge unsigned number;
    // it is passed on as 0, no limit.
    const ThreadDivision division =
        divide_threads(default_worker_count(), jobs.size(),
                       request.worker_limit > 0 ? static_cast<unsigned>(request.worker_limit) : 0);
    log_info("cli", "{} job(s), {} worker(s), {} encoder thread(s) each", jobs.size(),
             division.workers, division.threads_each);
    const int threads = static_cast<int>(division.job_threads);

    // Locals are destroyed in reverse: the display joins its thread while the tracker still
    // exists, and the pool goes last. A task can therefore outlive the local tracker pointer, so
    // each holds a shared copy.
    ThreadPool pool(division.workers);
    auto tracker = std::make_shared<ProgressTracker>();
    ConsoleProgress progress(*tracker, 200);
    progress.start();

    const ConvertOptions& options = request.options;
    std::vector<std::future<JobResult>> results;
    results.reserve(jobs.size());
    for (const Job& job : jobs) {
        const int entry = tracker->add(job.input.filename().string(), 0);
        const bool folder_created = std::find(created_folders.begin(), created_folders.end(),
                                              job.output) != created_folders.end();
        // The job is copied into the task, but options is a reference and cancel a plain pointer,
        // so both must outlive the tasks.
        results.push_back(
            pool.submit([job, &options, tracker, entry, threads, cancel, folder_created] {
                return run_job(job, options, tracker.get(), entry, threads, cancel, folder_created);
            }));
    }

    int succeeded = 0;
    int failed = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Blocks until job i is done, so a later job that ends sooner waits for its line. An
        // exception held by the future is rethrown here and skips the remaining lines and the
        // summary.
        const JobResult result = results[i].get();
        const std::string input = jobs[i].input.filename().string();
        if (result.ok) {
            ++succeeded;
            // Another run may have taken the planned name meanwhile; the line names the real one.
            const fs::path& written = result.output.empty() ? jobs[i].output : result.output;
            progress.write_above(out, fmt::format("[ok]   {} -> {}  ({:.2f}s)\n", input,
                                                  written.filename().string(), result.seconds));
        } else {
            ++failed;
            // A merge has no file of its own among the inputs: its output names which one failed.
            const std::string failed_job =
                jobs[i].inputs.empty()
                    ? input
                    : fmt::format("{} -> {}", input, jobs[i].output.filename().string());
            progress.write_above(out, fmt::format("[fail] {}: {}\n", failed_job, result.message));
        }
    }
    // The summary bypasses write_above, so the display thread must have ended or a redraw could
    // land inside it.
    progress.stop();
    const double wall = static_cast<double>(tracker->snapshot().elapsed_ms) / 1000.0;
    std::fprintf(out, "\n%d succeeded, %d failed, %.2fs wall time\n", succeeded, failed, wall);
    std::fflush(out);
    Logger::instance().flush();
    return failed > 0 ? 1 : 0;
}

int parse_and_run(int argc, char** argv, const CancelToken* cancel) {
    const ScanOutcome scan = scan_command_line(argc, argv, stdout, stderr);
    if (!scan.run)
        return scan.status;
    const ConsoleRequest& request = scan.request;
    Logger::instance().min_level = request.log_level;
    ff::init_ffmpeg_logging(static_cast<LogLevel>(request.log_level));
    // When inputs and output folder are both missing, only this message appears.
    if (request.inputs.empty()) {
        std::fputs("no input files\n\n", stderr);
        print_usage(stdout);
        return 2;
    }
    if (request.out_dir.empty()) {
        std::fputs("missing -o/--out <dir>\n\n", stderr);
        print_usage(stdout);
        return 2;
    }
    return run_request(request, stdout, cancel);
}

int run_guarded(int argc, char** argv, const StopSignals* signals) {
    try {
        return parse_and_run(argc, argv, signals ? signals->cancel_flag() : nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fatal: %s\n", e.what());
        // The flush may throw as well; swallowing that still lets the caller get status 1.
        try {
            Logger::instance().flush();
        } catch (const std::exception&) {
        }
        return 1;
    }
}

} // namespace vemo
