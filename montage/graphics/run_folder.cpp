/*
 * Makes and sweeps the montage run folders by handing one name prefix to the platform helpers.
 */
#include "montage/graphics/run_folder.h"

#include "engine/runtime/logger.h"
#include "platform/run_folders.h"

namespace vemo::montage {
namespace {

// The sweep passes this same prefix, so folders made under another one are not asked for.
constexpr const char* kRunFolderPrefix = "vemo-montage-";

} // namespace

std::filesystem::path make_prerender_run_folder() {
    return platform::make_run_temp_folder(kRunFolderPrefix);
}

void remove_stale_prerender_run_folders() {
    const int removed = platform::remove_stale_run_folders(kRunFolderPrefix);
    if (removed > 0)
        log_info("montage", "Removed {} temporary folders that ended runs left behind", removed);
}

} // namespace vemo::montage
