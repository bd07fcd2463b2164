// A copy of clip_mp4() whose video stream carries a display matrix, written through libavformat
// because the ffmpeg tool of FFmpeg 5.1 cannot set one on a stream copy. Made once per angle per
// run; safe to call from several threads.
#pragma once

#include <filesystem>
#include <string>

namespace vemo::testing {

// The clip with a display matrix whose angle is `angle` degrees as av_display_rotation_get and
// ffprobe report it (counter-clockwise; portrait phone videos say -90). Fails the calling test
// and returns an empty path when the file cannot be written.
std::filesystem::path clip_rotated_mp4(double angle);

// Any MP4 or MOV file remuxed into run_folder()/<name> (an MP4) with that display matrix on its
// video stream; made once per name. Fails the calling test and returns an empty path on failure.
std::filesystem::path rotated_copy(const std::filesystem::path& source, double angle,
                                   const std::string& name);

} // namespace vemo::testing
