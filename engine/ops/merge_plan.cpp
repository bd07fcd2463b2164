/*
 * Decides what each input of a merge must be turned into before a concat list can join it, and
 * runs those conversions. For video, plan_video_merge either keeps the inputs or rewrites every
 * part, harmonise_merge_audio then redoes only the parts whose sound still differs, and
 * check_video_merge refuses what cannot be joined. Audio merges pass through
 * harmonise_audio_inputs and check_audio_merge in the same way. A returned list equal to the
 * inputs means nothing was converted; otherwise the caller must probe the new files before the
 * next step, since the probes are matched to the list by index. New files are recorded in the
 * caller's TemporaryFiles, which has to outlive the use of the list.
 */
#include "engine/ops/merge_plan.h"

#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ops/transcode.h"
#include "engine/runtime/file_descriptor.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <cerrno>
#include <fcntl.h>

namespace vemo::ff {

namespace fs = std::filesystem;

namespace {

std::string file_name(const fs::path& path) {
    return display_path(path.filename());
}

// Spelled as the probe spells codecs, because the result is compared with MediaInfo::video_codec.
// Copy gives an empty string rather than null, so the result can be compared and logged without a
// check.
const char* video_codec_name(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::h264:
        return "h264";
    case VideoCodec::hevc:
        return "hevc";
    case VideoCodec::av1:
        return "av1";
    case VideoCodec::vp9:
        return "vp9";
    case VideoCodec::copy:
        break;
    }
    return "";
}

// A name with no counterpart here falls back to H.264. Parts probed as "mpeg4" that need
// converting are therefore all encoded as "h264", and none of them counts as fitting the target
// already.
VideoCodec video_codec_for_name(const std::string& name) {
    if (name == "hevc")
        return VideoCodec::hevc;
    if (name == "av1")
        return VideoCodec::av1;
    if (name == "vp9")
        return VideoCodec::vp9;
    return VideoCodec::h264;
}

// Every PCM layout becomes 16-bit: a "pcm_s24le" track maps to pcm_s16le, whose name then differs
// from the probed one, so the track is converted rather than copied. Names without a counterpart,
// such as "vorbis", become AAC in the same way.
AudioCodec audio_codec_for_name(const std::string& name) {
    if (name == "mp3")
        return AudioCodec::mp3;
    if (name == "opus")
        return AudioCodec::opus;
    if (name == "flac")
        return AudioCodec::flac;
    if (name.rfind("pcm_", 0) == 0)
        return AudioCodec::pcm_s16le;
    return AudioCodec::aac;
}

// A null name, which merge_audio_codec_name gives for copy and none, matches nothing.
bool equals(const char* name, const std::string& probed) {
    return name && probed == name;
}

// The conversions of a plan see whole inputs: the caller trims the joined result once.
// Pictures libx264's and libx265's default B-frame pyramids hold back before the first is out.
constexpr std::int32_t kEncoderDelay = 2;
constexpr int kDefaultMergeRate = 48000;
constexpr int kDefaultMergeChannels = 2;

// Both sides are widened before the product, so large pictures cannot overflow a 32-bit int.
std::int64_t shown_area(const MediaInfo& info) {
    return static_cast<std::int64_t>(info.shown.width) *
           static_cast<std::int64_t>(info.shown.height);
}

// The one sound format every part of a video merge is brought to.
struct MergeAudioTarget {
    AudioCodec codec = AudioCodec::aac;
    // Below 1 means not settled yet; merge_audio_target returns both numbers at 1 or more.
    int rate = 0;
    int channels = 0;
};

// Explicit settings win, and the parts fill in what they leave open: the codec comes from the
// first part with sound, rate and channels from the largest of any part. With nothing set, AAC
// 44100 Hz stereo followed by Opus 48000 Hz with 6 channels gives AAC, 48000 Hz, 6 channels.
MergeAudioTarget merge_audio_target(const std::vector<MediaInfo>& probes,
                                    const VideoJobSettings& settings) {
    MergeAudioTarget target{settings.audio_codec, settings.sample_rate, settings.channels};
    const auto first_audio =
        std::find_if(probes.begin(), probes.end(), [](const MediaInfo& p) { return p.has_audio; });
    // Copy and none name no encoder, yet the parts still have to be compared with a real format,
    // so one is derived from them.
    if (target.codec == AudioCodec::copy || target.codec == AudioCodec::none)
        target.codec = first_audio == probes.end() ? AudioCodec::aac
                                                   : audio_codec_for_name(first_audio->audio_codec);
    int largest_rate = 0;
    int largest_channels = 0;
    for (const MediaInfo& p : probes) {
        largest_rate = std::max(largest_rate, p.sample_rate);
        largest_channels = std::max(largest_channels, p.channels);
    }
    if (target.rate < 1)
        target.rate = largest_rate > 0 ? largest_rate : kDefaultMergeRate;
    if (target.channels < 1)
        target.channels = largest_channels > 0 ? largest_channels : kDefaultMergeChannels;
    return target;
}

// Settings for converting a single part; whatever is not reset here carries over. A kept end time
// of 10 s would cut each part to 10 s instead of the joined result, and concat_input must be off
// because a conversion reads one media file, not a list.
VideoJobSettings conversion_settings(const VideoJobSettings& settings) {
    VideoJobSettings copy = settings;
    copy.start_us = 0;
    copy.end_us = 0;
    copy.burn_subtitle_path.clear();
    copy.concat_input = false;
    return copy;
}

} // namespace

// Reserves a name by creating the file empty and closing it again; the conversion later writes to
// it by path. If "film.merge0.mkv" exists, "film.merge0.1.mkv" is tried next, and so on up to
// ".99", so callers must use the returned path and not the wanted one.
fs::path TemporaryFiles::create(const fs::path& wanted) {
    constexpr int kNameAttempts = 100;
    constexpr mode_t kMode = 0644;
    fs::path path = wanted;
    // Starting as EEXIST lets the loop run the first time. Any other error, such as a missing
    // folder, ends it, since another name would not help.
    int code = EEXIST;
    for (int attempt = 1; attempt <= kNameAttempts && code == EEXIST; ++attempt) {
        FileDescriptor fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMode));
        if (fd.valid()) {
            // Recorded before the path is handed out, so remove_all also covers a conversion that
            // fails halfway.
            paths_.push_back(path);
            return path;
        }
        // Read at once, because building the next name may change errno.
        code = errno;
        path = wanted.parent_path() / (wanted.stem().string() + "." + std::to_string(attempt) +
                                       wanted.extension().string());
    }
    throw MediaError(AVERROR(code),
                     "cannot create the temporary file '" + display_path(wanted) + "'");
}

// A file that is already gone or cannot be removed does not stop the others. The list is emptied
// afterwards, so a second call does nothing.
void TemporaryFiles::remove_all() noexcept {
    for (const fs::path& path : paths_) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    paths_.clear();
}

// Null for copy and none, which describe no format a probed track could match.
const char* merge_audio_codec_name(AudioCodec codec) {
    switch (codec) {
    case AudioCodec::aac:
        return "aac";
    case AudioCodec::mp3:
        return "mp3";
    case AudioCodec::opus:
        return "opus";
    case AudioCodec::flac:
        return "flac";
    case AudioCodec::pcm_s16le:
        return "pcm_s16le";
    case AudioCodec::copy:
    case AudioCodec::none:
        break;
    }
    return nullptr;
}

// Places the file beside the output: "film.mp4" with ".merge", 0 and ".mkv" gives
// "film.merge0.mkv". The name is only a wish, as TemporaryFiles::create may have to vary it.
fs::path merge_temporary_path(const fs::path& output, std::string_view tag, std::size_t index,
                              std::string_view extension) {
    std::string name = output.stem().string();
    name.append(tag);
    name += std::to_string(index);
    name.append(extension);
    return output.parent_path() / name;
}

// Returns the inputs themselves when they can be joined untouched, otherwise one temporary per
// input in the same order. The probes must belong to the inputs index by index.
std::vector<fs::path> plan_video_merge(const std::vector<fs::path>& inputs,
                                       const std::vector<MediaInfo>& probes,
                                       const VideoJobSettings& settings, const fs::path& output,
                                       TemporaryFiles& temporaries, ProgressTracker* tracker,
                                       int entry) {
    if (probes.empty())
        return inputs;
    // The part with the largest shown area sets the default size, so that no other part forces it
    // down. Only a strictly larger area replaces it: with 1280x720, 1920x1080 and 1080x1920 the
    // second stays the reference, as the third has the same area.
    std::size_t reference = 0;
    for (std::size_t i = 1; i < probes.size(); ++i)
        if (shown_area(probes[i]) > shown_area(probes[reference]))
            reference = i;
    const MediaInfo& ref = probes[reference];

    // Each side is settled on its own: a side set to 1 or more wins, and the other still comes
    // from the reference.
    const ShownSize target{settings.width >= 1 ? settings.width : ref.shown.width,
                           settings.height >= 1 ? settings.height : ref.shown.height};
    // Without a usable size, for instance when no input has pictures, nothing can be planned. The
    // inputs go back unchanged and check_video_merge reports a missing video stream.
    if (target.width < 1 || target.height < 1)
        return inputs;
    const MergeAudioTarget audio = merge_audio_target(probes, settings);
    const bool any_audio =
        std::any_of(probes.begin(), probes.end(), [](const MediaInfo& p) { return p.has_audio; });
    const auto audio_matches = [&](const MediaInfo& p) {
        return p.has_audio && equals(merge_audio_codec_name(audio.codec), p.audio_codec) &&
               p.sample_rate == audio.rate && p.channels == audio.channels;
    };
    // The concat demuxer reads every part with the first part's stream parameters, time units
    // and display matrix: parts are joined as they are only when all of these agree.
    const bool joinable_as_they_are =
        ref.shown == target &&
        std::all_of(probes.begin(), probes.end(),
                    [&](const MediaInfo& p) {
                        // Stored size, rotation and pixel aspect are compared separately because
                        // equal shown sizes do not imply them: 1440x1080 with 4:3 pixels and
                        // 1920x1080 with square ones both fill 1920x1080. Sound counts only if
                        // some part has it, and then a part without it fails. The time units are
                        // compared last, since that opens the files again.
                        return p.has_video && p.video_codec == ref.video_codec &&
                               p.width == ref.width && p.height == ref.height &&
                               p.upright == ref.upright &&
                               av_cmp_q(p.pixel_aspect, ref.pixel_aspect) == 0 &&
                               (!any_audio || audio_matches(p));
                    }) &&
        stream_time_bases_agree(inputs);
    // This holds even when the settings ask for another codec: the final pass over the joined list
    // then does the encoding, once.
    if (joinable_as_they_are)
        return inputs;

    // Otherwise every part is written anew into Matroska (one time unit for every stream),
    // upright, in square pixels, at the target size, with the target sound.
    const VideoCodec target_codec = settings.video_codec == VideoCodec::copy
                                        ? video_codec_for_name(ref.video_codec)
                                        : settings.video_codec;
    const char* target_name = video_codec_name(target_codec);
    // Tells whether a part's pictures can be copied into the new file. Stored and shown size must
    // both equal the target, which together with the upright test rules out rotation and stretched
    // pixels.
    const auto video_fits_at = [&](std::size_t i) {
        const MediaInfo& p = probes[i];
        return p.has_video && p.video_codec == target_name && p.upright.upright() &&
               p.width == target.width && p.height == target.height && p.shown == target;
    };
    // The join reads every part with the first part's reordering depth: a part encoded with
    // B-frames after a copied one without them would get decoding times that go back ("non
    // monotonically increasing dts"). So when a copied part reorders less than an encoder does
    // by default, the encoded parts keep their pictures in display order.
    bool copies_without_reordering = false;
    // Settled over all parts before the first conversion, because a copied part may come after an
    // encoded one. A single copied part with a delay of 0 or 1 is enough to turn B-frames off in
    // every encoded part.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        copies_without_reordering = copies_without_reordering ||
                                    (video_fits_at(i) && probes[i].video_delay < kEncoderDelay);

    std::vector<fs::path> planned;
    planned.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const MediaInfo& probe = probes[i];
        const fs::path temporary =
            temporaries.create(merge_temporary_path(output, ".merge", i, ".mkv"));
        VideoJobSettings converted = conversion_settings(settings);
        // With sound wanted, every part must end up with a track of the same format, so silent
        // ones get a silent track. When the settings ask for none, that choice carries over and
        // the parts are written without sound.
        if (any_audio && settings.audio_codec != AudioCodec::none) {
            // A matching track is copied to spare it another lossy encode. A part without sound
            // never matches, so its silent track gets a real encoder.
            converted.audio_codec = audio_matches(probe) ? AudioCodec::copy : audio.codec;
            converted.sample_rate = audio.rate;
            converted.channels = audio.channels;
            converted.silent_audio = true;
            if (!probe.has_audio)
                log_info("merge", "adding a silent track to input {} for the merge", i + 1);
        }
        if (video_fits_at(i)) {
            converted.video_codec = VideoCodec::copy;
            // Copied pictures cannot be scaled or padded, and these already have the target size.
            converted.letterbox = false;
            log_info("merge", "remuxing {} into the merge container", file_name(inputs[i]));
        } else {
            converted.video_codec = target_codec;
            converted.width = target.width;
            converted.height = target.height;
            converted.letterbox = true;
            converted.upright = true;
            converted.no_b_frames = copies_without_reordering;
            log_info("merge",
                     "input {} is {} {}x{} shown, converting it to {} {}x{} before merging", i + 1,
                     probe.video_codec, probe.shown.width, probe.shown.height, target_name,
                     target.width, target.height);
        }
        // Parts are converted one after the other, all reporting to the same tracker entry. A
        // throw leaves the earlier temporaries recorded for removal.
        transcode_video(inputs[i], temporary, converted, tracker, entry);
        planned.push_back(temporary);
    }
    return planned;
}

// Compares the best video and the best audio stream of each file with those of the first. Two MP4
// files counting video in 1/15360 and 1/12800 s do not agree, even if all else is equal. An empty
// list agrees.
bool stream_time_bases_agree(const std::vector<fs::path>& files) {
    std::optional<std::pair<AVRational, AVRational>> first;
    for (const fs::path& file : files) {
        const InputFormatPtr input = open_input(file);
        const auto time_base = [&](AVMediaType type) {
            const int index = av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
            // 0/1 stands for a missing stream. It equals itself but no real time base, so a file
            // with sound and one without do not agree, while two without do.
            return index >= 0 ? input->streams[index]->time_base : AVRational{0, 1};
        };
        const std::pair<AVRational, AVRational> bases{time_base(AVMEDIA_TYPE_VIDEO),
                                                      time_base(AVMEDIA_TYPE_AUDIO)};
        if (!first) {
            first = bases;
            continue;
        }
        if (av_cmp_q(bases.first, first->first) != 0 || av_cmp_q(bases.second, first->second) != 0)
            return false;
    }
    return true;
}

// Works on the list and probes as they stand after plan_video_merge. Parts that already match pass
// through under their own path, so the result may mix inputs and temporaries, and it equals the
// inputs when nothing had to change.
std::vector<fs::path> harmonise_merge_audio(const std::vector<fs::path>& inputs,
                                            const std::vector<MediaInfo>& probes,
                                            const VideoJobSettings& settings,
                                            const fs::path& output, TemporaryFiles& temporaries,
                                            ProgressTracker* tracker, int entry) {
    const auto first_audio =
        std::find_if(probes.begin(), probes.end(), [](const MediaInfo& p) { return p.has_audio; });
    // If no part has sound there is nothing to match, and no silent tracks are added.
    if (first_audio == probes.end())
        return inputs;

    const MergeAudioTarget target = merge_audio_target(probes, settings);
    const AudioCodec codec = target.codec;
    const int rate = target.rate;
    const int channels = target.channels;
    const bool surround = std::any_of(probes.begin(), probes.end(),
                                      [](const MediaInfo& p) { return p.channels > 2; });
    if (codec == AudioCodec::mp3 && surround)
        log_warning("merge", "surround audio is mixed down to stereo for MP3");

    const char* target_name = merge_audio_codec_name(codec);
    std::vector<fs::path> harmonised;
    harmonised.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const MediaInfo& probe = probes[i];
        if (probe.has_audio && equals(target_name, probe.audio_codec) &&
            probe.sample_rate == rate && probe.channels == channels) {
            harmonised.push_back(inputs[i]);
            continue;
        }
        // The ".audio" tag keeps these names apart from the ".merge" files of the planning step,
        // which may be the inputs being read here.
        const fs::path temporary =
            temporaries.create(merge_temporary_path(output, ".audio", i, ".mkv"));
        VideoJobSettings converted = conversion_settings(settings);
        // Only the sound differs at this point, so the pictures are copied without loss.
        converted.video_codec = VideoCodec::copy;
        converted.audio_codec = codec;
        converted.sample_rate = rate;
        converted.channels = channels;
        converted.silent_audio = true;
        log_info("merge", "{} input {} for the merge ({} Hz, {} channels)",
                 probe.has_audio ? "re-encoding the audio of" : "adding a silent track to", i + 1,
                 rate, channels);
        transcode_video(inputs[i], temporary, converted, tracker, entry);
        harmonised.push_back(temporary);
    }
    return harmonised;
}

// As soon as one input differs, all of them are decoded to PCM WAV files of one rate and channel
// count. PCM adds no lossy generation of its own, so the final pass does the only lossy encode.
std::vector<fs::path> harmonise_audio_inputs(const std::vector<fs::path>& inputs,
                                             const std::vector<MediaInfo>& probes,
                                             const AudioJobSettings& settings,
                                             const fs::path& output, TemporaryFiles& temporaries,
                                             ProgressTracker* tracker, int entry) {
    if (probes.empty())
        return inputs;
    const MediaInfo& first = probes.front();
    // Skipping the first element is valid because the empty case has returned above; a single
    // input trivially agrees.
    const bool all_agree = std::all_of(probes.begin() + 1, probes.end(), [&](const MediaInfo& p) {
        return p.audio_codec == first.audio_codec && p.sample_rate == first.sample_rate &&
               p.channels == first.channels;
    });
    // With copy, differing inputs may not be re-encoded. They go back unchanged, and
    // check_audio_merge then refuses them with the reason.
    if (all_agree || settings.codec == AudioCodec::copy)
        return inputs;

    int rate = settings.sample_rate;
    int channels = settings.channels;
    // An unset rate is below 1, so the maximum takes the highest rate found: 44100 and 48000 give
    // 48000, and no input loses bandwidth. Channels follow the same rule.
    if (rate < 1)
        for (const MediaInfo& p : probes)
            rate = std::max(rate, p.sample_rate);
    if (channels < 1)
        for (const MediaInfo& p : probes)
            channels = std::max(channels, p.channels);
    log_info("merge", "audio inputs differ; converting them to PCM {} Hz / {} ch before merging",
             rate, channels);

    // Built from defaults instead of copied from the settings, so that options meant for the
    // joined result do not act on each part as well.
    AudioJobSettings pcm;
    pcm.codec = AudioCodec::pcm_s16le;
    pcm.sample_rate = rate;
    pcm.channels = channels;
    // The final pass applies the requested gain. Applied here too, +3 dB would become +6 dB.
    pcm.gain_db = 0.0;
    pcm.bitrate_kbps = 128;
    pcm.threads = settings.threads;
    // Passed on so that a cancel request also reaches these conversions, not just the final pass.
    pcm.cancel = settings.cancel;

    std::vector<fs::path> converted;
    converted.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const fs::path temporary =
            temporaries.create(merge_temporary_path(output, ".merge", i, ".wav"));
        transcode_audio(inputs[i], temporary, pcm, tracker, entry);
        converted.push_back(temporary);
    }
    return converted;
}

// Meant for the probes of the files that will really be joined, after any conversion. It looks
// only at the presence of video and at the codec; sizes and sound are matched by the planning
// steps. Positions in the messages count from 1.
void check_video_merge(const std::vector<MediaInfo>& probes) {
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const MediaInfo& p = probes[i];
        if (!p.has_video)
            throw MediaError(invalid_argument_code,
                             i == 0 ? std::string("the first input has no video stream")
                                    : "input " + std::to_string(i + 1) + " has no video stream");
        if (i > 0 && p.video_codec != probes.front().video_codec)
            throw MediaError(invalid_argument_code, "cannot merge different video codecs ('" +
                                                        probes.front().video_codec + "' and '" +
                                                        p.video_codec + "'); transcode them first");
    }
}

// The last gate before an audio join, with every input measured against the first. It mainly
// catches differing inputs that copy left unconverted.
void check_audio_merge(const std::vector<MediaInfo>& probes) {
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const MediaInfo& p = probes[i];
        const MediaInfo& first = probes.front();
        // Tested before the comparisons, so an input without sound is reported as such and not as
        // a codec mismatch.
        if (!p.has_audio)
            throw MediaError(invalid_argument_code,
                             i == 0 ? std::string("the first input has no audio stream")
                                    : "input " + std::to_string(i + 1) + " has no audio stream");
        if (i == 0)
            continue;
        if (p.audio_codec != first.audio_codec)
            throw MediaError(invalid_argument_code, "cannot merge different audio codecs ('" +
                                                        first.audio_codec + "' and '" +
                                                        p.audio_codec + "'); transcode them first");
        // The join reads every part with the first part's parameters, so a 48000 Hz part after a
        // 44100 Hz one cannot be described correctly even when the codec is the same.
        if (p.sample_rate != first.sample_rate || p.channels != first.channels)
            throw MediaError(invalid_argument_code,
                             "all inputs must share the same sample rate and channels");
    }
}

} // namespace vemo::ff
