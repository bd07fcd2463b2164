// The timeline thumbnail worker: one thread per editor, started by the first request, that
// decodes the newest requested thumbnails (at most 192 x 108) with up to four open decoders and
// posts private event 15. The record is touched only under its mutex.
#pragma once

#include "montage/ui/workers/state.h"

#include <memory>

namespace vemo::gui {

inline constexpr int kThumbnailBoxWidth = 192, kThumbnailBoxHeight = 108;
inline constexpr std::size_t kThumbnailDecoders = 4;

// The thread's body: serves the requests until the record's stop. Never throws.
void run_thumbnail_worker(std::shared_ptr<TimelineThumbnailShared> shared,
                          std::function<std::unique_ptr<StillDecoder>()> open_decoder);

} // namespace vemo::gui
