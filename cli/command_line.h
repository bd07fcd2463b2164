// The console program's command line: value parsers for every option, the usage and version
// texts, and the scan that turns the arguments into a conversion request. Pure functions over
// their arguments; the scan writes its messages to the streams it is given.
#pragma once

#include "engine/batch/options.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vemo {

inline constexpr const char* version_text = "1.0.8";

// Each parser returns true and writes its output on success; on refusal it returns false and
// leaves the output unchanged (parse_time sets its output to 0 first).
bool parse_int(const std::string& text, int& out);
bool parse_double(const std::string& text, double& out);
bool parse_size(const std::string& text, int& width, int& height); // "WxH", both >= 0
bool parse_time(const std::string& text, std::int64_t& out_us);    // SS, MM:SS or HH:MM:SS
bool parse_video_codec(const std::string& text, VideoCodec& out);
bool parse_audio_codec(const std::string& text, AudioCodec& out);
bool parse_hw_choice(const std::string& text, HwAccel& out);
bool parse_rotation(const std::string& text, int& out);
bool parse_flip(const std::string& text, Flip& out);
bool parse_subtitle_format(const std::string& text, SubtitleFormat& out);
bool parse_task(const std::string& text, TaskKind& out);

void print_usage(std::FILE* out);

// What the scan gathered for a run.
struct ConsoleRequest {
    TaskKind task = TaskKind::transcode;
    std::vector<std::filesystem::path> inputs; // as given, duplicates and empty ones included
    std::filesystem::path out_dir;             // empty until -o/--out
    int worker_limit = 0;                      // 0: no limit
    int log_level = 2;                         // a LogLevel
    ConvertOptions options;
};

struct ScanOutcome {
    bool run = false; // false: the program ends now with `status`
    int status = 0;
    ConsoleRequest request;
};

// Reads the command and the options (argv[0] is the program). Help, version and every usage
// error are handled here: their texts go to `out` and `err` and the outcome carries the status.
// Arguments are bytes as the system gives them; they are never refused for not being UTF-8.
// Checks for missing inputs and output folder are left to the caller. Does not throw except
// std::bad_alloc.
ScanOutcome scan_command_line(int argc, char** argv, std::FILE* out, std::FILE* err);

} // namespace vemo
