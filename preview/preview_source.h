// Single pictures of a media file at chosen times, scaled to fit a box: the preview pane's still
// pictures and the edit pane's and montage window's thumbnails. One object is used by one thread
// at a time; different objects may be used on different threads at once. Failures return false
// with an English sentence in the error text.
#pragma once

#include "engine/runtime/cancel.h"
#include "preview/media_details.h"
#include "preview/preview_frame.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vemo::gui {

class PreviewSource {
public:
    PreviewSource();
    PreviewSource(PreviewSource&&) noexcept;
    PreviewSource& operator=(PreviewSource&&) noexcept;
    ~PreviewSource();

    // Closes what was open, then opens the file's first video stream. False (closed) with the
    // reason in `error` when the file cannot be probed or has no decodable video stream.
    bool open(const std::filesystem::path& path, std::string& error);
    void close();
    bool is_open() const;

    // The picture at `seconds` from the file's start: the first whose time reaches it less half a
    // frame, else the last one before the end of the stream. Scaled to fit box_width x box_height
    // (enlarged as well as reduced); a side below 1 means no limit. Still pictures ignore the
    // time and answer time_s 0. False with a sentence in `error` on failure, or with
    // "cancelled" once `cancel` (may be null; set from any thread) is seen set between pictures.
    bool frame_at(double seconds, std::int32_t box_width, std::int32_t box_height,
                  PreviewFrame& out, std::string& error, const CancelToken* cancel = nullptr);

    // Decoder threads from the next open on: 0 (the default) as many as the machine offers, the
    // quickest answer, with the scaling sliced over threads as well; 1 decodes and scales on the
    // calling thread alone, which takes the least processor time in all and suits work in the
    // background.
    void set_decoder_threads(int count);

    // Seeks made so far (for tests and benchmarks: forward requests should not seek).
    std::int64_t seek_count() const;

    // The open file's details; an empty record while closed.
    const MediaDetails& details() const;

    struct State;

private:
    std::unique_ptr<State> state_;
    int decoder_threads_ = 0;
};

} // namespace vemo::gui
