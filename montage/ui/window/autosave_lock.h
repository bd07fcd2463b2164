// The claim of a recovery folder: an exclusive flock on its "lock" file, held for the life of
// the holder, so two programs never write or offer each other's recovery copy. Not thread-safe.
#pragma once

#include <filesystem>

namespace vemo::gui {

class RecoveryLock {
public:
    RecoveryLock() = default;
    ~RecoveryLock();
    RecoveryLock(const RecoveryLock&) = delete;
    RecoveryLock& operator=(const RecoveryLock&) = delete;

    // Creates the folder when missing and takes the lock without waiting. True when this holder
    // has it (also when it already had it); false when another holds it or the file cannot be
    // made.
    bool claim(const std::filesystem::path& folder);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace vemo::gui
