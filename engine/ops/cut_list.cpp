/*
 * Renders a list of time ranges, each taken from a source file, into one output. A single part
 * goes straight to the transcoder with its range. Several parts are first rendered one by one into
 * files beside the output, using settings derived from a probe of the sources, and those files are
 * then joined in timeline order. For video the parts carry the requested encoding and the join
 * asks for stream copy; for audio the parts are PCM or copies, and the join receives the requested
 * codec, gain and bit rate.
 */
#include "engine/ops/cut_list.h"

#include "engine/ff/media_error.h"
#include "engine/ff/probe.h"
#include "engine/ops/merge.h"
#include "engine/ops/merge_plan.h"
#include "engine/ops/transcode.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace vemo::ff {

namespace fs = std::filesystem;

namespace {

using SourceTable = std::map<fs::path, MediaInfo>;

std::string file_name(const fs::path& path) {
    return display_path(path.filename());
}

// Probes each distinct path once, however many parts use it. The map is ordered by path, so loops
// over it follow path order, not timeline order, and that decides which unsuitable source is
// reported first.
SourceTable probe_sources(const std::vector<TimelinePart>& parts) {
    SourceTable sources;
    for (const TimelinePart& part : parts)
        if (sources.find(part.source) == sources.end())
            sources.emplace(part.source, probe_media(part.source));
    return sources;
}

// What the sources of a video cut list have in common, walked in table order.
struct VideoSourceSummary {
    bool any_audio = false;
    bool sizes_differ = false;
    // Width and height come from the one source with the largest area; they are not separate
    // maxima.
    int largest_width = 0;
    int largest_height = 0;
    // The requested value, or when that is below 1, the highest found among the sources with
    // audio.
    int sample_rate = 0;
    int channels = 0;
};

VideoSourceSummary summarise_video_sources(const SourceTable& sources,
                                           const VideoJobSettings& settings) {
    VideoSourceSummary summary;
    summary.sample_rate = settings.sample_rate;
    summary.channels = settings.channels;
    std::int64_t largest_area = 0;
    for (const auto& [path, info] : sources) {
        if (!info.has_video)
            throw MediaError(invalid_argument_code,
                             "'" + file_name(path) + "' has no video stream");
        summary.any_audio = summary.any_audio || info.has_audio;
        // Comparing with the largest size so far is enough: until a difference is seen all sizes
        // are equal, and the flag is never cleared. 1920x1080 and 1080x1920 have the same area, so
        // the earlier one stays the largest, yet the sizes count as different.
        if (largest_area > 0 &&
            (info.width != summary.largest_width || info.height != summary.largest_height))
            summary.sizes_differ = true;
        // Widened before multiplying, so that large dimensions cannot overflow int.
        const std::int64_t area =
            static_cast<std::int64_t>(info.width) * static_cast<std::int64_t>(info.height);
        if (area > largest_area) {
            largest_area = area;
            summary.largest_width = info.width;
            summary.largest_height = info.height;
        }
        if (!info.has_audio)
            continue;
        if (settings.sample_rate < 1)
            summary.sample_rate = std::max(summary.sample_rate, info.sample_rate);
        if (settings.channels < 1)
            summary.channels = std::max(summary.channels, info.channels);
    }
    return summary;
}

VideoJobSettings part_settings_for(const VideoJobSettings& settings,
                                   const VideoSourceSummary& summary) {
    VideoJobSettings part = settings;
    part.concat_input = false;
    part.faststart = false;
    part.burn_subtitle_path.clear();
    // A silent track needs an encoder; with audio copy the join's audio harmonising adds the
    // silence instead, with a real codec.
    part.silent_audio = summary.any_audio && settings.audio_codec != AudioCodec::copy;
    // A copied picture cannot be scaled, so no size is chosen. Returning here also skips the audio
    // block below, leaving rate and channels as requested.
    if (settings.video_codec == VideoCodec::copy)
        return part;
    // A size given by the caller wins over the sources' sizes. Without one, sources of 1280x720
    // and 1920x1080 make every part 1920x1080 with letterboxing, so that the join can copy
    // pictures of one size; sources of equal size keep it untouched.
    if (part.width >= 1 || part.height >= 1) {
        if (summary.sizes_differ)
            part.letterbox = true;
    } else if (summary.sizes_differ && summary.largest_width > 0 && summary.largest_height > 0) {
        part.width = summary.largest_width;
        part.height = summary.largest_height;
        part.letterbox = true;
    }
    if (settings.audio_codec != AudioCodec::copy && settings.audio_codec != AudioCodec::none) {
        part.sample_rate = summary.sample_rate;
        part.channels = summary.channels;
    }
    return part;
}

// The parts already carry the picture changes and their own ranges, so these are reset here; a
// leftover range of 5 s to 10 s would cut the joined file again. Fields not reset, such as
// faststart, keep the caller's value for the final output.
VideoJobSettings join_settings_for(const VideoJobSettings& settings) {
    VideoJobSettings join = settings;
    join.video_codec = VideoCodec::copy;
    join.width = 0;
    join.height = 0;
    join.video_bitrate_kbps = 0;
    join.rotate = 0;
    join.flip = Flip::none;
    join.target_size_mb = 0.0;
    join.audio_codec =
        settings.audio_codec == AudioCodec::none ? AudioCodec::none : AudioCodec::copy;
    join.start_us = 0;
    join.end_us = 0;
    join.burn_subtitle_path.clear();
    join.letterbox = false;
    join.silent_audio = false;
    return join;
}

} // namespace

void validate_timeline_parts(const std::vector<TimelinePart>& parts) {
    if (parts.empty())
        throw MediaError(invalid_argument_code, "the timeline is empty: nothing to render");
    // Equal ends are refused too: 0..0 would reach transcode_audio as a window that is not set and
    // yield the whole source.
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].end_us <= parts[i].start_us)
            throw MediaError(invalid_argument_code,
                             "timeline part " + std::to_string(i + 1) + " is empty");
}

// Output "dir/film.mp4", index 2 and ".mkv" give "dir/film.part2.mkv". The index keeps names apart
// when one source is used repeatedly, and the extension must bring its own dot.
fs::path make_part_path(const fs::path& output, std::size_t index, std::string_view extension) {
    std::string name = output.stem().string();
    name += ".part";
    name += std::to_string(index);
    name.append(extension);
    return output.parent_path() / name;
}

void render_edit(const std::vector<TimelinePart>& parts, const fs::path& output,
                 const VideoJobSettings& settings, ProgressTracker* tracker, int entry) {
    validate_timeline_parts(parts);
    if (parts.size() == 1) {
        const TimelinePart& only = parts.front();
        VideoJobSettings single = settings;
        single.concat_input = false;
        single.start_us = only.start_us;
        single.end_us = only.end_us;
        log_info("edit", "rendering one part {}..{} us of '{}'", only.start_us, only.end_us,
                 file_name(only.source));
        transcode_video(only.source, output, single, tracker, entry);
        return;
    }

    // The part names are built from the output's name, so it is checked before any part is
    // rendered.
    refuse_line_breaks({}, output);
    const SourceTable sources = probe_sources(parts);
    const VideoSourceSummary summary = summarise_video_sources(sources, settings);
    const VideoJobSettings part_settings = part_settings_for(settings, summary);

    // Has to stay in scope until the merge below has read the parts.
    TemporaryFiles part_files;
    std::vector<fs::path> join_list;
    join_list.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const TimelinePart& segment = parts[i];
        // Matroska accepts a wide range of codecs, so one extension serves encoded and copied
        // streams alike.
        const fs::path part_path = part_files.create(make_part_path(output, i, ".mkv"));
        VideoJobSettings segment_settings = part_settings;
        segment_settings.start_us = segment.start_us;
        segment_settings.end_us = segment.end_us;
        log_info("edit", "part {}/{}: {}..{} us of '{}'", i + 1, parts.size(), segment.start_us,
                 segment.end_us, file_name(segment.source));
        transcode_video(segment.source, part_path, segment_settings, tracker, entry);
        join_list.push_back(part_path);
    }

    log_info("edit", "joining {} part(s) into '{}'", parts.size(), display_path(output));
    merge_files(join_list, output, join_settings_for(settings), tracker, entry);
}

void render_edit_audio(const std::vector<TimelinePart>& parts, const fs::path& output,
                       const AudioJobSettings& settings, ProgressTracker* tracker, int entry) {
    validate_timeline_parts(parts);
    if (parts.size() == 1) {
        const TimelinePart& only = parts.front();
        AudioJobSettings single = settings;
        single.concat_input = false;
        single.start_us = only.start_us;
        single.end_us = only.end_us;
        transcode_audio(only.source, output, single, tracker, entry);
        return;
    }

    refuse_line_breaks({}, output);
    const SourceTable sources = probe_sources(parts);
    int target_rate = settings.sample_rate;
    int target_channels = settings.channels;
    for (const auto& [path, info] : sources) {
        if (!info.has_audio)
            throw MediaError(invalid_argument_code,
                             "'" + file_name(path) + "' has no audio stream");
        if (settings.sample_rate < 1)
            target_rate = std::max(target_rate, info.sample_rate);
        if (settings.channels < 1)
            target_channels = std::max(target_channels, info.channels);
    }

    const bool copy = settings.codec == AudioCodec::copy;
    TemporaryFiles part_files;
    std::vector<fs::path> join_list;
    join_list.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const TimelinePart& segment = parts[i];
        // Starts from defaults rather than from the caller's settings: gain and bit rate are left
        // to the join. A gain of 6 dB set on both the parts and the join would add up to 12 dB.
        AudioJobSettings part;
        part.gain_db = 0.0;
        part.bitrate_kbps = 128;
        part.start_us = segment.start_us;
        part.end_us = segment.end_us;
        part.threads = settings.threads;
        part.cancel = settings.cancel;
        if (copy) {
            part.codec = AudioCodec::copy;
            part.sample_rate = 0;
            part.channels = 0;
        } else {
            // PCM parts spare the sound a second lossy encode, and one shared rate and channel
            // count lets them follow each other in the join. Sources of 44100 and 48000 Hz with no
            // requested rate all become 48000 Hz.
            part.codec = AudioCodec::pcm_s16le;
            part.sample_rate = target_rate;
            part.channels = target_channels;
        }
        // The container follows the extension, so a copied stream goes back into its source's kind
        // of file, where its codec is known to fit.
        const fs::path part_path = part_files.create(
            make_part_path(output, i, copy ? segment.source.extension().string() : ".wav"));
        log_info("edit", "audio part {}/{}: {}..{} us of '{}'", i + 1, parts.size(),
                 segment.start_us, segment.end_us, file_name(segment.source));
        transcode_audio(segment.source, part_path, part, tracker, entry);
        join_list.push_back(part_path);
    }

    // Codec, rate, channels, gain and bit rate stay as requested; only the range is cleared, as
    // the parts are already cut.
    AudioJobSettings join = settings;
    join.start_us = 0;
    join.end_us = 0;
    join.concat_input = false;
    merge_audio(join_list, output, join, tracker, entry);
}

} // namespace vemo::ff
