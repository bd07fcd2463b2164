// Crash-recovery copies of the project being edited: "autosave.vemo" (an ordinary project file)
// and "autosave.meta" (which project file it belongs to, and when it was written) in a recovery
// folder. Every file goes through "<name>.tmp" and one rename, so a crash mid-write never leaves
// a half-written file under a final name. Synchronous; nothing is locked, in memory or on disk,
// so one thread at a time per folder.
#pragma once

#include "montage/model/montage_project.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vemo {

struct RecoveryData {
    MontageProject project; // its document_path is the recovery folder's "autosave.vemo"
    std::filesystem::path original_path; // empty when the project had never been saved
    std::int64_t written = 0;            // seconds since 1970-01-01 UTC; 0 when unknown
};

// Writes the project, then the metadata naming `document_path` and the current time. False with
// an English sentence in `error` when the folder cannot be created, the project cannot be
// written (save_project's message), a temporary cannot be moved over its target, the metadata
// cannot be written, or `document_path` holds a line feed, which the metadata line cannot carry
// (nothing is written then). The temporaries are removed on failure. `error` is cleared first.
bool write_autosave(const MontageProject& project, const std::filesystem::path& document_path,
                    const std::filesystem::path& folder, std::string& error);

// Reads the recovery copy; a missing or unreadable metadata file leaves the original path empty
// and `written` 0. False with `error` set and `out` untouched when "autosave.vemo" is missing
// ("no recovery data") or does not load (load_project's message).
bool load_recovery(RecoveryData& out, const std::filesystem::path& folder, std::string& error);

// Whether "autosave.vemo" exists in the folder; false on any error.
bool recovery_exists(const std::filesystem::path& folder) noexcept;

// Deletes "autosave.vemo", "autosave.meta" and their temporaries; errors are ignored.
void clear_recovery(const std::filesystem::path& folder) noexcept;

// Moves `from` over `to` with one atomic rename that replaces `to` whether or not it is
// read-only. False with "cannot replace <to>: <system text>" in `error`, `from` and `to` left
// where they are, when the rename fails.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string& error);

} // namespace vemo
