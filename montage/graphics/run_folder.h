// The private run folders of the montage painters (title texts, pre-rendered frames): made for
// one graph build, named with this process's id under its life lock, and swept at start-up when
// a killed or crashed run left them behind.
#pragma once

#include <filesystem>

namespace vemo::montage {

// A fresh private run folder (mode 0700, unguessable name) under the temporary folder, for one
// graph build: an export and the live preview, or two users, never share names. The builder
// lists it in its temporary folders and removes it, with everything inside, when the run ends.
// Throws std::runtime_error when it cannot be made.
std::filesystem::path make_prerender_run_folder();

// Removes the run folders a killed or crashed run of this user left behind (their owner's lock is
// free); a live run's folder and another user's stay. Called once at start-up; never throws.
void remove_stale_prerender_run_folders();

} // namespace vemo::montage
