// Records of the items drawn over the picture: titles (subtitle cues among them) and graphics
// (shapes, pictures, text art), their keyframes, and the effective animation and effect lists of
// a title. Plain values with deep member-wise copy; never shared between threads without a copy.
#pragma once

#include "montage/model/item_link.h"
#include "montage/model/vocabulary.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

// Stored as written in project files made on Windows, so they round-trip unchanged.
inline constexpr std::string_view kDefaultFontFace = "Segoe UI";
inline constexpr std::string_view kDefaultFontFile = "C:\\Windows\\Fonts\\segoeui.ttf";

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

// `time` counts seconds from the title's start; other fields mean what the title's do.
struct TitleKeyframe {
    double time = 0;
    TitleKind kind = TitleKind::opening;
    std::string text;
    std::string font_face;
    std::string font_file;
    std::int32_t size = 64;
    std::int32_t color = 0xFFFFFF;
    double pos_x = 0.5;
    double pos_y = 0.5;
    std::vector<std::int32_t> animations;
    std::vector<std::int32_t> effects;
    std::vector<Point> path;
    std::vector<std::uint64_t> path_stroke;
    double path_speed = 1;
    bool path_trace = false;
    bool path_centered = false;

    bool operator==(const TitleKeyframe&) const = default;
};

struct Title {
    TitleKind kind = TitleKind::opening;
    std::string text = "YOUR TITLE";
    std::string font_face = std::string(kDefaultFontFace);
    std::string font_file = std::string(kDefaultFontFile); // UTF-8 path
    std::int32_t size = 64;                                // 8..400
    std::int32_t color = 0xFFFFFF;
    double pos_x = 0.5; // fraction of the frame width
    double pos_y = 0.5; // fraction of the frame height
    double start = 0;   // timeline seconds
    double end = 4;     // timeline seconds, at least start + 0.1
    // The single animation and effect count only while their lists are empty: read them through
    // title_animation_list and title_effect_list.
    std::int32_t animation = 0;
    std::int32_t effect = 0;
    std::vector<std::int32_t> animations;   // ascending, unique, 1..16
    std::vector<std::int32_t> effects;      // ascending, unique, 1..9
    std::vector<Point> path;                // at most 65536 points
    std::vector<std::uint64_t> path_stroke; // indices into path where a new stroke begins
    double path_speed = 1;                  // 0.1..10
    bool path_trace = false;
    bool path_centered = false; // true: offsets around pos_x/pos_y; false: places on the frame
    std::int32_t entrance = 0;  // TitleAnimation
    std::int32_t exit = 0;      // TitleAnimation
    double entrance_duration = 0.5;
    double exit_duration = 0.5;
    double animation_speed = 1; // 0.25..4
    std::int32_t ease = 0;      // Ease
    std::int32_t emphasis = 0;  // Emphasis
    double emphasis_duration = 0.5;
    double rotation = 0; // degrees, -36000..36000
    std::vector<TitleKeyframe> keyframes;
    ItemLink link;

    // Compares the effective animation and effect lists instead of the four raw fields; leaves
    // out the link's runtime-only fields.
    bool operator==(const Title& other) const;
};

// `animations` when not empty; else {animation} when animation is not 0; else empty.
std::vector<std::int32_t> title_animation_list(const Title& title);
// The same for `effects` and `effect`.
std::vector<std::int32_t> title_effect_list(const Title& title);

// `time` counts seconds from the graphic's start (0..end - start).
struct GraphicKeyframe {
    double time = 0;
    double x = 0.3;
    double y = 0.3;
    double width = 0.4;
    double height = 0.3;
    double opacity = 1;
    double rotation = 0;
    std::int32_t fill = 0x4472C4;
    std::int32_t outline = 0x2F528F;
    double outline_width = 2;
    bool shadow = false;
    std::string text;
    std::string font_face = std::string(kDefaultFontFace);
    std::int32_t size = 32;
    std::int32_t text_color = 0xFFFFFF;

    bool operator==(const GraphicKeyframe&) const = default;
};

// A stored graphic has state_time -1; a state evaluated at a time is a copy with state_time >= 0.
struct Graphic {
    GraphicKind kind = GraphicKind::shape;
    std::int32_t shape = 0; // ShapeKind
    std::filesystem::path image;
    double start = 0;   // timeline seconds
    double end = 4;     // timeline seconds, at least start + 0.1
    double x = 0.3;     // left edge, 0..1 - width
    double y = 0.3;     // top edge, 0..1 - height
    double width = 0.4; // 0.02..1
    double height = 0.3;
    double opacity = 1;
    double rotation = 0;      // degrees, -36000..36000
    double draw_progress = 1; // runtime only: fraction of the outline drawn
    std::int32_t fill = 0x4472C4;
    std::int32_t outline = 0x2F528F;
    double outline_width = 2; // 0..60
    bool shadow = false;
    bool filled = true;
    std::int32_t ease = 0; // Ease
    bool masked = false;
    std::int32_t mask_shape = 2; // ShapeKind, ellipse
    std::string text;
    std::string font_face = std::string(kDefaultFontFace);
    std::int32_t size = 32;
    std::int32_t text_color = 0xFFFFFF;
    std::vector<std::int32_t> text_effects;    // TextEffect numbers
    std::vector<std::int32_t> text_animations; // TitleAnimation numbers
    double state_time = -1;                    // runtime only
    std::int32_t entrance = 0;                 // GraphicAnimation of category entrance, or 0
    std::int32_t emphasis = 0;                 // GraphicAnimation of category emphasis, or 0
    std::int32_t exit = 0;                     // GraphicAnimation of category exit, or 0
    double animation_speed = 1;                // 0.05..100
    double entrance_duration = 0.5;
    double emphasis_duration = 0.5;
    double exit_duration = 0.5;
    std::vector<GraphicKeyframe> keyframes;
    ItemLink link;

    // Every field, draw_progress and state_time included; leaves out the link's runtime fields.
    bool operator==(const Graphic&) const = default;
};

} // namespace vemo
