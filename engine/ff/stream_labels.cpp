/*
 * Works on pairs of an input stream index and the output stream made from it. One half copies the
 * language and track flags across each pair; the other walks the input, skips what was written or
 * expected to be missing, sorts the rest into groups and joins their texts into one phrase.
 * log_left_out() logs that phrase unless it is empty.
 */
#include "engine/ff/stream_labels.h"

#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

namespace vemo::ff {

namespace {

// The flags that say what a track is for; the others describe how it is coded, which the
// pipeline that wrote it decides.
constexpr int kTrackFlags =
    AV_DISPOSITION_DEFAULT | AV_DISPOSITION_DUB | AV_DISPOSITION_ORIGINAL | AV_DISPOSITION_COMMENT |
    AV_DISPOSITION_LYRICS | AV_DISPOSITION_KARAOKE | AV_DISPOSITION_FORCED |
    AV_DISPOSITION_HEARING_IMPAIRED | AV_DISPOSITION_VISUAL_IMPAIRED |
    AV_DISPOSITION_CLEAN_EFFECTS | AV_DISPOSITION_CAPTIONS | AV_DISPOSITION_DESCRIPTIONS;

// Gives an empty string for a missing tag. The key is matched with its case, so a tag named
// "Language" is not found.
std::string language_of(const AVStream* stream) {
    const AVDictionaryEntry* tag =
        av_dict_get(stream->metadata, "language", nullptr, AV_DICT_MATCH_CASE);
    return tag && tag->value ? display_text(tag->value) : std::string();
}

// "2 subtitle tracks (eng, deu)": the languages that are known, in stream order.
struct Group {
    const char* singular;
    const char* plural;
    int count = 0;
    std::vector<std::string> languages;

    void add(const AVStream* stream) {
        ++count;
        // "und" is the ISO 639 code for an undetermined language. Such a track still counts, so
        // the list may be shorter than the count: three tracks with one known language read "3
        // audio tracks (eng)". Repeated languages stay repeated.
        if (std::string language = language_of(stream); !language.empty() && language != "und")
            languages.push_back(std::move(language));
    }
    std::string text() const {
        std::string out = fmt::format("{} {}", count, count == 1 ? singular : plural);
        if (!languages.empty())
            out += fmt::format(" ({})", fmt::join(languages, ", "));
        return out;
    }
};

} // namespace

void carry_stream_labels(const AVStream* in, AVStream* out) {
    // Without a language on the input, a tag already on the output is left alone. av_dict_set
    // copies the value, so the local string may go out of scope.
    if (const std::string language = language_of(in); !language.empty())
        if (av_dict_set(&out->metadata, "language", language.c_str(), 0) < 0)
            throw std::bad_alloc();
    // The output's own track flags are replaced, not added to, while its other flags stay. An
    // input marked default and attached picture, carried to an output marked forced, leaves the
    // output marked default only.
    out->disposition = (out->disposition & ~kTrackFlags) | (in->disposition & kTrackFlags);
}

std::string left_out_summary(const AVFormatContext* input, std::span<const WrittenStream> written,
                             std::span<const AVMediaType> expected) {
    Group video{"video track", "video tracks"};
    Group cover{"cover picture", "cover pictures"};
    Group audio{"audio track", "audio tracks"};
    Group subtitles{"subtitle track", "subtitle tracks"};
    Group attachments{"attachment", "attachments"};
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        // An entry with a null output does not count as written, so its stream is reported as left
        // out.
        const bool was_written = std::any_of(written.begin(), written.end(), [&](const auto& w) {
            return w.output && w.input_index == static_cast<int>(i);
        });
        const AVStream* stream = input->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        // The match is by media type alone, so expecting video also hides cover pictures, which
        // are video streams with a flag.
        if (was_written || std::find(expected.begin(), expected.end(), type) != expected.end())
            continue;
        switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC ? cover : video).add(stream);
            break;
        case AVMEDIA_TYPE_AUDIO:
            audio.add(stream);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            subtitles.add(stream);
            break;
        case AVMEDIA_TYPE_ATTACHMENT:
            attachments.add(stream);
            break;
        default:
            break;
        }
    }
    std::vector<std::string> parts;
    // Attachments are not in this list because they are named after the chapters.
    for (const Group* group : {&video, &cover, &audio, &subtitles})
        if (group->count > 0)
            parts.push_back(group->text());
    if (input->nb_chapters > 0)
        parts.push_back(fmt::format("{} {}", input->nb_chapters,
                                    input->nb_chapters == 1 ? "chapter" : "chapters"));
    if (attachments.count > 0)
        parts.push_back(attachments.text());
    // With no parts the join gives an empty string, which log_left_out() takes as nothing to
    // report.
    return fmt::format("{}", fmt::join(parts, ", "));
}

void label_written_streams(const AVFormatContext* input, std::span<const WrittenStream> written) {
    // Entries with a null output or an index outside the input, such as the default -1, are passed
    // over.
    for (const WrittenStream& stream : written)
        if (stream.output && stream.input_index >= 0 &&
            static_cast<unsigned>(stream.input_index) < input->nb_streams)
            carry_stream_labels(input->streams[stream.input_index], stream.output);
}

void log_left_out(const AVFormatContext* input, std::span<const WrittenStream> written,
                  std::string_view input_name, const char* category,
                  std::string_view what_is_written, std::span<const AVMediaType> expected) {
    const std::string left_out = left_out_summary(input, written, expected);
    if (!left_out.empty())
        log_info(category, "'{}': left out {} (the task writes only {})", display_text(input_name),
                 left_out, what_is_written);
}

} // namespace vemo::ff
