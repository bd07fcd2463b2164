/*
 * Keeps one lazily built popup whose widgets and cancel action live in window.busy, and reuses it
 * from job to job. Showing stores the action before the layout, because the action decides both
 * whether Cancel is visible and how tall the popup is. The button, a close request on the popup
 * and request_busy_overlay_close all end in the same click signal, which runs the stored action.
 * Between showing and hiding, set_busy_progress switches the bar between measured progress and the
 * marquee.
 */
#include "montage/ui/window/busy_overlay.h"

#include "montage/ui/controls/colours.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/drawn_button.h"
#include "montage/ui/window/montage_window.h"
#include "shell/draw.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>

namespace vemo::gui {
namespace {

constexpr TextId kBusyCancelText = TextId::cancel;
constexpr int kProgressRange = 1000;

// isVisible is also false while the popup around the button is hidden, so a close request then
// clicks nothing.
bool cancel_clickable(const MontageWindow& window) {
    return window.busy.cancel && window.busy.cancel->isVisible() && window.busy.cancel->isEnabled();
}

// The popup itself: a bordered panel that turns a close request into a click on Cancel.
class BusyOverlayWindow : public QWidget {
public:
    // The frame is the Qt parent, so it deletes the popup along with its other children.
    BusyOverlayWindow(MontageWindow& window, QWidget* frame)
        : QWidget(frame, Qt::Tool | Qt::FramelessWindowHint), window_(window) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("VemoMontageBusy"));
        setCursor(Qt::WaitCursor);
        QPalette p = palette();
        p.setColor(QPalette::Window, kPanel);
        p.setColor(QPalette::WindowText, kText);
        setPalette(p);
        setLayoutDirection(ui_layout_direction());
        resize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fill_rect(painter, rect(), kPanel);
        painter.setPen(kBorder);
        painter.setBrush(Qt::NoBrush);
        // Qt's one-pixel outline falls one pixel beyond the rectangle's right and bottom, so the
        // rectangle shrinks by one to keep all four sides visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event keeps the popup open; it goes away only when hide_busy_overlay hides
        // it.
        event->ignore();
        if (cancel_clickable(window_))
            window_.busy.cancel->click();
    }

private:
    MontageWindow& window_;
};

// The editor's normal font once it has made its fonts, else the application's.
QFont overlay_font(const MontageWindow& window) {
    // A QFont sized in points, as a default one is, reports a pixel size of -1.
    return window.font_normal.pixelSize() > 0 ? window.font_normal : QApplication::font();
}

void run_cancel_action(MontageWindow& window) {
    if (!window.busy.on_cancel)
        return;
    // A copy: the action may end the job and empty the member while it runs.
    const std::function<void()> action = window.busy.on_cancel;
    action();
}

} // namespace

void show_busy_overlay(MontageWindow& window, const QString& text,
                       std::function<void()> on_cancel) {
    QWidget* frame = window.window();
    if (!window.busy.overlay && frame) {
        auto* overlay = new BusyOverlayWindow(window, frame);
        auto* label = new QLabel(overlay);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, kText);
        label->setPalette(lp);
        label->setFont(overlay_font(window));
        auto* bar = new QProgressBar(overlay);
        bar->setRange(0, kProgressRange);
        apply_control_colours(*bar, 0);
        window.busy.overlay = overlay;
        window.busy.label = label;
        window.busy.progress = bar;
    }
    if (!window.busy.overlay)
        return; // the action is dropped with `on_cancel`
    if (!window.busy.cancel) {
        auto* cancel =
            new DrawnButton(window.editor_view(), kBusyCancelButton, window.busy.overlay);
        cancel->setProperty("vemo-style", 2);
        cancel->setLayoutDirection(ui_layout_direction());
        cancel->setFont(overlay_font(window));
        cancel->hide();
        // The button is the connection's context, so the connection ends with it. The lambda looks
        // up the action at click time, which lets later jobs replace it without reconnecting.
        QObject::connect(cancel, &QAbstractButton::clicked, cancel,
                         [&window] { run_cancel_action(window); });
        window.busy.cancel = cancel;
    }
    window.busy.on_cancel = std::move(on_cancel);
    const bool cancellable = bool(window.busy.on_cancel);
    window.busy.cancel->setText(ui_text(kBusyCancelText));
    window.busy.cancel->setVisible(cancellable);
    window.busy.cancel->setEnabled(cancellable);
    if (window.busy.label)
        window.busy.label->setText(text);
    if (window.busy.progress)
        window.busy.progress->setRange(0, 0); // the marquee
    // Must follow the assignment of on_cancel, which position_busy_overlay reads to choose the
    // height.
    position_busy_overlay(window);
    window.busy.overlay->show();
    window.busy.overlay->raise();
    // repaint draws at once instead of waiting for the event loop, so the text appears even if the
    // caller goes straight into blocking work.
    window.busy.overlay->repaint();
    // Set on both windows rather than stacked as an override cursor, so hiding cannot leave an
    // unbalanced stack behind.
    window.busy.overlay->setCursor(Qt::WaitCursor);
    if (frame)
        frame->setCursor(Qt::WaitCursor);
}

void hide_busy_overlay(MontageWindow& window) {
    if (window.busy.progress) {
        // A range with a real maximum ends the marquee.
        window.busy.progress->setRange(0, kProgressRange);
        window.busy.progress->setValue(0);
    }
    if (window.busy.cancel) {
        window.busy.cancel->hide();
        window.busy.cancel->setEnabled(false);
    }
    window.busy.on_cancel = nullptr;
    if (window.busy.overlay)
        window.busy.overlay->hide();
    if (QWidget* frame = window.window())
        frame->unsetCursor();
}

bool request_busy_overlay_close(MontageWindow& window) {
    if (!window.busy.overlay)
        return false;
    // Read before close, because the click may run an action that hides the overlay and disables
    // Cancel, after which the test would answer false.
    const bool clicks = cancel_clickable(window);
    window.busy.overlay->close();
    return clicks;
}

void position_busy_overlay(MontageWindow& window) {
    QWidget* frame = window.window();
    QWidget* overlay = window.busy.overlay;
    if (!frame || !overlay)
        return;
    const int dpi = window.dpi;
    const QRect client(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    // At a scale of 1, a client 800 wide gives 520 and one 100 wide gives 160; the lower limit is
    // applied last and may exceed the client.
    const int w = std::max(std::min(client.width(), scale_dip(520, dpi)), 160);
    const int h = scale_dip(window.busy.on_cancel ? 170 : 120, dpi);
    const int x = client.left() + (client.width() - w) / 2;
    const int y = client.top() + std::max(0, (client.height() - h) / 2);
    overlay->setGeometry(x, y, w, h);
    // Leaves a margin of 18 DIP on each side.
    const int inner = w - scale_dip(36, dpi);
    if (window.busy.label)
        window.busy.label->setGeometry(scale_dip(18, dpi), scale_dip(12, dpi), inner,
                                       scale_dip(66, dpi));
    if (window.busy.progress)
        window.busy.progress->setGeometry(scale_dip(18, dpi), scale_dip(88, dpi), inner,
                                          scale_dip(12, dpi));
    if (window.busy.cancel)
        window.busy.cancel->setGeometry((w - scale_dip(140, dpi)) / 2, scale_dip(118, dpi),
                                        scale_dip(140, dpi), scale_dip(34, dpi));
}

void MontageWindow::position_busy_overlay() {
    vemo::gui::position_busy_overlay(*this);
}

void MontageWindow::show_busy_overlay(const QString& text, std::function<void()> on_cancel) {
    vemo::gui::show_busy_overlay(*this, text, std::move(on_cancel));
}

void MontageWindow::hide_busy_overlay() {
    vemo::gui::hide_busy_overlay(*this);
}

// Takes thousandths: 250 fills a quarter, and values above 1000 count as 1000. A negative value
// means the progress is unknown.
void MontageWindow::set_busy_progress(int value) {
    if (!busy.progress)
        return;
    if (value >= 0) {
        // After the marquee the maximum is 0, so the first real value has to restore the range;
        // later values skip this.
        if (busy.progress->maximum() != 1000)
            busy.progress->setRange(0, 1000);
        busy.progress->setValue(std::clamp(value, 0, 1000));
    } else {
        busy.progress->setRange(0, 0); // Qt's busy indicator runs itself
    }
}

} // namespace vemo::gui
