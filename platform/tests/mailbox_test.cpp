/*
 * Checks the mailbox, which carries payloads from worker threads to a QObject on another thread as
 * private Qt events. Posts go through a Mailbox, arrive in Window::event on the thread the window
 * lives on, and are recorded there in atomics that the test thread polls with wait_until. Tracked
 * payloads and the shared Counters show whether what was made was also freed, including payloads
 * of refused posts and of events dropped with their target. Counters are held by shared_ptr, so
 * they outlive the window and its queued events.
 */
#include "platform/mailbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vemo::platform {
namespace {

using namespace std::chrono_literals;

struct Counters {
    std::atomic<int> made{0};
    std::atomic<int> freed{0};
    std::atomic<int> delivered{0};
};

// A payload that counts how often it is made and freed; moves pass the count on.
class Tracked {
public:
    explicit Tracked(std::shared_ptr<Counters> c) : counters_(std::move(c)) { ++counters_->made; }
    // Moving leaves the source's pointer null, so its destructor counts nothing: a payload moved
    // three times still ends as made 1, freed 1. Declaring the move also rules out copies, which
    // would upset that balance.
    Tracked(Tracked&& other) noexcept : counters_(std::move(other.counters_)) {}
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked() {
        if (counters_)
            ++counters_->freed;
    }

private:
    std::shared_ptr<Counters> counters_;
};

class Window : public QObject {
public:
    explicit Window(std::shared_ptr<Counters> c) : counters_(std::move(c)) {}
    std::atomic<QThread*> seen_on{nullptr};
    std::string last_text;

protected:
    // Number 7 must be posted with a std::string, as the cast is not checked. The text is stored
    // before seen_on, so a thread that sees seen_on set may read last_text without a lock.
    bool event(QEvent* e) override {
        if (e->type() == private_event_type(3)) {
            ++counters_->delivered;
            return true;
        }
        if (e->type() == private_event_type(7)) {
            last_text = static_cast<PayloadEvent<std::string>*>(e)->payload;
            seen_on = QThread::currentThread();
            return true;
        }
        return QObject::event(e);
    }

private:
    std::shared_ptr<Counters> counters_;
};

// A thread with a running event loop that the target lives on, as a window lives on its own.
class LoopThread {
public:
    LoopThread() { thread_.start(); }
    // A QThread must not be destroyed while it runs, so the loop is told to quit and then waited
    // for.
    ~LoopThread() {
        thread_.quit();
        thread_.wait();
    }
    QThread* get() { return &thread_; }

private:
    QThread thread_;
};

// Polls about once a millisecond and returns false at the limit, so a lost event fails the test
// instead of hanging it.
template <class Pred> bool wait_until(Pred pred, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(Mailbox, DeliversThePayloadOnTheTargetsThread) {
    LoopThread loop;
    auto counters = std::make_shared<Counters>();
    auto* window = new Window(counters);
    window->moveToThread(loop.get());
    const Mailbox mailbox(window);
    std::thread worker([&] { EXPECT_TRUE(mailbox.post(7, std::string("done: 3 files"))); });
    worker.join();
    ASSERT_TRUE(wait_until([&] { return window->seen_on.load() != nullptr; }));
    EXPECT_EQ(window->seen_on.load(), loop.get());
    EXPECT_EQ(window->last_text, "done: 3 files");
    EXPECT_TRUE(mailbox.target_alive());
    // The deletion happens later, on the window's own thread. From here on the test asks the
    // mailbox and leaves the raw pointer alone.
    window->deleteLater();
    ASSERT_TRUE(wait_until([&] { return !mailbox.target_alive(); }));
    EXPECT_FALSE(mailbox.post(7, std::string("late")));
}

TEST(Mailbox, PostsRacingTheTargetsDeletionFreeEachPayloadOnce) {
    auto counters = std::make_shared<Counters>();
    int accepted_total = 0;
    {
        LoopThread loop;
        auto* window = new Window(counters);
        window->moveToThread(loop.get());
        const Mailbox mailbox(window);
        std::atomic<int> accepted{0};
        std::atomic<bool> refused_seen{false};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&, copy = mailbox] {
                // Keep posting until the mailbox refuses, then a few more to test that path.
                int after_refusal = 0;
                // The loop ends only after 50 refusals, so the window has to be deleted before the
                // workers are joined; otherwise the join would not return.
                while (after_refusal < 50) {
                    // A payload is made for every attempt, refused ones included, which is why the
                    // final sum has 4 * 50 in it.
                    if (copy.post(3, Tracked(counters))) {
                        EXPECT_EQ(after_refusal, 0) << "a post went through after a refusal";
                        ++accepted;
                    } else {
                        refused_seen = true;
                        ++after_refusal;
                    }
                }
            });
        }
        // Waiting for over 200 deliveries makes the deletion fall amid a steady stream of posts.
        ASSERT_TRUE(wait_until([&] { return counters->delivered.load() > 200; }));
        window->deleteLater();
        for (auto& t : workers)
            t.join();
        EXPECT_TRUE(refused_seen);
        accepted_total = accepted;
    } // the loop thread ends; events still queued for the deleted target were dropped with it
    EXPECT_GT(accepted_total, 0);
    // Fewer may be delivered than accepted, since events still queued at the deletion are freed
    // unseen. With 300 accepted, made and freed must both be 500.
    EXPECT_LE(counters->delivered.load(), accepted_total);
    EXPECT_EQ(counters->made.load(), counters->freed.load());
    EXPECT_EQ(counters->made.load(), accepted_total + 4 * 50);
}

TEST(Mailbox, WithoutATargetOrAfterDetachNothingIsPosted) {
    auto counters = std::make_shared<Counters>();
    const Mailbox empty;
    EXPECT_FALSE(empty.post(3, Tracked(counters)));
    EXPECT_FALSE(Mailbox(nullptr).post(3, Tracked(counters)));
    EXPECT_FALSE(empty.post(nullptr));

    Window window(counters);
    Mailbox mailbox(window.thread() ? &window : nullptr);
    Mailbox copy = mailbox;
    // Detaching the copy closes the original too, so copies share one state.
    copy.detach();
    EXPECT_FALSE(mailbox.target_alive());
    EXPECT_FALSE(mailbox.post(3, Tracked(counters)));
    // Gives a wrongly queued event its chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(counters->delivered.load(), 0);
    EXPECT_EQ(counters->made.load(), 3);
    EXPECT_EQ(counters->freed.load(), 3);
}

TEST(Mailbox, PrivateEventNumbersStayInQtsUserRange) {
    EXPECT_EQ(private_event_type(0), QEvent::User);
    // User is 1000 and MaxUser 65535, so 64535 is the last number accepted and 64536 throws.
    EXPECT_EQ(private_event_type(QEvent::MaxUser - QEvent::User), QEvent::MaxUser);
    EXPECT_THROW(private_event_type(-1), std::invalid_argument);
    EXPECT_THROW(private_event_type(QEvent::MaxUser - QEvent::User + 1), std::invalid_argument);
}

} // namespace
} // namespace vemo::platform
