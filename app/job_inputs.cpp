/*
 * Feeds files into the job list and carries out the window's button and menu commands. Dialogs,
 * drops and folder walks all end in add_paths, which extends settings_->job_rows and then calls
 * refresh_job_list. Removing and clearing finish with the same call, because the list view holds
 * one item per row of that vector and must be rebuilt when the count changes. Handlers that change
 * the list return at once while busy_ is set. The last part turns the Size box and the shown
 * choices into settings and summary texts.
 */
#include "app/job_inputs.h"

#include "app/control_ids.h"
#include "app/job_list_view.h"
#include "app/start_checks.h"
#include "app/themed_combo.h"
#include "app/user_guide.h"
#include "engine/batch/file_types.h"
#include "engine/runtime/logger.h"
#include "preview/output_summary.h"
#include "shell/ui_text.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vemo::gui {

namespace {
// "Select a folder of media files": the Add Folder picker chooses a folder, not files.
constexpr TextId kMediaFolderTitleText = TextId::select_media_folder;
} // namespace

namespace fs = std::filesystem;

// Reads the parts in pairs, label then patterns, so a last label without patterns is left out.
// "Video|*.mp4;*.mkv" becomes "Video (*.mp4 *.MP4 *.mkv *.MKV)".
QString qt_file_filter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (pattern == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            patterns << pattern;
            // A pattern without lower-case letters equals its twin and is listed once.
            if (pattern.toUpper() != pattern)
                patterns << pattern.toUpper();
        }
        // The two-string form of arg fills both places in one pass, so a "%2" inside the label is
        // not taken for a placeholder.
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
}

// The lambdas capture nothing, so they keep no reference to `s` and may outlive it. A cancelled
// dialog gives an empty vector or nullopt, which the handlers below treat as nothing to do.
void add_desktop_pickers(WindowServices& s) {
    s.pick_files = [](QWidget* owner, const QString& title, const QString& filter,
                      const QString& start, bool multiple) {
        std::vector<fs::path> chosen;
        if (multiple) {
            for (const QString& name : QFileDialog::getOpenFileNames(owner, title, start, filter))
                chosen.emplace_back(name.toStdString());
        } else if (const QString name = QFileDialog::getOpenFileName(owner, title, start, filter);
                   !name.isEmpty()) {
            chosen.emplace_back(name.toStdString());
        }
        return chosen;
    };
    s.pick_folder = [](QWidget* owner, const QString& title) -> std::optional<fs::path> {
        const QString folder = QFileDialog::getExistingDirectory(owner, title);
        if (folder.isEmpty())
            return std::nullopt;
        return fs::path(folder.toStdString());
    };
    s.open_folder = [](const fs::path& folder) {
        return QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
}

std::vector<fs::path> task_inputs_under(const fs::path& folder, TaskKind task) {
    std::vector<fs::path> found;
    std::error_code ec;
    // The error_code forms are used throughout the walk, so a failure ends it through `ec` instead
    // of throwing into the event loop. If the start folder cannot be opened, the loop body never
    // runs and the result is empty.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code type_error;
        // The name test runs only for regular files, so a folder called "clip.mp4" is not
        // collected, though the walk still goes into it.
        if (it->is_regular_file(type_error) && is_input_for_task(it->path(), task))
            found.push_back(it->path());
        if (type_error) {
            // Handing the error to `ec` lets the single warning after the loop report it; what was
            // found so far is still returned.
            ec = type_error;
            break;
        }
    }
    if (ec)
        log_warning("gui", "cannot read '{}': {}", folder.string(), ec.message());
    return found;
}

// Sorts the new paths among themselves and appends them, so rows already queued keep their places.
// With `recurse` false a folder is only logged and skipped. A file named directly is taken
// whatever the task; the task test applies to files found in folders.
void MainWindow::add_paths(const std::vector<fs::path>& paths, bool recurse) {
    if (busy_)
        return;
    const TaskKind task = task_from_index(settings_->task);
    std::vector<fs::path> collected;
    for (const fs::path& path : paths) {
        // A path that cannot be examined leaves `ec` set, fails both tests below and is logged;
        // the other paths are still added.
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (!ec && fs::is_regular_file(status)) {
            collected.push_back(path);
        } else if (!ec && fs::is_directory(status)) {
            if (recurse) {
                std::vector<fs::path> found = task_inputs_under(path, task);
                collected.insert(collected.end(), found.begin(), found.end());
            } else {
                log_warning("gui", "skipping directory '{}'", path.string());
            }
        } else {
            log_warning("gui", "skipping '{}': not a file or directory", path.string());
        }
    }
    // unique removes only neighbours, so the sort must come first. A file dropped together with
    // its own folder is collected twice and becomes one row here.
    std::sort(collected.begin(), collected.end());
    collected.erase(std::unique(collected.begin(), collected.end()), collected.end());

    auto& rows = settings_->job_rows;
    std::size_t appended = 0;
    for (fs::path& path : collected) {
        // Paths are compared as written, without touching the disk, so two spellings of one file
        // count as two rows.
        const bool known = std::any_of(rows.begin(), rows.end(),
                                       [&](const JobListRow& row) { return row.path == path; });
        if (!known) {
            // The path can be moved out because `collected` is not read again after this loop.
            rows.push_back({std::move(path), {}, JobListRow::kWaiting, 0.0});
            ++appended;
        }
    }
    refresh_job_list();
    if (appended > 0) {
        // The number shown is the length of the whole queue, not of this addition: 2 files added
        // to 3 show 5.
        status_->setText(QStringLiteral("%1 (%2)").arg(ui_text(TextId::ready)).arg(rows.size()));
        log_info("gui", "added {} file(s), {} queued", appended, rows.size());
    } else {
        log_warning("gui", "no new matching files were added");
    }
}

// The subtitle task gets its own title and filter; the other tasks share the media ones. `recurse`
// is false since this dialog gives files.
void MainWindow::on_add_files() {
    if (busy_ || !services_.pick_files)
        return;
    const bool subtitles = task_from_index(settings_->task) == TaskKind::subtitle_sync;
    const QString filter = qt_file_filter(
        ui_text(subtitles ? TextId::subtitle_files_filter : TextId::media_files_filter));
    const std::vector<fs::path> chosen = services_.pick_files(
        this, ui_text(subtitles ? TextId::add_files : TextId::select_media_files), filter,
        QString(), true);
    if (!chosen.empty())
        add_paths(chosen, false);
}

void MainWindow::on_add_folder() {
    if (busy_ || !services_.pick_folder)
        return;
    if (const auto folder = services_.pick_folder(this, ui_text(kMediaFolderTitleText)))
        add_paths({*folder}, true);
}

// Drops may mix files and folders, so folders are walked here.
void MainWindow::on_drop_paths(const std::vector<fs::path>& paths) {
    if (!busy_ && !paths.empty())
        add_paths(paths, true);
}

// Any kind of URL is accepted at this point; dropEvent keeps the local ones, and on_drop_paths
// turns the drop away while a batch runs.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<fs::path> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.emplace_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    on_drop_paths(paths);
}

void MainWindow::on_remove_selected() {
    if (busy_ || !job_list_)
        return;
    const int index = job_list_->currentRow();
    const QList<QListWidgetItem*> selected = job_list_->selectedItems();
    // The current row can outlive the selection, so both are checked: without a highlighted row
    // nothing is removed. The index works for job_rows because the list shows its rows in the same
    // order.
    if (selected.isEmpty() || index < 0 ||
        static_cast<std::size_t>(index) >= settings_->job_rows.size())
        return;
    settings_->job_rows.erase(settings_->job_rows.begin() + index);
    refresh_job_list();
    status_->setText(
        ui_text(settings_->job_rows.empty() ? TextId::drop_media_here : TextId::ready));
}

void MainWindow::on_clear_files() {
    if (busy_)
        return;
    settings_->job_rows.clear();
    refresh_job_list();
    set_overall_progress(0);
    status_->setText(ui_text(TextId::drop_media_here));
}

void MainWindow::on_choose_output_folder() {
    if (busy_ || !services_.pick_folder)
        return;
    const auto folder = services_.pick_folder(this, ui_text(TextId::select_output_folder));
    if (!folder)
        return;
    // The setting and the edit change together, since on_open_output_folder reads the edit back
    // into the setting.
    settings_->outdir = *folder;
    output_edit_->setText(QString::fromStdString(folder->string()));
    settings_->save();
}

void MainWindow::on_choose_subtitle_file() {
    if (busy_ || !services_.pick_files)
        return;
    const std::string current = settings_->subtitle_file.string();
    // The dialog opens at the present subtitle file, unless its path has 32768 bytes or more; then
    // it starts with no given place.
    const QString start = current.size() < 32768 ? QString::fromStdString(current) : QString();
    const std::vector<fs::path> chosen =
        services_.pick_files(this, ui_text(TextId::subtitle_file),
                             qt_file_filter(ui_text(TextId::subtitle_files_filter)), start, false);
    if (chosen.empty())
        return;
    settings_->subtitle_file = chosen.front();
    // The cast is unchecked: the control stored for the SubtitleFile row must stay a QLineEdit.
    static_cast<QLineEdit*>(row_controls_[static_cast<int>(OptionRow::SubtitleFile)])
        ->setText(QString::fromStdString(chosen.front().string()));
    settings_->save();
}

void MainWindow::on_open_output_folder() {
    // The folder as typed, before any batch has read the edit into the settings.
    if (output_edit_)
        settings_->outdir = output_edit_->text().toStdString();
    if (settings_->outdir.empty()) {
        show_info(TextId::choose_output_folder_first);
        return;
    }
    std::error_code ec;
    // The error_code form makes a folder that cannot be examined count as missing instead of
    // throwing.
    if (!fs::is_directory(settings_->outdir, ec)) {
        show_info(TextId::output_folder_missing);
        return;
    }
    if (services_.open_folder && !services_.open_folder(settings_->outdir)) {
        const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(settings_->outdir.string()));
        services_.tell(this, open_failure_text(folder), ui_text(TextId::vemo_media_studio),
                       QMessageBox::Warning);
    }
}

// Must follow each change in the number or order of rows. It also resets the painted caches to the
// new length, so values remembered for an old row are not compared with another row that took its
// index.
void MainWindow::refresh_job_list() {
    if (!job_list_)
        return;
    const std::size_t n = settings_->job_rows.size();
    painted_status_.assign(n, 0);
    painted_percent_.assign(n, -1);
    {
        // One pane decision for the whole new list, not one per item.
        const QSignalBlocker quiet(job_list_);
        job_list_->set_rows(&settings_->job_rows);
    }
    for (std::size_t i = 0; i < n; ++i)
        redraw_job_row(i, true);
    // Runs after the blocker's scope has ended, so signals from the list work again and the pane
    // follows the rebuilt list.
    sync_pane_to_selection();
}

// Repaints one row only if its status or whole percent has changed since the last request.
// Progress going from 0.421 to 0.424 stays at 42 and costs nothing; 0.426 rounds to 43 and
// repaints. `force` skips the comparison.
void MainWindow::redraw_job_row(std::size_t index, bool force) {
    const auto& rows = settings_->job_rows;
    if (!job_list_ || index >= rows.size())
        return;
    const int percent = static_cast<int>(std::lround(rows[index].progress * 100));
    if (painted_status_.size() < rows.size()) {
        // Rows added since the caches were sized start at -1 percent, which no progress of zero or
        // more can equal, so their first call repaints.
        painted_status_.resize(rows.size(), 0);
        painted_percent_.resize(rows.size(), -1);
    }
    if (!force && painted_status_[index] == rows[index].status &&
        painted_percent_[index] == percent)
        return;
    painted_status_[index] = rows[index].status;
    painted_percent_[index] = percent;
    if (QListWidgetItem* item = job_list_->item(static_cast<int>(index)))
        job_list_->viewport()->update(job_list_->visualItemRect(item));
}

// Button and menu ids of one action share a handler. True means that the id belongs here, even if
// the handler then did nothing; false leaves it to the caller.
bool MainWindow::run_command(int id) {
    switch (id) {
    case kAddFilesButton:
    case kMenuAddFiles:
        on_add_files();
        return true;
    case kAddFolderButton:
    case kMenuAddFolder:
        on_add_folder();
        return true;
    case kRemoveButton:
    case kMenuRemove:
        on_remove_selected();
        return true;
    case kClearButton:
    case kMenuClear:
        on_clear_files();
        return true;
    case kOutputBrowseButton:
        on_choose_output_folder();
        return true;
    case kStartButton:
    case kMenuStart:
        on_start();
        return true;
    case kCancelButton:
    case kMenuCancel:
        on_cancel();
        return true;
    case kOpenOutputButton:
    case kMenuOpenOutput:
        on_open_output_folder();
        return true;
    case kSubtitleBrowseButton:
        on_choose_subtitle_file();
        return true;
    default:
        return false;
    }
}

void MainWindow::connect_commands() {
    for (OwnerButton* button : buttons_) {
        const int id = button->control_id();
        if (id == kMontageButton)
            continue; // the montage button has its own connection
        // `id` is captured by value because it ends with each turn of the loop; `this` as context
        // drops the connection with the window.
        connect(button, &QAbstractButton::clicked, this, [this, id] { run_command(id); });
    }
}

// ---- the Size box and the output summaries ----

void MainWindow::on_size_preset_changed() {
    if (busy_)
        return;
    const int size = static_cast<int>(OptionRow::Size);
    auto* box = static_cast<ThemedCombo*>(row_controls_[size]);
    auto* width = static_cast<QLineEdit*>(row_extra1_[size]);
    auto* height = static_cast<QLineEdit*>(row_extra2_[size]);
    // A box with no current item reports -1, which becomes preset 0. Index 6 is the custom size.
    settings_->size_preset = std::clamp(box->currentIndex(), 0, 6);
    // The custom size copies the edits into the settings; the other presets go the opposite way
    // and overwrite the edits. A preset dimension of 0 is stored and shown as empty text.
    if (settings_->size_preset == 6) {
        settings_->width = width->text();
        settings_->height = height->text();
    } else {
        const SizePreset d = size_preset_dimensions(settings_->size_preset);
        settings_->width = d.width > 0 ? QString::number(d.width) : QString();
        settings_->height = d.height > 0 ? QString::number(d.height) : QString();
        width->setText(settings_->width);
        height->setText(settings_->height);
    }
    update_option_rows();
    settings_->save();
    sync_pane_to_selection(); // an open preview gets the new output summary
}

QString MainWindow::size_summary() const {
    // The qualified name is needed: inside the class a plain size_summary would find this member,
    // which takes no argument.
    return vemo::gui::size_summary(*settings_);
}

OutputSummary MainWindow::build_output_summary() const {
    auto shown = [&](OptionRow row) {
        return static_cast<QComboBox*>(row_controls_[static_cast<int>(row)])->currentText();
    };
    // The codec and preset names are passed as the boxes show them, so the summary uses the same
    // words as the window.
    ShownChoices choices{shown(OptionRow::VideoCodec), shown(OptionRow::AudioCodec),
                         shown(OptionRow::Preset), row_visible(OptionRow::TargetSize)};
    return vemo::gui::build_output_summary(*settings_, choices);
}

} // namespace vemo::gui
