/*
 * Checks the tables that link a stored number to its text name, its display text and its text id,
 * along with the lookups built on them. Two helpers do most of the work: expect_names runs names
 * through a name function and its parser in both directions, and expect_texts compares a table's
 * rows with the expected wording and ids. Both rely on a row's position being its number, so
 * inserting or reordering rows fails here. Graphic animations do not follow that rule and have
 * their own test. Much of the rest shows which value each lookup falls back to for unknown input.
 */
#include "montage/model/vocabulary.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vemo {
namespace {

using NameOf = std::function<std::string_view(std::int32_t)>;
using Parse = std::function<std::int32_t(std::string_view)>;

// Values just below zero, well past the tables used here, and at both ends of the 32-bit range.
// The extremes would expose a lookup that computes with the number or uses it as an index before
// checking it.
const std::int32_t kOutOfRange[] = {-1, 1000, INT_MIN, INT_MAX};

// Names in number order (index = number): both directions, case-sensitive parsing, and
// out-of-range numbers printing as `fallback`'s name.
void expect_names(const char* what, const std::vector<std::string_view>& names, const NameOf& name,
                  const Parse& parse, std::int32_t fallback = 0, std::int32_t unknown = 0) {
    // `fallback` is the row whose name an out-of-range number prints, and `unknown` is the number
    // an unrecognised name parses to. They are separate arguments because one concerns printing
    // and the other reading.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto number = static_cast<std::int32_t>(i);
        EXPECT_EQ(name(number), names[i]) << what << " " << i;
        EXPECT_EQ(parse(names[i]), number) << what << " " << names[i];
        std::string upper(names[i]);
        // std::toupper is undefined for negative values other than EOF, and a plain char can be
        // negative, so the character goes through unsigned char first.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A name without lower-case letters would equal its upper-case form and rightly parse to
        // its own number, so such a name is left out of this check.
        if (upper != names[i]) {
            EXPECT_EQ(parse(upper), unknown) << what << " " << upper;
        }
        // The parsers do not trim, so a leading space makes a known name unknown. Text that may
        // carry blanks has to be trimmed before parsing.
        EXPECT_EQ(parse(" " + std::string(names[i])), unknown) << what << " padded";
    }
    EXPECT_EQ(parse("bogus"), unknown) << what;
    EXPECT_EQ(parse(""), unknown) << what;
    for (std::int32_t number : kOutOfRange)
        EXPECT_EQ(name(number), names[static_cast<std::size_t>(fallback)]) << what << " " << number;
}

// An empty `text_ids` means that each row must have kNoTextId, which marks display texts without
// an id of their own.
void expect_texts(const char* what, std::span<const VocabularyEntry> table,
                  const std::vector<std::string_view>& texts,
                  const std::vector<std::int32_t>& text_ids) {
    // Stops this helper when the sizes differ, since the loop uses the table's index on `texts`
    // and `text_ids`. The calling test still goes on with its next check.
    ASSERT_EQ(table.size(), texts.size()) << what;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].number, static_cast<std::int32_t>(i)) << what;
        EXPECT_EQ(table[i].display_text, texts[i]) << what << " " << i;
        EXPECT_EQ(table[i].text_id, text_ids.empty() ? kNoTextId : text_ids[i]) << what << " " << i;
    }
}

// For these export settings an unknown number or name leads to row 0: mp4, h264, crf and auto.
TEST(Vocabulary, ExportSettingsTables) {
    expect_names("container", {"mp4", "mkv", "webm"}, container_name, parse_container);
    expect_texts("container", export_containers(), {"MP4", "MKV", "WebM"}, {});
    EXPECT_EQ(container_extension(0), ".mp4");
    EXPECT_EQ(container_extension(1), ".mkv");
    EXPECT_EQ(container_extension(2), ".webm");
    // 3 is the first number past the table, so it gets the extension of row 0, as 9 gets its
    // display name below.
    EXPECT_EQ(container_extension(3), ".mp4");
    EXPECT_EQ(container_display_name(9), "MP4");
    // Upper case is not recognised, so "MKV" does not select mkv but falls back to 0, which is
    // mp4.
    EXPECT_EQ(parse_container("MKV"), 0);
    EXPECT_EQ(parse_container("webm"), 2);

    expect_names("codec", {"h264", "hevc", "av1"}, codec_name, parse_codec);
    expect_texts("codec", export_codecs(), {"H.264", "H.265 / HEVC", "AV1"}, {});
    EXPECT_EQ(codec_display_name(-1), "H.264");

    expect_names("quality", {"crf", "vbr"}, quality_name, parse_quality);
    expect_texts("quality", export_qualities(), {"CRF (constant quality)", "VBR (target bitrate)"},
                 {});
    // "VBR" looks like the display text but is not the stored name "vbr", so it gives 0, which is
    // crf.
    EXPECT_EQ(parse_quality("VBR"), 0);

    expect_names("hardware", {"auto", "software", "nvenc", "qsv", "amf"}, hardware_name,
                 parse_hardware);
    expect_texts("hardware", hardware_encoders(),
                 {"Auto (GPU when available)", "Software (CPU)", "NVIDIA NVENC", "Intel Quick Sync",
                  "AMD AMF"},
                 {});

    // Presets run from 0 to 8. Unlike the tables above, a number outside that range gives an empty
    // text and not the first row's, so the caller can tell that there is no such preset.
    EXPECT_EQ(preset_display_name(0), "0 \u2014 Fastest");
    EXPECT_EQ(preset_display_name(5), "5 \u2014 Medium");
    EXPECT_EQ(preset_display_name(8), "8 \u2014 Slowest");
    EXPECT_EQ(preset_display_name(9), "");
    EXPECT_EQ(preset_display_name(-1), "");
}

// Row 0 stands for the project's own settings, and unknown profile numbers are treated like it.
TEST(Vocabulary, ExportProfilesAndTheirSizes) {
    expect_names("profile",
                 {"project", "landscape-1080p", "landscape-1080p60", "vertical-1080p",
                  "square-1080p", "landscape-720p"},
                 profile_name, parse_profile);
    expect_texts("profile", export_profiles(),
                 {"Use project settings", "Landscape 1080p (30 fps)", "Landscape 1080p (60 fps)",
                  "Vertical 1080p (30 fps)", "Square 1080p (30 fps)", "Landscape 720p (30 fps)"},
                 {263, 264, 265, 266, 267, 268});
    EXPECT_EQ(profile_text_id(7), 263);

    struct Size {
        std::int32_t profile, width, height;
        double fps;
    };
    // Zeros mean that the profile sets no size or frame rate. Row 0 gives them, and so do 7 and
    // -1, so an unknown profile cannot force a size on the export. Profile 3 is profile 1 with
    // width and height exchanged.
    const Size sizes[] = {{0, 0, 0, 0},        {1, 1920, 1080, 30}, {2, 1920, 1080, 60},
                          {3, 1080, 1920, 30}, {4, 1080, 1080, 30}, {5, 1280, 720, 30},
                          {7, 0, 0, 0},        {-1, 0, 0, 0}};
    for (const Size& s : sizes) {
        const ExportProfileSize size = export_profile_size(s.profile);
        EXPECT_EQ(size.width, s.width) << s.profile;
        EXPECT_EQ(size.height, s.height) << s.profile;
        EXPECT_EQ(size.fps, s.fps) << s.profile;
    }
}

// Here the default is the middle row, number 1, and not row 0. Both helper arguments are therefore
// given: an unknown number prints "normal" and an unknown name parses to it.
TEST(Vocabulary, DuckSpeedFallsBackToNormal) {
    expect_names("duck", {"slow", "normal", "fast"}, duck_speed_name, parse_duck_speed,
                 DuckSpeed::normal, DuckSpeed::normal);
    expect_texts("duck", duck_speeds(), {"Slow", "Normal", "Fast"}, {451, 452, 453});
    EXPECT_EQ(parse_duck_speed("quick"), 1);
    // 9 is out of range and gets the id of "Normal", 452, and not the first row's 451.
    EXPECT_EQ(duck_speed_text_id(9), 452);

    struct Times {
        std::int32_t speed;
        double attack, release;
    };
    // The faster the setting, the shorter both times. The unknown speeds 5 and -1 get the 20 and
    // 350 of the normal row.
    const Times times[] = {{0, 100, 1200}, {1, 20, 350}, {2, 5, 120}, {5, 20, 350}, {-1, 20, 350}};
    for (const Times& t : times) {
        // No row holds -1, so a function that left either output unset would be noticed.
        double attack = -1;
        double release = -1;
        duck_speed_times(t.speed, attack, release);
        EXPECT_EQ(attack, t.attack) << t.speed;
        EXPECT_EQ(release, t.release) << t.speed;
    }
}

// The five title tables share the row 0 fallback. For animations and effects the text ids are not
// one unbroken run, so they are compared one by one.
TEST(Vocabulary, TitleTables) {
    expect_names("ease", {"smooth", "linear", "ease_in", "ease_out", "back_out"}, ease_name,
                 parse_ease);
    expect_texts("ease", eases(), {"Smooth (default)", "Linear", "Ease in", "Ease out", "Back out"},
                 {442, 443, 444, 445, 446});

    // The kind functions work with the TitleKind type while the helper works with plain numbers,
    // so the lambdas convert both ways. The helper also passes numbers that match no kind, and
    // title_kind_name must answer those with "opening".
    expect_names(
        "kind", {"opening", "lower-third", "credits", "subtitle"},
        [](std::int32_t kind) { return title_kind_name(static_cast<TitleKind>(kind)); },
        [](std::string_view name) { return static_cast<std::int32_t>(parse_title_kind(name)); });
    expect_texts(
        "kind", title_kinds(),
        {"Opening title card", "Lower-third caption", "Rolling end credits", "Subtitle cue"}, {});
    // 4 is one past the last kind, the subtitle cue, and falls back to the opening card.
    EXPECT_EQ(title_kind_display_name(static_cast<TitleKind>(4)), "Opening title card");

    expect_names("animation",
                 {"none", "fade", "slide-up", "slide-left", "slide-right", "slide-down", "pulse",
                  "blink", "bounce", "shake", "zoom-in", "zoom-out", "typewriter", "expand",
                  "random-tile", "fill-color", "motion-path"},
                 title_animation_name, parse_title_animation);
    // The ids run from 227 to 234, then jump to 269, 277 and finally 310. An id therefore cannot
    // be worked out from the row number and has to come from the table.
    expect_texts(
        "animation", title_animations(),
        {"None", "Fade in / out", "Slide up", "Slide from left", "Slide from right", "Slide down",
         "Pulse", "Blink", "Bounce", "Shake", "Zoom in", "Zoom out", "Typewriter", "Expand",
         "Random tile", "Fill colour", "Free motion path"},
        {227, 228, 229, 230, 231, 232, 233, 234, 269, 270, 271, 272, 277, 278, 279, 280, 310});
    EXPECT_EQ(title_animation_text_id(1), 228);
    // The 17 animations are numbered 0 to 16, so 17 is the first unknown one and gets the id of
    // "None".
    EXPECT_EQ(title_animation_text_id(17), 227);

    expect_names("effect",
                 {"none", "shadow", "outline", "box", "glow", "outline-shadow", "neon",
                  "thick-outline", "soft-shadow", "highlight"},
                 text_effect_name, parse_text_effect);
    // The ids run from 235 to 240 and go on at 273 for the last four effects.
    expect_texts("effect", text_effects(),
                 {"None", "Shadow", "Outline", "Background box", "Glow", "Outline + shadow", "Neon",
                  "Thick outline", "Soft shadow", "Color highlight"},
                 {235, 236, 237, 238, 239, 240, 273, 274, 275, 276});

    // Emphases have display texts but no text ids, so the empty list makes the helper expect
    // kNoTextId in each row.
    expect_names("emphasis",
                 {"none", "pulse", "grow", "flash", "spin", "breathe", "shake", "blink"},
                 emphasis_name, parse_emphasis);
    expect_texts("emphasis", emphases(),
                 {"None", "Pulse", "Grow", "Flash", "Spin", "Breathe", "Shake", "Blink"}, {});
    EXPECT_EQ(emphasis_display_name(8), "None");
}

// The stored name of the picture kind is "image", not the name used in the code. An unknown number
// or name, including "Image" with a capital, gives a shape.
TEST(Vocabulary, GraphicKind) {
    EXPECT_EQ(graphic_kind_name(GraphicKind::shape), "shape");
    EXPECT_EQ(graphic_kind_name(GraphicKind::picture), "image");
    EXPECT_EQ(graphic_kind_name(static_cast<GraphicKind>(2)), "shape");
    EXPECT_EQ(parse_graphic_kind("image"), GraphicKind::picture);
    EXPECT_EQ(parse_graphic_kind("Image"), GraphicKind::shape);
    EXPECT_EQ(parse_graphic_kind("shape"), GraphicKind::shape);
}

// A shape's position in the catalogue is its id. The name list is used for the round trip first
// and then for the messages of the category checks.
TEST(Vocabulary, ShapeCatalogue) {
    const std::vector<std::string_view> names{"rectangle",
                                              "rounded-rectangle",
                                              "ellipse",
                                              "triangle",
                                              "right-triangle",
                                              "diamond",
                                              "parallelogram",
                                              "trapezoid",
                                              "pentagon",
                                              "hexagon",
                                              "octagon",
                                              "cross",
                                              "cylinder",
                                              "line",
                                              "arrow-line",
                                              "double-arrow",
                                              "arrow-right",
                                              "arrow-left",
                                              "arrow-up",
                                              "arrow-down",
                                              "bent-arrow",
                                              "circular-arrow",
                                              "chevron",
                                              "speech-bubble",
                                              "thought-bubble",
                                              "callout",
                                              "heart",
                                              "sun",
                                              "moon",
                                              "lightning",
                                              "cloud",
                                              "plus",
                                              "star-4",
                                              "star-5",
                                              "star-6",
                                              "star-8",
                                              "flow-process",
                                              "flow-decision",
                                              "flow-terminator",
                                              "flow-data",
                                              "flow-document",
                                              "flow-connector",
                                              "button"};
    expect_names("shape", names, shape_name, parse_shape);

    // The category of each shape, by id. The numbers do not simply rise: the stars, ids 32 to 35,
    // are in category 6, and the flowchart shapes after them, ids 36 to 41, are in category 5.
    const std::int32_t categories[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                       1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4,
                                       4, 4, 6, 6, 6, 6, 5, 5, 5, 5, 5, 5, 7};
    const auto catalogue = shape_catalogue();
    // The loop reads `categories` and `names` with the catalogue's index, so a different size has
    // to end the test here.
    ASSERT_EQ(catalogue.size(), 43u);
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto id = static_cast<std::int32_t>(i);
        EXPECT_EQ(catalogue[i].id, id);
        EXPECT_EQ(shape_category(id), categories[i]) << names[i];
        // Shape text ids are consecutive, from 369 for the rectangle to 411 for the button. The
        // category ids checked below continue at 412.
        EXPECT_EQ(shape_text_id(id), 369 + id);
    }
    EXPECT_EQ(catalogue[32].display_text, "4-point star");
    EXPECT_EQ(catalogue[36].display_text, "Process");
    // The ids end at 42, so 43 is unknown and is treated as a rectangle in category 0.
    EXPECT_EQ(shape_name(43), "rectangle");
    EXPECT_EQ(shape_category(43), 0);

    // The counts add up to 43, the size of the whole catalogue, so each shape is listed under
    // exactly one category.
    const std::size_t per_category[] = {13, 3, 7, 3, 6, 6, 4, 1};
    for (std::int32_t c = 0; c < 8; ++c) {
        const std::vector<ShapeInfo> rows = shapes_in_category(c);
        EXPECT_EQ(rows.size(), per_category[c]) << c;
        // Within a category the shapes keep the order of their ids.
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_LT(rows[i - 1].id, rows[i].id);
    }
    // Makes sure there is a row before the next line reads the first one.
    ASSERT_EQ(shapes_in_category(7).size(), 1u);
    EXPECT_EQ(shapes_in_category(7)[0].name, "button");
    // An unknown category gives an empty list. It does not fall back to category 0 the way an
    // unknown shape does.
    EXPECT_TRUE(shapes_in_category(8).empty());
    EXPECT_TRUE(shapes_in_category(-1).empty());

    expect_texts(
        "category", shape_categories(),
        {"Basic Shapes", "Lines", "Arrows", "Callouts", "Symbols", "Flowchart", "Stars", "Buttons"},
        {412, 413, 414, 415, 416, 417, 418, 419});
}

// This catalogue is ordered by category and not by id: id 22 comes right after 9, and 10 follows
// 30. Position and id differ, so a lookup has to search for the id and must not use it as an
// index.
TEST(Vocabulary, GraphicAnimationCatalogue) {
    struct Row {
        std::int32_t id, category;
        std::string_view name;
    };
    // The 44 rows stand in catalogue order, with 18 in category 0, 9 in category 1 and 17 in
    // category 2. Together they use each id from 1 to 44 once.
    const Row rows[] = {
        {1, 0, "fade_in"},        {2, 0, "fly_in_left"},     {3, 0, "fly_in_right"},
        {4, 0, "fly_in_up"},      {5, 0, "fly_in_down"},     {6, 0, "zoom_in"},
        {7, 0, "wipe_in"},        {8, 0, "spin_in"},         {9, 0, "draw_in"},
        {22, 0, "appear"},        {23, 0, "float_in_up"},    {24, 0, "float_in_down"},
        {25, 0, "bounce_in"},     {26, 0, "stretch_in_x"},   {27, 0, "stretch_in_y"},
        {28, 0, "flip_in"},       {29, 0, "wipe_in_down"},   {30, 0, "grow_turn_in"},
        {10, 1, "pulse"},         {11, 1, "grow"},           {12, 1, "spin"},
        {13, 1, "flash"},         {31, 1, "teeter"},         {32, 1, "breathe"},
        {33, 1, "transparency"},  {34, 1, "wave"},           {35, 1, "color_pulse"},
        {14, 2, "fade_out"},      {15, 2, "fly_out_left"},   {16, 2, "fly_out_right"},
        {17, 2, "fly_out_up"},    {18, 2, "fly_out_down"},   {19, 2, "zoom_out"},
        {20, 2, "wipe_out"},      {21, 2, "spin_out"},       {36, 2, "disappear"},
        {37, 2, "float_out_up"},  {38, 2, "float_out_down"}, {39, 2, "bounce_out"},
        {40, 2, "stretch_out_x"}, {41, 2, "stretch_out_y"},  {42, 2, "flip_out"},
        {43, 2, "wipe_out_down"}, {44, 2, "grow_turn_out"},
    };
    const auto catalogue = graphic_animation_catalogue();
    ASSERT_EQ(catalogue.size(), std::size(rows));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(catalogue[i].id, row.id);
        EXPECT_EQ(graphic_animation_name(row.id), row.name);
        EXPECT_EQ(graphic_animation_category(row.id), row.category) << row.name;
        EXPECT_EQ(parse_graphic_animation(row.name), row.id);
        EXPECT_TRUE(graphic_animation_in_category(row.id, row.category));
        // The next category, wrapping from 2 back to 0, is always a different one, so this shows
        // that an animation belongs to its own category only.
        EXPECT_FALSE(graphic_animation_in_category(row.id, (row.category + 1) % 3));
        // Ids 1 to 21 have consecutive text ids, 420 to 440. The later ones have none and depend
        // on their display text.
        EXPECT_EQ(graphic_animation_text_id(row.id), row.id <= 21 ? 419 + row.id : kNoTextId);
    }
    EXPECT_EQ(graphic_animation_display_name(23), "Float in from below");
    EXPECT_EQ(graphic_animation_display_name(44), "Grow and turn out");
    // The ids of a category are not one range: category 0 holds 1 to 9 and 22 to 30, category 1
    // holds 10 to 13 and 31 to 35. Comparing an id with a single limit would sort these two
    // wrongly.
    EXPECT_EQ(graphic_animation_category(22), 0);
    EXPECT_EQ(graphic_animation_category(35), 1);

    // 0 is unknown here as well, because the catalogue starts at 1; it stands for no animation.
    // Its text id 227 is the same one the title animations use for "None".
    for (std::int32_t unknown : {0, 45, -1, INT_MAX}) {
        EXPECT_EQ(graphic_animation_name(unknown), "none");
        EXPECT_EQ(graphic_animation_display_name(unknown), "None");
        EXPECT_EQ(graphic_animation_category(unknown), 0);
        EXPECT_EQ(graphic_animation_text_id(unknown), 227);
        // An unknown id reports category 0 but is not in it. Membership therefore has to be asked
        // through this function and not by comparing the reported category.
        EXPECT_FALSE(graphic_animation_in_category(unknown, 0));
    }
    // "none" is no row of the catalogue. It gives 0 like any other unknown name, which matches the
    // name printed for 0.
    EXPECT_EQ(parse_graphic_animation("none"), 0);
    EXPECT_EQ(parse_graphic_animation("Fade_in"), 0);
}

// The position in the list is the transition's type. Type 0 is the plain cut, whose filter name is
// empty because it needs no filter.
TEST(Vocabulary, TransitionTable) {
    const std::vector<std::string_view> names{
        "",           "fade",       "dissolve",    "wipeleft",   "wiperight",   "wipeup",
        "wipedown",   "slideleft",  "slideright",  "circleopen", "circleclose", "circlecrop",
        "rectcrop",   "zoomin",     "pixelize",    "radial",     "fadeblack",   "fadewhite",
        "fadegrays",  "fadefast",   "fadeslow",    "smoothleft", "smoothright", "smoothup",
        "smoothdown", "slideup",    "slidedown",   "horzopen",   "horzclose",   "vertopen",
        "vertclose",  "diagtl",     "diagtr",      "diagbl",     "diagbr",      "wipetl",
        "wipetr",     "wipebl",     "wipebr",      "hblur",      "distance",    "hlslice",
        "hrslice",    "vuslice",    "vdslice",     "squeezeh",   "squeezev",    "hlwind",
        "hrwind",     "vuwind",     "vdwind",      "coverleft",  "coverright",  "coverup",
        "coverdown",  "revealleft", "revealright", "revealup",   "revealdown"};
    // Checks the test's own list first, so that a name left out here is not mistaken for a fault
    // in the catalogue.
    ASSERT_EQ(names.size(), 59u);
    const auto catalogue = transition_catalogue();
    ASSERT_EQ(catalogue.size(), 59u);
    std::set<std::string_view> distinct;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto type = static_cast<std::int32_t>(i);
        EXPECT_EQ(catalogue[i].type, type);
        EXPECT_EQ(transition_filter_name(type), names[i]);
        EXPECT_EQ(parse_transition_type(names[i]), type);
        // Even the cut has a display text, although its filter name is empty.
        EXPECT_FALSE(transition_display_name(type).empty());
        distinct.insert(names[i]);
    }
    // If two types shared a filter name, parsing could return only one of them and the other would
    // change when read back.
    EXPECT_EQ(distinct.size(), 59u);
    EXPECT_EQ(transition_display_name(0), "Cut (no transition)");
    EXPECT_EQ(transition_display_name(16), "Fade through black");
    EXPECT_EQ(transition_display_name(58), "Reveal down");
    // An unknown type acts as a cut in both respects: no filter name, and the display text of type
    // 0.
    for (std::int32_t outside : {59, -1, INT_MIN}) {
        EXPECT_EQ(transition_filter_name(outside), "");
        EXPECT_EQ(transition_display_name(outside), "Cut (no transition)");
    }
    EXPECT_EQ(parse_transition_type("fade"), 1);
    EXPECT_EQ(parse_transition_type("Fade"), 0);
    // 0 is the answer for the cut's own empty name and also for an unknown one such as "swirl", so
    // the result alone does not tell the two apart.
    EXPECT_EQ(parse_transition_type(""), 0);
    EXPECT_EQ(parse_transition_type("swirl"), 0);
}

// Effects are numbered from 0 to 30. For a number outside that range the text functions fall back
// to effect 0.
TEST(Vocabulary, LiveEffects) {
    EXPECT_EQ(live_effect_display_name(0), "Slow zoom (Ken Burns)");
    EXPECT_EQ(live_effect_display_name(13), "Fireworks");
    EXPECT_EQ(live_effect_display_name(30), "Parallax depth");
    EXPECT_EQ(live_effect_display_name(31), "Slow zoom (Ken Burns)");
    for (std::int32_t id = 0; id < LiveEffect::count; ++id) {
        EXPECT_EQ(live_effect_text_index(id), id);
        EXPECT_FALSE(live_effect_display_name(id).empty());
        // The camera moves for effect 0 and for 27 to 30, and for none of those in between.
        EXPECT_EQ(live_effect_moves_camera(id), id == 0 || id >= 27) << id;
    }
    EXPECT_EQ(live_effect_text_index(-1), 0);
    // Effect 0 moves the camera, but an unknown number that borrows its display text does not. A
    // wrong number must not set the picture in motion.
    EXPECT_FALSE(live_effect_moves_camera(31));
}

// Trims space, tab, line feed, carriage return, vertical tab and form feed from both ends and
// leaves blanks inside the text alone. Text made only of such characters becomes empty. The two
// bytes of a no-break space stay, since removing one of them would break the UTF-8 sequence.
TEST(Vocabulary, TrimText) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"fade\r", "fade"}, {"  fade \t", "fade"}, {"\v\f\nfade", "fade"},     {"a b", "a b"},
        {"", ""},           {" \t\r\n", ""},       {"\xC2\xA0x", "\xC2\xA0x"}, // no-break space is
                                                                               // not classic white
                                                                               // space
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim_text(c.in), c.out) << "'" << c.in << "'";
}

} // namespace
} // namespace vemo
