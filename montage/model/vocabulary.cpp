/*
 * Ties the numbers kept in the records to names, display texts and text ids, and answers lookups
 * in both directions. In most tables row i holds number i, so a number is range-checked and then
 * used as an index; the graphic animations are grouped by category and searched by id instead.
 * Unknown input raises no error: it reads as a fallback row, as a stand-alone default or as an
 * empty text, depending on the lookup. The tables are constants, so the spans and texts taken from
 * them stay valid for the whole run and can be read from several threads.
 */
#include "montage/model/vocabulary.h"

#include <array>

namespace vemo {

namespace {

// container_extension keeps an array parallel to this table but checks the number against this
// one. A row added here without an extension there would let number 3 read past that array.
constexpr std::array<VocabularyEntry, 3> kContainers{{
    {0, "mp4", "MP4", kNoTextId},
    {1, "mkv", "MKV", kNoTextId},
    {2, "webm", "WebM", kNoTextId},
}};

constexpr std::array<VocabularyEntry, 3> kCodecs{{
    {0, "h264", "H.264", kNoTextId},
    {1, "hevc", "H.265 / HEVC", kNoTextId},
    {2, "av1", "AV1", kNoTextId},
}};

constexpr std::array<VocabularyEntry, 5> kHardware{{
    {0, "auto", "Auto (GPU when available)", kNoTextId},
    {1, "software", "Software (CPU)", kNoTextId},
    {2, "nvenc", "NVIDIA NVENC", kNoTextId},
    {3, "qsv", "Intel Quick Sync", kNoTextId},
    {4, "amf", "AMD AMF", kNoTextId},
}};

// Row 0 defers to the project's own settings, and it is also what an unknown profile number or
// name falls back to. Rows have to stay in step with kProfileSizes.
constexpr std::array<VocabularyEntry, 6> kProfiles{{
    {0, "project", "Use project settings", 263},
    {1, "landscape-1080p", "Landscape 1080p (30 fps)", 264},
    {2, "landscape-1080p60", "Landscape 1080p (60 fps)", 265},
    {3, "vertical-1080p", "Vertical 1080p (30 fps)", 266},
    {4, "square-1080p", "Square 1080p (30 fps)", 267},
    {5, "landscape-720p", "Landscape 720p (30 fps)", 268},
}};

// Rows pair with kDuckTimes by position, so a new speed needs a row in both.
constexpr std::array<VocabularyEntry, 3> kDuckSpeeds{{
    {0, "slow", "Slow", 451},
    {1, "normal", "Normal", 452},
    {2, "fast", "Fast", 453},
}};

constexpr std::array<VocabularyEntry, 5> kEases{{
    {0, "smooth", "Smooth (default)", 442},
    {1, "linear", "Linear", 443},
    {2, "ease_in", "Ease in", 444},
    {3, "ease_out", "Ease out", 445},
    {4, "back_out", "Back out", 446},
}};

// The numbers are cast to and from TitleKind, so they have to match the values of its enumerators.
constexpr std::array<VocabularyEntry, 4> kTitleKinds{{
    {0, "opening", "Opening title card", kNoTextId},
    {1, "lower-third", "Lower-third caption", kNoTextId},
    {2, "credits", "Rolling end credits", kNoTextId},
    {3, "subtitle", "Subtitle cue", kNoTextId},
}};

// Row 0 has to stay the "none" entry: a title's single animation of 0 counts as no animation, and
// unknown numbers read as this row.
constexpr std::array<VocabularyEntry, 17> kTitleAnimations{{
    {0, "none", "None", 227},
    {1, "fade", "Fade in / out", 228},
    {2, "slide-up", "Slide up", 229},
    {3, "slide-left", "Slide from left", 230},
    {4, "slide-right", "Slide from right", 231},
    {5, "slide-down", "Slide down", 232},
    {6, "pulse", "Pulse", 233},
    {7, "blink", "Blink", 234},
    {8, "bounce", "Bounce", 269},
    {9, "shake", "Shake", 270},
    {10, "zoom-in", "Zoom in", 271},
    {11, "zoom-out", "Zoom out", 272},
    {12, "typewriter", "Typewriter", 277},
    {13, "expand", "Expand", 278},
    {14, "random-tile", "Random tile", 279},
    {15, "fill-color", "Fill colour", 280},
    {16, "motion-path", "Free motion path", 310},
}};

// As with the animations, 0 stands for no effect. Title effect lists hold 1..9, the rows after it.
constexpr std::array<VocabularyEntry, 10> kTextEffects{{
    {0, "none", "None", 235},
    {1, "shadow", "Shadow", 236},
    {2, "outline", "Outline", 237},
    {3, "box", "Background box", 238},
    {4, "glow", "Glow", 239},
    {5, "outline-shadow", "Outline + shadow", 240},
    {6, "neon", "Neon", 273},
    {7, "thick-outline", "Thick outline", 274},
    {8, "soft-shadow", "Soft shadow", 275},
    {9, "highlight", "Color highlight", 276},
}};

// Some names also occur in kTitleAnimations under other numbers: "pulse" is 1 here and 6 there. A
// name therefore has to be parsed with the table its field belongs to.
constexpr std::array<VocabularyEntry, 8> kEmphases{{
    {0, "none", "None", kNoTextId},
    {1, "pulse", "Pulse", kNoTextId},
    {2, "grow", "Grow", kNoTextId},
    {3, "flash", "Flash", kNoTextId},
    {4, "spin", "Spin", kNoTextId},
    {5, "breathe", "Breathe", kNoTextId},
    {6, "shake", "Shake", kNoTextId},
    {7, "blink", "Blink", kNoTextId},
}};
constexpr std::array<VocabularyEntry, 2> kQualities{{
    {0, "crf", "CRF (constant quality)", kNoTextId},
    {1, "vbr", "VBR (target bitrate)", kNoTextId},
}};

// Parallel to kProfiles: export_profile_size checks the number against that table and then indexes
// this one. Each row is width, height and frame rate, so profile 3, the vertical one, gives 1080,
// 1920 and 30. Row 0 holds zeros because that profile has no size of its own.
constexpr std::array<ExportProfileSize, 6> kProfileSizes{{
    {0, 0, 0},
    {1920, 1080, 30},
    {1920, 1080, 60},
    {1080, 1920, 30},
    {1080, 1080, 30},
    {1280, 720, 30},
}};

struct DuckTimes {
    double attack_ms;
    double release_ms;
};
// In the row order of kDuckSpeeds: slow takes 100 ms to attack and 1200 ms to release, normal 20
// and 350, fast 5 and 120.
constexpr std::array<DuckTimes, 3> kDuckTimes{{{100, 1200}, {20, 350}, {5, 120}}};

// The position is the preset number, and each text repeats that number, so moving a row means
// editing its text as well.
constexpr std::array<std::string_view, 9> kPresets{
    "0 \u2014 Fastest", "1 \u2014 Super fast", "2 \u2014 Very fast",
    "3 \u2014 Faster",  "4 \u2014 Fast",       "5 \u2014 Medium",
    "6 \u2014 Slow",    "7 \u2014 Slower",     "8 \u2014 Slowest",
};

// The columns are id, name, display text, category and text id. Row i has to hold id i, because
// the lookups by number use the id as an index. Categories need not be in order: the stars (6)
// stand before the flowchart shapes (5).
constexpr std::array<ShapeInfo, 43> kShapes{{
    {0, "rectangle", "Rectangle", 0, 369},
    {1, "rounded-rectangle", "Rounded rectangle", 0, 370},
    {2, "ellipse", "Ellipse", 0, 371},
    {3, "triangle", "Triangle", 0, 372},
    {4, "right-triangle", "Right triangle", 0, 373},
    {5, "diamond", "Diamond", 0, 374},
    {6, "parallelogram", "Parallelogram", 0, 375},
    {7, "trapezoid", "Trapezoid", 0, 376},
    {8, "pentagon", "Pentagon", 0, 377},
    {9, "hexagon", "Hexagon", 0, 378},
    {10, "octagon", "Octagon", 0, 379},
    {11, "cross", "Cross", 0, 380},
    {12, "cylinder", "Cylinder", 0, 381},
    {13, "line", "Line", 1, 382},
    {14, "arrow-line", "Arrow line", 1, 383},
    {15, "double-arrow", "Double arrow", 1, 384},
    {16, "arrow-right", "Right arrow", 2, 385},
    {17, "arrow-left", "Left arrow", 2, 386},
    {18, "arrow-up", "Up arrow", 2, 387},
    {19, "arrow-down", "Down arrow", 2, 388},
    {20, "bent-arrow", "Bent arrow", 2, 389},
    {21, "circular-arrow", "Circular arrow", 2, 390},
    {22, "chevron", "Chevron", 2, 391},
    {23, "speech-bubble", "Speech bubble", 3, 392},
    {24, "thought-bubble", "Thought bubble", 3, 393},
    {25, "callout", "Callout", 3, 394},
    {26, "heart", "Heart", 4, 395},
    {27, "sun", "Sun", 4, 396},
    {28, "moon", "Moon", 4, 397},
    {29, "lightning", "Lightning", 4, 398},
    {30, "cloud", "Cloud", 4, 399},
    {31, "plus", "Plus", 4, 400},
    {32, "star-4", "4-point star", 6, 401},
    {33, "star-5", "5-point star", 6, 402},
    {34, "star-6", "6-point star", 6, 403},
    {35, "star-8", "8-point star", 6, 404},
    {36, "flow-process", "Process", 5, 405},
    {37, "flow-decision", "Decision", 5, 406},
    {38, "flow-terminator", "Terminator", 5, 407},
    {39, "flow-data", "Data", 5, 408},
    {40, "flow-document", "Document", 5, 409},
    {41, "flow-connector", "Connector", 5, 410},
    {42, "button", "Button", 7, 411},
}};

// The row number is the category value used in kShapes, so renumbering a category means changing
// both tables.
constexpr std::array<VocabularyEntry, 8> kShapeCategories{{
    {0, "", "Basic Shapes", 412},
    {1, "", "Lines", 413},
    {2, "", "Arrows", 414},
    {3, "", "Callouts", 415},
    {4, "", "Symbols", 416},
    {5, "", "Flowchart", 417},
    {6, "", "Stars", 418},
    {7, "", "Buttons", 419},
}};

// Kept grouped by category; lookups take the first row that matches.
constexpr std::array<GraphicAnimationInfo, 44> kGraphicAnimations{{
    {1, 0, "fade_in", "Fade in", 420},
    {2, 0, "fly_in_left", "Fly in from left", 421},
    {3, 0, "fly_in_right", "Fly in from right", 422},
    {4, 0, "fly_in_up", "Fly in from top", 423},
    {5, 0, "fly_in_down", "Fly in from bottom", 424},
    {6, 0, "zoom_in", "Zoom in", 425},
    {7, 0, "wipe_in", "Wipe in", 426},
    {8, 0, "spin_in", "Spin in", 427},
    {9, 0, "draw_in", "Draw in", 428},
    {22, 0, "appear", "Appear", kNoTextId},
    {23, 0, "float_in_up", "Float in from below", kNoTextId},
    {24, 0, "float_in_down", "Float in from above", kNoTextId},
    {25, 0, "bounce_in", "Bounce in", kNoTextId},
    {26, 0, "stretch_in_x", "Stretch in sideways", kNoTextId},
    {27, 0, "stretch_in_y", "Stretch in downwards", kNoTextId},
    {28, 0, "flip_in", "Flip in", kNoTextId},
    {29, 0, "wipe_in_down", "Wipe in downwards", kNoTextId},
    {30, 0, "grow_turn_in", "Grow and turn in", kNoTextId},
    {10, 1, "pulse", "Pulse", 429},
    {11, 1, "grow", "Grow", 430},
    {12, 1, "spin", "Spin", 431},
    {13, 1, "flash", "Flash", 432},
    {31, 1, "teeter", "Teeter", kNoTextId},
    {32, 1, "breathe", "Breathe", kNoTextId},
    {33, 1, "transparency", "Transparency", kNoTextId},
    {34, 1, "wave", "Wave", kNoTextId},
    {35, 1, "color_pulse", "Color pulse", kNoTextId},
    {14, 2, "fade_out", "Fade out", 433},
    {15, 2, "fly_out_left", "Fly out to left", 434},
    {16, 2, "fly_out_right", "Fly out to right", 435},
    {17, 2, "fly_out_up", "Fly out to top", 436},
    {18, 2, "fly_out_down", "Fly out to bottom", 437},
    {19, 2, "zoom_out", "Zoom out", 438},
    {20, 2, "wipe_out", "Wipe out", 439},
    {21, 2, "spin_out", "Spin out", 440},
    {36, 2, "disappear", "Disappear", kNoTextId},
    {37, 2, "float_out_up", "Float out upwards", kNoTextId},
    {38, 2, "float_out_down", "Float out downwards", kNoTextId},
    {39, 2, "bounce_out", "Bounce out", kNoTextId},
    {40, 2, "stretch_out_x", "Stretch out sideways", kNoTextId},
    {41, 2, "stretch_out_y", "Stretch out downwards", kNoTextId},
    {42, 2, "flip_out", "Flip out", kNoTextId},
    {43, 2, "wipe_out_down", "Wipe out downwards", kNoTextId},
    {44, 2, "grow_turn_out", "Grow and turn out", kNoTextId},
}};

// The text id of the "none" row in kTitleAnimations, so a graphic without an animation is labelled
// with the same text as a title without one.
constexpr std::int32_t kNoAnimationTextId = 227;

// The position is the effect number. live_effect_moves_camera refers to rows by number, so
// inserting or moving a row shifts its meaning. If LiveEffect::count grows without a new text,
// this still compiles and leaves an empty text at the end.
constexpr std::array<std::string_view, LiveEffect::count> kLiveEffects{
    "Slow zoom (Ken Burns)",
    "Moving gradient",
    "Floating particles",
    "Moving waves",
    "Light sweep",
    "Snow",
    "Rain",
    "Autumn leaves",
    "Twinkling stars",
    "Bubbles",
    "Fog",
    "Aurora",
    "Confetti",
    "Fireworks",
    "Balloons",
    "Hearts",
    "Floating shapes",
    "Connected network",
    "Moving lines",
    "Pulsing rings",
    "Mosaic",
    "Dot wave",
    "Bokeh lights",
    "Lens flare",
    "Breathing vignette",
    "Old film",
    "Light rays",
    "Pan across",
    "Zoom out",
    "Sway",
    "Parallax depth",
};

// Types 47..58 exist in FFmpeg 6.1 and later only; project files may still name them.
constexpr std::array<TransitionInfo, 59> kTransitions{{
    {0, "", "Cut (no transition)"},
    {1, "fade", "Fade"},
    {2, "dissolve", "Dissolve"},
    {3, "wipeleft", "Wipe left"},
    {4, "wiperight", "Wipe right"},
    {5, "wipeup", "Wipe up"},
    {6, "wipedown", "Wipe down"},
    {7, "slideleft", "Slide left"},
    {8, "slideright", "Slide right"},
    {9, "circleopen", "Circle open"},
    {10, "circleclose", "Circle close"},
    {11, "circlecrop", "Circle crop"},
    {12, "rectcrop", "Rectangle crop"},
    {13, "zoomin", "Zoom in"},
    {14, "pixelize", "Pixelize"},
    {15, "radial", "Radial"},
    {16, "fadeblack", "Fade through black"},
    {17, "fadewhite", "Fade through white"},
    {18, "fadegrays", "Fade through gray"},
    {19, "fadefast", "Fast fade"},
    {20, "fadeslow", "Slow fade"},
    {21, "smoothleft", "Smooth left"},
    {22, "smoothright", "Smooth right"},
    {23, "smoothup", "Smooth up"},
    {24, "smoothdown", "Smooth down"},
    {25, "slideup", "Slide up"},
    {26, "slidedown", "Slide down"},
    {27, "horzopen", "Horizontal open"},
    {28, "horzclose", "Horizontal close"},
    {29, "vertopen", "Vertical open"},
    {30, "vertclose", "Vertical close"},
    {31, "diagtl", "Diagonal top-left"},
    {32, "diagtr", "Diagonal top-right"},
    {33, "diagbl", "Diagonal bottom-left"},
    {34, "diagbr", "Diagonal bottom-right"},
    {35, "wipetl", "Wipe top-left"},
    {36, "wipetr", "Wipe top-right"},
    {37, "wipebl", "Wipe bottom-left"},
    {38, "wipebr", "Wipe bottom-right"},
    {39, "hblur", "Horizontal blur"},
    {40, "distance", "Distance"},
    {41, "hlslice", "Slice left"},
    {42, "hrslice", "Slice right"},
    {43, "vuslice", "Slice up"},
    {44, "vdslice", "Slice down"},
    {45, "squeezeh", "Squeeze horizontal"},
    {46, "squeezev", "Squeeze vertical"},
    {47, "hlwind", "Wind left"},
    {48, "hrwind", "Wind right"},
    {49, "vuwind", "Wind up"},
    {50, "vdwind", "Wind down"},
    {51, "coverleft", "Cover left"},
    {52, "coverright", "Cover right"},
    {53, "coverup", "Cover up"},
    {54, "coverdown", "Cover down"},
    {55, "revealleft", "Reveal left"},
    {56, "revealright", "Reveal right"},
    {57, "revealup", "Reveal up"},
    {58, "revealdown", "Reveal down"},
}};

// True for 0 up to the row count minus 1. Callers that pass an array have to spell out Row, as in
// in_table<ShapeInfo>(kShapes, shape), because the compiler cannot deduce it through the
// conversion from array to span.
template <typename Row> bool in_table(std::span<const Row> table, std::int32_t number) {
    return number >= 0 && static_cast<std::size_t>(number) < table.size();
}

// Tables whose row i holds number i; unknown numbers read as row `fallback`.
const VocabularyEntry& entry_at(std::span<const VocabularyEntry> table, std::int32_t number,
                                std::size_t fallback = 0) {
    // In kEases, 4 gives "back_out", while 5 and -1 both give row 0, "smooth". The fallback itself
    // is not range-checked, so it has to be a row of the table. The reference is to the table's
    // own row, so it outlives the span parameter.
    return in_table(table, number) ? table[static_cast<std::size_t>(number)] : table[fallback];
}

// Searches for an exact, case-sensitive match: among the codecs "hevc" gives 1, but "HEVC" gives
// the fallback 0. The result does not tell an unknown name from the name of the fallback row.
std::int32_t parse_in(std::span<const VocabularyEntry> table, std::string_view name,
                      std::int32_t fallback = 0) {
    // Rows without a name are skipped, so an empty input ends at the fallback instead of matching
    // one of them.
    for (const VocabularyEntry& entry : table)
        if (!entry.name.empty() && entry.name == name)
            return entry.number;
    return fallback;
}

// Searches by id because id and position differ here: id 22 stands at index 9 and id 10 at index
// 18. Id 0 has no row, so "no animation" gives null just as an unknown id does, and callers have
// to test the result.
const GraphicAnimationInfo* find_graphic_animation(std::int32_t id) {
    for (const GraphicAnimationInfo& row : kGraphicAnimations)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

std::span<const VocabularyEntry> export_containers() {
    return kContainers;
}
std::string_view container_name(std::int32_t container) {
    return entry_at(kContainers, container).name;
}
// The extension includes its dot. An unknown number gives ".mp4", in step with container_name,
// which reads it as "mp4", so name and extension still agree.
std::string_view container_extension(std::int32_t container) {
    static constexpr std::array<std::string_view, 3> extensions{".mp4", ".mkv", ".webm"};
    return in_table<VocabularyEntry>(kContainers, container)
               ? extensions[static_cast<std::size_t>(container)]
               : extensions[0];
}
std::string_view container_display_name(std::int32_t container) {
    return entry_at(kContainers, container).display_text;
}
std::int32_t parse_container(std::string_view name) {
    return parse_in(kContainers, name);
}

std::span<const VocabularyEntry> export_codecs() {
    return kCodecs;
}
// An unknown codec number reads as "h264", the same codec that parse_codec gives for an unknown
// name.
std::string_view codec_name(std::int32_t codec) {
    return entry_at(kCodecs, codec).name;
}
std::string_view codec_display_name(std::int32_t codec) {
    return entry_at(kCodecs, codec).display_text;
}
std::int32_t parse_codec(std::string_view name) {
    return parse_in(kCodecs, name);
}

std::span<const VocabularyEntry> export_qualities() {
    return kQualities;
}
// Unknown numbers read as "crf", row 0.
std::string_view quality_name(std::int32_t quality) {
    return entry_at(kQualities, quality).name;
}
std::string_view quality_display_name(std::int32_t quality) {
    return entry_at(kQualities, quality).display_text;
}
std::int32_t parse_quality(std::string_view name) {
    return parse_in(kQualities, name);
}

std::span<const VocabularyEntry> hardware_encoders() {
    return kHardware;
}
// Unknown numbers read as "auto", so a bad value does not select a particular encoder.
std::string_view hardware_name(std::int32_t hardware) {
    return entry_at(kHardware, hardware).name;
}
std::string_view hardware_display_name(std::int32_t hardware) {
    return entry_at(kHardware, hardware).display_text;
}
std::int32_t parse_hardware(std::string_view name) {
    return parse_in(kHardware, name);
}

// There is no fallback row here: a number outside 0..8 gives an empty text, which lets the caller
// tell that the preset does not exist.
std::string_view preset_display_name(std::int32_t preset) {
    if (preset < 0 || static_cast<std::size_t>(preset) >= kPresets.size())
        return {};
    return kPresets[static_cast<std::size_t>(preset)];
}

std::span<const VocabularyEntry> export_profiles() {
    return kProfiles;
}
// Unknown numbers read as "project", row 0, and profile_text_id follows the same rule.
std::string_view profile_name(std::int32_t profile) {
    return entry_at(kProfiles, profile).name;
}
std::int32_t profile_text_id(std::int32_t profile) {
    return entry_at(kProfiles, profile).text_id;
}
std::int32_t parse_profile(std::string_view name) {
    return parse_in(kProfiles, name);
}
// The range check uses kProfiles while the row comes from kProfileSizes, which is sound as long as
// both have the same length. An unknown number gives a default-constructed size.
ExportProfileSize export_profile_size(std::int32_t profile) {
    if (!in_table<VocabularyEntry>(kProfiles, profile))
        return {};
    return kProfileSizes[static_cast<std::size_t>(profile)];
}

std::span<const VocabularyEntry> duck_speeds() {
    return kDuckSpeeds;
}
// The duck lookups pass DuckSpeed::normal as the fallback, because the usual row 0 would turn an
// unknown value into "slow".
std::string_view duck_speed_name(std::int32_t speed) {
    return entry_at(kDuckSpeeds, speed, DuckSpeed::normal).name;
}
std::int32_t duck_speed_text_id(std::int32_t speed) {
    return entry_at(kDuckSpeeds, speed, DuckSpeed::normal).text_id;
}
// Uses the same fallback as the lookups by number, so an unknown name and an unknown number end at
// the same speed.
std::int32_t parse_duck_speed(std::string_view name) {
    return parse_in(kDuckSpeeds, name, DuckSpeed::normal);
}
// Both outputs are written for any input. Speed 2 gives 5 and 120 ms; speed 7 is not in the table,
// so it takes the row of DuckSpeed::normal.
void duck_speed_times(std::int32_t speed, double& attack_ms, double& release_ms) {
    const std::size_t row = in_table<VocabularyEntry>(kDuckSpeeds, speed)
                                ? static_cast<std::size_t>(speed)
                                : static_cast<std::size_t>(DuckSpeed::normal);
    attack_ms = kDuckTimes[row].attack_ms;
    release_ms = kDuckTimes[row].release_ms;
}

std::span<const VocabularyEntry> eases() {
    return kEases;
}
// Unknown numbers read as "smooth", the default ease.
std::string_view ease_name(std::int32_t ease) {
    return entry_at(kEases, ease).name;
}
std::int32_t ease_text_id(std::int32_t ease) {
    return entry_at(kEases, ease).text_id;
}
std::int32_t parse_ease(std::string_view name) {
    return parse_in(kEases, name);
}

std::span<const VocabularyEntry> title_kinds() {
    return kTitleKinds;
}
// The enum is turned back into its number and still range-checked, so a value outside the four
// kinds reads as "opening".
std::string_view title_kind_name(TitleKind kind) {
    return entry_at(kTitleKinds, static_cast<std::int32_t>(kind)).name;
}
std::string_view title_kind_display_name(TitleKind kind) {
    return entry_at(kTitleKinds, static_cast<std::int32_t>(kind)).display_text;
}
// The cast cannot leave the table's range, because parse_in returns either a number from a row or
// the fallback 0. Unknown names become the opening kind.
TitleKind parse_title_kind(std::string_view name) {
    return static_cast<TitleKind>(parse_in(kTitleKinds, name));
}

std::span<const VocabularyEntry> title_animations() {
    return kTitleAnimations;
}
// Unknown numbers read as "none", so a title with a bad number is named as one without an
// animation.
std::string_view title_animation_name(std::int32_t animation) {
    return entry_at(kTitleAnimations, animation).name;
}
std::int32_t title_animation_text_id(std::int32_t animation) {
    return entry_at(kTitleAnimations, animation).text_id;
}
// Here 0 can mean the name "none" or a name that is not in the table.
std::int32_t parse_title_animation(std::string_view name) {
    return parse_in(kTitleAnimations, name);
}

std::span<const VocabularyEntry> text_effects() {
    return kTextEffects;
}
std::string_view text_effect_name(std::int32_t effect) {
    return entry_at(kTextEffects, effect).name;
}
std::int32_t text_effect_text_id(std::int32_t effect) {
    return entry_at(kTextEffects, effect).text_id;
}
// As for animations, an unknown name gives 0, which the effective effect list treats as no effect.
std::int32_t parse_text_effect(std::string_view name) {
    return parse_in(kTextEffects, name);
}

std::span<const VocabularyEntry> emphases() {
    return kEmphases;
}
// Unknown numbers read as "none".
std::string_view emphasis_name(std::int32_t emphasis) {
    return entry_at(kEmphases, emphasis).name;
}
std::string_view emphasis_display_name(std::int32_t emphasis) {
    return entry_at(kEmphases, emphasis).display_text;
}
std::int32_t parse_emphasis(std::string_view name) {
    return parse_in(kEmphases, name);
}

// The picture kind is named "image", not "picture"; other kinds are named "shape".
// parse_graphic_kind has to use the same two words, or a kind would not survive being written and
// read back.
std::string_view graphic_kind_name(GraphicKind kind) {
    return kind == GraphicKind::picture ? "image" : "shape";
}
// Names other than "image" read as a shape, empty ones included.
GraphicKind parse_graphic_kind(std::string_view name) {
    return name == "image" ? GraphicKind::picture : GraphicKind::shape;
}

std::span<const ShapeInfo> shape_catalogue() {
    return kShapes;
}
// entry_at takes VocabularyEntry rows, so the shape lookups repeat its range check on their own
// row type. An unknown number reads as row 0, "rectangle".
std::string_view shape_name(std::int32_t shape) {
    return in_table<ShapeInfo>(kShapes, shape) ? kShapes[static_cast<std::size_t>(shape)].name
                                               : kShapes[0].name;
}
// An unknown shape reports the rectangle's category, 0, so the result does not show that the
// number was bad.
std::int32_t shape_category(std::int32_t shape) {
    return in_table<ShapeInfo>(kShapes, shape) ? kShapes[static_cast<std::size_t>(shape)].category
                                               : kShapes[0].category;
}
std::int32_t shape_text_id(std::int32_t shape) {
    return in_table<ShapeInfo>(kShapes, shape) ? kShapes[static_cast<std::size_t>(shape)].text_id
                                               : kShapes[0].text_id;
}
// Exact match on the name. An unknown name gives 0, the same result as "rectangle".
std::int32_t parse_shape(std::string_view name) {
    for (const ShapeInfo& row : kShapes)
        if (row.name == name)
            return row.id;
    return 0;
}
// Returns copies of the matching rows in table order. Category 6 gives the four stars, ids 32 to
// 35; a category that no shape uses gives an empty vector.
std::vector<ShapeInfo> shapes_in_category(std::int32_t category) {
    std::vector<ShapeInfo> rows;
    for (const ShapeInfo& row : kShapes)
        if (row.category == category)
            rows.push_back(row);
    return rows;
}
std::span<const VocabularyEntry> shape_categories() {
    return kShapeCategories;
}

// The rows are in display groups, not in id order, so a position in this span must not be taken
// for an id.
std::span<const GraphicAnimationInfo> graphic_animation_catalogue() {
    return kGraphicAnimations;
}
// Id 0 has no row, so it reads as "none" through the same branch as an unknown id.
std::string_view graphic_animation_name(std::int32_t id) {
    const GraphicAnimationInfo* row = find_graphic_animation(id);
    return row ? row->name : "none";
}
std::string_view graphic_animation_display_name(std::int32_t id) {
    const GraphicAnimationInfo* row = find_graphic_animation(id);
    return row ? row->display_text : "None";
}
// Id 0 and unknown ids report the entrance category too, so this cannot tell whether an id really
// is an entrance. graphic_animation_in_category answers that question.
std::int32_t graphic_animation_category(std::int32_t id) {
    const GraphicAnimationInfo* row = find_graphic_animation(id);
    return row ? row->category : GraphicAnimationCategory::entrance;
}
std::int32_t graphic_animation_text_id(std::int32_t id) {
    const GraphicAnimationInfo* row = find_graphic_animation(id);
    return row ? row->text_id : kNoAnimationTextId;
}
// "none" has no row either, so it ends at 0; that makes this the inverse of graphic_animation_name
// for id 0 as well as for the ids in the table.
std::int32_t parse_graphic_animation(std::string_view name) {
    for (const GraphicAnimationInfo& row : kGraphicAnimations)
        if (row.name == name)
            return row.id;
    return 0;
}
// The null test makes id 0 and unknown ids belong to no category: id 10 with category 1 is true,
// while id 0 with category 0 is false.
bool graphic_animation_in_category(std::int32_t id, std::int32_t category) {
    const GraphicAnimationInfo* row = find_graphic_animation(id);
    return row && row->category == category;
}

// The index helper brings the id into range first, so the array access needs no check of its own.
// An unknown id shows the text of effect 0.
std::string_view live_effect_display_name(std::int32_t id) {
    return kLiveEffects[static_cast<std::size_t>(live_effect_text_index(id))];
}
// Maps ids outside 0..count - 1 to 0, so -1 gives 0 and 5 stays 5.
std::int32_t live_effect_text_index(std::int32_t id) {
    return id >= 0 && id < LiveEffect::count ? id : 0;
}
// The numbers are positions in kLiveEffects: 0 slow zoom, 27 pan across, 28 zoom out, 29 sway and
// 30 parallax depth. The id is not brought into range here, so -1 is no camera motion although its
// display text is that of effect 0.
bool live_effect_moves_camera(std::int32_t id) {
    return id == 0 || (id >= 27 && id <= 30);
}

std::span<const TransitionInfo> transition_catalogue() {
    return kTransitions;
}
// A type outside the table gives an empty filter name, not another transition's name, while
// transition_display_name shows the same type as the cut.
std::string_view transition_filter_name(std::int32_t type) {
    return in_table<TransitionInfo>(kTransitions, type)
               ? kTransitions[static_cast<std::size_t>(type)].filter_name
               : std::string_view{};
}
std::string_view transition_display_name(std::int32_t type) {
    return in_table<TransitionInfo>(kTransitions, type)
               ? kTransitions[static_cast<std::size_t>(type)].display_text
               : kTransitions[0].display_text;
}
// An empty name is settled before the search, so it means the cut whatever the rows contain. A
// name that matches no row is the cut too, while "wipeleft" gives 3. The match is on the filter
// name, not on the display text.
std::int32_t parse_transition_type(std::string_view name) {
    if (name.empty())
        return TransitionType::cut;
    for (const TransitionInfo& row : kTransitions)
        if (row.filter_name == name)
            return row.type;
    return TransitionType::cut;
}

// Returns a view into the caller's characters, not a copy, so the original text has to outlive the
// result. Only the six ASCII blanks listed are cut; a Unicode space stays. For two spaces, "a b"
// and a newline, first is 2 and last is 4, so substr(2, 3) keeps "a b" with its inner space.
std::string_view trim_view(std::string_view text) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(space);
    // An empty or all-blank text has no first character to keep. Without this return, substr would
    // be called with npos and throw.
    if (first == std::string_view::npos)
        return {};
    // This search cannot fail, since a non-blank character was found above; last is therefore at
    // least first, and the length at least 1.
    const std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Copies the trimmed part, so unlike the result of trim_view it may outlive the input.
std::string trim_text(std::string_view text) { return std::string(trim_view(text)); }

} // namespace vemo
