// The converter window's bottom panes: which one the task and the selection call for, the cut
// lists kept for the batch, and the Start time and End time fields kept in step with the panes.
#include "app/pane_host.h"

#include "app/job_list_view.h"
#include "app/main_window.h"
#include "app/start_checks.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"
#include "preview/edit_pane_window.h"
#include "preview/preview_window.h"
#include "shell/ui_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace vemo::gui {

namespace fs = std::filesystem;

bool is_trim_task(int task) {
    return task == static_cast<int>(TaskKind::trim) ||
           task == static_cast<int>(TaskKind::audio_trim);
}

bool uses_edit_pane(int task) {
    return is_trim_task(task) || is_merge_task(task);
}

bool is_audio_pane_task(int task) {
    return task == static_cast<int>(TaskKind::audio_trim) ||
           task == static_cast<int>(TaskKind::audio_merge);
}

QString format_trim_time(double seconds) {
    // Written as a negated comparison so that NaN gives an empty text too, along with negative
    // values.
    if (!(seconds >= 0.0))
        return {};
    // Rounding to whole milliseconds before splitting lets the carry reach the higher fields:
    // 59.9996 s becomes 60000 ms and prints as 00:01:00.000, not as 60 seconds.
    const long long ms = std::llround(seconds * 1000.0);
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return QString::fromLatin1(text);
}

std::vector<TimelinePart> batch_cut_parts(const PaneCutLists& cuts, int task,
                                          const std::vector<JobListRow>& rows) {
    std::vector<TimelinePart> parts;
    // Trim cuts are joined in row order, and a file with no stored cuts adds nothing to the
    // result.
    if (is_trim_task(task)) {
        for (const JobListRow& row : rows)
            if (const auto it = cuts.file_cuts.find(row.path); it != cuts.file_cuts.end())
                parts.insert(parts.end(), it->second.begin(), it->second.end());
    } else if (is_merge_task(task) && !cuts.merge_cuts.empty() &&
               cuts.merge_sources.size() == rows.size()) {
        // Merge cuts hold only for the exact inputs they were made from, in the same order.
        // Sources A, B against rows B, A return an empty list.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!(cuts.merge_sources[i] == rows[i].path))
                return parts;
        parts = cuts.merge_cuts;
    }
    return parts;
}

namespace {

// The first selected row of the list, 0 when none is selected.
std::size_t first_selected_row(const JobListView* list) {
    if (!list)
        return 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            return static_cast<std::size_t>(i);
    // This is also the index of a real first row, so callers compare it with the row count before
    // using it.
    return 0;
}

// A time field as pane seconds: an empty or malformed text is no bound (-1). Malformed texts
// are reported only when a batch starts.
double trim_bound(const QString& text) {
    std::int64_t us = 0;
    if (text.isEmpty() || !parse_time_field(text, us))
        return -1.0;
    return static_cast<double>(us) / 1000000.0;
}

} // namespace

// Picks the pane from the current state: none while busy or without rows, the edit pane for trim
// and merge tasks, and otherwise a preview of the selected row.
void MainWindow::sync_pane_to_selection() {
    const auto& rows = settings_->job_rows;
    if (busy_ || rows.empty()) {
        close_pane();
        return;
    }
    if (uses_edit_pane(settings_->task)) {
        open_edit_pane();
        return;
    }
    const std::size_t index = first_selected_row(job_list_);
    if (index < rows.size())
        open_preview(rows[index].path);
}

// Gathers the wanted inputs, closes a pane of the wrong sort, creates one if needed, then gives it
// the inputs with any stored cuts. Merging takes the path of each row, trimming only the selected
// one.
void MainWindow::open_edit_pane() {
    const int task = settings_->task;
    const bool audio_only = is_audio_pane_task(task);
    const bool merge = is_merge_task(task);
    const auto& rows = settings_->job_rows;
    std::vector<fs::path> paths;
    if (merge) {
        for (const JobListRow& row : rows)
            paths.push_back(row.path);
    } else if (!rows.empty()) {
        std::size_t index = first_selected_row(job_list_);
        if (index >= rows.size())
            index = 0;
        paths.push_back(rows[index].path);
    }

    if (preview_)
        close_pane();
    // The audio-only choice is made when the pane is constructed, so switching between video and
    // audio tasks needs a new pane.
    if (edit_pane_ && edit_pane_->pane().audio_only() != audio_only)
        close_pane();
    bool is_new = false;
    if (!edit_pane_) {
        // Held locally until construction succeeds; on an exception edit_pane_ stays null and the
        // log is not hidden.
        std::unique_ptr<EditPaneWindow> pane;
        try {
            pane = std::make_unique<EditPaneWindow>(*clipboard_, audio_only, client_,
                                                    services_.pane_audio);
        } catch (const std::exception& e) {
            log_warning("gui", "cannot open the edit pane: {}", e.what());
            show_info(TextId::cannot_preview_file);
            return;
        }
        // Both signals go through the mailbox instead of acting at once, so the pane is not
        // destroyed while it is still emitting its own close request.
        connect(pane.get(), &EditPaneWindow::edited, this,
                [this] { post_pane_message(kCutListChanged); });
        connect(pane.get(), &EditPaneWindow::close_requested, this,
                [this] { post_pane_message(kClosePane); });
        edit_pane_ = std::move(pane);
        pane_serial_ = ++panes_made_;
        log_->hide();
        is_new = true;
    }

    EditPane& pane = edit_pane_->pane();
    // The same inputs in an open pane need only a new layout; setting them again would disturb the
    // edits in progress.
    if (!is_new && pane.paths() == paths) {
        layout();
        return;
    }
    // Copied, since the pane's answer may replace what is stored.
    std::optional<std::vector<TimelinePart>> restore;
    if (merge) {
        if (cut_lists_.merge_sources == paths && !cut_lists_.merge_cuts.empty())
            restore = cut_lists_.merge_cuts;
    } else if (!paths.empty()) {
        if (const auto it = cut_lists_.file_cuts.find(paths[0]); it != cut_lists_.file_cuts.end())
            restore = it->second;
    }
    if (is_new || !merge) {
        const std::vector<TimelinePart> none;
        pane.set_sources(paths, restore ? &*restore : &none);
        // Clearing the remembered texts makes apply_trim_texts see filled-in fields as changed and
        // pass them to the pane. If both fields are empty it returns early and the new segment
        // stays as set_sources left it.
        if (!merge && !restore) {
            // The file's single segment comes from the Start time and End time fields.
            cut_lists_.remembered_start.clear();
            cut_lists_.remembered_end.clear();
            apply_trim_texts();
        }
    } else {
        // The open merge pane keeps its own segments for the inputs that stay and adds new ones
        // whole.
        pane.set_sources(paths, restore ? &*restore : nullptr);
    }
    // Brings the stored cuts in line with what the pane now holds, after its sources have changed.
    sync_edit_cut_list();
    layout();
}

void MainWindow::open_preview(const fs::path& path) {
    if (edit_pane_)
        close_pane();
    const bool trim = is_trim_task(settings_->task);
    // The file is already showing, so the summary, trim state and range are refreshed without
    // rebuilding the preview.
    if (preview_ && preview_->has_path(path)) {
        preview_->set_output_summary(build_output_summary());
        preview_->set_trim_enabled(trim);
        apply_trim_texts();
        return;
    }
    if (preview_)
        close_pane();
    std::unique_ptr<PreviewWindow> preview;
    // Stays false both when an exception is thrown and when create() reports failure, so the two
    // cases share one fallback below.
    bool made = false;
    try {
        preview = std::make_unique<PreviewWindow>(client_, path, build_output_summary(),
                                                  services_.pane_audio);
        made = preview->create();
    } catch (const std::exception& e) {
        log_warning("gui", "cannot open the preview: {}", e.what());
    }
    if (!made) {
        // Said in the log pane that stays in the pane's place: a box here would also pop up
        // unasked when a finished batch selects a file that failed.
        preview.reset();
        log_warning("gui", "{}: {}", display_path(path.filename()),
                    ui_text_utf8(TextId::cannot_preview_file));
        return;
    }
    connect(preview.get(), &PreviewWindow::trim_range_chosen, this,
            [this](qint64 in_ms, qint64 out_ms) { post_pane_message(kTrimRange, in_ms, out_ms); });
    connect(preview.get(), &PreviewWindow::close_requested, this,
            [this] { post_pane_message(kClosePane); });
    preview_ = std::move(preview);
    // The counter only goes up, so a message still queued from an earlier pane cannot match the
    // number of a later one.
    pane_serial_ = ++panes_made_;
    log_->hide();
    preview_->set_trim_enabled(trim);
    apply_trim_texts();
    layout();
}

void MainWindow::close_pane() {
    // Noted before the panes are released. The layout must run after that, because it sizes the
    // bottom card by which pane still exists.
    const bool had_pane = edit_pane_ || preview_;
    // Messages the closed pane queued are dropped by its number.
    pane_serial_ = 0;
    edit_pane_.reset();
    preview_.reset();
    if (log_ && log_->isHidden())
        log_->show();
    if (had_pane) {
        layout();
        update();
    }
}

// Copies the pane's segments into cut_lists_, which keeps them after the pane closes. Merge cuts
// are stored together with their inputs, trim cuts under the file's path.
void MainWindow::sync_edit_cut_list() {
    if (!edit_pane_)
        return;
    const EditPane& pane = edit_pane_->pane();
    std::vector<TimelinePart> cuts = pane.cut_list();
    if (is_merge_task(settings_->task)) {
        if (pane.is_edited()) {
            cut_lists_.merge_cuts = std::move(cuts);
            cut_lists_.merge_sources = pane.paths();
        } else {
            // An untouched pane leaves the batch to merge every input whole.
            cut_lists_.merge_cuts.clear();
            cut_lists_.merge_sources.clear();
        }
        return;
    }
    if (pane.paths().empty())
        return;
    const fs::path& key = pane.paths().front();
    // An empty list also removes the entry, so what is stored here has at least two segments. That
    // is why open_edit_pane turns to the time fields when it finds no entry.
    if (cuts.size() < 2)
        cut_lists_.file_cuts.erase(key); // a single segment lives in the time fields
    else
        cut_lists_.file_cuts[key] = std::move(cuts);
}

void MainWindow::on_cut_list_changed() {
    // Without an edit pane there is no cut list to read.
    if (!edit_pane_)
        return;
    sync_edit_cut_list();
    if (!is_trim_task(settings_->task))
        return;
    const std::vector<TimelinePart> cuts = edit_pane_->pane().cut_list();
    // Two or more segments cannot be shown as one start and one end, so -1 empties both fields.
    if (cuts.size() == 1)
        set_trim_texts(static_cast<double>(cuts[0].start_us) / 1000000.0,
                       static_cast<double>(cuts[0].end_us) / 1000000.0);
    else
        set_trim_texts(-1, -1);
}

void MainWindow::set_trim_texts(double start_s, double end_s) {
    settings_->start_time = format_trim_time(start_s);
    settings_->end_time = format_trim_time(end_s);
    if (auto* start = static_cast<QLineEdit*>(row_control(OptionRow::StartTime)))
        start->setText(settings_->start_time);
    if (auto* end = static_cast<QLineEdit*>(row_control(OptionRow::EndTime)))
        end->setText(settings_->end_time);
    // Remembering the texts just written keeps apply_trim_texts from sending them back to the edit
    // pane. They are rounded to milliseconds: a start of 1234567 us shows as 00:00:01.235, and
    // sending that back would move the cut.
    cut_lists_.remembered_start = settings_->start_time;
    cut_lists_.remembered_end = settings_->end_time;
}

void MainWindow::apply_trim_texts() {
    if (!preview_ && !edit_pane_)
        return;
    auto* start_edit = static_cast<QLineEdit*>(row_control(OptionRow::StartTime));
    auto* end_edit = static_cast<QLineEdit*>(row_control(OptionRow::EndTime));
    const QString start_text = start_edit ? start_edit->text() : QString();
    const QString end_text = end_edit ? end_edit->text() : QString();
    if (edit_pane_) {
        if (!is_trim_task(settings_->task))
            return;
        // Leaving a field without changing it must not reset the segments made in the edit pane.
        // The preview has no such check and gets the range each time.
        if (start_text == cut_lists_.remembered_start && end_text == cut_lists_.remembered_end)
            return;
        cut_lists_.remembered_start = start_text;
        cut_lists_.remembered_end = end_text;
    }
    const double start = trim_bound(start_text);
    const double end = trim_bound(end_text);
    if (edit_pane_) {
        edit_pane_->pane().set_trim_range(start, end);
        // The range may have changed the pane's segments, so the stored list is read from it
        // again.
        sync_edit_cut_list();
    } else {
        preview_->set_trim_range(start, end);
    }
}

void MainWindow::post_pane_message(int type, qint64 a, qint64 b) {
    // The number is taken when posting, so it names the pane that was open at that moment.
    mailbox_.post(type, PaneMessage{pane_serial_, a, b});
}

bool MainWindow::pane_message_current(QEvent* event, PaneMessage* message) const {
    const auto* tagged = dynamic_cast<platform::PayloadEvent<PaneMessage>*>(event);
    if (!tagged) {
        // An untagged message speaks of whichever pane is open.
        *message = PaneMessage{pane_serial_};
        return true;
    }
    *message = tagged->payload;
    // If pane 3 posts a message and pane 4 has opened before it arrives, 3 differs from 4 and the
    // result is false. After close_pane the number is 0, which rejects tagged messages until
    // another pane opens.
    return pane_serial_ != 0 && tagged->payload.pane == pane_serial_;
}

void MainWindow::place_bottom_pane(const QRect& content) {
    // The preview takes its bounds directly, so they are mirrored here; place() does that itself
    // for the edit pane.
    if (preview_)
        preview_->set_bounds(mirrored(content));
    if (edit_pane_) {
        place(edit_pane_.get(), content);
        edit_pane_->show();
    }
}

namespace {

// Calls back when a watched field loses the keyboard focus.
class FocusOutWatch : public QObject {
public:
    explicit FocusOutWatch(std::function<void()> lost) : lost_(std::move(lost)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            lost_();
        // Returning false lets the field still handle its own focus event.
        return false;
    }

private:
    std::function<void()> lost_;
};

} // namespace

// Applying the texts on focus loss, not on each keystroke, keeps a half-typed time from moving the
// range. The fields do not own the filter, so the member must keep it alive.
void MainWindow::watch_trim_fields() {
    trim_focus_watch_ = std::make_unique<FocusOutWatch>([this] { apply_trim_texts(); });
    for (OptionRow row : {OptionRow::StartTime, OptionRow::EndTime})
        if (QWidget* field = row_control(row))
            field->installEventFilter(trim_focus_watch_.get());
}

} // namespace vemo::gui
