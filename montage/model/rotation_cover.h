// The zoom that lets a picture turned by a free angle still cover its whole frame. A pure
// function, safe from any thread.
#pragma once

namespace vemo {

// For an angle in degrees and a frame of width x height: the larger of s * w / h + k and
// s * h / w + k, with s = |sin a| and k = |cos a|. 1 for an angle or a size that is not finite,
// or a size not above 0.
double rotation_cover_scale(double degrees, double width, double height);

} // namespace vemo
