// The montage frame's event handling: close, size, keys, wheel, pointer, drops, painting and the
// private events the workers post.
#include "montage/model/keyframes.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/window/frame.h"
#include "montage/ui/window/montage_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

namespace vemo::gui {

// Private events go to handle_private(), the others to a case below. True marks an event as dealt
// with here; false is returned where a case merely reacts to it, as for resize, move and pointer
// motion, or has no use for it.
bool MontageWindow::window_proc(QEvent* event) {
    const int type = event->type();
    // The offset from QEvent::User is the message number: User is 1000, so type 1003 arrives in
    // handle_private() as 3.
    if (type >= QEvent::User && type <= QEvent::MaxUser)
        return handle_private(type - QEvent::User, event);
    switch (event->type()) {
    case QEvent::Close:
        // The frame never closes itself: the question decides, and the frame goes from the event
        // loop afterwards.
        event->ignore();
        handle_close();
        return true;
    case QEvent::Resize:
        // A minimized frame is skipped, so the children keep the layout of its last visible size.
        if (!frame_->isMinimized()) {
            layout();
            if (busy.overlay && busy.overlay->isVisible())
                position_busy_overlay();
        }
        return false;
    case QEvent::Move:
        if (busy.overlay && busy.overlay->isVisible())
            position_busy_overlay();
        return false;
    case QEvent::KeyPress:
        return handle_key(event);
    case QEvent::Wheel:
        return handle_wheel(event);
    case QEvent::MouseMove:
        handle_mouse_move(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    case QEvent::Leave:
        // No MouseMove comes once the pointer is outside, so the highlighted row has to be cleared
        // here; -1 means no row.
        mouse_tracking = false;
        if (nav_hover != -1) {
            nav_hover = -1;
            frame_->update(nav_rect);
        }
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (mouse->button() != Qt::LeftButton || !nav_rect.contains(at))
            return false;
        // Taking the focus from a child lets handle_key() accept the next shortcut, since it turns
        // away keys while another widget is focused.
        frame_->setFocus();
        on_nav_rail_click(at);
        return true;
    }
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Qt delivers a Drop only after the drag was accepted, so a drag without URLs ends here.
        if (drag->mimeData() && drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::filesystem::path> paths;
        if (drop->mimeData())
            for (const QUrl& url : drop->mimeData()->urls()) {
                // toLocalFile() is empty for a URL that isn't a file, such as a web link, and that
                // entry is skipped. Building the path from UTF-16 keeps names outside ASCII
                // independent of the locale's narrow encoding.
                const QString local = url.toLocalFile();
                if (!local.isEmpty())
                    paths.emplace_back(local.toStdU16String());
            }
        drop->acceptProposedAction();
        if (!paths.empty())
            insert_media_at_playhead(paths);
        return true;
    }
    default:
        return false;
    }
}

bool MontageWindow::handle_key(QEvent* event) {
    // Only keys aimed at the frame itself: a focused child handles its own Ctrl+Z.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != frame_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // The order matters for Delete: a selected keyframe is tried before the page's list, so one
    // press can't delete from both. Keys not named here return false and stay unhandled.
    if (ctrl && key->key() == Qt::Key_Z)
        undo();
    else if (ctrl && key->key() == Qt::Key_Y)
        redo();
    else if (ctrl && key->key() == Qt::Key_A)
        panels_room.select_all_in_list(current_page_list_id());
    else if (key->key() == Qt::Key_Delete && selection.key_kind != kNoKeyframeOwner)
        panels_room.delete_selected_keyframe();
    else if (key->key() == Qt::Key_Delete)
        panels_room.delete_selected_in_list(current_page_list_id());
    else
        return false;
    return true;
}

bool MontageWindow::handle_wheel(QEvent* event) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The timeline and the frame have different origins, so the test starts from global
    // coordinates and maps them into the timeline's own.
    const QPointF global = wheel->globalPosition();
    if (timeline && timeline->isVisible() &&
        timeline->rect().contains(timeline->mapFromGlobal(global.toPoint()))) {
        // The timeline scrolls or zooms under the pointer even without the focus.
        QWheelEvent forwarded(timeline->mapFromGlobal(global), global, wheel->pixelDelta(),
                              wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                              wheel->phase(), wheel->inverted());
        // sendEvent() delivers before it returns, so the event may live on the stack. The wheel
        // counts as handled whatever the timeline does with it.
        QApplication::sendEvent(timeline, &forwarded);
        return true;
    }
    // The page under the panel scrolls when it is taller than the panel.
    int& scroll = page_scroll_position();
    const int limit = page_scroll_limit();
    if (limit < 1)
        return false;
    // scroll refers to the page's stored position, so assigning it keeps the new value after the
    // return. An unchanged position spares the layout, but the wheel is still consumed.
    const int position = side_scroll_after_wheel(scroll, limit, wheel->angleDelta().y(), dpi);
    if (position != scroll) {
        scroll = position;
        layout();
        frame_->update();
    }
    return true;
}

// Finds the rail row under the pointer and repaints the rail when that row changes, not on each
// move. Going from row 2 to a gap gives -1 and one repaint; moving on inside the gap gives none.
void MontageWindow::handle_mouse_move(const QPoint& pos) {
    mouse_tracking = true;
    int hover = -1;
    if (nav_rect.contains(pos)) {
        const auto hit = std::find_if(nav_rows.begin(), nav_rows.end(),
                                      [&](const NavRow& r) { return r.row.contains(pos); });
        if (hit != nav_rows.end())
            hover = static_cast<int>(hit - nav_rows.begin());
    }
    if (hover != nav_hover) {
        nav_hover = hover;
        frame_->update(nav_rect);
    }
}

void MontageWindow::paint_frame() {
    QPainter painter(frame_);
    painter.fillRect(frame_->rect(), QColor(27, 29, 33));
    paint_nav_rail(painter, nav_rect);
    paint_page_header(painter);
}

bool MontageWindow::handle_private(int n, QEvent* event) {
    namespace m = montage_message;
    MessageArgs args;
    // An event without a MessageArgs payload, such as a log line carrying a QString, leaves args
    // at its defaults.
    if (auto* carried = dynamic_cast<platform::PayloadEvent<MessageArgs>*>(event))
        args = carried->payload;
    switch (n) {
    case m::kPreviewReady:
        if (!playing) // during playback the canvas shows the playback frames
            on_preview_frame_ready();
        break;
    case m::kWaveformsReady:
        on_waveforms_ready();
        break;
    case m::kThumbnailsReady:
        on_thumbnails_ready();
        break;
    case m::kPlaybackFrame:
        on_playback_frame();
        break;
    case m::kExportLog:
        if (auto* line = dynamic_cast<platform::PayloadEvent<QString>*>(event))
            append_log(line->payload);
        break;
    case m::kExportProgress:
        on_export_progress(args.first, args.second);
        break;
    case m::kExportStage:
        // A stage posted before the export ended may be taken from the queue afterwards; it is
        // dropped then.
        if (export_job.running)
            update_export_stage(static_cast<int>(args.first), static_cast<int>(args.second),
                                static_cast<int>(args.third));
        break;
    case m::kExportDone:
        on_export_done();
        break;
    case m::kModelDownloadProgress:
    case m::kTranslationDownloadProgress:
        if (captions_room.model_picker && captions_room.model_picker->isVisible())
            captions_room.model_picker->update();
        break;
    case m::kCaptionDone:
        captions_room.on_caption_job_done();
        break;
    case m::kModelDownloadDone:
        captions_room.on_model_download_done();
        break;
    case m::kTranslationDownloadDone:
        captions_room.on_translation_download_done();
        break;
    case m::kFiltersFocusLost:
        panels_room.show_filters_dropdown(false, false);
        break;
    case m::kCaptionProgress:
        // Progress still queued when the job has ended or is being cancelled must not alter the
        // display.
        if (!captions_room.caption.running || captions_room.caption.cancelling)
            break;
        // The clamp bounds the value to 0..1000 and the max keeps it from going back: 1200 is
        // stored as 1000, and 410 after 430 leaves 430.
        captions_room.caption.permille =
            std::max<int>(captions_room.caption.permille,
                          static_cast<int>(std::clamp<std::int64_t>(args.first, 0, 1000)));
        // The second value is in tenths, so 125 becomes 12.5; a negative one carries no position
        // and leaves the old one.
        if (args.second >= 0)
            captions_room.caption.position =
                std::max(captions_room.caption.position, static_cast<double>(args.second) / 10.0);
        captions_room.update_caption_progress();
        break;
    case m::kCaptionStage:
        if (!captions_room.caption.running || captions_room.caption.cancelling)
            break;
        captions_room.caption.stage = static_cast<int>(args.first);
        // A new stage counts from zero again; without this reset the max in kCaptionProgress would
        // hold the previous stage's value.
        captions_room.caption.permille = 0;
        captions_room.caption.position = -1.0;
        {
            // The lock covers detail and progress_text, and the inner block releases it before
            // update_caption_progress() runs.
            std::lock_guard lock(captions_room.caption.mutex);
            captions_room.caption.detail = 0;
            captions_room.caption.progress_text.clear();
        }
        captions_room.update_caption_progress();
        break;
    default:
        // The preview, export, waveform, thumbnail, playback, caption and download results
        // are taken by their workers' handlers once those land; while playing, a preview frame
        // is left to the playback frames.
        break;
    }
    return true;
}

} // namespace vemo::gui
