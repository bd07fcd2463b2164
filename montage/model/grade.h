// The colour grade of a montage picture (the whole project or one clip) and its keyframe.
// Plain values: copy freely, share nothing between threads without a copy.
#pragma once

#include <span>
#include <string_view>

namespace vemo {

struct Grade {
    double brightness = 0; // -1..1
    double contrast = 1;   // 0..2
    double saturation = 1; // 0..3
    bool grayscale = false;
    double grain = 0; // 0..100

    // Looks, in the order the project file writes them.
    bool vhs = false;
    bool blur = false;
    bool chromatic_aberration = false;
    bool flash = false;
    bool glitch = false;
    bool color_shift = false;
    bool filmic = false;
    bool vignette = false;
    bool sepia = false;
    bool invert = false;
    bool sharpen = false;
    bool pixelate = false;
    bool posterize = false;
    bool duotone = false;
    bool emboss = false;
    bool solarize = false;
    bool threshold = false;
    bool mirror = false;
    bool vertical_flip = false;
    bool warm = false;
    bool cool = false;
    bool teal_orange = false;
    bool faded_film = false;

    bool operator==(const Grade&) const = default;
};

// `time` counts timeline seconds in the project's list and seconds from the clip's timeline start
// in a clip's list.
struct GradeKeyframe {
    double time = 0;
    Grade grade;

    bool operator==(const GradeKeyframe&) const = default;
};

// One bool look with its key name ("vhs" ... "faded_film"), for code that walks all looks.
struct GradeLook {
    std::string_view name;
    bool Grade::*field;
};

// The 23 looks in field order.
std::span<const GradeLook> grade_looks();

} // namespace vemo
