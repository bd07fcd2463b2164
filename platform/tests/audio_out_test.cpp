/*
 * Checks audio outputs by counting frames: sound is written in buffers, and the position an output
 * reports says how much of it has played. A parameterised fixture runs the same tests on the null
 * output and on a device behind a private PulseAudio server, in real time. Further tests fill a
 * paused null output, step a fake by hand and run the tone-playing tool as a child process. The
 * helpers write_frames and wait_for_position poll against a deadline, so an output that stops
 * fails a test instead of hanging it.
 */
#include "platform/audio_out.h"

#include "testing/fixtures.h"
#include "testing/gui/fake_audio_out.h"
#include "testing/gui/pulse_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vemo::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a wait for the output gives it before the test calls it stuck: a second of sound
// plays in a second, and the rest is room for a busy machine.
constexpr auto stuck_after = 30s;

// Two samples make a frame, so this is 2048 frames; a shorter write takes just the front of it.
const std::vector<std::int16_t> full_buffer(AudioOut::buffer_samples, 1000);

// Writes `frames` frames as buffers come free; returns false when the output stops taking them.
bool write_frames(AudioOut& out, std::int64_t frames) {
    const auto end = Clock::now() + stuck_after;
    while (frames > 0) {
        if (Clock::now() > end)
            return false;
        // 48000 frames go out as 23 buffers of 2048 and a last one of 896.
        const auto n = std::min<std::int64_t>(frames, AudioOut::buffer_samples / 2);
        if (out.free_buffers() > 0) {
            EXPECT_TRUE(out.write({full_buffer.data(), static_cast<std::size_t>(n * 2)}));
            frames -= n;
        } else {
            std::this_thread::sleep_for(2ms);
        }
    }
    return true;
}

bool wait_for_position(const AudioOut& out, std::int64_t at_least) {
    const auto end = Clock::now() + stuck_after;
    while (out.position() < at_least) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The same checks run against the null output and a real device (a private PulseAudio server's
// null sink).
class AudioOutTest : public ::testing::TestWithParam<bool> {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the bodies use out_
    // without a null check.
    void SetUp() override {
        if (GetParam()) {
            std::string why;
            if (!testing::use_private_pulse_server(&why))
                GTEST_SKIP() << "no PulseAudio server for the device tests: " << why;
            out_ = open_audio_out();
            // A null output would pass the same tests and prove nothing about the device.
            ASSERT_FALSE(out_->is_null()) << "the private server's sink was not found";
        } else {
            out_ = open_audio_out({.null_output = true});
            ASSERT_TRUE(out_->is_null());
            EXPECT_EQ(out_->device_name(), "null");
        }
    }
    std::unique_ptr<AudioOut> out_;
};

TEST_P(AudioOutTest, OneSecondOfSoundBringsThePositionTo48000) {
    const auto start = Clock::now();
    ASSERT_TRUE(write_frames(*out_, 48000));
    // write_frames returns once the last buffer is queued; up to four buffers, 8192 frames or
    // about 170 ms, can still be waiting to play.
    ASSERT_TRUE(wait_for_position(*out_, 48000)) << "stopped at " << out_->position();
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 950ms) << "played faster than real time";
    // Everything played, the position stands at what was written and every buffer is free.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(out_->position(), 48000);
    EXPECT_EQ(out_->free_buffers(), AudioOut::buffer_count);
}

TEST_P(AudioOutTest, PauseHoldsThePositionAndRestartPlaysOn) {
    // Four buffers hold about 170 ms of sound, and waiting for the first frame makes the pause
    // land while they play.
    ASSERT_TRUE(write_frames(*out_, 2048 * AudioOut::buffer_count));
    ASSERT_TRUE(wait_for_position(*out_, 1));
    out_->pause();
    EXPECT_TRUE(out_->paused());
    const std::int64_t held = out_->position();
    // Longer than the queued sound lasts, so an output that ignored the pause would have moved on.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(out_->position(), held);
    out_->pause(); // a second pause changes nothing
    out_->restart();
    EXPECT_FALSE(out_->paused());
    // Eight buffers do not fit into four, so this ends well only if the restart makes the output
    // free buffers again.
    ASSERT_TRUE(write_frames(*out_, 2048 * 8));
    EXPECT_TRUE(wait_for_position(*out_, held + 2048)) << "held at " << held;
}

TEST_P(AudioOutTest, ResetZeroesThePositionAndDropsWhatWasQueued) {
    ASSERT_TRUE(write_frames(*out_, 2048 * 12));
    ASSERT_TRUE(wait_for_position(*out_, 2048));
    out_->reset();
    EXPECT_EQ(out_->position(), 0);
    EXPECT_EQ(out_->free_buffers(), AudioOut::buffer_count);
    // The output counts from zero again and plays exactly what comes after the reset.
    ASSERT_TRUE(write_frames(*out_, 4096));
    ASSERT_TRUE(wait_for_position(*out_, 4096));
    // Sound left over from before the reset would push the position past 4096 in this time.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(out_->position(), 4096);

    // Reset while paused: still paused, nothing plays until restart.
    out_->pause();
    out_->reset();
    EXPECT_TRUE(out_->paused());
    ASSERT_TRUE(out_->write(full_buffer));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(out_->position(), 0);
    out_->restart();
    EXPECT_TRUE(wait_for_position(*out_, 2048));
}

// One thread writes while this one pauses and restarts in turn, 40 ms apart; nothing resets, so
// the position may stand still but must not fall.
TEST_P(AudioOutTest, WriterAndControllerOnTwoThreads) {
    std::atomic<bool> done{false};
    // A plain integer is enough: while the writer runs it alone touches this, and it is read here
    // only after the join.
    std::int64_t written = 0;
    std::thread writer([&] {
        written = 0;
        const auto end = Clock::now() + 1200ms;
        while (Clock::now() < end) {
            if (out_->free_buffers() > 0 && out_->write(full_buffer))
                written += 2048;
            else
                std::this_thread::sleep_for(1ms);
        }
        done = true;
    });
    std::int64_t last = 0;
    for (int i = 0; !done; ++i) {
        (i % 2 ? static_cast<void>(out_->restart()) : out_->pause());
        const std::int64_t now = out_->position();
        // An EXPECT and not an ASSERT: returning from here with the writer unjoined would end the
        // whole program.
        EXPECT_GE(now, last) << "the position went back";
        last = now;
        std::this_thread::sleep_for(40ms);
    }
    writer.join();
    // The loop may have ended on a pause, which would leave the queued frames unplayed.
    out_->restart();
    EXPECT_TRUE(wait_for_position(*out_, written)) << out_->position() << " of " << written;
}

INSTANTIATE_TEST_SUITE_P(Outputs, AudioOutTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Device" : "Null"; });

TEST(AudioOut, TakesAtMostFourBuffersOfWholeFrames) {
    const auto out = make_null_audio_out();
    out->pause(); // nothing drains while the buffers fill
    for (int i = 0; i < AudioOut::buffer_count; ++i)
        EXPECT_TRUE(out->write(full_buffer)) << i;
    EXPECT_EQ(out->free_buffers(), 0);
    EXPECT_FALSE(out->write(full_buffer));
    // Three samples are a frame and a half; too_long is even, so its length alone is wrong. The
    // four buffers are still taken, so the throws also show that the arguments are judged before
    // the room.
    const std::vector<std::int16_t> odd(3), too_long(AudioOut::buffer_samples + 2);
    EXPECT_THROW(out->write({}), std::invalid_argument);
    EXPECT_THROW(out->write(odd), std::invalid_argument);
    EXPECT_THROW(out->write(too_long), std::invalid_argument);
}

TEST(AudioOut, FakePlaysOnlyWhenTold) {
    testing::FakeAudio fake;
    const auto out = fake.factory()();
    EXPECT_EQ(fake.opened(), 1);
    ASSERT_TRUE(out->write(full_buffer));
    ASSERT_TRUE(out->write({full_buffer.data(), 100}));
    EXPECT_EQ(fake.queued_buffers(), 2);
    EXPECT_EQ(fake.play(2000), 2000);
    // 2000 of the first buffer's 2048 frames have played, and a buffer partly played still counts
    // as taken.
    EXPECT_EQ(out->free_buffers(), 2);
    EXPECT_EQ(fake.play(1000), 98) << "48 left of the first buffer and 50 of the second";
    EXPECT_EQ(out->free_buffers(), 4);
    EXPECT_EQ(out->position(), 2098);
    out->pause();
    ASSERT_TRUE(out->write(full_buffer));
    EXPECT_EQ(fake.play(10), 0);
    out->reset();
    EXPECT_EQ(out->position(), 0);
    EXPECT_TRUE(fake.written().empty());
    EXPECT_EQ(fake.pauses(), 1);
    EXPECT_EQ(fake.resets(), 1);
}

TEST(AudioOut, PlayToneToolReportsTheOutputAndTheTime) {
    struct Case {
        std::vector<std::string> argv;
        std::string output; // the first line; empty: a device's (its name depends on the locale)
    };
    std::vector<Case> cases = {
        {{VEMO_PLAY_TONE_TOOL, "0.5", "--null"}, "output: null\n"},
        // No sound server: the null output serves.
        {{"env", "PULSE_SERVER=unix:/nonexistent/socket", VEMO_PLAY_TONE_TOOL, "0.5"},
         "output: null\n"},
    };
    std::string why;
    if (testing::use_private_pulse_server(&why))
        cases.push_back({{VEMO_PLAY_TONE_TOOL, "0.5"}, ""});
    for (const Case& c : cases) {
        std::string out, err;
        ASSERT_EQ(testing::run_program(c.argv, &out, &err), 0) << err;
        const auto line_end = out.find('\n');
        ASSERT_NE(line_end, std::string::npos) << out;
        const std::string first = out.substr(0, line_end + 1);
        if (c.output.empty()) {
            EXPECT_EQ(first.rfind("output: ", 0), 0u) << first;
            EXPECT_NE(first, "output: null\n");
        } else {
            EXPECT_EQ(first, c.output);
        }
        const std::string played = out.substr(line_end + 1);
        long long frames = 0, ms = 0;
        ASSERT_EQ(std::sscanf(played.c_str(), "played: %lld frames in %lld ms\n", &frames, &ms), 2)
            << played;
        EXPECT_EQ(frames, 24000);
        EXPECT_GE(ms, 480);
        EXPECT_LT(ms, std::chrono::milliseconds(stuck_after).count());
    }
    // The tool answers wrong arguments with exit status 2: no duration, a negative one, an unknown
    // option.
    EXPECT_EQ(testing::run_program({VEMO_PLAY_TONE_TOOL}), 2);
    EXPECT_EQ(testing::run_program({VEMO_PLAY_TONE_TOOL, "-1"}), 2);
    EXPECT_EQ(testing::run_program({VEMO_PLAY_TONE_TOOL, "1", "--loud"}), 2);
}

TEST(AudioOut, ASoundServerThatGoesAwayLeavesTheSteadyClock) {
    testing::PulseServer server;
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio server: " << server.failure();
    std::string out, err;
    // Stops the server 800 ms into two seconds of sound, while the main thread is blocked in
    // run_program.
    std::thread killer([&] {
        std::this_thread::sleep_for(800ms);
        server.stop();
    });
    const int status =
        testing::run_program({"env", "PULSE_SERVER=" + server.address(),
                              "PULSE_COOKIE=" + server.cookie(), VEMO_PLAY_TONE_TOOL, "2"},
                             &out, &err);
    // Joined before the assertion, which may return and would then destroy a thread that is still
    // joinable.
    killer.join();
    ASSERT_EQ(status, 0) << out << err;
    EXPECT_EQ(out.find("output: null\n"), std::string::npos) << "it started on the device";
    // Two seconds at 48000 frames a second: the full length is counted although the device left
    // part-way.
    EXPECT_NE(out.find("played: 96000 frames in "), std::string::npos) << out;
    EXPECT_NE(err.find("playing on without sound"), std::string::npos) << err;
}

} // namespace
} // namespace vemo::platform
