// The desktop program's persistent choices (settings.ini in the data folder: 29 key=value lines in
// a fixed order) and the run-time lists that travel with them across a rebuild of the main
// window. A Settings record belongs to the user-interface thread; the free functions are pure
// except for the file they name.
#pragma once

#include "shell/job_list_row.h"

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace vemo::gui {

struct Settings {
    int language = 0;        // 0..9, interface language
    int task = 0;            // 0..18, TaskKind
    int video_codec = 0;     // 0..4, choice indexes of the converter's controls from here on
    int audio_codec = 0;     // 0..6
    int hw = 0;              // 0..4
    int preset = 2;          // 0..4
    int crf = 23;            // 0..63
    int image_quality = 85;  // 1..100
    int image_format = 0;    // 0..4
    int frame_format = 0;    // 0..2
    int subtitle_format = 0; // 0..2
    int rotation = 0;        // 0..3
    int flip = 0;            // 0..2
    int jobs = 4;            // 1..64, files converted at the same time
    int size_preset = 0;     // 0..6: source, 2160p, 1440p, 1080p, 720p, 480p, custom
    // As the user typed them; read into numbers when a batch starts.
    QString width;
    QString height;
    QString target_size_mb = QStringLiteral("50");
    QString start_time;
    QString end_time;
    QString audio_bitrate = QStringLiteral("128");
    QString audio_rate;
    QString gain_db = QStringLiteral("0");
    QString frame_interval = QStringLiteral("1");
    QString max_frames;
    QString subtitle_offset = QStringLiteral("0");
    // Stored as the path's own bytes, so a name that is not UTF-8 survives a save.
    std::filesystem::path subtitle_file;
    std::filesystem::path outdir; // empty: start-up puts the default output folder here
    bool setup_done = false;      // the first-run wizard has run

    // Never written to the file.
    std::vector<JobListRow> job_rows;
    std::vector<std::string> log_lines; // UTF-8, oldest first

    // Writes settings_path(); false, with nothing written, when there is no data folder, it
    // cannot be made or the file cannot be written. Failures are not logged.
    bool save() const;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// An optional "-" and one or more decimal digits that make up the whole text and fit an int;
// any other text (a "+", a blank, a trailing character, empty, an overflow) gives the fallback.
int parse_setting_int(const std::string& text, int fallback);

// Applies one key=value line: language only when 0..9, other numbers clamped into their range, a
// malformed number keeps the field, setup_done only for exactly "1". Unknown keys do nothing.
void apply_setting(const std::string& key, const std::string& value, Settings& settings);

// Applies every line of the file (LF or CRLF; a line without "=" is skipped; keys and values are
// not trimmed; the last of a repeated key wins). A missing or unreadable file leaves the record as
// it was; returns whether the file was read.
bool read_settings_file(const std::filesystem::path& file, Settings& settings);
bool read_settings(Settings& settings); // from settings_path()

// The 29 lines of the file in their fixed order. A value that holds a line feed or ends in a
// carriage return, which would split or lose part of its line when read back, is written empty.
std::string settings_text(const Settings& settings);

// Makes the file's folder with its parents and replaces the file through a temporary in the same
// folder and one rename; false, with the old file untouched, when any step fails.
bool save_settings_file(const Settings& settings, const std::filesystem::path& file);

} // namespace vemo::gui
