// Replacing a user's file whole with new bytes: they are written into a temporary of this call's
// own beside the file that the path finally names (through any symbolic links), synced, and put
// in the file's place in one step, so a crash or a kill leaves either the old file or the new
// one, and never a half-written file or a temporary under a name of its own (where the file
// system offers files without a name). Plain functions; safe from any thread for distinct files.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vemo {

enum class ReplaceFailure {
    none,
    open,  // no temporary could be created beside the file
    io,    // writing or syncing the temporary failed; it is gone again
    place, // the temporary could not be put in the file's place; the file is as it was
};

// The file a chain of symbolic links ends at; `path` itself when it is no link. A link that
// cannot be read ends the walk there.
std::filesystem::path resolve_links(const std::filesystem::path& path);

// Writes `bytes` as the new content of the file `path` names. A link stays a link and its
// target gets the content; a file with further hard links is rewritten in place once the
// complete new content is safe in a temporary, so every name shows it (that temporary stays
// beside the file, named "<name>.saving-XXXXXX", only when that rewrite fails part-way). A new file
// gets the old one's permissions. A leftover "<name>.saving" of an earlier, killed save is removed.
// `error`, when given, receives the system's error code of a failure.
ReplaceFailure replace_file_bytes(const std::filesystem::path& path, std::string_view bytes,
                                  std::error_code* error = nullptr);

} // namespace vemo
