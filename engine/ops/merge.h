// The merge run: joins several video or audio files into one output through an ffconcat list
// read by FFmpeg's concat demuxer, after bringing the inputs into a joinable state. Runs on the
// calling thread; several merges may run at once (the list-name counter is atomic).
#pragma once

#include "engine/ff/probe.h"
#include "engine/ops/audio_task.h"
#include "engine/ops/video_job_settings.h"
#include "engine/runtime/progress_tracker.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vemo::ff {

// Joins the video files, in order, into `output`. Progress of every conversion and of the final
// pass goes to `entry` of `tracker` (not null). Throws MediaError (invalid_argument_code:
// "merging needs at least two input files", a file name holding a line break, the refusals of
// the merge checks; FFmpeg failures of a conversion or of the final pass; io_error_code for the
// list file), vemo::CancelledError, std::bad_alloc, std::filesystem::filesystem_error. Every
// temporary file and the list are removed on every way out; a partial output is the caller's.
void merge_files(const std::vector<std::filesystem::path>& inputs,
                 const std::filesystem::path& output, const VideoJobSettings& settings,
                 ProgressTracker* tracker, int entry);

// The same for audio files; an input without audio fails with "input <n> has no audio stream".
void merge_audio(const std::vector<std::filesystem::path>& inputs,
                 const std::filesystem::path& output, const AudioJobSettings& settings,
                 ProgressTracker* tracker, int entry);

// Writes "<output folder>/<output stem>.concat<n>.ffconcat" naming every file by its absolute
// path, with a duration line where the probe knows one, and returns the list's absolute path;
// the caller removes it. Throws MediaError (io_error_code) "cannot create concat list '<path>'"
// or "cannot write concat list '<path>'", and (invalid_argument_code) for a name holding a line
// break, before anything is written.
std::filesystem::path write_concat_list(const std::vector<std::filesystem::path>& files,
                                        const std::vector<MediaInfo>& probes,
                                        const std::filesystem::path& output);

// The path's bytes for a quoted ffconcat "file" line: every ' becomes '\'' and all other bytes,
// backslashes included, stay as they are. Throws MediaError (invalid_argument_code) when the
// path holds a carriage return or a line feed, which no ffconcat line can carry.
std::string concat_escape_path(const std::filesystem::path& path);

// True when the path holds a carriage return or a line feed.
bool has_line_break(const std::filesystem::path& path);

// A list file names its entries line by line, so a merge refuses, before any work, inputs or an
// output (whose name its temporaries carry) holding a line break in their absolute form: throws
// MediaError (invalid_argument_code) naming the input's position or the output.
void refuse_line_breaks(const std::vector<std::filesystem::path>& inputs,
                        const std::filesystem::path& output);

} // namespace vemo::ff
