// One row of the converter window's job list. The rows live in the Settings record so that they
// survive the rebuild of the main window after a language change. Plain value; no locking.
#pragma once

#include <filesystem>
#include <string>

namespace vemo::gui {

struct JobListRow {
    static constexpr int kWaiting = 0, kRunning = 1, kDone = 2, kFailed = 3, kCancelled = 4;

    std::filesystem::path path;   // the input file as it was added
    std::filesystem::path output; // empty until a batch plans the row's job
    int status = kWaiting;
    double progress = 0.0; // 0 to 1
    std::string reason{};  // why the row's job failed (UTF-8); empty for every other status

    friend bool operator==(const JobListRow&, const JobListRow&) = default;
};

} // namespace vemo::gui
