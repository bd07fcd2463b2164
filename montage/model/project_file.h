// The montage project file (".vemo"): a "VEMO-MONTAGE 1" header line, then key=value lines with
// begin and end lines per element, UTF-8 with LF line ends, numbers in the C locale whatever the
// process locale. Loading reads what it can and normalises; saving writes a normalised copy
// through a temporary and one rename, so the target is replaced whole or left as it was.
// The functions keep no state; a caller on another thread passes its own copy of the project.
#pragma once

#include "montage/model/montage_project.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vemo {

inline constexpr std::string_view kProjectHeader = "VEMO-MONTAGE 1";

// Reads the file into `out`, normalised, its links synchronised and its document_path set to
// `path`. On failure returns false with an English sentence in `error` and leaves `out`
// untouched: the file cannot be opened or read ("cannot open the project file"), is larger than
// kProjectFileSizeLimit (refused before it is read), does not begin with the header (a UTF-8
// byte-order mark in front of it is skipped), ends inside a block ("the project file is damaged
// at line N", the file's last line: it was cut off) or holds more items than a project can have.
// `error` is cleared first. Never throws.
bool load_project(const std::filesystem::path& path, MontageProject& out, std::string& error);

// The same from file bytes already in memory.
bool read_project_text(std::string_view text, const std::filesystem::path& document_path,
                       MontageProject& out, std::string& error);

// Writes a normalised copy of `project` to the file `path` names, through links (see
// replace_file_bytes: a temporary of its own beside that file, renamed over it); the caller's
// project is not changed. Fails, with `error` set and the target as it was, when the project
// holds more than the reader takes (items or file size), when a path in the project cannot be
// carried by the file (it begins or ends with a blank), when no temporary can be created or
// written, or when it cannot be put in the target's place. `error` is cleared first. Never
// throws.
bool save_project(const MontageProject& project, const std::filesystem::path& path,
                  std::string& error);

// The file text of a normalised copy of `project`, as save_project writes it. False with
// `error` set when a path cannot be carried by the file; `text` is unspecified then.
bool write_project_text(const MontageProject& project, std::string& text, std::string& error);

// A time typed into an inspector field, in seconds: "90", "1:30", "1:02:03,5". White space
// anywhere is left out and "," read as the decimal point; up to three ":"-separated pieces, each
// a whole non-negative decimal number, combined as hours, minutes and seconds. False with `out`
// untouched when the text is not acceptable.
bool parse_number_wide(std::string_view utf8_text, double& out);

} // namespace vemo
