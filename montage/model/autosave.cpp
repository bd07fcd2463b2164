/*
 * Keeps one recovery copy of a project in a folder, as a project file plus a small text file with
 * the document's path and the time of writing. write_autosave writes each to a temporary name and
 * renames it into place, so a failed write leaves the earlier file standing. load_recovery needs
 * the project file but manages without the metadata. recovery_exists looks only at the project
 * file, and clear_recovery removes both files and their temporaries.
 */
#include "montage/model/autosave.h"

#include "engine/runtime/text.h"
#include "montage/model/file_bytes.h"
#include "montage/model/project_file.h"

#include <chrono>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

namespace vemo {

namespace {

constexpr std::string_view kProjectName = "autosave.vemo";
constexpr std::string_view kMetaName = "autosave.meta";

// Appends to the whole name ("autosave.vemo.tmp"), which keeps the temporary in the same folder
// and so lets the rename stay within one directory.
std::filesystem::path temporary_of(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    return temporary;
}

// Used for cleaning up, where a file that is already gone is no problem and an earlier error
// message must not be overwritten.
void remove_quietly(const std::filesystem::path& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::int64_t seconds_since_epoch() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// An optional "-" and decimal digits, up to the first other character; false without a digit
// or beyond the int64 range.
bool parse_written(std::string_view text, std::int64_t& out) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // Accumulated as a negative number, which holds the one value more that int64 has below 0.
    std::int64_t value = 0;
    std::size_t digits = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        const int digit = text[digits] - '0';
        // Tests before multiplying, as signed overflow is undefined. Division rounds towards zero,
        // so the bound is exact: after -922337203685477580 a digit 8 still fits and gives the
        // minimum, while a 9 is refused.
        if (value < (kMin + digit) / 10)
            return false;
        value = value * 10 - digit;
    }
    if (digits == 0)
        return false;
    if (!negative) {
        // The minimum has no positive counterpart, so without a minus sign it is out of range and
        // negating it would overflow.
        if (value == kMin)
            return false;
        value = -value;
    }
    out = value;
    return true;
}

void read_meta(const std::filesystem::path& path, std::string& original, std::int64_t& written) {
    std::string bytes;
    // Unreadable metadata leaves both outputs as the caller set them.
    if (read_file_bytes(path, bytes) != FileFailure::none)
        return;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a line break is still read, and then the empty rest ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Splits at the first '=' only, so a path that contains one stays whole: "original=/a=b"
        // gives "/a=b". Lines without '=' are skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // Unknown keys are ignored and a repeated key overrides the earlier one. A number that
        // does not parse leaves written unchanged.
        if (key == "original")
            original.assign(value);
        else if (key == "written")
            parse_written(value, written);
    }
}

} // namespace

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string& error) {
    std::error_code code;
    // On POSIX systems the rename replaces an existing target in one step, so a reader sees either
    // the old file or the new one.
    std::filesystem::rename(from, to, code);
    if (!code)
        return true;
    error = "cannot replace " + display_path(to) + ": " + code.message();
    return false;
}

bool write_autosave(const MontageProject& project, const std::filesystem::path& document_path,
                    const std::filesystem::path& folder, std::string& error) {
    error.clear();
    try {
        // The metadata holds one entry per line, so a line break would cut the path short. Checked
        // before anything is written, which leaves an earlier recovery copy as it was.
        if (document_path.native().find('\n') != std::string::npos) {
            error = "cannot write the recovery metadata: the project's path holds a line break";
            return false;
        }
        std::error_code code;
        // A folder that already exists is not an error here.
        std::filesystem::create_directories(folder, code);
        if (code) {
            error = "cannot create the recovery folder: " + code.message();
            return false;
        }

        const std::filesystem::path project_file = folder / kProjectName;
        const std::filesystem::path project_temporary = temporary_of(project_file);
        // The rename runs only after a complete save. Either step failing drops the temporary and
        // leaves the previous autosave.vemo in place.
        if (!save_project(project, project_temporary, error) ||
            !replace_file(project_temporary, project_file, error)) {
            remove_quietly(project_temporary);
            return false;
        }

        const std::filesystem::path meta_file = folder / kMetaName;
        const std::filesystem::path meta_temporary = temporary_of(meta_file);
        // Uses the path's native bytes, not a display form, so that read_meta gets back the same
        // path even if it is not valid UTF-8.
        const std::string meta = "original=" + document_path.native() +
                                 "\nwritten=" + std::to_string(seconds_since_epoch()) + "\n";
        if (write_file_bytes(meta_temporary, meta, true) != FileFailure::none) {
            remove_quietly(meta_temporary);
            error = "cannot write the recovery metadata";
            return false;
        }
        // By now the new project file is in place; a failure here is reported, but that file
        // stays.
        if (!replace_file(meta_temporary, meta_file, error)) {
            remove_quietly(meta_temporary);
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to write the recovery copy";
        return false;
    }
}

bool load_recovery(RecoveryData& out, const std::filesystem::path& folder, std::string& error) {
    error.clear();
    // Gives a missing copy its own message instead of whatever load_project would report.
    if (!recovery_exists(folder)) {
        error = "no recovery data";
        return false;
    }
    try {
        // These defaults stand when the metadata is missing: an empty original path and time 0,
        // with the project still recovered.
        std::string original;
        std::int64_t written = 0;
        read_meta(folder / kMetaName, original, written);
        // Loaded into a local first, so a failed load leaves out untouched.
        MontageProject project;
        if (!load_project(folder / kProjectName, project, error))
            return false;
        out.project = std::move(project);
        out.original_path = std::filesystem::path(original);
        out.written = written;
        return true;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to load the recovery copy";
        return false;
    }
}

bool recovery_exists(const std::filesystem::path& folder) noexcept {
    try {
        std::error_code code;
        // Does not follow a symbolic link, so a link whose target is gone still counts as an
        // entry.
        const std::filesystem::file_status status =
            std::filesystem::symlink_status(folder / kProjectName, code);
        return !code && std::filesystem::exists(status);
    } catch (...) {
        // Joining the path can throw when memory runs out, which must not escape a noexcept
        // function.
        return false;
    }
}

void clear_recovery(const std::filesystem::path& folder) noexcept {
    try {
        const std::filesystem::path project_file = folder / kProjectName;
        const std::filesystem::path meta_file = folder / kMetaName;
        // The project file goes first: once it is gone recovery_exists answers false, even if one
        // of the later removals fails.
        remove_quietly(project_file);
        remove_quietly(temporary_of(project_file));
        remove_quietly(meta_file);
        remove_quietly(temporary_of(meta_file));
    } catch (...) {
    }
}

} // namespace vemo
