// A private data folder for a window test: settings.ini and the recovery folders land there, and
// never in the user's own. Points VEMO_DATA_DIR and XDG_CONFIG_HOME at it for its lifetime.
#pragma once

#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>

namespace vemo::testing {

class ScratchData {
public:
    ScratchData() {
        ::setenv("VEMO_DATA_DIR", folder_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
    }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    platform::TempFolder folder_{"vemo-gui-test-"};
};

} // namespace vemo::testing
