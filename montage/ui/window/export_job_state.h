// An export as the editor holds it: its thread, whether one runs, the cancel flag, whether its
// result waits to be taken, and the stage and progress it last reported. The mutex guards
// the result the thread leaves.
#pragma once

#include "engine/runtime/cancel.h"

#include <mutex>
#include <thread>

namespace vemo::gui {

struct ExportJobState {
    bool running = false;
    CancelToken cancel;
    int stage = -1;
    int permille = 0;
    std::thread thread;
    std::mutex mutex;
    bool result_ready = false;
};

} // namespace vemo::gui
