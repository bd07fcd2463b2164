// The whole timeline's sound as one 48 kHz 16-bit stereo WAV file, mixed by the real-time
// preview graph, for speech recognition. One synchronous call on the caller's thread; only the
// cancel flag is read from another thread, the progress callback runs on the calling thread.
#pragma once

#include "engine/runtime/cancel.h"
#include "montage/model/montage_project.h"

#include <filesystem>
#include <functional>
#include <string>

namespace vemo::montage {

// Mixes the project from time 0 to its end and writes the WAV file. True with `seconds` := its
// length; false with `error` set ("the project has no clips to listen to", "cancelled", "the
// project produced no audio to listen to", the preview's and the writer's texts); the file is
// written under a temporary name and renamed at the end, so a failure leaves an earlier file as
// it was. progress(done, total) runs from (0, total) to (total, total) and may be
// empty; cancel may be null. The preview graph's temporary files are gone on every way out.
// Never throws.
bool write_timeline_audio_wav(
    const MontageProject& project, const std::filesystem::path& wav_path, double& seconds,
    const CancelToken* cancel, std::string& error,
    const std::function<void(double done_seconds, double total_seconds)>& progress);

} // namespace vemo::montage
