/*
 * Carries log records from the thread that logs them to the window's log box. The sink formats a
 * record, queues it under a mutex and posts a wake-up through the mailbox; the window then takes
 * the whole queue at once, adds it to the history in the settings and appends it to the text box.
 * The mailbox must be bound to the window before the sink is installed.
 */
#include "app/log_pane.h"

#include "app/main_window.h"
#include "engine/runtime/logger.h"
#include "shell/settings.h"
#include "shell/utf8_text.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace vemo::gui {

std::string pane_line(LogLevel level, std::string_view category, std::string_view message) {
    const char* tag = "[I] ";
    switch (level) {
    case LogLevel::trace:
        tag = "[T] ";
        break;
    case LogLevel::debug:
        tag = "[D] ";
        break;
    case LogLevel::warning:
        tag = "[W] ";
        break;
    case LogLevel::error:
        tag = "[E] ";
        break;
    default:
        break;
    }
    std::string line;
    // Tag (4), opening bracket (1) and closing bracket with space (2) make 7 characters, so 8
    // covers the fixed part and the appends need no second allocation.
    line.reserve(8 + category.size() + message.size());
    line += tag;
    line += '[';
    line += category;
    line += "] ";
    line += message;
    return line;
}

LogSink::LogSink(platform::Mailbox wake, int wake_event)
    : wake_(std::move(wake)), wake_event_(wake_event) {}

void LogSink::push(LogLevel level, std::string_view category, std::string_view message) {
    if (!enabled_.load())
        return;
    std::string line = pane_line(level, category, message);
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // The flag may have been cleared while this thread formatted the line or waited for the
        // lock.
        if (!enabled_.load())
            return;
        // One wake-up serves every line queued before the window drains.
        wake = lines_.empty();
        lines_.push_back(std::move(line));
        // The 2001st waiting line pushes out the oldest, so the newest 2000 stay.
        if (lines_.size() > kMaxWaiting)
            lines_.pop_front();
    }
    // Posted after the lock is released, so a window already draining is not held up by it.
    if (wake)
        wake_.post(std::make_unique<QEvent>(platform::private_event_type(wake_event_)));
}

std::deque<std::string> LogSink::take() {
    std::deque<std::string> taken;
    std::lock_guard lock(mutex_);
    // The swap keeps the lock short and leaves the queue empty, which makes the next push() send a
    // new wake-up.
    taken.swap(lines_);
    return taken;
}

void LogSink::disable() {
    enabled_.store(false);
    wake_.detach();
}

void MainWindow::install_log_sink() {
    log_sink_ = std::make_shared<LogSink>(mailbox_, kLogWaiting);
    // The callback holds its own shared pointer, so the sink stays alive for as long as the logger
    // keeps the callback.
    Logger::instance().set_sink(
        [sink = log_sink_](LogLevel level, std::string_view category, std::string_view message) {
            sink->push(level, category, message);
        });
}

void MainWindow::remove_log_sink() {
    if (!log_sink_)
        return;
    log_sink_->disable();
    Logger::instance().set_sink({});
    log_sink_.reset();
}

void MainWindow::drain_log() {
    if (!log_sink_)
        return;
    const std::deque<std::string> taken = log_sink_->take();
    if (taken.empty())
        return;
    QString block;
    for (const std::string& line : taken) {
        settings_->log_lines.push_back(line);
        block += from_utf8(line);
        block += QLatin1Char('\n');
    }
    auto& history = settings_->log_lines;
    if (history.size() > kLogHistory)
        history.erase(history.begin(), history.end() - kLogHistory);
    // The history above is updated even without a text box; reload_log() can show it later.
    if (!log_)
        return;
    QTextCursor cursor(log_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(block);
    // The last block is the empty one after the final line break.
    if (log_->document()->blockCount() - 1 > kLogPaneLines)
        reload_log();
    else
        scroll_log_to_end();
}

void MainWindow::reload_log() {
    if (!log_)
        return;
    const auto& history = settings_->log_lines;
    // With ten lines more than kLogHistory this starts at index 10; a shorter history starts at 0,
    // which also avoids an unsigned wrap.
    const std::size_t first = history.size() > kLogHistory ? history.size() - kLogHistory : 0;
    QString text;
    for (std::size_t i = first; i < history.size(); ++i) {
        text += from_utf8(history[i]);
        text += QLatin1Char('\n');
    }
    log_->setPlainText(text);
    scroll_log_to_end();
}

void MainWindow::scroll_log_to_end() {
    // Moving the box's own cursor to the end drops a selection made there.
    QTextCursor cursor = log_->textCursor();
    cursor.movePosition(QTextCursor::End);
    log_->setTextCursor(cursor);
    log_->ensureCursorVisible();
}

} // namespace vemo::gui
