/*
 * Keeps small values in a text file that is read afresh on each call and replaced as a whole on
 * each change. Reads go through read_lines and take the last line that matches the key. Both set
 * and remove end in rewrite, which holds the mutex from reading the old lines to renaming the new
 * file over the old one. Lines that do not match the key are carried over, whether or not they
 * look like key=value.
 */
#include "platform/user_store.h"

#include "platform/folders.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vemo::platform {
namespace {

// The file holds a handful of short values; anything bigger is not ours and is left alone.
constexpr std::uintmax_t max_file_bytes = 1 << 20;

// The difference matters to rewrite: a missing file is an empty store that may be created, while a
// failed read must stop the write, or the unread contents would be replaced.
enum class ReadResult { ok, missing, failed };

ReadResult read_lines(const std::filesystem::path& file, std::vector<std::string>& lines) {
    lines.clear();
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::filesystem::exists(file, error) ? ReadResult::failed : ReadResult::missing;
    // A file of exactly 1048576 bytes is still read.
    if (size > max_file_bytes)
        return ReadResult::failed;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return ReadResult::failed;
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of a CRLF line, so it never becomes part of a value; the next
        // rewrite saves the line with a plain line feed.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    // The loop normally ends with the fail bit set at end of file, so only bad() tells a real read
    // error.
    return in.bad() ? ReadResult::failed : ReadResult::ok;
}

// The value part of a "key=value" line for `key`, or nullopt when the line is about another key.
std::optional<std::string_view> value_in(std::string_view line, std::string_view key) {
    // Splits at the first "=", so "Other=x=y" gives "x=y" for the key Other. Spaces count: "a =1"
    // is not a line about "a". The result points into `line` and must not outlive it.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || line.substr(0, eq) != key)
        return std::nullopt;
    return line.substr(eq + 1);
}

// Refusing these leading characters keeps comment and section lines out of reach of get, set and
// remove. A "=" inside a key would move the split, and a line break would start another line.
bool valid_key(std::string_view key) {
    if (key.empty() || key.front() == '#' || key.front() == ';' || key.front() == '[')
        return false;
    return key.find_first_of("=\r\n") == std::string_view::npos;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked, so the loop goes on with the rest; a call
        // interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes the text beside `target` and renames it over the target; the temporary is removed on
// every failure, so the old file stays whole.
bool replace_file(const std::filesystem::path& target, std::string_view text) {
    std::error_code error;
    // A failure here is not checked, because mkstemp then fails in the missing folder.
    std::filesystem::create_directories(target.parent_path(), error);
    // The temporary lies in the target's own folder, as rename replaces a file in one step only
    // within one file system. mkstemp overwrites the six X in this string, so `temp` then holds
    // the real name.
    std::string temp = target.string() + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    // Synced before the rename, so that after a crash the target's name does not lead to data that
    // never reached the disk.
    bool ok = write_all(fd, text) && fsync(fd) == 0;
    // close stands first so that it runs even when writing failed; its own error counts as a
    // failure too.
    ok = (close(fd) == 0) && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    std::filesystem::remove(temp, error);
    return false;
}

} // namespace

std::filesystem::path UserStore::default_file() {
    const std::filesystem::path config = config_folder();
    if (config.empty())
        return {};
    return config / "vemo" / "state.ini";
}

UserStore::UserStore() : UserStore(default_file()) {}

UserStore::UserStore(std::filesystem::path file) : file_(std::move(file)) {}

// Takes no lock: a writer swaps in a finished file by rename, so this reads either the old
// contents or the new.
std::optional<std::string> UserStore::get(std::string_view key) const {
    if (file_.empty() || !valid_key(key))
        return std::nullopt;
    std::vector<std::string> lines;
    if (read_lines(file_, lines) != ReadResult::ok)
        return std::nullopt;
    std::optional<std::string> found;
    for (const std::string& line : lines)
        if (auto value = value_in(line, key))
            found = std::string(*value); // the last of repeated keys counts, as on rewrite
    return found;
}

std::optional<std::int64_t> UserStore::get_int(std::string_view key) const {
    const auto text = get(key);
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    // from_chars accepts neither leading spaces nor a "+". For "12x" it stops at the x, so ptr is
    // not at the end; a number outside 64 bits sets ec.
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool UserStore::set(std::string_view key, std::string_view value) {
    // A line break in the value would start a line of its own in the file. The key is checked in
    // rewrite.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        return false;
    const std::string copy(value);
    return rewrite(key, &copy);
}

bool UserStore::set_int(std::string_view key, std::int64_t value) {
    return set(key, std::to_string(value));
}

bool UserStore::remove(std::string_view key) {
    return rewrite(key, nullptr);
}

// A null `value` means remove the key; an empty string is a value like others and is written as
// "key=".
bool UserStore::rewrite(std::string_view key, const std::string* value) {
    if (file_.empty() || !valid_key(key))
        return false;
    // Held until the new file is in place, so a second writer starts from the first one's result.
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    if (read_lines(file_, lines) == ReadResult::failed)
        return false;
    std::string text;
    bool written = false;
    bool changed = false;
    for (const std::string& line : lines) {
        // Setting 7 where the file has the key with 5 and later with 6 writes 7 at the first place
        // and skips the second. With a null value both lines go.
        if (value_in(line, key)) {
            changed = true;
            // One line per key: the first keeps its place, repeats go.
            if (value && !written) {
                text.append(key).append("=").append(*value).append("\n");
                written = true;
            }
            continue;
        }
        text.append(line).append("\n");
    }
    if (value && !written) {
        text.append(key).append("=").append(*value).append("\n");
        changed = true;
    }
    // Reached only when removing an absent key, as set either replaces a line or appends one.
    // Nothing is written, so no file is created for it.
    if (!changed)
        return true;
    return replace_file(file_, text);
}

} // namespace vemo::platform
