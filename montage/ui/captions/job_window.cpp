// The editor's side of the caption job: starting it behind the busy overlay, showing its stages
// and progress, cancelling it on the user's word, and appending its titles as one undo step.
#include "montage/ui/captions/room.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/number_parsing.h"

#include "engine/runtime/logger.h"
#include "montage/model/normalise.h"
#include "montage/model/project_limits.h"
#include "montage/model/timeline.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vemo::gui {
namespace {

namespace m = montage_message;

// One stage as the busy overlay shows it: the numbered step it belongs to, its wording, and the
// slice of the whole bar it fills, in thousandths.
struct StageInfo {
    int step;
    TextId text_id;
    int bar_start, bar_end; // -1: marquee
    bool time_line;
};

// The slices join end to end, so the bar moves forward from stage to stage. Without translation,
// stage 4 also takes the part that stage 5 would fill: halfway through recognition the bar stands
// at 250 + 730 / 2 = 615, against 250 + 600 / 2 = 550 with translation. Stage 0, set before the
// first report, falls to the default and shows a marquee.
StageInfo stage_info(int stage, bool translating) {
    switch (stage) {
    case 1:
        return {1, TextId::mixing_timeline_audio, 0, 200, true};
    case 2:
        return {1, TextId::preparing_audio, 200, 230, false};
    case 3:
        return {2, TextId::loading_speech_model, 230, 250, false};
    case 4:
        return {2, TextId::recognising_speech, 250, translating ? 850 : 980, true};
    case 5:
        return {3, TextId::translating_subtitles, 850, 980, true};
    case 6:
        return {translating ? 3 : 2, TextId::placing_subtitles, 980, 1000, false};
    default:
        return {1, TextId::preparing_audio, -1, -1, false};
    }
}

// While a job runs the frame takes no clicks, keys, wheels or drops of its own; closing still
// reaches it (and asks about the job), and the overlay is a window of its own.
class FrameInputBlock final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        // The filter is created as a child of the frame it watches, so its parent is the one
        // target it acts on.
        if (target != parent())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

// Messages carry integers, so the position travels in tenths of a second: 12.34 s becomes 123. A
// negative position is sent as -1, meaning no known time. The per mille is held within 0 to 1000.
void post_caption_progress(const platform::Mailbox& mailbox, int per_mille, double position) {
    mailbox.post<MessageArgs>(
        m::kCaptionProgress,
        {std::clamp(per_mille, 0, 1000),
         position >= 0 ? static_cast<std::int64_t>(position * 10) : std::int64_t(-1)});
}

} // namespace

// Resets the job's state, blocks the editor behind the overlay, then hands a request and a set of
// services to a worker thread. The worker reports by mailbox messages and by fields under
// caption.mutex; on_caption_job_done undoes the blocking. A call while a job runs does nothing.
void CaptionsRoom::start_caption_job(std::filesystem::path model_path,
                                     std::string target_language) {
    if (caption.running)
        return;
    // Both tokens are handed to the job body, and on_caption_job_done reads caption.cancel, so a
    // token left set by an earlier job would make this one end as cancelled.
    caption.cancel.reset();
    caption_abort.reset();
    caption.cancelling = false;
    caption.stage = 0;
    caption.permille = 0;
    caption.position = -1.0;
    caption_duration = project_duration(editor.project);
    // Decides how the stages are shown: three steps with translation, two without. As in
    // request_caption_job, English counts as no translation.
    caption_translating = !target_language.empty() && target_language != "en";
    {
        std::lock_guard lock(caption.mutex);
        caption.progress_text.clear();
        caption_result_titles.clear();
        caption_result_error.clear();
    }
    // Set before update_caption_progress is called below, which returns at once while no job is
    // running.
    caption.running = true;
    if (QWidget* button = host.control(kSpeechToTextButton))
        button->setEnabled(false);
    host.set_status(TextId::reading_audio, false);
    // Comes before the children are disabled, because the loop below recognises the overlay by its
    // pointer in order to spare it.
    host.show_busy_overlay(ui_text(TextId::preparing_audio), [this] { cancel_caption_job(); });
    update_caption_progress();

    // Block the editor without disabling the frame itself: a disabled parent would disable the
    // overlay (its child) and with it the Cancel button.
    caption_blocked.clear();
    QWidget* frame = host.window();
    if (frame) {
        // Records just the children it disables itself. A child that was already disabled is
        // passed over, so on_caption_job_done does not enable it by mistake.
        for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child == editor.busy.overlay.data() || !child->isEnabled())
                continue;
            child->setEnabled(false);
            caption_blocked.emplace_back(child);
        }
    }
    // Disabling the children leaves the frame itself open to input, which this filter stops. It is
    // made once per job and deleted when the job ends.
    if (frame && !caption_input_block) {
        auto* block = new FrameInputBlock(frame);
        frame->installEventFilter(block);
        caption_input_block = block;
    }
    if (editor.busy.overlay) {
        editor.busy.overlay->raise();
        if (editor.busy.cancel)
            editor.busy.cancel->setFocus(Qt::OtherFocusReason);
    }
    host.stop_playback();
    host.signal_preview_stop();

    // An earlier worker must be joined before its thread object is assigned again; overwriting a
    // joinable std::thread ends the program.
    if (caption.thread.joinable())
        caption.thread.join();

    CaptionJobRequest request;
    request.model_path = std::move(model_path);
    request.target_language = std::move(target_language);
    request.gpu_index = caption_gpu_index;
    request.work_root = caption_services.work_root;
    request.debug_folder = caption_services.debug_folder;
    // The variable only has to exist; its value is not looked at.
    request.keep_speech = std::getenv("VEMO_KEEP_SPEECH") != nullptr;
    auto mix = caption_services.mix;
    CaptionJobServices services;
    // The project is copied here, on the user-interface thread, so the worker mixes from a fixed
    // snapshot. The shared pointer lets the function object be copied without copying the project
    // again.
    services.mix = [mix, copy = std::make_shared<MontageProject>(editor.project)](
                       const std::filesystem::path& wav, double& seconds, const CancelToken* cancel,
                       std::string& error, const std::function<void(double, double)>& progress) {
        // Calling an empty std::function would throw, so a missing mixer is reported as an
        // ordinary failure with its own text.
        if (!mix) {
            error = "the timeline audio cannot be mixed in this build";
            return false;
        }
        return mix(*copy, wav, seconds, cancel, error, progress);
    };
    services.recognise = caption_services.recognise;
    // The catalogue and models folder are bound now, so the job passes just the languages, the
    // cues and its callbacks. Without a translator the service stays empty.
    if (caption_services.translate)
        services.translate = [translate = caption_services.translate,
                              catalogue = &caption_services.catalogue_ref(),
                              folder = caption_services.models_dir()](
                                 const std::string& source, const std::string& target,
                                 std::vector<SpeechCue>& cues, const TranslationProgress& progress,
                                 std::string& error, const CancelToken* cancel) {
            return translate(*catalogue, folder, source, target, cues, progress, error, cancel);
        };

    platform::Mailbox box = editor.mailbox;
    // The body holds `this` and writes into the room's fields, so the room must stay alive until
    // the thread has been joined.
    auto body = [this, box, request = std::move(request), services = std::move(services)] {
        CaptionJobEvents events;
        events.stage = [&box](int stage) { box.post<MessageArgs>(m::kCaptionStage, {stage}); };
        events.progress = [&box](int per_mille, double position) {
            if (position < 0)
                box.post<MessageArgs>(m::kCaptionProgress, {per_mille, -1});
            else
                post_caption_progress(box, per_mille, position);
        };
        // Live text is stored, not posted: update_caption_progress picks up the newest text the
        // next time it runs in stage 4, and texts overwritten in between are not shown.
        events.live_text = [this](const std::string& text) {
            std::lock_guard lock(caption.mutex);
            caption.progress_text = QString::fromStdString(text);
        };
        CaptionJobResult result =
            run_caption_job_body(request, services, events, &caption.cancel, &caption_abort);
        {
            std::lock_guard lock(caption.mutex);
            caption_result_titles = std::move(result.titles);
            caption_result_error = std::move(result.error);
        }
        // Posted after the results are stored, so on_caption_job_done finds them in place.
        box.post<MessageArgs>(m::kCaptionDone, {});
    };
    try {
        caption.thread = caption_services.start_thread
                             ? caption_services.start_thread(std::move(body))
                             : std::thread(std::move(body));
    } catch (const std::exception& e) {
        // No thread: report it as a failed job at once, back to idle.
        {
            // The lock lives in its own block because on_caption_job_done, called directly below,
            // takes the same non-recursive mutex and would otherwise wait for itself.
            std::lock_guard lock(caption.mutex);
            caption_result_titles.clear();
            caption_result_error = e.what();
        }
        on_caption_job_done();
    }
}

// Builds the overlay's text and bar from the stage, per mille and position last stored. The
// percentage in the text is that of the current stage, while the bar shows the whole job.
void CaptionsRoom::update_caption_progress() {
    if (!caption.running)
        return;
    const StageInfo info = stage_info(caption.stage, caption_translating);
    QString label = ui_text(TextId::step_of_total);
    label.replace(label.indexOf(QStringLiteral("{step}")), 6, QString::number(info.step));
    const int total_at = label.indexOf(QStringLiteral("{total}"));
    if (total_at >= 0)
        label.replace(total_at, 7, QString::number(caption_translating ? 3 : 2));
    label += QStringLiteral(" \u2014 ") + ui_text(info.text_id);
    // These stages add a second line. The position appears when it is known and the duration is
    // above zero, capped at the duration so it does not run past the end. The left-to-right marks
    // keep "position / duration" in that order inside right-to-left text.
    if (caption.stage == 1 || caption.stage == 4 || caption.stage == 5) {
        label += QLatin1Char('\n');
        if (caption.position >= 0 && caption_duration > 0)
            label += QChar(0x200E) +
                     format_duration_text(std::min(caption.position, caption_duration)) +
                     QStringLiteral(" / ") + format_duration_text(caption_duration) +
                     QChar(0x200E) + QStringLiteral("   ");
        label += QString::number(caption.permille / 10) + QLatin1Char('%');
    }
    if (caption.stage == 4) {
        QString live;
        {
            // The text is copied under the lock and shaped afterwards, so the worker does not wait
            // while the label is built.
            std::lock_guard lock(caption.mutex);
            live = caption.progress_text;
        }
        if (!live.isEmpty()) {
            // Keeps the quoted text to 70 characters: a longer one is cut to 69 plus an ellipsis.
            if (live.size() > 70)
                live = live.left(69) + QChar(0x2026);
            label += QLatin1Char('\n') + QChar(0x201C) + live + QChar(0x201D);
        }
    }
    host.set_busy_text(label);
    // Maps the stage's own per mille into its slice: stage 2 at 500 gives 200 + 30 * 500 / 1000 =
    // 215. A stage without a slice passes -1 for the marquee.
    if (info.bar_start >= 0 && caption.stage >= 1)
        host.set_busy_progress(info.bar_start +
                               (info.bar_end - info.bar_start) * caption.permille / 1000);
    else
        host.set_busy_progress(-1);
}

// Asks first, then signals the job; it does not wait for it. The job counts as running until
// on_caption_job_done has joined the thread and cleaned up.
void CaptionsRoom::cancel_caption_job() {
    // Once Stop was confirmed there is nothing more to ask: the job is already ending.
    if (!caption.running || caption.cancelling)
        return;
    // The question belongs over the overlay while that is visible, and otherwise over the editor's
    // window.
    QWidget* over = editor.busy.overlay && editor.busy.overlay->isVisible()
                        ? editor.busy.overlay.data()
                        : host.window();
    if (!host.confirm_cancel(over, ui_text(TextId::speech_to_text)))
        return;
    if (!caption.running) // the job ended while the question was open
        return;
    caption.cancelling = true;
    caption.cancel.cancel();
    caption_abort.cancel();
    {
        std::lock_guard lock(caption.mutex);
        caption.stop = true;
    }
    if (editor.busy.cancel)
        editor.busy.cancel->setEnabled(false);
    // The time left until the worker notices the cancel is unknown, so the bar turns into a
    // marquee.
    host.set_busy_progress(-1);
    host.set_busy_text(ui_text(TextId::cancelling_please_wait));
}

// Gives the editor back first and deals with the outcome second, so that the message boxes open
// over a usable window. Also called directly by start_caption_job when no thread could be started,
// in which case there is nothing to join.
void CaptionsRoom::on_caption_job_done() {
    if (caption.thread.joinable())
        caption.thread.join();
    host.stop_preview_worker();
    caption.running = false;
    caption.stage = 0;
    if (QWidget* button = host.control(kSpeechToTextButton))
        button->setEnabled(true);
    // A child may have been destroyed while the job ran, so each pointer is tested before use.
    for (const auto& child : caption_blocked)
        if (child)
            child->setEnabled(true);
    caption_blocked.clear();
    // Destroying the filter object also removes it from the frame, and the emptied pointer lets
    // the next job install a new one.
    delete caption_input_block.data();
    host.hide_busy_overlay();
    if (QWidget* frame = host.window()) {
        frame->unsetCursor();
        frame->raise();
        frame->activateWindow();
        frame->setFocus(Qt::OtherFocusReason);
    }

    std::vector<Title> titles;
    std::string error;
    {
        std::lock_guard lock(caption.mutex);
        // A moved-from vector has no specified content, so it is cleared as well.
        titles = std::move(caption_result_titles);
        caption_result_titles.clear();
        error = caption_result_error;
        caption_result_error.clear();
        caption.stop = false;
    }
    auto box = [this](BoxIcon icon, const QString& text) {
        if (caption_services.message_box)
            caption_services.message_box(host.window(), icon, ui_text(TextId::speech_to_text),
                                         text);
    };
    // Cancel is tested before the error and the titles, so a cancelled job shows no error box and
    // adds nothing even if its result carries either.
    if (caption.cancelling || caption.cancel.is_cancelled()) {
        caption.cancelling = false;
        caption.stage = 0;
        host.set_status(TextId::export_cancelled, false);
    } else if (!error.empty()) {
        log_error("montage", "speech to text failed: {}", error);
        host.set_status(TextId::no_speech_found, true);
        box(BoxIcon::error, QString::fromStdString(error));
    } else if (titles.empty()) {
        host.set_status(TextId::no_speech_found, true);
        box(BoxIcon::information, ui_text(TextId::no_speech_found));
    } else if (const std::string limit = project_limit_error(editor.project, titles);
               !limit.empty()) {
        // More titles than the project file can hold would save a project that never opens.
        log_error("montage", "speech to text: {}", limit);
        host.set_status(TextId::no_speech_found, true);
        box(BoxIcon::error, QString::fromStdString(limit));
    } else {
        // A canvas gesture in progress is ended before the title list grows and the selection
        // moves.
        host.end_canvas_drag();
        const std::size_t added = titles.size();
        for (Title& t : titles)
            editor.project.titles.push_back(std::move(t));
        // Selects the last title appended: with 3 titles before and 5 added, index 7.
        editor.selection.title = static_cast<int>(editor.project.titles.size()) - 1;
        normalise_project(editor.project);
        // Called once, after the whole batch is in, so the titles count as a single change.
        host.on_project_changed();
        pages.refresh_after_change();
        host.update_window_title();
        host.set_status(TextId::text_added_to_subtitles, false);
        box(BoxIcon::information, ui_text(TextId::text_added_to_subtitles) + QStringLiteral("  ") +
                                      QString::number(added));
    }
}

} // namespace vemo::gui
