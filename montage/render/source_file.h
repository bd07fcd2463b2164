// The checks a montage run makes on the files its project names before anything opens them: a
// folder, pipe or device named as a clip, sound or picture is refused, since FFmpeg or a picture
// reader would wait on a pipe for ever. Plain functions over paths; safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace vemo::montage {

// Throws std::runtime_error(missing_text + path) when the file does not exist (or its status
// cannot be read), and std::runtime_error(role + " is not a regular file: " + path) when it is a
// folder, pipe, device or socket. Links count as what they lead to.
void require_source_file(const std::filesystem::path& path, const std::string& missing_text,
                         const std::string& role);

// The second check alone, for a file whose absence is allowed (it is then left out).
void refuse_unless_regular(const std::filesystem::path& path, const std::string& role);

} // namespace vemo::montage
