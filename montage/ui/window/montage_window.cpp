#include "montage/ui/window/montage_window.h"

#include "engine/runtime/logger.h"
#include "montage/ui/window/progress_window.h"
#include "montage/ui/window/frame.h"
#include "shell/data_folder.h"
#include "shell/ui_text.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <exception>

namespace vemo::gui {
namespace {

void log_info(const std::string& message) {
    if (Logger::instance().enabled(LogLevel::info))
        Logger::instance().log(LogLevel::info, "montage", message);
}

// The work area the frame first fills: the owner's screen, else the primary screen; its
// available geometry, else its whole geometry.
QRect work_area_of(QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {0, 0, 1366, 728};
    const QRect available = screen->availableGeometry();
    return available.isEmpty() ? screen->geometry() : available;
}

} // namespace

void (*MontageWindow::create_seam)() = nullptr;

MontageWindow::MontageWindow(QWidget* owner_window) : owner(owner_window) {
    file_picker = default_file_picker();
    dialog_memory = &own_dialog_memory;
}

MontageWindow::~MontageWindow() {
    closing = true;
    // Whatever a worker posts from now on is dropped, so nothing reaches the half-destroyed
    // object, whatever order the workers stop in.
    mailbox.detach();
    stop_all_workers();
    if (frame_) {
        frame_->unbind();
        delete frame_.data();
    }
    delete retired_frame_.data();
    autosave_timer = nullptr;
    recovery_timer = nullptr;
}

void MontageWindow::stop_all_workers() {
    if (playing || playback.thread.joinable())
        stop_playback();
    stop_preview_worker();
    stop_timeline_workers();
    if (export_job.thread.joinable()) {
        export_job.cancel.cancel();
        export_job.thread.join();
    }
    if (captions_room.caption.thread.joinable()) {
        {
            std::lock_guard lock(captions_room.caption.mutex);
            captions_room.caption.stop = true;
        }
        captions_room.caption.cancel.cancel();
        captions_room.caption_abort.cancel();
        captions_room.caption.thread.join();
    }
    if (captions_room.model_download_thread.joinable()) {
        captions_room.model_download_cancel.cancel();
        captions_room.model_download_thread.join();
    }
    if (captions_room.translation_download_thread.joinable()) {
        captions_room.translation_download_cancel.cancel();
        captions_room.translation_download_thread.join();
    }
}

bool MontageWindow::create() {
    if (frame_)
        return true;
    try {
        if (create_seam)
            create_seam();
        auto* frame = new MontageFrame(this);
        frame_ = frame;
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->setWindowFlag(Qt::Window);
        frame->setLayoutDirection(ui_layout_direction());
        frame->setMouseTracking(true);
        frame->setFocusPolicy(Qt::StrongFocus);
        frame->setAutoFillBackground(false);
        mailbox = platform::Mailbox(frame);
        place_frame();
        // The owner is only the transient parent: as a QObject parent it would delete the frame
        // under this object.
        frame->winId();
        if (owner && owner->window()->windowHandle() && frame->windowHandle())
            frame->windowHandle()->setTransientParent(owner->window()->windowHandle());
        if (QWindow* handle = frame->windowHandle())
            QObject::connect(handle, &QWindow::screenChanged, frame, [this](QScreen*) {
                if (!closing)
                    layout();
            });
        dpi = 96;
        create_child_controls();
        connect_control_notifications();

        update_window_title();
        playhead = 0;
        panels_room.refresh_after_change();
        reset_history();
        panels_room.show_page(kProjectPage);
        frame->setAcceptDrops(true);

        const std::filesystem::path settings = settings_path();
        recovery_dir =
            settings.empty() ? std::filesystem::path() : settings.parent_path() / "recovery";
        claim_recovery_folder();
        if (slides_dir.empty() && !settings.empty())
            slides_dir = settings.parent_path() / "slides";

        autosave_timer = new QTimer(frame);
        autosave_timer->setInterval(kAutosaveIntervalMs);
        QObject::connect(autosave_timer, &QTimer::timeout, frame,
                         [this] { on_timer(kAutosaveTimer); });
        autosave_timer->start();
        recovery_timer = new QTimer(frame);
        recovery_timer->setSingleShot(true);
        recovery_timer->setInterval(kRecoveryDelayMs);
        QObject::connect(recovery_timer, &QTimer::timeout, frame,
                         [this] { on_timer(kRecoveryTimer); });
        recovery_timer->start();

        request_preview_frame();
        return true;
    } catch (const std::exception& e) {
        log_info(std::string("cannot create the montage window: ") + e.what());
    } catch (...) {
        log_info("cannot create the montage window");
    }
    mailbox.detach();
    if (frame_) {
        frame_->unbind();
        delete frame_.data();
    }
    autosave_timer = recovery_timer = nullptr;
    return false;
}

void MontageWindow::place_frame() {
    const QRect work = work_area_override.isEmpty() ? work_area_of(owner) : work_area_override;
    const QRect first(work.topLeft(), QSize(std::max(1, work.width()), std::max(1, work.height())));
    // The minimum is for resizing; capped at the first size so Qt does not grow the frame past
    // a small work area.
    frame_->setMinimumSize(std::min(kMinimumWidth, first.width()),
                           std::min(kMinimumHeight, first.height()));
    frame_->setGeometry(first);
}

void MontageWindow::show() {
    if (!is_open())
        return;
    frame_->showNormal();
    frame_->raise();
    frame_->activateWindow();
}

QWidget* MontageWindow::window() const {
    return frame_.data();
}

EditorView MontageWindow::editor_view() const {
    return {dpi, project, selection, playhead, [this] { return window(); }};
}

bool MontageWindow::is_open() const {
    return !frame_.isNull();
}

void MontageWindow::on_timer(int id) {
    if (closing)
        return;
    if (id == kAutosaveTimer) {
        autosave();
    } else if (id == kRecoveryTimer) {
        if (recovery_timer)
            recovery_timer->stop();
        recovery_check_due = true;
        offer_recovery();
    }
}

void MontageWindow::handle_close() {
    // What was typed in the focused edit counts before the question about unsaved changes.
    apply_focused_edit();
    if (modal_renders > 0) {
        // A render pumps events under the popup: it is cancelled, and the close comes back once
        // it has unwound.
        close_after_render = true;
        if (active_progress)
            active_progress->cancel();
        return;
    }
    if (captions_room.caption.running) {
        captions_room.cancel_caption_job();
        return;
    }
    if (!confirm_discard_changes())
        return;
    if (export_job.running)
        export_job.cancel.cancel();
    reset_recovery_state();
    on_frame_destroyed();
}

// What destroying the frame does: timers, playback and the preview worker stop, the frame goes
// (deleted from the event loop, never inside its own close handler) and the owner is told, so it
// deletes this object.
void MontageWindow::on_frame_destroyed() {
    if (autosave_timer)
        autosave_timer->stop();
    if (recovery_timer)
        recovery_timer->stop();
    autosave_timer = recovery_timer = nullptr;
    playing = false;
    stop_playback();
    stop_preview_worker();
    mailbox.detach();
    if (frame_) {
        frame_->hide();
        frame_->unbind();
        frame_->deleteLater();
        retired_frame_ = frame_;
        frame_.clear();
    }
    // The owner outlives this object (it owns it), so the event can go to it directly.
    if (owner)
        QCoreApplication::postEvent(
            owner, new platform::PayloadEvent<MessageArgs>(montage_message::kClosed, {}));
}

std::function<bool(QWidget* owner, montage::SlideDialogState& state)>
window_slide_dialog(MontageWindow& window) {
    return [&window](QWidget* owner, montage::SlideDialogState& state) {
        SlideDialogServices services;
        services.pick_colour = [&window](QWidget* o, int initial, int& chosen) {
            return window.panels_room.colour_picker &&
                   window.panels_room.colour_picker(o, initial, chosen,
                                                    window.dialog_memory->slide_colours);
        };
        services.pick_file = [&window](QWidget* o, const FileRequest& request) {
            return window.file_picker ? window.file_picker(o, request) : QStringList();
        };
        services.beep = [&window] { window.panels_room.beep(); };
        return show_slide_dialog(owner, state, std::move(services));
    };
}

} // namespace vemo::gui
