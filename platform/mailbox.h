// A thread-safe weak handle to a QObject (a window) through which workers post events: each
// event is delivered on the target's thread, and posting after the target is gone does nothing.
// Every member may be called from any thread; the target must be destroyed on its own thread.
#pragma once

#include <QEvent>

#include <memory>
#include <stdexcept>
#include <utility>

class QObject;

namespace vemo::platform {

// The event type of private message n: QEvent::User + n. Throws std::invalid_argument when n is
// negative or beyond QEvent::MaxUser.
QEvent::Type private_event_type(int n);

// An event that owns what it carries; Qt deletes the event (and so the payload) once it has been
// delivered or dropped.
template <class T> class PayloadEvent : public QEvent {
public:
    PayloadEvent(int n, T value) : QEvent(private_event_type(n)), payload(std::move(value)) {}
    T payload;
};

class Mailbox {
public:
    // A mailbox with no target: every post is dropped.
    Mailbox() = default;
    // Watches `target` (may be null) until it is destroyed. Copies share the same watch.
    explicit Mailbox(QObject* target);

    // Queues the event for the target and returns true, or, when the target is gone (or there
    // never was one), deletes the event and returns false. Never blocks on the target's thread.
    bool post(std::unique_ptr<QEvent> event, int priority = Qt::NormalEventPriority) const;

    // Posts a PayloadEvent<T> of type QEvent::User + n carrying `payload`.
    template <class T> bool post(int n, T payload) const {
        return post(std::make_unique<PayloadEvent<T>>(n, std::move(payload)));
    }

    // Whether the target still exists; by the time the caller looks, it may be gone.
    bool target_alive() const;

    // Drops every later post of this mailbox and its copies at once. A window whose destructor
    // waits for its workers while it still runs events calls this first, so nothing reaches the
    // half-destroyed window; otherwise the target's destruction does it.
    void detach();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace vemo::platform
