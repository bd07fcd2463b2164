/*
 * Turns a requested count, the model's width and the hardware threads into one thread count.
 */
#include "captions/speech_threads.h"

#include <algorithm>

namespace vemo {

int choose_speech_threads(int wanted, int model_width, unsigned hardware_threads) {
    if (wanted > 0)
        return wanted;
    const int spare =
        hardware_threads < 2 ? 1 : static_cast<int>(std::min(hardware_threads - 1, 1024u));
    const int by_width = std::max(1, model_width / kSpeechWidthPerThread);
    // Width 384 gives 4, but 3 hardware threads leave 2 spare, so the result is 2.
    return std::clamp(by_width, 1, std::min(spare, kMostAutomaticSpeechThreads));
}

} // namespace vemo
