// The window's side of the rooms' host (controls/editor_host.h): the host operations that are the
// window's own words for the rooms (its DPI, the status line, the cancel question, a list's
// selection change, the message box, the thumbnail worker's state).
#include "engine/runtime/logger.h"
#include "montage/ui/controls/colours.h"
#include "montage/ui/window/montage_window.h"
#include "shell/ui_text.h"

#include <QLabel>

namespace vemo::gui {

int MontageWindow::dip(int n) const {
    return dip_at(n, dpi);
}

void MontageWindow::set_status(TextId text_id, bool is_warning) {
    status_text_id = text_id;
    status_is_warning = is_warning;
    ++status_changes;
    if (status_label) {
        status_label->setText(ui_text(text_id));
        apply_status_colour(*status_label, is_warning);
    }
    log_info("montage", "ui: {}", ui_text_utf8(text_id));
}

bool MontageWindow::confirm_cancel(QWidget* over, const QString& caption) {
    return confirm_cancel_operation(over, caption, asker);
}

void MontageWindow::notify_list_selection(int id) {
    on_command(id, kSelChange);
}

bool MontageWindow::thumbnail_worker_started() const {
    return static_cast<bool>(thumbnail.shared);
}

void MontageWindow::show_message_box(const QString& caption, const QString& text, bool error) {
    teller(window(), caption, text, error);
}

} // namespace vemo::gui
