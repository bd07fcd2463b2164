/*
 * Keeps a constant table that pairs the key name of each look with a pointer to its bool in Grade,
 * so callers can loop over looks with grade.*look.field.
 */
#include "montage/model/grade.h"

#include <array>

namespace vemo {

namespace {

// The size is fixed: a 24th entry fails to compile, but a dropped one leaves an empty name and a
// null member pointer at the end.
constexpr std::array<GradeLook, 23> kLooks{{
    {"vhs", &Grade::vhs},
    {"blur", &Grade::blur},
    {"chromatic_aberration", &Grade::chromatic_aberration},
    {"flash", &Grade::flash},
    {"glitch", &Grade::glitch},
    {"color_shift", &Grade::color_shift},
    {"filmic", &Grade::filmic},
    {"vignette", &Grade::vignette},
    {"sepia", &Grade::sepia},
    {"invert", &Grade::invert},
    {"sharpen", &Grade::sharpen},
    {"pixelate", &Grade::pixelate},
    {"posterize", &Grade::posterize},
    {"duotone", &Grade::duotone},
    {"emboss", &Grade::emboss},
    {"solarize", &Grade::solarize},
    {"threshold", &Grade::threshold},
    {"mirror", &Grade::mirror},
    {"vertical_flip", &Grade::vertical_flip},
    {"warm", &Grade::warm},
    {"cool", &Grade::cool},
    {"teal_orange", &Grade::teal_orange},
    {"faded_film", &Grade::faded_film},
}};

} // namespace

std::span<const GradeLook> grade_looks() {
    return kLooks;
}

} // namespace vemo
