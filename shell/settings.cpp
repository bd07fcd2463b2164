/*
 * Reads and writes the settings as key=value lines, driven in both directions by one table that
 * ties a key to its member and the kind of value. Reading cuts the text into lines, looks up the
 * key and converts the value by its kind; writing walks the same table in order. Saving builds the
 * whole text first, then writes a temporary file and renames it over the target. A new row in the
 * table is enough for both directions to handle a setting of an existing kind.
 */
#include "shell/settings.h"

#include "shell/data_folder.h"
#include "shell/utf8_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace vemo::gui {
namespace {

// A settings file is a few hundred bytes; a far larger one is not ours and is read no further.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Both bounds are inclusive, and a number outside them is pulled to the nearer one: crf=99 is read
// as 63.
struct IntField {
    int Settings::*member;
    int low;
    int high;
};
// A kind of its own because an index out of range is ignored, not clamped: clamping 12 would
// switch the interface to language 9.
struct LanguageField {
    int Settings::*member;
};
using Member = std::variant<IntField, LanguageField, QString Settings::*,
                            std::filesystem::path Settings::*, bool Settings::*>;

struct Field {
    std::string_view key;
    Member member;
};

// The file's keys in the order they are written.
const std::array<Field, 29> kFields{{
    {"language", LanguageField{&Settings::language}},
    {"task", IntField{&Settings::task, 0, 18}},
    {"video_codec", IntField{&Settings::video_codec, 0, 4}},
    {"audio_codec", IntField{&Settings::audio_codec, 0, 6}},
    {"hw", IntField{&Settings::hw, 0, 4}},
    {"preset", IntField{&Settings::preset, 0, 4}},
    {"crf", IntField{&Settings::crf, 0, 63}},
    {"image_quality", IntField{&Settings::image_quality, 1, 100}},
    {"image_format", IntField{&Settings::image_format, 0, 4}},
    {"frame_format", IntField{&Settings::frame_format, 0, 2}},
    {"subtitle_format", IntField{&Settings::subtitle_format, 0, 2}},
    {"rotation", IntField{&Settings::rotation, 0, 3}},
    {"flip", IntField{&Settings::flip, 0, 2}},
    {"jobs", IntField{&Settings::jobs, 1, 64}},
    {"size_preset", IntField{&Settings::size_preset, 0, 6}},
    {"width", &Settings::width},
    {"height", &Settings::height},
    {"target_size_mb", &Settings::target_size_mb},
    {"start_time", &Settings::start_time},
    {"end_time", &Settings::end_time},
    {"audio_bitrate", &Settings::audio_bitrate},
    {"audio_rate", &Settings::audio_rate},
    {"gain_db", &Settings::gain_db},
    {"frame_interval", &Settings::frame_interval},
    {"max_frames", &Settings::max_frames},
    {"subtitle_offset", &Settings::subtitle_offset},
    {"subtitle_file", &Settings::subtitle_file},
    {"outdir", &Settings::outdir},
    {"setup_done", &Settings::setup_done},
}};

// Joins several lambdas into one callable, so std::visit picks the one that takes the field's
// kind. A kind that no lambda accepts does not compile, in reading and in writing alike.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Whether the value would come back unchanged from its own line.
bool fits_one_line(std::string_view value) {
    return value.find('\n') == std::string_view::npos && (value.empty() || value.back() != '\r');
}

void apply_lines(std::string_view text, Settings& settings) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed. Then all the text is used up; npos + 1 would wrap to
        // 0, remove nothing and loop for ever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The first "=" splits the line, so a value may hold more of them: "outdir=/a=b" gives the
        // value "/a=b".
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos)
            continue;
        apply_setting(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)),
                      settings);
    }
}

} // namespace

int parse_setting_int(const std::string& text, int fallback) {
    const char* first = text.data();
    const char* last = first + text.size();
    const char* digits = text.size() > 0 && text[0] == '-' ? first + 1 : first;
    // Here "-" alone and the empty text leave no digits and fall back. Checking the characters
    // first also means the conversion below can fail only by overflow.
    if (digits == last || !std::all_of(digits, last, [](char c) { return c >= '0' && c <= '9'; }))
        return fallback;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // 2147483648 passes the digit check but does not fit an int, so it ends here.
    if (error != std::errc() || end != last)
        return fallback;
    return value;
}

void apply_setting(const std::string& key, const std::string& value, Settings& settings) {
    const auto field = std::find_if(kFields.begin(), kFields.end(),
                                    [&key](const Field& f) { return f.key == key; });
    if (field == kFields.end())
        return;
    std::visit(Overloaded{
                   [&](const LanguageField& f) {
                       // The present value is the fallback, so a malformed number writes back what
                       // was there.
                       const int v = parse_setting_int(value, settings.*f.member);
                       if (v >= 0 && v <= 9)
                           settings.*f.member = v;
                   },
                   [&](const IntField& f) {
                       settings.*f.member =
                           std::clamp(parse_setting_int(value, settings.*f.member), f.low, f.high);
                   },
                   [&](QString Settings::*m) { settings.*m = from_utf8(value); },
                   [&](std::filesystem::path Settings::*m) { settings.*m = value; },
                   [&](bool Settings::*m) { settings.*m = value == "1"; },
               },
               field->member);
}

bool read_settings_file(const std::filesystem::path& file, Settings& settings) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string text;
    char buffer[4096];
    // The test is "<=" so that a file of exactly the limit is read once more and found to end,
    // while a longer one goes past the limit and is cut below.
    while (text.size() <= kMaxFileBytes) {
        in.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after the append, because the last, short block sets the fail state although its
        // bytes are good.
        if (!in)
            break;
    }
    // Reaching the end does not set this state, a read error does. Nothing has been applied yet,
    // so the record is unchanged.
    if (in.bad())
        return false;
    if (text.size() > kMaxFileBytes) {
        // Only the whole lines of the part that is read.
        text.resize(kMaxFileBytes);
        // Drops the line that the limit cut in two. With no line feed at all, rfind gives npos,
        // the sum wraps to 0 and the whole text goes.
        text.erase(std::min(text.size(), text.rfind('\n') + 1));
    }
    apply_lines(text, settings);
    return true;
}

bool read_settings(Settings& settings) {
    const std::filesystem::path file = settings_path();
    return !file.empty() && read_settings_file(file, settings);
}

std::string settings_text(const Settings& settings) {
    std::string out;
    out.reserve(1024);
    for (const Field& field : kFields) {
        std::string value = std::visit(
            Overloaded{
                [&](const LanguageField& f) { return std::to_string(settings.*f.member); },
                [&](const IntField& f) { return std::to_string(settings.*f.member); },
                [&](QString Settings::*m) { return to_utf8(settings.*m); },
                [&](std::filesystem::path Settings::*m) { return (settings.*m).native(); },
                [&](bool Settings::*m) { return std::string(settings.*m ? "1" : "0"); },
            },
            field.member);
        // A path such as "a", a line feed and "crf=0" would otherwise change crf when read back.
        // The key keeps its line, so reading it makes the field empty.
        if (!fits_one_line(value))
            value.clear();
        out.append(field.key).append("=").append(value).append("\n");
    }
    return out;
}

bool save_settings_file(const Settings& settings, const std::filesystem::path& file) {
    if (file.empty() || !file.has_filename())
        return false;
    const std::filesystem::path folder = file.parent_path();
    std::error_code error;
    // A bare file name has no parent folder to create; its temporary goes into the current folder.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error || !std::filesystem::is_directory(folder, error))
            return false;
    }
    const std::string text = settings_text(settings);
    // A fresh temporary beside the file, renamed over it once complete: a failed or interrupted
    // write leaves the previous settings in place instead of a cut-off file.
    std::string temp = file.native() + ".XXXXXX";
    // Replaces the six X in place, so temp then holds the real name for the rename and the unlink.
    // The file is created readable and writable by its owner only, and keeps that mode after the
    // rename.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        // A write may take only part of the text, so the next one starts after the bytes already
        // taken.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too; otherwise a write that makes no progress would repeat
        // without end.
        ok = n > 0;
        if (ok)
            written += static_cast<std::size_t>(n);
    }
    // close stands first so that the descriptor is released even after a failed write. Its own
    // failure can report a late write error and must also stop the rename.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), file.c_str()) == 0;
    // Reached after a failed write, close or rename alike, so no temporary stays beside the
    // settings.
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool Settings::save() const {
    return save_settings_file(*this, settings_path());
}

} // namespace vemo::gui
