#include "engine/ops/merge.h"

#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "engine/ops/merge_plan.h"
#include "engine/ops/transcode.h"
#include "engine/runtime/file_descriptor.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace vemo::ff {

namespace fs = std::filesystem;

namespace {

// Removes the list file when the merge ends, however it ends.
class ConcatListFile {
public:
    ConcatListFile() = default;
    ConcatListFile(const ConcatListFile&) = delete;
    ConcatListFile& operator=(const ConcatListFile&) = delete;
    ~ConcatListFile() {
        if (path_.empty())
            return;
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    void reset(fs::path path) { path_ = std::move(path); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Resolved like the kernel resolves it (symbolic links before ".."), so the list names exactly
// the file the caller meant.
fs::path absolute_path(const fs::path& path) {
    const fs::path absolute = fs::absolute(path);
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error)
        return absolute.lexically_normal();
    return resolved;
}

std::vector<MediaInfo> probe_all(const std::vector<fs::path>& files) {
    std::vector<MediaInfo> probes;
    probes.reserve(files.size());
    for (const fs::path& file : files)
        probes.push_back(probe_media(file));
    return probes;
}

// Where a part's pictures begin and end, in microseconds from its file's start; end 0 when the
// file does not say.
struct VideoSpan {
    std::int64_t lead_us = 0;
    std::int64_t end_us = 0;
};

// Matroska keeps a stream's end as a "DURATION" tag, "HH:MM:SS.nnnnnnnnn"; 0 when unreadable.
std::int64_t tag_end_us(const AVStream* stream) {
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
    unsigned hours = 0;
    unsigned minutes = 0;
    double seconds = 0;
    if (!tag || std::sscanf(tag->value, "%u:%u:%lf", &hours, &minutes, &seconds) != 3)
        return 0;
    return static_cast<std::int64_t>(
        std::llround((hours * 3600.0 + minutes * 60.0 + seconds) * 1e6));
}

VideoSpan video_span(const fs::path& file) {
    const InputFormatPtr input = open_input(file);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return {};
    const AVStream* stream = input->streams[index];
    const std::int64_t file_start = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    VideoSpan span;
    if (stream->start_time == AV_NOPTS_VALUE)
        return span;
    const std::int64_t start = av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q);
    span.lead_us = std::max<std::int64_t>(0, start - file_start);
    const std::int64_t end =
        stream->duration > 0
            ? av_rescale_q(stream->start_time + stream->duration, stream->time_base, AV_TIME_BASE_Q)
            : tag_end_us(stream);
    if (end > 0)
        span.end_us = end - file_start;
    return span;
}

// The parts' own Matroska files begin their sound (an encoder's priming packet) a little before
// their pictures and end it a little after them. Joined by their whole length, every join would
// hold the last picture and add that much silence; joined where one part's pictures end and the
// next part's begin, the pictures run on and the audio copy drops the overlapping packets.
void join_at_the_pictures(const std::vector<fs::path>& list, std::vector<MediaInfo>& probes) {
    std::vector<VideoSpan> spans;
    spans.reserve(list.size());
    for (const fs::path& file : list)
        spans.push_back(video_span(file));
    for (std::size_t i = 0; i + 1 < list.size() && i < probes.size(); ++i) {
        const std::int64_t join = spans[i].end_us - spans[i + 1].lead_us;
        if (spans[i].end_us > 0 && join > 0)
            probes[i].duration_us = join;
    }
}

void require_two(const std::vector<fs::path>& inputs) {
    if (inputs.size() < 2)
        throw MediaError(invalid_argument_code, "merging needs at least two input files");
}

std::uint32_t next_list_number() {
    static std::atomic<std::uint32_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void refuse_line_breaks(const std::vector<fs::path>& inputs, const fs::path& output) {
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (has_line_break(absolute_path(inputs[i])))
            throw MediaError(invalid_argument_code, "the path of input " + std::to_string(i + 1) +
                                                        " holds a line break and cannot be merged");
    if (has_line_break(absolute_path(output)))
        throw MediaError(invalid_argument_code,
                         "the output path holds a line break and cannot be used for a merge");
}

bool has_line_break(const fs::path& path) {
    return path.native().find_first_of("\r\n") != fs::path::string_type::npos;
}

std::string concat_escape_path(const fs::path& path) {
    if (has_line_break(path))
        throw MediaError(invalid_argument_code,
                         "a file name holding a line break cannot be named in a concat list");
    const std::string& bytes = path.native();
    std::string escaped;
    escaped.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        if (c == '\'')
            escaped += "'\\''";
        else
            escaped += c;
    }
    return escaped;
}

fs::path write_concat_list(const std::vector<fs::path>& files, const std::vector<MediaInfo>& probes,
                           const fs::path& output) {
    // FFmpeg resolves a relative entry against the list's own folder, not the working folder,
    // so every entry is written absolute.
    std::string text = "ffconcat version 1.0\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        text += "file '" + concat_escape_path(absolute_path(files[i])) + "'\n";
        if (i < probes.size() && probes[i].duration_us > 0)
            text += fmt::format("duration {:.6f}\n", probes[i].duration_us / 1e6);
    }

    // Created exclusively and never through a link: the list's name is predictable from the
    // output's, so a file or link planted there is skipped, not written through.
    const fs::path absolute_output = absolute_path(output);
    constexpr int kNameAttempts = 100;
    fs::path list;
    FileDescriptor fd;
    for (int attempt = 0; attempt < kNameAttempts && !fd.valid(); ++attempt) {
        list = absolute_output.parent_path() / (absolute_output.stem().string() + ".concat" +
                                                std::to_string(next_list_number()) + ".ffconcat");
        fd.reset(::open(list.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.valid() && errno != EEXIST)
            break;
    }
    if (!fd.valid())
        throw MediaError(io_error_code, "cannot create concat list '" + display_path(list) + "'");
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd.get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (!rest.empty() || !fd.close()) {
        std::error_code ignored;
        fs::remove(list, ignored);
        throw MediaError(io_error_code, "cannot write concat list '" + display_path(list) + "'");
    }
    return list;
}

void merge_files(const std::vector<fs::path>& inputs, const fs::path& output,
                 const VideoJobSettings& settings, ProgressTracker* tracker, int entry) {
    require_two(inputs);
    refuse_line_breaks(inputs, output);
    TemporaryFiles temporaries;
    ConcatListFile list_file;

    std::vector<MediaInfo> probes = probe_all(inputs);
    std::vector<fs::path> list =
        plan_video_merge(inputs, probes, settings, output, temporaries, tracker, entry);
    if (list != inputs)
        probes = probe_all(list);
    const std::vector<fs::path> planned = list;
    list = harmonise_merge_audio(planned, probes, settings, output, temporaries, tracker, entry);
    if (list != planned)
        probes = probe_all(list);
    check_video_merge(probes);
    // The concat demuxer would take every part's times in the first part's units: a file many
    // times too long, or times that go back.
    if (!stream_time_bases_agree(list))
        throw MediaError(invalid_argument_code,
                         "cannot merge these files: their streams count time in different units");

    // Only our own part files are joined at their pictures: their sound is copied in the final
    // pass, which drops what overlaps.
    if (list != inputs)
        join_at_the_pictures(list, probes);
    list_file.reset(write_concat_list(list, probes, output));

    VideoJobSettings final_settings = settings;
    final_settings.concat_input = true;
    if (list != inputs) {
        final_settings.video_codec = VideoCodec::copy;
        if (settings.audio_codec != AudioCodec::none)
            final_settings.audio_codec = AudioCodec::copy;
    }
    log_info("merge", "merging {} file(s) into '{}'", inputs.size(), display_path(output));
    transcode_video(list_file.path(), output, final_settings, tracker, entry);
}

void merge_audio(const std::vector<fs::path>& inputs, const fs::path& output,
                 const AudioJobSettings& settings, ProgressTracker* tracker, int entry) {
    require_two(inputs);
    refuse_line_breaks(inputs, output);
    TemporaryFiles temporaries;
    ConcatListFile list_file;

    std::vector<MediaInfo> probes = probe_all(inputs);
    for (std::size_t i = 0; i < probes.size(); ++i)
        if (!probes[i].has_audio)
            throw MediaError(invalid_argument_code,
                             "input " + std::to_string(i + 1) + " has no audio stream");
    const std::vector<fs::path> list =
        harmonise_audio_inputs(inputs, probes, settings, output, temporaries, tracker, entry);
    if (list != inputs)
        probes = probe_all(list);
    check_audio_merge(probes);

    list_file.reset(write_concat_list(list, probes, output));

    AudioJobSettings final_settings = settings;
    final_settings.concat_input = true;
    log_info("merge", "merging {} audio file(s) into '{}'", inputs.size(), display_path(output));
    transcode_audio(list_file.path(), output, final_settings, tracker, entry);
}

} // namespace vemo::ff
