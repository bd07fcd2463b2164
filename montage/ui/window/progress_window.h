// The modal progress popup of the renders the editor runs on the user-interface thread (slides,
// artist drawings): a message, a bar, a detail line (frames, percentage, time left) and Cancel.
// The renderer's progress callback calls update(), which repaints at most every 60 ms and pumps
// the thread's events; it returns false once the user cancelled (Cancel, Esc anywhere in the
// program, the popup's close button, SIGTERM or SIGINT). A quit asked meanwhile cancels the
// render and is asked again once the popup is gone; so is a caught signal. The popup is
// application-modal, so nothing else takes input while it lives. User-interface thread only;
// lives on the caller's stack.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace vemo::gui {

class ProgressWindow {
public:
    // Milliseconds of a steady clock; tests pass their own.
    using Clock = std::function<std::int64_t()>;

    // caption_text and message_text are effect_text indexes.
    ProgressWindow(QWidget* owner, int caption_text, int message_text, Clock clock = {});
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    bool update(std::int64_t done, std::int64_t total);
    bool process_pending_messages();
    void close();
    // Cancels as the button does.
    void cancel();

    bool cancelled() const { return cancelled_; }
    double fraction() const { return fraction_; }
    const QString& detail() const { return detail_; }
    int repaints() const { return repaints_; }
    QWidget* popup() const;
    // The Cancel button in the popup's client pixels (bottom right; bottom left in Arabic).
    QRect cancel_button_rect() const;

    class Popup;
    friend class Popup;

private:
    class Filter;

    int dip(int n) const;
    void paint(QWidget& on);

    Clock clock_;
    QPointer<QWidget> popup_;
    std::unique_ptr<Filter> filter_;
    int message_text_ = 0;
    QString detail_;
    double fraction_ = 0;
    std::int64_t started_ = 0;
    std::int64_t last_update_ = INT64_MIN / 2;
    bool hover_ = false, pressed_ = false, cancelled_ = false;
    bool quit_asked_ = false;
    int repaints_ = 0;
    bool closed_ = false;
};

} // namespace vemo::gui
