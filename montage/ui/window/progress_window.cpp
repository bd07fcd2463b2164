/*
 * Keeps the program responsive while a long job holds the thread. The job calls update(), which
 * refreshes the figures, repaints at once and pumps events; during that pumping the popup's input
 * handlers, the application-wide filter and the signal flag lead to cancel(). The cancelled mark
 * is not taken back, and the job learns of it from the return value. The destructor closes the
 * popup, restores the signal handlers once no popup is left, and then passes on a held signal or
 * quit.
 */
#include "montage/ui/window/progress_window.h"

#include "shell/ui_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>

namespace vemo::gui {
namespace {

// The signal that arrived while a popup lived; 0 for none. A handler may only store it.
volatile std::sig_atomic_t caught_signal = 0;

extern "C" void note_signal(int sig) {
    caught_signal = sig;
}

// A steady clock doesn't jump when the system time is changed, so the repaint interval and the
// time left stay right.
std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

// Turns input on the popup into cancel() and reaches its ProgressWindow through self_. close()
// clears that pointer before deleting the popup, which is why the handlers test it.
class ProgressWindow::Popup final : public QWidget {
public:
    Popup(QWidget* owner, ProgressWindow* self) : QWidget(owner, Qt::Dialog), self_(self) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Tracking delivers moves with no button held, which the hover colour needs.
        setMouseTracking(true);
        setWindowModality(Qt::ApplicationModal);
    }
    void detach() { self_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (self_)
            self_->paint(*this);
    }
    void closeEvent(QCloseEvent* e) override {
        // The popup goes only with its owner object; closing it means Cancel.
        e->ignore();
        if (self_)
            self_->cancel();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && self_)
            self_->cancel();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!self_)
            return;
        const bool hover = self_->cancel_button_rect().contains(e->position().toPoint());
        if (hover != self_->hover_) {
            self_->hover_ = hover;
            update();
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!self_ || e->button() != Qt::LeftButton)
            return;
        self_->pressed_ = self_->cancel_button_rect().contains(e->position().toPoint());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!self_ || e->button() != Qt::LeftButton)
            return;
        // Cancel needs both the press and the release on the button, so sliding off before letting
        // go takes the click back.
        if (self_->pressed_ && self_->cancel_button_rect().contains(e->position().toPoint()))
            self_->cancel();
        self_->pressed_ = false;
        update();
    }
    void leaveEvent(QEvent*) override {
        if (!self_)
            return;
        self_->hover_ = self_->pressed_ = false;
        update();
    }

private:
    ProgressWindow* self_;
};

// Esc anywhere cancels; other keys do not reach the editor's shortcuts meanwhile; a quit waits.
class ProgressWindow::Filter final : public QObject {
public:
    explicit Filter(ProgressWindow* self) : self_(self) {}
    bool eventFilter(QObject* target, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Quit:
            // The quit is swallowed here and remembered; the destructor asks for it again.
            self_->quit_asked_ = true;
            self_->cancel();
            return true;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Escape) {
                // One stroke can bring a ShortcutOverride and then a KeyPress; both are withheld,
                // and the KeyPress does the cancelling.
                if (e->type() == QEvent::KeyPress)
                    self_->cancel();
                return true;
            }
            auto* widget = qobject_cast<QWidget*>(target);
            return !(widget && self_->popup_ &&
                     (widget == self_->popup_ || self_->popup_->isAncestorOf(widget)));
        }
        default:
            return false;
        }
    }

private:
    ProgressWindow* self_;
};

struct SavedHandlers {
    struct sigaction term {
    }, interrupt{};
};
static thread_local SavedHandlers saved_handlers;
static thread_local int popups_alive = 0;

ProgressWindow::ProgressWindow(QWidget* owner, int caption_text, int message_text, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(steady_ms)), message_text_(message_text) {
    auto* popup = new Popup(owner, this);
    popup_ = popup;
    popup->setWindowTitle(effect_text(caption_text));
    popup->setLayoutDirection(ui_is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    popup->setFixedSize(dip(440), dip(150));
    if (owner) {
        const QRect o = owner->window()->frameGeometry();
        popup->move(o.center() - QPoint(popup->width() / 2, popup->height() / 2));
    }
    started_ = clock_();
    filter_ = std::make_unique<Filter>(this);
    qApp->installEventFilter(filter_.get());
    // Popups may nest. The one that finds the count at 0 saves the old handlers and installs
    // note_signal; a nested one must not, or it would save note_signal over them.
    if (popups_alive++ == 0) {
        caught_signal = 0;
        struct sigaction action {};
        action.sa_handler = note_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &saved_handlers.term);
        sigaction(SIGINT, &action, &saved_handlers.interrupt);
    }
    popup->show();
    popup->raise();
    popup->activateWindow();
    popup->repaint();
}

ProgressWindow::~ProgressWindow() {
    close();
    // The old handlers go back before raise(), so the signal reaches them and not note_signal().
    if (--popups_alive == 0) {
        sigaction(SIGTERM, &saved_handlers.term, nullptr);
        sigaction(SIGINT, &saved_handlers.interrupt, nullptr);
        // What was asked while the render ran happens now that it has unwound.
        if (const int sig = caught_signal) {
            caught_signal = 0;
            std::raise(sig);
        }
    }
    // close() has removed this popup's filter by now; with it in place the quit would be swallowed
    // again.
    if (quit_asked_)
        QCoreApplication::quit();
}

QWidget* ProgressWindow::popup() const {
    return popup_.data();
}

int ProgressWindow::dip(int n) const {
    return n; // the popup is laid out in device-independent pixels; Qt scales them
}

// In the 440 by 150 popup the button spans x 324 to 423 and y 102 to 133, so 100 by 32 pixels;
// right to left it starts at x 16. Once the popup is gone the rectangle is empty and contains no
// point.
QRect ProgressWindow::cancel_button_rect() const {
    if (!popup_)
        return {};
    const QRect c = popup_->rect();
    QRect r(QPoint(c.right() + 1 - dip(116), c.bottom() + 1 - dip(48)),
            QPoint(c.right() - dip(16), c.bottom() - dip(16)));
    // A right-to-left popup reads from the right: its button sits in the bottom-left corner.
    if (ui_is_rtl())
        r.moveLeft(c.width() - r.right() - 1);
    return r;
}

void ProgressWindow::cancel() {
    if (cancelled_)
        return;
    cancelled_ = true;
    if (popup_)
        popup_->update();
}

bool ProgressWindow::process_pending_messages() {
    // The flag is read on both sides of the pumping, so a signal that arrives during it is
    // reported by this call and not by the next.
    if (caught_signal)
        cancel();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (caught_signal)
        cancel();
    return !cancelled_;
}

bool ProgressWindow::update(std::int64_t done, std::int64_t total) {
    if (!popup_)
        return process_pending_messages();
    const std::int64_t now = clock_();
    // Within 60 ms of the last repaint only events are handled, but done reaching total goes
    // through so that the final state is shown. last_update_ starts far in the past to let the
    // first call repaint; halving INT64_MIN keeps the subtraction from overflowing.
    if (done < total && now - last_update_ < 60)
        return process_pending_messages();
    last_update_ = now;
    // A total of 0 is divided as 1, which avoids 0/0.
    fraction_ = std::clamp(static_cast<double>(done) /
                               static_cast<double>(std::max<std::int64_t>(total, 1)),
                           0.0, 1.0);
    QString text = effect_text(46);
    // Each replace fills the first placeholder still left, so done has to go in before total.
    text.replace(text.indexOf(QStringLiteral("{}")), 2, QString::number(done));
    text.replace(text.indexOf(QStringLiteral("{}")), 2, QString::number(total));
    detail_ = text + QStringLiteral("  \u00B7  ") + QString::number(std::lround(fraction_ * 100)) +
              QLatin1Char('%');
    const double elapsed = static_cast<double>(now - started_) / 1000.0;
    // Early figures give wild estimates, so the time left waits for more than 2% and one second;
    // the test also keeps the divisor above 0. With 6 s gone at 0.25, 6 / 0.25 - 6 leaves 18 s.
    if (fraction_ > 0.02 && elapsed > 1.0) {
        const long long remaining =
            static_cast<long long>(std::ceil(elapsed / fraction_ - elapsed));
        QString left = effect_text(47);
        left.replace(left.indexOf(QStringLiteral("{}")), 2, QString::number(remaining));
        detail_ += QStringLiteral("  \u00B7  ") + left;
    }
    popup_->repaint();
    ++repaints_;
    return process_pending_messages();
}

void ProgressWindow::close() {
    if (closed_)
        return;
    closed_ = true;
    if (filter_) {
        qApp->removeEventFilter(filter_.get());
        filter_.reset();
    }
    if (popup_) {
        // The owner has to be read before the popup is deleted. Deleting clears the QPointer,
        // after which update() goes on pumping events without drawing.
        QWidget* owner = popup_->parentWidget();
        static_cast<Popup*>(popup_.data())->detach();
        popup_->hide();
        delete popup_.data();
        if (owner) {
            owner->window()->raise();
            owner->window()->activateWindow();
        }
    }
}

void ProgressWindow::paint(QWidget& on) {
    // The buffer is sized in physical pixels and carries the ratio, so the drawing below uses the
    // popup's logical coordinates.
    QPixmap buffer(on.size() * on.devicePixelRatioF());
    buffer.setDevicePixelRatio(on.devicePixelRatioF());
    QPainter g(&buffer);
    g.setRenderHint(QPainter::Antialiasing);
    const int w = on.width();
    const bool rtl = ui_is_rtl();
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    g.fillRect(QRect(QPoint(0, 0), on.size()), QColor(36, 39, 43));
    QFont title = on.font();
    title.setPixelSize(dip(15));
    title.setWeight(QFont::DemiBold);
    QFont normal = on.font();
    normal.setPixelSize(dip(14));
    g.setFont(title);
    g.setPen(QColor(232, 234, 237));
    const QRect message(dip(20), dip(16), w - dip(40), dip(24));
    g.drawText(
        message, align,
        g.fontMetrics().elidedText(effect_text(message_text_), Qt::ElideRight, message.width()));
    g.fillPath(rounded(QRectF(dip(20), dip(50), w - dip(40), dip(10)), dip(5)), QColor(43, 47, 53));
    // At 440 wide and a fraction of 0.25 the fill is 100 of 400 pixels, starting at x 20, or at x
    // 320 right to left. A fill of 4 pixels or less is left out.
    const long u = std::lround((w - dip(40)) * fraction_);
    if (u > dip(4)) {
        const double x = rtl ? w - dip(20) - u : dip(20);
        g.fillPath(rounded(QRectF(x, dip(50), u, dip(10)), dip(5)),
                   cancelled_ ? QColor(155, 163, 173) : QColor(47, 129, 247));
    }
    g.setFont(normal);
    g.setPen(QColor(155, 163, 173));
    const QRect detail(dip(20), dip(68), w - dip(40), dip(22));
    g.drawText(detail, align, g.fontMetrics().elidedText(detail_, Qt::ElideRight, detail.width()));
    const QRect button = cancel_button_rect();
    // Cancelled or pressed wins over hover, so the button stops lighting up once the cancel is
    // taken.
    const QColor fill = cancelled_ || pressed_ ? QColor(39, 42, 47)
                        : hover_               ? QColor(59, 64, 72)
                                               : QColor(48, 52, 58);
    g.setPen(QColor(70, 75, 83));
    g.setBrush(fill);
    // The half-pixel inset centres the 1-pixel outline on whole pixels.
    g.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), dip(6), dip(6));
    g.setPen(cancelled_ ? QColor(155, 163, 173) : QColor(232, 234, 237));
    g.drawText(button, Qt::AlignCenter, effect_text(48));
    g.end();
    QPainter out(&on);
    out.drawPixmap(0, 0, buffer);
}

} // namespace vemo::gui
