// The enumerations of the montage project: for every enumerated int32 field its numbers, the
// lower-case names written into project files, the English display texts, and the interface
// string ids through which the desktop shell shows localised texts (`ui_text(text_id)` there).
// Pure lookups over constant data; returned views point at static storage; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

// Marks a display text that is fixed English, not an interface string.
inline constexpr std::int32_t kNoTextId = -1;

// One value of an enumeration. `name` is empty where the enumeration has no file name.
struct VocabularyEntry {
    std::int32_t number;
    std::string_view name;
    std::string_view display_text; // English
    std::int32_t text_id;          // interface string id, kNoTextId when display_text is final
};

struct ExportContainer {
    static constexpr std::int32_t mp4 = 0, mkv = 1, webm = 2;
};
struct ExportCodec {
    static constexpr std::int32_t h264 = 0, hevc = 1, av1 = 2;
};
struct ExportQuality {
    static constexpr std::int32_t crf = 0, vbr = 1;
};
struct HardwareEncoder {
    static constexpr std::int32_t automatic = 0, software = 1, nvenc = 2, qsv = 3, amf = 4;
};
struct ExportProfile {
    static constexpr std::int32_t project = 0, landscape_1080p = 1, landscape_1080p60 = 2,
                                  vertical_1080p = 3, square_1080p = 4, landscape_720p = 5;
    static constexpr std::int32_t last = landscape_720p;
};
struct DuckSpeed {
    static constexpr std::int32_t slow = 0, normal = 1, fast = 2;
};
struct Ease {
    static constexpr std::int32_t smooth = 0, linear = 1, ease_in = 2, ease_out = 3, back_out = 4;
    static constexpr std::int32_t last = back_out;
};
// The numbers are those of the title type list in the editor; files store the names.
enum class TitleKind : std::int32_t { opening = 0, lower_third = 1, credits = 2, subtitle = 3 };
inline constexpr TitleKind kLastTitleKind = TitleKind::subtitle;
struct TitleAnimation {
    static constexpr std::int32_t none = 0, fade = 1, slide_up = 2, slide_left = 3, slide_right = 4,
                                  slide_down = 5, pulse = 6, blink = 7, bounce = 8, shake = 9,
                                  zoom_in = 10, zoom_out = 11, typewriter = 12, expand = 13,
                                  random_tile = 14, fill_color = 15, motion_path = 16;
    static constexpr std::int32_t last = motion_path;
};
struct TextEffect {
    static constexpr std::int32_t none = 0, shadow = 1, outline = 2, box = 3, glow = 4,
                                  outline_shadow = 5, neon = 6, thick_outline = 7, soft_shadow = 8,
                                  highlight = 9;
    static constexpr std::int32_t last = highlight;
};
struct Emphasis {
    static constexpr std::int32_t none = 0, pulse = 1, grow = 2, flash = 3, spin = 4, breathe = 5,
                                  shake = 6, blink = 7;
    static constexpr std::int32_t last = blink;
};
enum class GraphicKind : std::int32_t { shape = 0, picture = 1 };
struct ShapeKind {
    static constexpr std::int32_t rectangle = 0, ellipse = 2;
    static constexpr std::int32_t last = 42;
};
struct ShapeCategory {
    static constexpr std::int32_t basic = 0, lines = 1, arrows = 2, callouts = 3, symbols = 4,
                                  flowchart = 5, stars = 6, buttons = 7;
};
struct GraphicAnimationCategory {
    static constexpr std::int32_t entrance = 0, emphasis = 1, exit = 2;
};
struct TransitionType {
    static constexpr std::int32_t cut = 0, fade = 1;
    static constexpr std::int32_t last = 58;
};
struct LiveEffect {
    static constexpr std::int32_t count = 31; // ids 0..30
};

// --- export settings ---
std::span<const VocabularyEntry> export_containers();
std::string_view container_name(std::int32_t container);
std::string_view container_extension(std::int32_t container); // ".mp4", ".mkv", ".webm"
std::string_view container_display_name(std::int32_t container);
std::int32_t parse_container(std::string_view name);

std::span<const VocabularyEntry> export_codecs();
std::string_view codec_name(std::int32_t codec);
std::string_view codec_display_name(std::int32_t codec);
std::int32_t parse_codec(std::string_view name);

std::span<const VocabularyEntry> export_qualities();
std::string_view quality_name(std::int32_t quality); // "vbr" for 1, "crf" for every other value
std::string_view quality_display_name(std::int32_t quality);
std::int32_t parse_quality(std::string_view name); // 1 only for "vbr"

std::span<const VocabularyEntry> hardware_encoders();
std::string_view hardware_name(std::int32_t hardware);
std::string_view hardware_display_name(std::int32_t hardware);
std::int32_t parse_hardware(std::string_view name);

// "0 — Fastest" .. "8 — Slowest"; empty outside 0..8.
std::string_view preset_display_name(std::int32_t preset);

struct ExportProfileSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double fps = 0;
};
std::span<const VocabularyEntry> export_profiles();
std::string_view profile_name(std::int32_t profile);
std::int32_t profile_text_id(std::int32_t profile);
std::int32_t parse_profile(std::string_view name);
// The size and rate a profile forces; all 0 for "project" and unknown numbers.
ExportProfileSize export_profile_size(std::int32_t profile);

// --- project sound ---
std::span<const VocabularyEntry> duck_speeds();
std::string_view duck_speed_name(std::int32_t speed); // numbers other than 0 and 2: "normal"
std::int32_t duck_speed_text_id(std::int32_t speed);
std::int32_t parse_duck_speed(std::string_view name); // unknown names give 1 (normal)
// Attack and release of the ducking compressor in milliseconds.
void duck_speed_times(std::int32_t speed, double& attack_ms, double& release_ms);

// --- animation shaping ---
std::span<const VocabularyEntry> eases();
std::string_view ease_name(std::int32_t ease);
std::int32_t ease_text_id(std::int32_t ease);
std::int32_t parse_ease(std::string_view name);

// --- titles ---
std::span<const VocabularyEntry> title_kinds();
// Numbers outside the table (a kind cast from an unchecked number) read as the opening title.
std::string_view title_kind_name(TitleKind kind);
std::string_view title_kind_display_name(TitleKind kind);
TitleKind parse_title_kind(std::string_view name);

std::span<const VocabularyEntry> title_animations();
std::string_view title_animation_name(std::int32_t animation);
std::int32_t title_animation_text_id(std::int32_t animation);
std::int32_t parse_title_animation(std::string_view name);

std::span<const VocabularyEntry> text_effects();
std::string_view text_effect_name(std::int32_t effect);
std::int32_t text_effect_text_id(std::int32_t effect);
std::int32_t parse_text_effect(std::string_view name);

std::span<const VocabularyEntry> emphases();
std::string_view emphasis_name(std::int32_t emphasis);
std::string_view emphasis_display_name(std::int32_t emphasis);
std::int32_t parse_emphasis(std::string_view name);

// --- graphics ---
std::string_view graphic_kind_name(GraphicKind kind);  // "image" for a picture, else "shape"
GraphicKind parse_graphic_kind(std::string_view name); // a picture only for "image"

struct ShapeInfo {
    std::int32_t id;
    std::string_view name;
    std::string_view display_text; // English
    std::int32_t category;         // ShapeCategory
    std::int32_t text_id;
};
std::span<const ShapeInfo> shape_catalogue();    // 43 rows in id order
std::string_view shape_name(std::int32_t shape); // unknown ids: "rectangle"
std::int32_t shape_category(std::int32_t shape); // unknown ids: 0
std::int32_t shape_text_id(std::int32_t shape);
std::int32_t parse_shape(std::string_view name);
// The rows of one category in catalogue order (the shape picker's list); empty for unknown ones.
std::vector<ShapeInfo> shapes_in_category(std::int32_t category);
std::span<const VocabularyEntry> shape_categories(); // 8 rows, numbers 0..7, no file names

struct GraphicAnimationInfo {
    std::int32_t id;
    std::int32_t category; // GraphicAnimationCategory
    std::string_view name;
    std::string_view display_text; // English
    std::int32_t text_id;          // kNoTextId where the text is fixed English
};
// 44 rows grouped by category; 0 (none) has no row.
std::span<const GraphicAnimationInfo> graphic_animation_catalogue();
std::string_view graphic_animation_name(std::int32_t id); // 0 and unknown ids: "none"
std::string_view graphic_animation_display_name(std::int32_t id);
std::int32_t graphic_animation_category(std::int32_t id); // 0 and unknown ids: 0
std::int32_t graphic_animation_text_id(std::int32_t id);
std::int32_t parse_graphic_animation(std::string_view name);
// True when id is a catalogue id of that category.
bool graphic_animation_in_category(std::int32_t id, std::int32_t category);

// --- clip live effects ---
// English display texts of ids 0..30; the shell's second interface table holds the localised
// ones at text index = id. Unknown ids read as id 0.
std::string_view live_effect_display_name(std::int32_t id);
std::int32_t live_effect_text_index(std::int32_t id);
// Ids 0 and 27..30 move the camera over the picture; 1..26 are painted over it.
bool live_effect_moves_camera(std::int32_t id);

// --- transitions ---
struct TransitionInfo {
    std::int32_t type;
    std::string_view filter_name; // xfade transition name; empty for the cut
    std::string_view display_text;
};
std::span<const TransitionInfo> transition_catalogue();      // 59 rows, type = index
std::string_view transition_filter_name(std::int32_t type);  // outside 0..58: empty
std::string_view transition_display_name(std::int32_t type); // outside 0..58: the cut's text
std::int32_t parse_transition_type(std::string_view name);   // no match, "" included: 0

// The text without leading and trailing white space of the classic locale
// (space, tab, line feed, vertical tab, form feed, carriage return).
std::string trim_text(std::string_view text);
// The same as a view into `text`.
std::string_view trim_view(std::string_view text);

} // namespace vemo
