/*
 * Runs a batch of conversions beside the user interface. on_start() plans the jobs, rebuilds the
 * list and hands a shared RunContext to a coordinator thread, whose pool tasks write their states
 * into it under its mutex. on_progress_timer() copies those states into the visible rows, and
 * on_batch_finished() joins the thread, takes the final results and drops the context. Cancelling
 * only sets a flag for the jobs; the batch still ends through the coordinator.
 */
#include "app/batch_run.h"

#include "app/job_list_view.h"
#include "app/main_window.h"
#include "app/start_checks.h"
#include "engine/batch/job_runner.h"
#include "engine/batch/planner.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/thread_pool.h"
#include "engine/runtime/worker_count.h"
#include "shell/ui_text.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

namespace vemo::gui {

// Takes args by value, so the jobs and options live on this thread's stack. The tasks refer to
// them by reference, which holds because the pool is joined before the function returns.
void coordinate_batch(BatchThreadArgs args) {
    RunContext& run = *args.context;
    // An exception that left a thread's function would end the program, so it is caught and logged
    // here.
    try {
        const unsigned machine =
            args.machine_threads ? args.machine_threads : default_worker_count();
        // The machine's threads are split between jobs running side by side and the threads inside
        // one job; a concurrency of 0 is raised to 1 first.
        const ThreadDivision division =
            divide_threads(machine, args.jobs.size(), std::max(1u, args.concurrency));
        const int threads = static_cast<int>(division.job_threads);
        const CancelToken* cancel = run.cancel.get();
        // Declared before the pool, so the futures outlive the workers that fill them.
        std::vector<std::future<JobResult>> results;
        results.reserve(args.jobs.size());
        {
            ThreadPool pool(division.workers);
            for (std::size_t i = 0; i < args.jobs.size(); ++i) {
                const Job& job = args.jobs[i];
                // True when the planner made this job's output folder itself; run_job() is told
                // so.
                const bool folder_created =
                    std::find(args.created_folders.begin(), args.created_folders.end(),
                              job.output) != args.created_folders.end();
                // Each job says itself when it starts and how it ended, so that a row shows its
                // state as it is rather than in the order the results are collected.
                results.push_back(pool.submit([context = args.context, &job, &args, i, threads,
                                               cancel, folder_created] {
                    RunContext& shared = *context;
                    {
                        // Held just for this write. Keeping it during run_job() would make the
                        // other jobs and the window's timer wait for a whole conversion.
                        std::lock_guard lock(shared.mutex);
                        shared.statuses[i] = JobListRow::kRunning;
                    }
                    JobResult result = run_job(job, args.options, shared.tracker.get(),
                                               shared.entries[i], threads, cancel, folder_created);
                    // Read after the job has ended. A job that succeeded counts as done even if
                    // cancel came meanwhile; one that did not succeed counts as cancelled when the
                    // flag is set, and as failed otherwise.
                    const bool cancelled = cancel->is_cancelled();
                    std::lock_guard lock(shared.mutex);
                    shared.statuses[i] = result.ok   ? JobListRow::kDone
                                         : cancelled ? JobListRow::kCancelled
                                                     : JobListRow::kFailed;
                    // An empty result path leaves outputs[i] empty, and on_batch_finished() then
                    // keeps the planned name in the row.
                    if (result.ok && !result.output.empty())
                        shared.outputs[i] = result.output;
                    if (shared.statuses[i] == JobListRow::kFailed) {
                        shared.reasons[i] = result.message;
                        ++shared.failed;
                    }
                    ++shared.collected;
                    return result;
                }));
            }
            // get() waits for the job and rethrows an exception stored in its future, which leads
            // to the handler below.
            for (auto& result : results)
                result.get();
        } // the pool's workers finish and are joined here
    } catch (const std::exception& e) {
        // The pool is gone by now, so no task still reads the jobs or the options.
        log_error("gui", "batch failed: {}", e.what());
    }
    bool notify = false;
    {
        // The flags change and notify is read under one lock; the event is posted after the lock
        // is released.
        std::lock_guard lock(run.mutex);
        run.running = false;
        run.finished = true;
        notify = run.notify;
    }
    if (notify)
        args.window.post(
            std::make_unique<QEvent>(platform::private_event_type(args.finished_event)));
}

// Walks rows and jobs together, so the jobs have to come in the order of their rows. With A done
// and B, C waiting, jobs for B and C give job_rows {1, 2}. A merge of B and C is one job whose
// input is B: B's row stays and C's goes.
std::vector<JobListRow> batch_rows(const std::vector<JobListRow>& rows,
                                   const std::vector<Job>& jobs,
                                   std::vector<std::size_t>& job_rows) {
    std::vector<JobListRow> shown;
    job_rows.clear();
    std::size_t next = 0;
    for (const JobListRow& row : rows) {
        // A done row uses up no job, even if its path equals the next job's input.
        if (row.status == JobListRow::kDone) {
            shown.push_back(row);
            continue;
        }
        if (next < jobs.size() && jobs[next].input == row.path) {
            // The size before the push is the index the new row will get.
            job_rows.push_back(shown.size());
            shown.push_back({jobs[next].input, jobs[next].output, JobListRow::kWaiting, 0.0});
            ++next;
        }
    }
    // Jobs that matched no row are appended, so job_rows ends with exactly one index per job.
    for (; next < jobs.size(); ++next) {
        job_rows.push_back(shown.size());
        shown.push_back({jobs[next].input, jobs[next].output, JobListRow::kWaiting, 0.0});
    }
    return shown;
}

// Each check that fails shows a message and returns before the list is changed or the window is
// marked busy. Controls are stored into the settings first, because check_start() and the planner
// read the settings.
void MainWindow::on_start() {
    if (busy_) {
        show_info(TextId::batch_already_running);
        return;
    }
    close_pane();
    store_controls_into_settings();
    StartPlan plan;
    if (const std::optional<TextId> message = check_start(*settings_, row_visible_, plan)) {
        show_info(*message);
        return;
    }
    // Uses the rows as they are before batch_rows() replaces them below.
    plan.options.parts = batch_cut_parts(cut_lists_, plan.task, settings_->job_rows);

    std::vector<Job> jobs;
    std::vector<std::filesystem::path> created;
    bool planned = false;
    try {
        planned =
            plan_batch(plan.task, plan.inputs, settings_->outdir, plan.options, jobs, &created);
    } catch (const std::exception& e) {
        log_warning("gui", "cannot plan the batch: {}", e.what());
        jobs.clear();
        planned = true; // nothing planned: told as an empty list below
    }
    if (!planned) {
        show_info(TextId::choose_output_folder_first);
        return;
    }
    if (jobs.empty()) {
        show_info(TextId::add_media_file_first);
        return;
    }

    // Busy before the rows are replaced, so that the new list opens no pane during the batch.
    set_running(true);
    auto run = std::make_shared<RunContext>();
    const std::size_t done_before = settings_->job_rows.size();
    settings_->job_rows = batch_rows(settings_->job_rows, jobs, run->rows);
    // Each job has one row, so what exceeds the job count was done earlier: 5 rows with 3 jobs
    // leave 2 kept. done_before is the length of the old list.
    if (const std::size_t kept = settings_->job_rows.size() - jobs.size(); kept > 0)
        log_info("gui", "{} of {} file(s) are done already and are not converted again", kept,
                 done_before);
    refresh_job_list();
    settings_->save();

    run->tracker = std::make_shared<ProgressTracker>();
    run->cancel = std::make_shared<CancelToken>();
    // Sized before the thread starts, because the tasks write to element i and do not grow the
    // vectors.
    run->statuses.assign(jobs.size(), JobListRow::kWaiting);
    run->reasons.assign(jobs.size(), {});
    run->outputs.assign(jobs.size(), {});
    for (const Job& job : jobs)
        run->entries.push_back(run->tracker->add(job.input.filename().string(), 0));
    // Set without the lock, as no other thread knows the context yet.
    run->running = true;
    run_ = run;
    set_overall_progress(0);
    status_->setText(ui_text(TextId::working));

    // Raised to 1 before the cast; a negative setting would otherwise turn into a huge unsigned
    // number.
    const unsigned concurrency = static_cast<unsigned>(std::max(1, settings_->jobs));
    log_info("gui", "starting batch: {} file(s), {} worker(s), task='{}'", jobs.size(),
             std::min<std::size_t>(jobs.size(), concurrency), task_display_name(plan.task));

    // Moves the jobs and options away, so neither may be read after this. The final 0 lets
    // coordinate_batch() use default_worker_count().
    BatchThreadArgs args{run,
                         mailbox_,
                         kBatchFinished,
                         std::move(plan.options),
                         std::move(jobs),
                         std::move(created),
                         concurrency,
                         0};
    try {
        // Assigning over a thread that is still joinable would end the program;
        // on_batch_finished() and stop_batch() join it.
        coordinator_ = std::thread(coordinate_batch, std::move(args));
    } catch (const std::system_error& e) {
        // No thread could be started and no end event will come, so the busy state is undone here.
        log_error("gui", "batch failed: {}", e.what());
        run_.reset();
        set_running(false);
        status_->setText(ui_text(TextId::ready));
        sync_pane_to_selection();
    }
}

void MainWindow::on_progress_timer() {
    // Comes before the test for a running batch, so log lines are shown while the window is idle
    // too.
    drain_log();
    if (!busy_ || !run_)
        return;
    std::vector<int> statuses;
    std::vector<std::string> reasons;
    {
        // Copies under the lock and redraws without it, so painting does not hold up the jobs.
        // run_->rows and run_->entries need no lock, as they are complete before the thread
        // starts.
        std::lock_guard lock(run_->mutex);
        statuses = run_->statuses;
        reasons = run_->reasons;
    }
    auto& rows = settings_->job_rows;
    const std::size_t jobs = run_->rows.size();
    std::size_t done = 0;
    double sum = 0;
    for (std::size_t i = 0; i < jobs; ++i) {
        const std::size_t r = run_->rows[i];
        if (r >= rows.size())
            continue;
        const int status = i < statuses.size() ? statuses[i] : 0;
        const int entry = i < run_->entries.size() ? run_->entries[i] : 0;
        const ProgressTracker::EntryStatus progress = run_->tracker->entry_status(entry);
        rows[r].status = status;
        if (i < reasons.size())
            rows[r].reason = reasons[i];
        // A done job shows a full bar whatever fraction the tracker holds.
        rows[r].progress = status == JobListRow::kDone ? 1.0 : progress.fraction;
        // Done, failed and cancelled are 2, 3 and 4, so this counts the jobs that have ended in
        // one way or another.
        if (status >= JobListRow::kDone)
            ++done;
        sum += rows[r].progress;
        redraw_job_row(r, false);
    }
    // The mean of the rows in thousandths: four jobs at 1.0, 0.5, 0 and 0 give 1.5 / 4 * 1000 =
    // 375.
    set_overall_progress(jobs == 0 ? 0 : static_cast<int>(std::lround(sum / jobs * 1000)));
    if (done < jobs)
        status_->setText(
            QStringLiteral("%1  %2/%3").arg(ui_text(TextId::working)).arg(done).arg(jobs));
}

void MainWindow::on_batch_finished() {
    // Joined first, so the coordinator has left the shared state before the results are taken, and
    // coordinator_ is free for the next start.
    if (coordinator_.joinable())
        coordinator_.join();
    auto& rows = settings_->job_rows;
    std::vector<std::size_t> batch;
    if (run_) {
        std::lock_guard lock(run_->mutex);
        for (std::size_t i = 0; i < run_->rows.size() && i < run_->statuses.size(); ++i) {
            const std::size_t r = run_->rows[i];
            if (r >= rows.size())
                continue;
            // Remembers the rows of this batch for the summary and the merge preview below.
            batch.push_back(r);
            rows[r].status = run_->statuses[i];
            rows[r].reason = run_->reasons[i];
            if (rows[r].status == JobListRow::kDone)
                rows[r].progress = 1.0;
            if (i < run_->outputs.size() && !run_->outputs[i].empty())
                rows[r].output = run_->outputs[i];
        }
        run_->notify = false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        redraw_job_row(i, true);
    set_running(false);
    // The summary counts this batch; rows done by an earlier one are not counted again.
    int ok = 0, failed = 0, cancelled = 0;
    // Each comparison adds 0 or 1. A job still marked waiting or running, after a failure of the
    // coordinator, enters none of the three sums.
    for (const std::size_t r : batch) {
        ok += rows[r].status == JobListRow::kDone;
        failed += rows[r].status == JobListRow::kFailed;
        cancelled += rows[r].status == JobListRow::kCancelled;
    }
    QString line = QStringLiteral("%1: %2   %3: %4")
                       .arg(ui_text(TextId::succeeded))
                       .arg(ok)
                       .arg(ui_text(TextId::failed_count))
                       .arg(failed);
    if (cancelled > 0)
        line += QStringLiteral("   %1: %2").arg(ui_text(TextId::cancelled)).arg(cancelled);
    status_->setText(line);
    if (ok > 0)
        set_overall_progress(1000);
    log_info("gui", "batch finished: {} ok, {} failed, {} cancelled", ok, failed, cancelled);
    // Must follow the block above: the lock there belongs to a mutex inside this context and has
    // to be released first.
    run_.reset();
    sync_pane_to_selection();
    // The first row of the batch holds a merge's result. The file test takes an error code, so a
    // path that cannot be read skips the preview and does not throw.
    if (ok > 0 && is_merge_task(settings_->task) && !batch.empty() &&
        !rows[batch.front()].output.empty()) {
        const std::filesystem::path merged = rows[batch.front()].output;
        std::error_code ec;
        if (std::filesystem::is_regular_file(merged, ec))
            open_preview(merged); // the merged result at once
    }
}

// Asks the jobs to stop and returns at once; the window stays busy until on_batch_finished(). The
// buttons are disabled so that the request is not repeated meanwhile.
void MainWindow::on_cancel() {
    if (!busy_)
        return;
    if (run_) {
        run_->cancel->cancel();
        std::lock_guard lock(run_->mutex);
        run_->cancel_requested = true;
    }
    toolbar_[5]->setEnabled(false);
    cancel_->setEnabled(false);
    status_->setText(ui_text(TextId::cancelling));
    log_info("gui", "cancellation requested");
}

// Unlike on_cancel(), waits on the calling thread until the running jobs have ended. It works
// without a batch too, and leaves the rows and the status line alone.
void MainWindow::stop_batch() {
    if (run_) {
        run_->cancel->cancel();
        std::lock_guard lock(run_->mutex);
        run_->cancel_requested = true;
    }
    if (coordinator_.joinable())
        coordinator_.join();
}

} // namespace vemo::gui
