// Merge planning: the steps that make a list of files joinable by one pass of FFmpeg's concat
// demuxer (one codec, one picture size, one audio format), converting entries into temporary
// Matroska or WAV files beside the output where needed, and the final compatibility checks.
// Every function runs on the calling thread; only the tracker is shared.
#pragma once

#include "engine/batch/options.h"
#include "engine/ff/probe.h"
#include "engine/ops/audio_task.h"
#include "engine/ops/video_job_settings.h"
#include "engine/runtime/progress_tracker.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace vemo::ff {

// The files a merge or a cut-list render makes on its way; every one is removed when the holder
// goes away, also when it was never written. Removal failures are ignored. Single-threaded.
class TemporaryFiles {
public:
    TemporaryFiles() = default;
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
    ~TemporaryFiles() { remove_all(); }

    // Enter a path before its file is written, so that a failure while writing removes it too.
    void add(std::filesystem::path path) { paths_.push_back(std::move(path)); }
    // Creates an empty file at `wanted` exclusively and never through a link, so that a file or
    // link planted at a predictable name is neither written through nor removed (when the name
    // is taken, the first free one of <stem>.1<ext>, <stem>.2<ext>, ... is used), enters it, and
    // returns its path. Throws MediaError when no file can be created.
    std::filesystem::path create(const std::filesystem::path& wanted);
    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    void remove_all() noexcept;

private:
    std::vector<std::filesystem::path> paths_;
};

// The FFmpeg codec name a probe reports for a stream of that codec: "aac", "mp3", "opus",
// "flac", "pcm_s16le"; null for copy, none and unknown values.
const char* merge_audio_codec_name(AudioCodec codec);

// <output folder>/<output stem><tag><index><extension>, e.g. clip.vemo-tmp.merge0.mkv.
std::filesystem::path merge_temporary_path(const std::filesystem::path& output,
                                           std::string_view tag, std::size_t index,
                                           std::string_view extension);

// The plan steps take the current list and one probe per entry and return a list of the same
// length in which some entries are replaced by temporaries (entered in `temporaries` before they
// are written). The caller probes again when the result differs from its input. Conversions
// report into `entry` of `tracker` (which must not be null); their trim window is cleared, since
// the caller trims the joined result. Conversion failures propagate unchanged (MediaError,
// vemo::CancelledError, std::bad_alloc); made temporaries stay in `temporaries`.

// Keeps the list when the parts can be joined as they are (one codec, stored size, pixel aspect,
// display turn, sound format and stream time units, at the target size). Otherwise writes every
// entry anew into Matroska at the largest entry's shown size (or the settings' size), upright,
// with the target sound: remuxes the video of entries that already fit and re-encodes the others
// upright with letterbox (also when only the codec differs). Opens the inputs to compare their
// time units; their open errors propagate.
std::vector<std::filesystem::path>
plan_video_merge(const std::vector<std::filesystem::path>& inputs,
                 const std::vector<MediaInfo>& probes, const VideoJobSettings& settings,
                 const std::filesystem::path& output, TemporaryFiles& temporaries,
                 ProgressTracker* tracker, int entry);

// Gives every entry of a video merge the same audio codec, rate and channels, adding a silent
// track where an entry has none; nothing happens when no entry has audio.
std::vector<std::filesystem::path>
harmonise_merge_audio(const std::vector<std::filesystem::path>& inputs,
                      const std::vector<MediaInfo>& probes, const VideoJobSettings& settings,
                      const std::filesystem::path& output, TemporaryFiles& temporaries,
                      ProgressTracker* tracker, int entry);

// For an audio merge whose inputs differ in codec, rate or channels: converts all of them to
// PCM WAV at one rate and channel count, unless the settings ask for stream copy.
std::vector<std::filesystem::path>
harmonise_audio_inputs(const std::vector<std::filesystem::path>& inputs,
                       const std::vector<MediaInfo>& probes, const AudioJobSettings& settings,
                       const std::filesystem::path& output, TemporaryFiles& temporaries,
                       ProgressTracker* tracker, int entry);

// True when the best video streams of all files share one time base, and so do their best audio
// streams (the concat demuxer does not convert between them). Throws MediaError when a file
// cannot be opened.
bool stream_time_bases_agree(const std::vector<std::filesystem::path>& files);

// Throw MediaError (invalid_argument_code) with a sentence naming the first entry that cannot be
// joined: a missing video or audio stream, a different codec, or (audio) a different rate or
// channel count.
void check_video_merge(const std::vector<MediaInfo>& probes);
void check_audio_merge(const std::vector<MediaInfo>& probes);

} // namespace vemo::ff
