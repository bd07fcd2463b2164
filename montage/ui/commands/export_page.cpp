// The Export page's own commands: reading its controls into the project, choosing the output
// file, starting the export thread and showing its stages, progress, log and outcome.
#include "montage/ui/commands/export_page.h"

#include "engine/runtime/logger.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/render/montage_export.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/window/montage_window.h"
#include "shell/bidi_text.h"
#include "shell/ui_text.h"
#include "shell/utf8_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fmt/format.h>
#include <system_error>

namespace vemo::gui {
namespace {

namespace m = montage_message;

// Goes through UTF-16 both ways, so a name outside the platform's narrow encoding reaches the
// screen unchanged.
QString path_text(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}

// The table is indexed by the number of montage::ExportStage, which the export thread sends cast
// to int, so its order must follow that enum. Index 5 is the rendering stage that the progress
// code singles out; a number outside 0 to 6 gives an empty text.
QString stage_text(int stage) {
    static constexpr TextId ids[] = {TextId::checking_source_files,
                                     TextId::opening_video_encoder,
                                     TextId::preparing_titles_and_effects,
                                     TextId::opening_source_videos,
                                     TextId::seeking_to_first_frames,
                                     TextId::rendering_stage,
                                     TextId::finishing_file};
    return stage >= 0 && stage <= 6 ? ui_text(ids[stage]) : QString();
}

QString timecode(double seconds) {
    return from_utf8(format_timecode(seconds, false));
}

// Takes the result of control() directly: a control that was not found is skipped.
void set_enabled(QWidget* w, bool on) {
    if (w)
        w->setEnabled(on);
}

// An existing output is replaced only after a Yes (No is the default): its name may come from a
// project file made elsewhere or be typed, and the old file may be someone's only copy.
bool confirm_replacing_output(MontageWindow& w) {
    const std::filesystem::path& output = w.project.export_output;
    std::error_code ec;
    // The path last confirmed, by the save dialog or by an earlier start, is not asked about
    // again, so a second export to the same name starts without a question.
    if (output == w.export_output_confirmed || !std::filesystem::exists(output, ec))
        return true;
    const QString text = ui_text(TextId::replace_existing_output) + QStringLiteral("\n\n") +
                         isolated(path_text(output));
    // With no asker installed the answer counts as No, and an existing file stays.
    return w.asker &&
           w.asker(w.window(), Question{ui_text(TextId::vemo_montage_studio), text, {}, {}});
}

} // namespace

bool parse_whole_number(const QString& text, int& out) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    int digits = 0;
    // The cap at 2^40 is applied after each digit, so a text of any length cannot overflow long
    // long. It lies well above INT_MAX, so the clamp below still sees that the number was too
    // large.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
        value = std::min<long long>(value * 10 + (text[i].unicode() - u'0'), 1LL << 40);
    // Leaves before `out` is written: "-" has no digit, and "12a" stops at index 2 of 3. A
    // trailing blank is refused for the same reason.
    if (digits == 0 || i != text.size())
        return false;
    value = negative ? -value : value;
    // The sign is applied first, so "-99999999999" ends at INT_MIN and the same digits without the
    // sign at INT_MAX.
    out = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    return true;
}

void pack_export_progress(double fraction, double remaining_seconds, int& permille,
                          long long& remaining_ms) {
    // std::clamp would let a NaN through to lround, so it is replaced first. An infinite fraction
    // becomes 0 here too, not 1.
    if (!std::isfinite(fraction))
        fraction = 0;
    // For example, a fraction of 0.4567 gives 456.7 and so 457 per mille.
    permille = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000.0));
    const double ms =
        std::isfinite(remaining_seconds) ? std::max(remaining_seconds, 0.0) * 1000.0 : 0.0;
    // 86400000 ms is 24 hours. An estimate beyond it is sent as 0, which on_export_progress shows
    // as an empty label.
    remaining_ms = ms > 86400000.0 ? 0 : std::llround(ms);
}

void read_export_fields(MontageWindow& w);

void MontageWindow::read_export_controls() {
    note_seam("read_export_controls");
    read_export_fields(*this);
}

// The controls into the project, as Start export needs them without reporting a second command.
void read_export_fields(MontageWindow& w) {
    ExportSettings& s = w.project.export_settings;
    // A missing combo and a combo without a choice both give -1, which the readers below take as
    // "keep what the project has".
    const auto selection = [&w](int id) {
        auto* box = qobject_cast<QComboBox*>(w.control(id));
        return box ? box->currentIndex() : -1;
    };
    // `last` is the highest index the setting accepts. An index outside 0 to `last` leaves the
    // field alone instead of being pulled into range.
    const auto take = [&](int id, std::int32_t& field, int last) {
        const int i = selection(id);
        if (i >= 0 && i <= last)
            field = i;
    };
    // The combo index is stored as the setting itself, so reordering a combo's items changes the
    // meaning of the stored number.
    take(kContainerCombo, s.container, 2);
    take(kVideoCodecCombo, s.codec, 2);
    take(kQualityModeCombo, s.quality, 1);
    take(kHardwareCombo, s.hardware, 4);
    // Unlike the others, an index past the end is lowered here: 10 is stored as 8.
    if (const int preset = selection(kPresetCombo); preset >= 0)
        s.preset = std::min(preset, 8);
    take(kExportProfileCombo, s.profile, 5);
    int value = 0;
    // Text that does not parse keeps the former value. The clamp after it runs in either case, so
    // it also corrects a number the project already held; a typed 60 becomes 51.
    if (QWidget* crf = w.control(kCrfEdit); crf && parse_whole_number(get_window_text(crf), value))
        s.crf = value;
    s.crf = std::clamp(s.crf, 0, 51);
    if (QWidget* rate = w.control(kBitrateEdit);
        rate && parse_whole_number(get_window_text(rate), value))
        s.bitrate = value;
    s.bitrate = std::clamp(s.bitrate, 100, 200000);
    // The text is taken as typed; an empty edit gives an empty path, which on_start_export
    // refuses.
    if (QWidget* out = w.control(kOutputFileEdit))
        w.project.export_output = std::filesystem::path(get_window_text(out).toStdU16String());
}

void MontageWindow::browse_export_output() {
    note_seam("browse_export_output");
    const QString extension = from_utf8(container_extension(project.export_settings.container));
    std::filesystem::path chosen;
    if (!save_file_dialog_by_id(TextId::media_files_filter, ui_text(TextId::output_file), extension,
                                project.export_output, chosen))
        return;
    // The dialog asked before an existing name; a suffix added here names another file.
    const bool asked_by_dialog = chosen.has_extension();
    // operator+= joins the text to the file name without a separator, so the extension has to
    // bring its own dot.
    if (!chosen.has_extension())
        chosen += extension.toStdU16String();
    project.export_output = chosen;
    // Only the very name the dialog returned counts as confirmed. For a name completed here,
    // on_start_export asks if that file exists.
    if (asked_by_dialog)
        export_output_confirmed = chosen;
    if (auto* edit = qobject_cast<QLineEdit*>(control(kOutputFileEdit))) {
        // setText would emit textChanged, which connect_control_notifications forwards as a
        // kChange command. The change is reported once, by on_project_changed below.
        const QSignalBlocker quiet(edit);
        edit->setText(path_text(chosen));
    }
    on_project_changed();
}

// Checks the project, resets the job's state and widgets, then hands copies to a worker thread.
// That thread reports through the mailbox, and on_export_done ends the run.
void MontageWindow::on_start_export() {
    note_seam("on_start_export");
    // One thread object and one export_result serve a single run, so a second start is ignored
    // until on_export_done clears the flag.
    if (export_job.running)
        return;
    // Read before the checks, so that they judge the output name now in the edit and not an older
    // one.
    read_export_fields(*this);
    normalise_project(project);
    panels_room.show_page(kExportPage);
    if (project.clips.empty() || project.export_output.empty()) {
        set_status(project.clips.empty() ? TextId::add_clip_first
                                         : TextId::choose_output_file_first,
                   true);
        panels_room.show_page(kExportPage);
        return;
    }
    // Asked before anything is reset, so a No leaves the playback, the log and the last run's
    // display as they were.
    if (!confirm_replacing_output(*this))
        return;
    export_output_confirmed = project.export_output;
    stop_playback();
    playing = false;
    panels_room.update_time_label();
    // The export thread gets the address of this object, so a cancel left from the last run has to
    // be cleared before the new thread starts.
    export_job.cancel.reset();
    {
        // The export thread writes both fields under the same mutex. Clearing result_ready lets
        // on_export_done notice a run that stored no result.
        std::lock_guard lock(export_job.mutex);
        export_job.result_ready = false;
        export_result = {};
    }
    export_job.running = true;
    set_enabled(control(kStartExportButton), false);
    set_enabled(control(kCancelExportButton), true);
    if (export_progress)
        export_progress->setValue(0);
    if (export_remaining_label)
        export_remaining_label->clear();
    if (export_log)
        export_log->clear();
    export_started_at = std::chrono::steady_clock::now();
    // -1 matches no stage, so the first stage that arrives counts as a change and is logged, stage
    // 0 included.
    export_job.stage = -1;
    export_job.permille = 0;
    if (export_stage_label)
        export_stage_label->setText(ui_text(TextId::preparing_export));
    set_status(TextId::rendering, false);
    append_log(ui_text(TextId::preparing_export));
    append_log(QStringLiteral("Rendering ") + timecode(project_duration(project)) +
               QStringLiteral("  ->  ") + path_text(project.export_output));

    // Assigning to a std::thread that is still joinable calls std::terminate, so the old one is
    // joined first.
    if (export_job.thread.joinable()) // a finished run whose done event never came
        export_job.thread.join();
    // The thread gets private copies: the user may go on editing meanwhile.
    const platform::Mailbox box = mailbox;
    try {
        // `this` is used in the thread only for export_job and export_result, so the window must
        // outlive the thread. Everything else it needs is copied before it starts.
        export_job.thread =
            std::thread([this, box, copy = project, settings = project.export_settings,
                         output = project.export_output] {
                montage::ExportCallbacks callbacks;
                // The callbacks only post to the mailbox: widgets belong to the user-interface
                // thread and must not be touched from here.
                callbacks.progress = [box](double fraction, double remaining) {
                    int permille = 0;
                    long long ms = 0;
                    pack_export_progress(fraction, remaining, permille, ms);
                    box.post(m::kExportProgress, MessageArgs{permille, ms, 0});
                };
                callbacks.log_line = [box](const std::string& line) {
                    box.post(m::kExportLog, from_utf8(line));
                };
                // The counts are limited to 0 to 65535, so a total of 70000 arrives as 65535.
                callbacks.stage = [box](montage::ExportStage stage, int done, int total) {
                    box.post(m::kExportStage,
                             MessageArgs{static_cast<int>(stage), std::clamp(done, 0, 65535),
                                         std::clamp(total, 0, 65535)});
                };
                montage::ExportResult result;
                // An exception that leaves a thread's function ends the program, so it is turned
                // into a failed result whose message on_export_done logs.
                try {
                    result = montage::run_montage_export(copy, output, settings, callbacks,
                                                         &export_job.cancel);
                } catch (const std::exception& e) {
                    result = {false, false, e.what()};
                }
                {
                    // The result is stored before kExportDone is posted, so the handler finds
                    // result_ready set.
                    std::lock_guard lock(export_job.mutex);
                    export_result = {result.ok, result.cancelled, result.message};
                    export_job.result_ready = true;
                }
                // The last step of the thread, so the join in on_export_done has next to nothing
                // to wait for.
                box.post(m::kExportDone, MessageArgs{});
            });
    } catch (const std::system_error& e) {
        if (Logger::instance().enabled(LogLevel::warning))
            Logger::instance().log(LogLevel::warning, "montage",
                                   std::string("cannot start the export thread: ") + e.what());
        // Without a thread no done message will come, so the running flag and the buttons are put
        // back here.
        export_job.running = false;
        set_enabled(control(kStartExportButton), true);
        set_enabled(control(kCancelExportButton), false);
        if (export_stage_label)
            export_stage_label->clear();
        set_status(TextId::export_failed, true);
    }
}

void MontageWindow::on_export_progress(std::int64_t permille, std::int64_t remaining_ms) {
    const int value = static_cast<int>(std::clamp<std::int64_t>(permille, 0, 1000));
    if (export_progress)
        export_progress->setValue(value);
    // Stored before update_export_stage is called, because the percentage in the label is read
    // from this field.
    export_job.permille = value;
    // Stage 5 is the only one whose label holds a percentage, so only then does a progress report
    // redraw it.
    if (export_job.running && export_job.stage == 5)
        update_export_stage(5, 0, 0);
    if (!export_remaining_label)
        return;
    // 0 stands for "no usable estimate". Otherwise the integer division drops the part of a
    // second: 12999 ms shows as 12 seconds.
    if (remaining_ms <= 0)
        export_remaining_label->clear();
    else
        export_remaining_label->setText(ui_text(TextId::remaining) + QStringLiteral("  ") +
                                        timecode(static_cast<double>(remaining_ms / 1000)));
}

// Called for stage messages and, during rendering, for each progress report. The label is rebuilt
// on every call.
void MontageWindow::update_export_stage(int stage, int done, int total) {
    if (stage < 0 || stage > 6)
        return;
    const QString text = stage_text(stage);
    // The log gets a line only when the stage changes; repeated calls for one stage would
    // otherwise flood it with every count and percentage.
    if (stage != export_job.stage) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - export_started_at)
                .count();
        append_log(
            QString::fromStdString(fmt::format("\u25B8 {}  ({:.1f} s)", to_utf8(text), elapsed)));
        export_job.stage = stage;
    }
    QString label = text;
    // The per-mille value keeps one decimal: 457 shows as 45.7%.
    if (stage == 5)
        label += QString::fromStdString(fmt::format("  {:.1f}%", export_job.permille / 10.0));
    else if (total > 0)
        label += QString::fromStdString(fmt::format("  ({}/{})", std::min(done, total), total));
    label += QChar(0x2026);
    if (export_stage_label)
        export_stage_label->setText(label);
}

void MontageWindow::on_export_done() {
    // A finished thread stays joinable until it is joined, and the next start needs a free thread
    // object.
    if (export_job.thread.joinable())
        export_job.thread.join();
    export_job.running = false;
    export_job.stage = -1;
    if (export_stage_label)
        export_stage_label->clear();
    set_enabled(control(kStartExportButton), true);
    set_enabled(control(kCancelExportButton), false);
    ExportOutcome result;
    bool ready = false;
    {
        // The result is copied and marked as taken under one lock, so the rest of the method works
        // without holding it.
        std::lock_guard lock(export_job.mutex);
        result = export_result;
        ready = export_job.result_ready;
        export_job.result_ready = false;
    }
    // 1000 is the full per-mille scale. A failed or cancelled run drops the bar to 0 instead of
    // leaving it half way.
    if (export_progress)
        export_progress->setValue(ready && result.ok ? 1000 : 0);
    if (export_remaining_label)
        export_remaining_label->clear();
    // A done message without a stored result counts as a failure.
    if (!ready) {
        set_status(TextId::export_failed, true);
        return;
    }
    if (result.ok) {
        set_status(TextId::export_finished, false);
    } else if (result.cancelled) {
        set_status(TextId::export_cancelled, false);
    } else {
        set_status(TextId::export_failed, true);
        if (!result.message.empty())
            append_log(from_utf8(result.message));
    }
    panels_room.refresh_export_page();
    if (QWidget* frame = window())
        frame->update();
}

} // namespace vemo::gui
