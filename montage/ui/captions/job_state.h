// A speech-to-text job as the editor holds it: its thread, the cancel and stop flags, and the
// stage, progress and position it last reported. The mutex guards the detail and progress
// text the worker writes; the rest is the user-interface thread's.
#pragma once

#include "engine/runtime/cancel.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace vemo::gui {

struct CaptionJobState {
    std::thread thread;
    bool running = false;
    bool stop = false;
    CancelToken cancel;
    std::mutex mutex;
    int detail = 0;        // guarded by mutex
    QString progress_text; // guarded by mutex
    int stage = 0;
    int permille = 0;
    double position = -1.0;
    std::atomic<bool> cancelling{false};
};

} // namespace vemo::gui
