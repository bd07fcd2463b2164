/*
 * Checks the arithmetic and edge cases of ProgressTracker through its public calls. The tests add
 * entries, change them with set_total and set_done, close them with finish, and then compare
 * entry_status for a single entry or snapshot for the whole list. Indexes start at 1 in the order
 * of adding, so a test either keeps the number add returns or counts on that order. Each test
 * makes its own tracker, so no progress carries over from one to the next.
 */
#include "engine/runtime/progress_tracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vemo {
namespace {

using namespace std::chrono_literals;

// The status expected for an index that names no entry. The fraction is compared exactly, because
// 0.0 here is a fixed answer and not a rounded quotient.
void expect_all_zero(const ProgressTracker::EntryStatus& s) {
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(s.done, 0);
    EXPECT_FALSE(s.finished);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.fraction, 0.0);
}

TEST(ProgressTracker, NegativeTotalBecomesZeroAndCountsOnlyOnceFinished) {
    ProgressTracker tracker;
    EXPECT_EQ(tracker.add("a.mp4", -5), 1);
    auto status = tracker.entry_status(1);
    EXPECT_EQ(status.total, 0);
    EXPECT_EQ(status.fraction, 0.0);

    // With a total of 0 there is nothing to divide by, so 40 done still reads as 0.0. Only the
    // successful finish below lifts the fraction to 1.0, and it replaces the 40 with the total, 0.
    tracker.set_done(1, 40);
    EXPECT_EQ(tracker.entry_status(1).fraction, 0.0);

    tracker.finish(1, true);
    status = tracker.entry_status(1);
    EXPECT_TRUE(status.finished);
    EXPECT_FALSE(status.failed);
    EXPECT_EQ(status.done, 0); // done follows total on success
    EXPECT_EQ(status.fraction, 1.0);
}

TEST(ProgressTracker, IndexesThatNameNoEntryAreIgnored) {
    ProgressTracker tracker;
    expect_all_zero(tracker.entry_status(1));
    EXPECT_EQ(tracker.add("only", 100), 1);
    tracker.set_done(1, 30);
    // With one entry, 0 lies just below the valid range, 2 just above it, and -1 is negative.
    for (int bad : {0, 2, -1}) {
        SCOPED_TRACE(bad);
        tracker.set_total(bad, 900);
        tracker.set_done(bad, 900);
        tracker.finish(bad, false);
        expect_all_zero(tracker.entry_status(bad));
    }
    // Entry 1 must still hold 30 of 100: a stray 900 or a failed finish that landed on it would
    // show here.
    const auto status = tracker.entry_status(1);
    EXPECT_EQ(status.total, 100);
    EXPECT_EQ(status.done, 30);
    EXPECT_FALSE(status.finished);
    EXPECT_EQ(tracker.snapshot().finished, 0u);
}

TEST(ProgressTracker, FractionIsDoneOverTotalClampedAndValuesAreAbsolute) {
    ProgressTracker tracker;
    const int i = tracker.add("clip", 200);
    tracker.set_done(i, 50);
    EXPECT_DOUBLE_EQ(tracker.entry_status(i).fraction, 0.25);
    // The stored count may pass the total: 300 of 200 stays 300, and only the fraction is capped
    // at 1.0.
    tracker.set_done(i, 300);
    EXPECT_EQ(tracker.entry_status(i).fraction, 1.0);
    EXPECT_EQ(tracker.entry_status(i).done, 300);
    // Calls replace the value. If they added to it, 300 and -3 would leave 297 instead of 0.
    tracker.set_done(i, -3);
    EXPECT_EQ(tracker.entry_status(i).done, 0);
    tracker.set_total(i, -7);
    EXPECT_EQ(tracker.entry_status(i).total, 0);
    tracker.set_total(i, 400);
    tracker.set_done(i, 100);
    EXPECT_DOUBLE_EQ(tracker.entry_status(i).fraction, 0.25);
}

TEST(ProgressTracker, FailedEntryKeepsItsDoneValue) {
    ProgressTracker tracker;
    const int counted = tracker.add("counted", 100);
    // A failed entry without a total stays at 0.0, unlike a successful one, which reads 1.0.
    const int uncounted = tracker.add("uncounted", 0);
    tracker.set_done(counted, 40);
    tracker.finish(counted, false);
    tracker.finish(uncounted, false);

    const auto status = tracker.entry_status(counted);
    EXPECT_TRUE(status.finished);
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.done, 40);
    EXPECT_DOUBLE_EQ(status.fraction, 0.4);
    EXPECT_EQ(tracker.entry_status(uncounted).fraction, 0.0);

    const auto snap = tracker.snapshot();
    EXPECT_EQ(snap.finished, 2u);
    EXPECT_EQ(snap.failed, 2u);
    // 40 of 100 plus 0 of 0 gives 0.4. Both entries are finished, yet a known total keeps the
    // fraction from jumping to 1.0.
    EXPECT_DOUBLE_EQ(snap.fraction, 0.4);
}

TEST(ProgressTracker, SnapshotSumsEntriesAndNamesTheFirstUnfinishedOne) {
    ProgressTracker tracker;
    const int a = tracker.add("a.mkv", 100);
    const int unnamed = tracker.add("", 100);
    const int b = tracker.add("b.mkv", 200);
    const int c = tracker.add("c.mkv", 100);
    tracker.set_done(a, 50);
    tracker.set_done(b, 100);
    tracker.finish(a, true);

    auto snap = tracker.snapshot();
    EXPECT_EQ(snap.entries, 4u);
    EXPECT_EQ(snap.finished, 1u);
    EXPECT_EQ(snap.failed, 0u);
    EXPECT_EQ(snap.current, "b.mkv"); // the unnamed entry is passed over
    // Finishing a raised it from 50 to its total of 100, so done is 100 + 0 + 100 + 0 = 200, and
    // the totals are 100 + 100 + 200 + 100 = 500.
    EXPECT_DOUBLE_EQ(snap.fraction, 200.0 / 500.0);

    tracker.finish(c, false);
    tracker.finish(unnamed, true);
    snap = tracker.snapshot();
    EXPECT_EQ(snap.finished, 3u);
    EXPECT_EQ(snap.failed, 1u);
    EXPECT_EQ(snap.current, "b.mkv");

    tracker.finish(b, true);
    snap = tracker.snapshot();
    EXPECT_EQ(snap.current, "");
    EXPECT_DOUBLE_EQ(snap.fraction, 400.0 / 500.0); // c failed at 0 of 100
}

TEST(ProgressTracker, SnapshotFractionWithoutTotals) {
    ProgressTracker tracker;
    EXPECT_EQ(tracker.snapshot().fraction, 0.0);
    EXPECT_EQ(tracker.snapshot().entries, 0u);
    const int a = tracker.add("a", 0);
    const int b = tracker.add("b", 0);
    // One of two finished gives 0.0 and not one half: without totals the fraction stays at 0.0
    // until the last entry is finished, and a failed one counts for that too.
    tracker.finish(a, true);
    EXPECT_EQ(tracker.snapshot().fraction, 0.0);
    tracker.finish(b, false);
    EXPECT_EQ(tracker.snapshot().fraction, 1.0); // every entry finished
}

TEST(ProgressTracker, SnapshotSurvivesHugeTotals) {
    ProgressTracker tracker;
    constexpr auto huge = std::numeric_limits<std::int64_t>::max();
    // Two totals of the largest 64-bit value cannot be summed in that type without overflow. One
    // of the two equal entries is done, hence one half, within a small tolerance for
    // floating-point rounding.
    tracker.add("a", huge);
    tracker.add("b", huge);
    tracker.set_done(1, huge);
    EXPECT_NEAR(tracker.snapshot().fraction, 0.5, 1e-9);
}

TEST(ProgressTracker, ElapsedCountsFromConstruction) {
    // The tracker's time lies between what this test's own clock saw around it: neither before
    // the tracker was made nor from some older start.
    const auto before = std::chrono::steady_clock::now();
    ProgressTracker tracker;
    // sleep_for waits at least the time given, so the lower bound of 30 needs no slack.
    std::this_thread::sleep_for(30ms);
    const auto elapsed = tracker.snapshot().elapsed_ms;
    const auto outside = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - before);
    EXPECT_GE(elapsed, 30);
    EXPECT_LE(elapsed, outside.count());
}

} // namespace
} // namespace vemo
