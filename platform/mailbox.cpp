#include "platform/mailbox.h"

#include <QCoreApplication>
#include <QObject>

#include <mutex>
#include <string>

namespace vemo::platform {

// The target pointer is cleared under the mutex from the target's destroyed() signal, which runs
// on the target's thread inside ~QObject before Qt drops the events still queued for it. A post
// holds the same mutex across postEvent, so it either queues before that point (and Qt frees the
// event with the target) or sees the pointer cleared.
struct Mailbox::State {
    std::mutex mutex;
    QObject* target = nullptr;
};

QEvent::Type private_event_type(int n) {
    if (n < 0 || n > QEvent::MaxUser - QEvent::User)
        throw std::invalid_argument("A private event number must lie between 0 and " +
                                    std::to_string(QEvent::MaxUser - QEvent::User) + ", not " +
                                    std::to_string(n) + ".");
    return static_cast<QEvent::Type>(QEvent::User + n);
}

Mailbox::Mailbox(QObject* target) : state_(std::make_shared<State>()) {
    if (target == nullptr)
        return;
    state_->target = target;
    // A weak reference in the connection: the mailbox state may outlive or predecease the target.
    std::weak_ptr<State> weak = state_;
    QObject::connect(target, &QObject::destroyed, [weak] {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->target = nullptr;
        }
    });
}

bool Mailbox::post(std::unique_ptr<QEvent> event, int priority) const {
    if (!event || !state_)
        return false;
    std::lock_guard lock(state_->mutex);
    if (state_->target == nullptr)
        return false;
    QCoreApplication::postEvent(state_->target, event.release(), priority);
    return true;
}

bool Mailbox::target_alive() const {
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return state_->target != nullptr;
}

void Mailbox::detach() {
    if (!state_)
        return;
    std::lock_guard lock(state_->mutex);
    state_->target = nullptr;
}

} // namespace vemo::platform
