// Private temporary folders of one run that a killed run cannot leave behind for good: each name
// carries the owner's process id ("<prefix><pid>-XXXXXX"), and the owner holds an advisory lock
// on "<temp>/vemo-<uid>/run-<pid>.lock" for its whole life. A later start sweeps away the folders
// whose lock it can take (the owner is gone; a process id alone is reused), and only this
// user's real folders, never a live run's or another user's.
#pragma once

#include <filesystem>

namespace vemo::platform {

// A fresh private folder (mode 0700) "<temp>/<prefix><pid>-XXXXXX", made after this process took
// its life lock (when the private folder for locks cannot be used, the folder is made unlocked
// and is swept only once no process has its id). Throws std::runtime_error with a sentence when
// the folder cannot be made. The caller removes it when done, as with make_private_temp_folder.
std::filesystem::path make_run_temp_folder(const char* prefix);

// Removes, under the temporary folder, the folders "<prefix><pid>-XXXXXX" that are real folders
// (not links) of this user and whose owner's lock is free, and the free lock files of ended runs.
// Returns how many folders went. Never throws; a folder it cannot judge stays.
int remove_stale_run_folders(const char* prefix);

} // namespace vemo::platform
