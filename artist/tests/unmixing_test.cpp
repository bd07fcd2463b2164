/*
 * Checks how pigment densities are solved from a target picture and how that work is split over
 * threads. One group of tests covers the numbers: zero results, mask scaling and the upper bound.
 * The other replaces unmix_thread_starter and progress_hook on the state to count workers, make a
 * start fail or cancel, and so pins the order of start, join and hook.
 */
#include "artist/tests/stroke_fixture.h"
#include "artist/unmixing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

namespace vemo::montage {
namespace {

using stroke_testing::make_state;

// Each plane gets exactly pixel_count entries, since unmix_pigments rejects a target of another
// size.
std::array<Plane, 3> uniform_target(const DrawingState& state, float r, float g, float b) {
    const auto n = static_cast<size_t>(state.pixel_count);
    return {Plane(n, r), Plane(n, g), Plane(n, b)};
}

std::array<Plane, 3> paper_target(const DrawingState& state) {
    return uniform_target(state, 246.0f / 255, 243.0f / 255, 236.0f / 255);
}

// A target and paper that vary per pixel, so every worker's range holds different work.
std::array<Plane, 3> varied_target(DrawingState& state) {
    auto target = paper_target(state);
    for (int k = 0; k < state.pixel_count; ++k) {
        // The three channels repeat after 97, 89 and 83 pixels, so their combination does not
        // recur within a 48 by 48 picture. Red stays between 0.2 and 0.9.
        target[0][k] = 0.2f + 0.7f * static_cast<float>((k * 13) % 97) / 97.0f;
        target[1][k] = 0.1f + 0.8f * static_cast<float>((k * 7) % 89) / 89.0f;
        target[2][k] = 0.05f + 0.9f * static_cast<float>((k * 5) % 83) / 83.0f;
        state.graphite[k] = static_cast<float>(k % 10) * 0.03f;
        state.pigment_transmittance[1][k] = 1.0f - static_cast<float>(k % 4) * 0.1f;
        // Runs from 0 to 1 in steps of 0.1, so each range also holds pixels below the 0.3 mask
        // limit, which are left out.
        state.subject_mask[k] = static_cast<float>(k % 11) / 10.0f;
    }
    return target;
}

TEST(UnmixWorkers, CountFollowsTheRequestOrTheHardwareWithinOneToSixteen) {
    struct Case {
        unsigned requested;
        unsigned hardware;
        unsigned workers;
    };
    // A request of 0 means the hardware count is used. That count may itself be 0 when the
    // platform can't tell, which still has to give one worker. An explicit 3 wins over 64 cores,
    // and 40 is cut to 16.
    for (const Case c : {Case{0, 1, 1}, Case{0, 64, 16}, Case{0, 0, 1}, Case{0, 7, 7},
                         Case{3, 64, 3}, Case{40, 2, 16}}) {
        EXPECT_EQ(unmix_worker_count_for(c.requested, c.hardware), c.workers)
            << c.requested << " " << c.hardware;
    }
}

TEST(UnmixWorkers, RangesAreContiguousAndCoverEveryPixelOnce) {
    struct Case {
        int32_t pixels;
        unsigned workers;
        int32_t smallest;
        int32_t largest;
    };
    // 2304 over 7 is 329.14, so ranges hold 329 or 330 pixels. With 5 pixels for 16 workers some
    // ranges are empty, which is allowed as long as they still join up.
    for (const Case c :
         {Case{2304, 16, 144, 144}, Case{2304, 7, 329, 330}, Case{2304, 1, 2304, 2304},
          Case{5, 16, 0, 1}, Case{2073600, 16, 129600, 129600}}) {
        SCOPED_TRACE(::testing::Message() << c.pixels << " over " << c.workers);
        int32_t next = 0;
        for (unsigned a = 0; a < c.workers; ++a) {
            const PixelRange range = unmix_range(c.pixels, a, c.workers);
            // Each range has to begin where the previous one ended. Together with the final check
            // against the pixel count this rules out gaps and overlaps.
            EXPECT_EQ(range.first, next);
            EXPECT_GE(range.end - range.first, c.smallest);
            EXPECT_LE(range.end - range.first, c.largest);
            next = range.end;
        }
        EXPECT_EQ(next, c.pixels);
    }
}

TEST(Unmixing, CleanPaperAimedAtPaperAsksForNoPigment) {
    auto state = make_state(48, 48, true);
    const auto densities = state->unmix_pigments(paper_target(*state), 1.0f);
    for (const Plane& plane : densities)
        for (float v : plane)
            ASSERT_EQ(v, 0.0f);
}

TEST(Unmixing, GraphiteUnderALightTargetGivesNoColour) {
    auto state = make_state(48, 48, true);
    std::fill(state->graphite.begin(), state->graphite.end(), 1.0f);
    const auto densities = state->unmix_pigments(uniform_target(*state, 0.8f, 0.8f, 0.8f), 1.0f);
    for (const Plane& plane : densities)
        for (float v : plane)
            ASSERT_EQ(v, 0.0f);
}

TEST(Unmixing, MaskBelowPointThreeIsLeftOutAndPointFiveScalesByPointSixFive) {
    auto state = make_state(48, 48, true);
    const int dim = 100;
    const int faint = 200;
    state->subject_mask[dim] = 0.29f;
    state->subject_mask[faint] = 0.5f;
    const auto target = uniform_target(*state, 0.55f, 0.35f, 0.3f);
    const auto densities = state->unmix_pigments(target, 0.8f);
    float total = 0;
    for (const Plane& plane : densities) {
        EXPECT_EQ(plane[dim], 0.0f);
        // Pixel 0 shares the target and strength and serves as the reference, so the ratio shows
        // the mask's effect alone.
        EXPECT_FLOAT_EQ(plane[faint], plane[0] * 0.65f);
        total += plane[0];
    }
    // If pixel 0 had no pigment, the ratio check would pass as 0 = 0.
    EXPECT_GT(total, 0.1f);
}

TEST(Unmixing, DensitiesStayWithinTheBoundTimesStrength) {
    auto state = make_state(48, 48, true);
    const auto densities = state->unmix_pigments(uniform_target(*state, 0, 0, 0), 0.5f);
    float largest = 0;
    for (const Plane& plane : densities)
        for (float v : plane) {
            ASSERT_GE(v, 0.0f);
            // A density is capped at 2.2 before strength is applied, here 2.2 * 0.5 = 1.1, with a
            // small allowance for rounding.
            ASSERT_LE(v, 2.2f * 0.5f + 1e-6f);
            largest = std::max(largest, v);
        }
    // Black needs a lot of pigment; without this check, all-zero planes would satisfy the bounds.
    EXPECT_GT(largest, 0.5f);
}

TEST(Unmixing, SixteenSevenAndOneWorkersGiveBitwiseEqualDensities) {
    auto state = make_state(48, 48, true);
    const auto target = varied_target(*state);
    state->unmix_worker_count = 1;
    const auto one = state->unmix_pigments(target, 0.9f);
    for (const unsigned workers : {16u, 7u}) {
        state->unmix_worker_count = workers;
        std::atomic<int> started{0};
        // Set anew in each round because it captures that round's counter by reference.
        state->unmix_thread_starter = [&](std::function<void()> body) {
            ++started;
            return std::jthread(std::move(body));
        };
        EXPECT_EQ(state->unmix_pigments(target, 0.9f), one) << workers;
        // The starter is called once per worker, so the calling thread takes no range of its own.
        EXPECT_EQ(started.load(), static_cast<int>(workers));
    }
}

TEST(Unmixing, FailedThreadStartJoinsTheStartedWorkersThenThrows) {
    auto state = make_state(48, 48, true);
    const auto target = varied_target(*state);
    state->unmix_worker_count = 8;
    std::atomic<int> finished{0};
    int started = 0;
    state->unmix_thread_starter = [&](std::function<void()> body) {
        // The sixth call throws, after five threads have been started. The plain int is enough
        // here because the workers touch only the atomic counter.
        if (started == 5)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        ++started;
        return std::jthread([&finished, body = std::move(body)] {
            body();
            ++finished;
        });
    };
    bool hook_ran = false;
    state->progress_hook = [&] { hook_ran = true; };
    try {
        state->unmix_pigments(target, 1.0f);
        FAIL() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
    }
    // The workers write to a local of this test, so one still running after the throw would use a
    // dead variable.
    EXPECT_EQ(finished.load(), 5); // every started worker ran to its end before the throw left
    EXPECT_FALSE(hook_ran);
}

TEST(Unmixing, HookRunsAfterEveryWorkerAndMayCancel) {
    auto state = make_state(48, 48, true);
    const auto target = varied_target(*state);
    state->unmix_worker_count = 16;
    std::atomic<int> running{0};
    int running_at_hook = -1;
    state->unmix_thread_starter = [&](std::function<void()> body) {
        // Counted before the thread exists, so a worker that has been created but not yet
        // scheduled is already included. Zero at the hook then means every body has returned.
        ++running;
        return std::jthread([&running, body = std::move(body)] {
            body();
            --running;
        });
    };
    state->progress_hook = [&] {
        running_at_hook = running.load();
        // An exception from the hook passes out through unmix_pigments, which is how a caller
        // cancels.
        throw std::runtime_error("cancelled");
    };
    EXPECT_THROW(state->unmix_pigments(target, 1.0f), std::runtime_error);
    EXPECT_EQ(running_at_hook, 0);
}

TEST(Unmixing, RejectsATargetOfTheWrongSize) {
    auto state = make_state(48, 48, true);
    std::array<Plane, 3> target = paper_target(*state);
    // Only the middle plane is one pixel short, so checking the first plane alone would not catch
    // it.
    target[1].pop_back();
    EXPECT_THROW(state->unmix_pigments(target, 1.0f), std::invalid_argument);
}

} // namespace
} // namespace vemo::montage
