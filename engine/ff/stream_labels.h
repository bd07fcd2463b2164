// What a converted stream keeps of the stream it came from (its language and the flags that say
// what kind of track it is), and the line that tells the user what a conversion left out of its
// input. Stateless; safe from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vemo::ff {

// One input stream and the output stream written from it; a null output means it was not
// written (no pipeline was made for it).
struct WrittenStream {
    int input_index = -1;
    AVStream* output = nullptr;
};

// Gives `out` the "language" tag of `in` and its track flags (default, forced, original, dub,
// commentary, for the hearing or visually impaired ...), but none of the flags that describe how
// the stream was coded (cover picture, still image). Throws std::bad_alloc.
void carry_stream_labels(const AVStream* in, AVStream* out);

// What of `input` is not among the written streams: "1 audio track (fre), 2 subtitle tracks
// (eng, deu), 3 chapters, 1 attachment"; empty when nothing is left out. Data streams (timecodes,
// camera motion) carry nothing a user watches and are not counted, nor are streams of the
// `expected` types, which the task never writes (the picture of an audio extraction).
std::string left_out_summary(const AVFormatContext* input, std::span<const WrittenStream> written,
                             std::span<const AVMediaType> expected = {});

// carry_stream_labels for every written stream. Throws std::bad_alloc.
void label_written_streams(const AVFormatContext* input, std::span<const WrittenStream> written);

// An info line, category `category`: "'<input_name>': left out <summary> (the task writes only
// <what_is_written>)"; nothing when nothing was left out. `expected` as for left_out_summary.
void log_left_out(const AVFormatContext* input, std::span<const WrittenStream> written,
                  std::string_view input_name, const char* category,
                  std::string_view what_is_written, std::span<const AVMediaType> expected = {});

} // namespace vemo::ff
