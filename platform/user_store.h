// Small per-user values that outlive the program (the time of the last update check): key=value
// lines in "state.ini" in the vemo configuration folder, rewritten whole through a temporary file
// and one rename, so a reader never sees half a file. Members are safe to call from any thread;
// the file is read afresh on every call. Writes through one store never lose each other's keys;
// stores in other processes may overwrite a change made at the same moment (the last rename wins).
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vemo::platform {

class UserStore {
public:
    // <config_folder()>/vemo/state.ini, or an empty path when no configuration folder is known.
    static std::filesystem::path default_file();

    // The store in default_file(). With an empty path every get finds nothing and every set fails.
    UserStore();
    explicit UserStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    // The value of the key, or nullopt when the file, the key or (for get_int) a whole decimal
    // number is missing, or when the file cannot be read.
    std::optional<std::string> get(std::string_view key) const;
    std::optional<std::int64_t> get_int(std::string_view key) const;

    // Sets or replaces the key, keeping every other line as it was, and returns whether the new
    // file is in place. False, with the old file untouched, when the key is empty or holds "=",
    // a line break or a leading "#", ";" or "[", when the value holds a line break, or when the
    // folder or file cannot be written.
    bool set(std::string_view key, std::string_view value);
    bool set_int(std::string_view key, std::int64_t value);

    // Removes the key; true when it is absent afterwards.
    bool remove(std::string_view key);

private:
    bool rewrite(std::string_view key, const std::string* value);

    std::filesystem::path file_;
    mutable std::mutex mutex_; // one writer of this store at a time
};

} // namespace vemo::platform
