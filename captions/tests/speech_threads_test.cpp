// The thread count a recognition run gives whisper.
#include "captions/speech_threads.h"

#include <gtest/gtest.h>

namespace vemo {
namespace {

TEST(SpeechThreads, ChosenFromTheModelWidthUnlessAsked) {
    const struct {
        int wanted;
        int width;
        unsigned hardware;
        int expected;
    } cases[] = {
        {0, 32, 15, 1},   // the tests' narrow model: more threads only wait at the barriers
        {0, 0, 15, 1},    // a width the model does not report
        {0, 192, 15, 2},  //
        {0, 384, 15, 4},  // tiny: whisper.cpp's own default
        {0, 1280, 15, 4}, // large: still at most 4
        {0, 384, 2, 1},   // one thread stays for the rest of the program
        {0, 512, 4, 3},   //
        {0, 384, 1, 1},   //
        {0, 384, 0, 1},   // hardware count unknown
        {6, 32, 15, 6},   // asked: as asked, whatever the model
        {20, 384, 2, 20}, //
        {-3, 384, 15, 4}, // below 0 counts as not asked
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_speech_threads(c.wanted, c.width, c.hardware), c.expected)
            << c.wanted << " asked, width " << c.width << ", " << c.hardware << " threads";
}

} // namespace
} // namespace vemo
