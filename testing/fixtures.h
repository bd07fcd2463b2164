// Test media made at test time with the ffmpeg tool. Each fixture is made once per test program
// run into a private temporary folder (removed at exit) and reused by later calls.
// Safe to call from several threads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::testing {

// The per-run private folder (mode 0700) that holds fixtures and scratch files.
const std::filesystem::path& run_folder();

// A fresh empty folder inside run_folder(), for one test's outputs.
std::filesystem::path scratch_folder(const std::string& hint = "t");

// Runs `ffmpeg -hide_banner -loglevel error -y <args> <run_folder()/name>` the first time a name is
// asked for and returns the file's path. Fails the calling test (and returns an empty path) when
// ffmpeg fails. Names must be unique per distinct argument list within a test program.
std::filesystem::path ffmpeg_fixture(const std::string& name, const std::vector<std::string>& args);

// Runs a program with arguments (no shell), captures standard output; returns the exit status.
int run_program(const std::vector<std::string>& argv, std::string* out = nullptr,
                std::string* err = nullptr);

// ffprobe -v error <args> <file>, returning standard output with trailing white space trimmed.
std::string ffprobe(const std::filesystem::path& file, const std::vector<std::string>& args);

// One stream or format entry as ffprobe reports it: -show_entries <entries> -of
// default=nw=1:nk=1, e.g. ffprobe_value(f, "stream=width", "v:0").
std::string ffprobe_value(const std::filesystem::path& file, const std::string& entries,
                          const std::string& stream_selector = "");

// Common fixtures (lavfi test pictures and tones).
std::filesystem::path clip_mp4();            // 2 s 320x240 25 fps h264 + 2 s 44.1 kHz stereo aac
std::filesystem::path clip_mkv();            // 2 s 320x240 h264 + opus, Matroska
std::filesystem::path clip_webm();           // 2 s 320x240 vp9 + opus
std::filesystem::path clip_ts();             // 2 s 320x240 h264 + mp2 in MPEG-TS, start time ~10 s
std::filesystem::path audio_mp3();           // 2 s 44.1 kHz stereo mp3
std::filesystem::path audio_wav();           // 1 s 48 kHz mono pcm_s16le
std::filesystem::path image_png();           // 64x48 png
std::filesystem::path clip_with_subtitles(); // 2 s Matroska with video and two subrip streams

// Writes the bytes to the file (replacing it) and returns its path; fails the calling test when
// the file cannot be written.
std::filesystem::path write_file(const std::filesystem::path& path, std::string_view bytes);

// The names of the folder's entries, sorted.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

// What a run left in a temporary folder, as "path path ...": every entry but the user's private
// folder "vemo-<uid>" (it keeps the runs' lock files) and Qt's stand-in "runtime-*" folder.
std::string temp_leftovers(const std::filesystem::path& temp);

// Damaged media for failure paths, made once per run from the common fixtures.
std::filesystem::path clip_truncated_mp4();  // first half of clip_mp4(): its index is missing
std::filesystem::path clip_unprobeable_ts(); // first two packets of clip_ts(): opens, no streams

} // namespace vemo::testing
