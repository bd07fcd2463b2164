// The clip player playing generated media into a fake sound output, the null output and none.
#include "preview/clip_player.h"
#include "preview/tests/fixtures.h"

#include "testing/fixtures.h"
#include "testing/gui/fake_audio_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Plays the fake output in real time on a thread of its own, as a sound card would.
class FakeCard {
public:
    FakeCard()
        : thread_([this] {
              while (!stop_) {
                  std::this_thread::sleep_for(5ms);
                  audio.play(240);
              }
          }) {}
    ~FakeCard() {
        stop_ = true;
        thread_.join();
    }
    testing::FakeAudio audio;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Waits for the decoder's next picture; the cap is room for a busy machine, not a speed goal.
bool wait_for_frame(ClipPlayer& player, PreviewFrame& frame) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!player.take_frame(frame)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct PlayResult {
    int frames = 0;
    double last_time = -1;
    double max_drift = 0; // largest |picture time - position| while playing, after the start
    bool ended = false;
};

// Plays from 0 to the end, taking pictures on a 10 ms timer as the window does.
PlayResult play_through(ClipPlayer& player, double timeout_s) {
    PlayResult r;
    player.set_output_size(640, 360);
    player.seek(0);
    player.play();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    PreviewFrame frame;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        const double position = player.position();
        if (player.take_frame(frame)) {
            ++r.frames;
            r.last_time = frame.time_s;
            if (frame.time_s > 0.3 && player.is_playing())
                r.max_drift = std::max(r.max_drift, std::fabs(frame.time_s - position));
        }
        if (!player.is_playing()) {
            r.ended = true;
            break;
        }
    }
    return r;
}

TEST(ClipPlayer, PlaysToTheEndWithEachKindOfOutput) {
    struct Case {
        const char* name;
        fs::path file;
        bool fake;
        bool null_output;
    };
    const Case cases[] = {
        {"fake card", test::clip_5s(), true, false},
        {"null output", test::silent_clip_2s(), false, true},
        {"no sound", test::silent_clip_2s(), false, false},
        {"sound stops early", test::short_sound_clip(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        platform::AudioOutFactory factory = card.audio.factory();
        if (c.null_output)
            factory = [] { return platform::make_null_audio_out(); };
        ClipPlayer player(factory);
        std::string error;
        ASSERT_TRUE(player.open(c.file, error)) << error;
        const double duration = player.duration();
        ASSERT_GT(duration, 1.5);
        const PlayResult r = play_through(player, duration + 10);
        EXPECT_TRUE(r.ended);
        EXPECT_FALSE(player.is_playing());
        EXPECT_DOUBLE_EQ(player.position(), duration);
        // The last picture of the file is shown, not dropped at the end of the file.
        EXPECT_NEAR(r.last_time, duration - 0.04, 0.045);
        EXPECT_GT(r.frames, static_cast<int>(duration * 25 * 0.6));
        // Pictures that ignored the clock would run seconds ahead; a loaded machine only starves
        // the decoder for a few frames.
        EXPECT_LT(r.max_drift, 0.5);
    }
}

TEST(ClipPlayer, TransportStreamStartingAtTenSecondsKeepsSync) {
    FakeCard card;
    ClipPlayer player(card.audio.factory());
    std::string error;
    ASSERT_TRUE(player.open(testing::clip_ts(), error)) << error;
    EXPECT_LT(player.duration(), 3.0);
    const PlayResult r = play_through(player, 12);
    EXPECT_TRUE(r.ended);
    EXPECT_GT(r.frames, 20);
    EXPECT_LT(r.max_drift, 0.12);
    EXPECT_GT(card.audio.written().size(), 48000u * 2u);
}

TEST(ClipPlayer, SeeksClampAndPausedSeekShowsThePicture) {
    ClipPlayer player([] { return platform::make_null_audio_out(); });
    std::string error;
    ASSERT_TRUE(player.open(test::clip_5s(), error)) << error;
    PreviewFrame frame;
    for (const auto& [ask, expect] :
         {std::pair{-3.0, 0.0}, {99.0, player.duration()}, {2.0, 2.0}}) {
        player.seek(ask);
        EXPECT_DOUBLE_EQ(player.position(), expect);
    }
    // The picture at 2 s (a key frame) appears while paused, once.
    ASSERT_TRUE(wait_for_frame(player, frame));
    EXPECT_NEAR(frame.time_s, 2.0, 0.001);
    EXPECT_EQ(frame.width, 160);
    EXPECT_FALSE(player.take_frame(frame));
    EXPECT_FALSE(player.is_playing());

    // Play at the end starts again from the beginning.
    player.seek(99);
    player.play();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(player.is_playing());
    EXPECT_LT(player.position(), 1.0);
    player.pause();
    const double held = player.position();
    std::this_thread::sleep_for(60ms);
    EXPECT_DOUBLE_EQ(player.position(), held);
    player.close();
    player.close();
    EXPECT_FALSE(player.is_open());
    EXPECT_EQ(player.position(), 0.0);
}

TEST(ClipPlayer, UnknownDurationSeeksToZero) {
    ClipPlayer player([] { return platform::make_null_audio_out(); });
    std::string error;
    ASSERT_TRUE(player.open(test::raw_h264(), error)) << error;
    EXPECT_EQ(player.duration(), 0.0);
    player.seek(1.5);
    EXPECT_EQ(player.position(), 0.0);
    PreviewFrame frame;
    EXPECT_TRUE(wait_for_frame(player, frame));
    EXPECT_NEAR(frame.time_s, 0.0, 0.05);
}

TEST(ClipPlayer, SoundOnlyAndLayoutSwitchPlayTheirSound) {
    FakeCard card;
    ClipPlayer player(card.audio.factory());
    std::string error;
    ASSERT_TRUE(player.open(test::switch_51_stereo_aac(), error)) << error;
    EXPECT_FALSE(player.has_video());
    EXPECT_TRUE(player.has_sound());
    const PlayResult r = play_through(player, 15);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.frames, 0);
    const std::vector<std::int16_t> pcm = card.audio.written();
    // Both halves carry the tone: the stereo second is read with a stereo resampler.
    ASSERT_GT(pcm.size(), 48000u * 2u * 19u / 10u);
    for (const double from : {0.3, 1.4}) {
        std::int64_t energy = 0;
        const auto begin = static_cast<std::size_t>(from * 96000);
        for (std::size_t i = begin; i < begin + 48000; ++i)
            energy += std::abs(pcm[i]);
        EXPECT_GT(energy / 48000, 1000) << from;
    }
}

TEST(ClipPlayer, SoundThatCannotBeResampledFallsBackToTheSteadyClock) {
    // The output is open when the resampler fails; a clock left on it would stand still.
    FakeCard card;
    ClipPlayer player(card.audio.factory());
    std::string error;
    ASSERT_TRUE(player.open(test::unresamplable_clip(), error)) << error;
    EXPECT_TRUE(player.has_sound());
    const PlayResult r = play_through(player, player.duration() + 5);
    EXPECT_TRUE(r.ended);
    EXPECT_FALSE(player.has_sound());
    EXPECT_GT(r.frames, 10);
    EXPECT_NEAR(r.last_time, 0.96, 0.045);
}

TEST(ClipPlayer, OpenFailuresLeaveItClosed) {
    ClipPlayer never_opened;
    never_opened.close();
    ClipPlayer player([] { return platform::make_null_audio_out(); });
    std::string error;
    EXPECT_FALSE(player.open(testing::run_folder() / "missing.mp4", error));
    EXPECT_NE(error.find("open input"), std::string::npos);
    EXPECT_FALSE(player.open(testing::clip_unprobeable_ts(), error));
    EXPECT_FALSE(player.is_open());
    player.play();
    EXPECT_FALSE(player.is_playing());
}

} // namespace
} // namespace vemo::gui
