// Turns project file text into a MontageProject: lines into key maps, then the maps into records.
// Every field starts from its record default; missing, malformed or out-of-range values fall
// back key by key, and nothing in the text can make the reader allocate beyond a small multiple of
// the text's size: a block's keys are parsed only while that block is read, and counts beyond
// what a project can have are refused before any record is built.
#include "montage/model/links.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/model/project_limits.h"
#include "montage/model/project_values.h"
#include "montage/model/vocabulary.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <new>

namespace vemo {

namespace {

// The values index kBlockNames, ProjectMaps::blocks and the wording table in block_count_error, so
// a new kind goes before kBlockKinds, which serves as the count, and needs an entry at the same
// position in both tables.
enum BlockKind { kClip, kAudioClip, kVideoOverlay, kTransition, kTitle, kGraphic, kBlockKinds };

constexpr std::array<std::string_view, kBlockKinds> kBlockNames{
    "clip", "audio_clip", "video_overlay", "transition", "title", "graphic"};

// The top-level keys, and each block as the text between its begin and end lines.
struct ProjectMaps {
    KeyMap top;
    // The views point into the text given to split_into_maps, so that text must stay alive and
    // unchanged until the last block has been read.
    std::array<std::vector<std::string_view>, kBlockKinds> blocks;
};

// Adds the "key=value" line to the map; other lines are skipped.
void add_key_line(std::string_view line, KeyMap& map) {
    // Only the first "=" separates, so "name=a=b" stores "a=b" under "name". When a key is
    // repeated, insert_or_assign lets the last line win.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    map.insert_or_assign(std::string(trim_view(line.substr(0, equals))),
                         unescape_value(trim_view(line.substr(equals + 1))));
}

// Pops the next line off `text`, trimmed. The rest stays a view into the same bytes, also when
// it is empty, so that pointers into the text can still be compared with its data().
std::string_view next_line(std::string_view& text) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trim_view(text.substr(0, end));
    // A last line without a line feed has no character after it to skip, so the step is capped at
    // the size; remove_prefix beyond the end would be undefined.
    text.remove_prefix(std::min(end + 1, text.size()));
    return line;
}

// The block kind that `line` begins (suffix ".begin") or ends (".end"), or -1.
int block_line(std::string_view line, std::string_view suffix) {
    // The size test also refuses a bare ".begin", which names no kind. "audio_clip.begin" leaves
    // "audio_clip" and gives 1, whereas "name=clip.begin" leaves "name=clip", matches no kind and
    // stays an ordinary key line.
    if (line.size() <= suffix.size() || line.substr(line.size() - suffix.size()) != suffix)
        return -1;
    const std::string_view kind = line.substr(0, line.size() - suffix.size());
    for (int k = 0; k < kBlockKinds; ++k)
        if (kBlockNames[static_cast<std::size_t>(k)] == kind)
            return k;
    return -1;
}

enum class SplitResult { read, no_header, damaged };

// The UTF-8 byte-order mark some editors put in front of a text file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Splits the text into the top-level keys and the blocks. A file that ends inside a block was cut
// off (the writer closes every block): it is damaged, and `damaged_line` is its last line.
SplitResult split_into_maps(std::string_view text, ProjectMaps& maps, std::size_t& damaged_line) {
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    if (next_line(text) != kProjectHeader)
        return SplitResult::no_header;
    std::size_t line_number = 1;
    // The open block's text runs from `block_start` to the start of the current line.
    std::vector<std::string_view>* block = nullptr;
    const char* block_start = nullptr;
    while (!text.empty()) {
        // Taken before next_line moves the view on, because an open block has to end before its
        // closing line, not after it.
        const char* line_start = text.data();
        const std::string_view line = next_line(text);
        ++line_number;
        if (line.empty() || line.front() == '#')
            continue;
        const int begins = block_line(line, ".begin");
        // A begin line also closes a block that is still open, and an end line closes the open
        // block whatever kind it names. An end line with no open block has no effect.
        if (begins >= 0 || block_line(line, ".end") >= 0) {
            if (block)
                block->emplace_back(block_start,
                                    static_cast<std::size_t>(line_start - block_start));
            block = begins >= 0 ? &maps.blocks[static_cast<std::size_t>(begins)] : nullptr;
            // The block's text starts with the line after the begin line. After an end line the
            // value is not used, because block is null until the next begin line sets both.
            block_start = text.data();
            continue;
        }
        // Lines inside a block are not parsed here, since the block is kept as one view for
        // block_map. Top-level keys are taken from anywhere outside the blocks, also between or
        // after them.
        if (!block)
            add_key_line(line, maps.top);
    }
    if (block) {
        damaged_line = line_number;
        return SplitResult::damaged;
    }
    return SplitResult::read;
}

// One block's keys, for the time it is read.
KeyMap block_map(std::string_view text) {
    KeyMap map;
    while (!text.empty()) {
        const std::string_view line = next_line(text);
        if (!line.empty() && line.front() != '#')
            add_key_line(line, map);
    }
    return map;
}

// The sentence for a kind of block listed more often than a project can have, or empty.
std::string block_count_error(const ProjectMaps& maps) {
    static constexpr std::array<std::string_view, kBlockKinds> kWhat{
        "clips", "audio clips", "video overlays", "transitions", "titles", "graphics"};
    // Counts the views only, before any block is parsed, so a file listing too many elements is
    // refused without building a key map for them.
    for (int k = 0; k < kBlockKinds; ++k)
        if (maps.blocks[static_cast<std::size_t>(k)].size() > kProjectItemLimit)
            return project_limit_sentence(kWhat[static_cast<std::size_t>(k)]);
    return {};
}

std::string indexed_key(std::string_view prefix, std::size_t index) {
    return std::string(prefix) + std::to_string(index);
}

// Tells a key that is present with an empty value from one that is absent. The id lists need this
// to let an empty list replace the default, and the slide needs it to know whether it exists.
bool has_key(const KeyMap& map, std::string_view key) {
    return map.find(key) != map.end();
}

// A ","-separated int list; pieces that do not convert or lie outside 0..63 are skipped, and so
// are repeats unless `keep_repeats`.
std::vector<std::int32_t> read_small_int_list(std::string_view list, bool keep_repeats) {
    std::vector<std::int32_t> out;
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::optional<std::int32_t> value = parse_int_value(list.substr(0, comma));
        // With repeats dropped, "3,70,3,5" gives 3 and 5, and the list can hold at most 64 values,
        // which also bounds the search through it. With repeats kept, the same text gives 3, 3, 5.
        // The order of the text is preserved in both cases.
        if (value && *value >= 0 && *value <= 63 &&
            (keep_repeats || std::find(out.begin(), out.end(), *value) == out.end()))
            out.push_back(*value);
        if (comma == std::string_view::npos)
            return out;
        list.remove_prefix(comma + 1);
    }
}

std::int32_t get_decimal_colour(const KeyMap& map, std::string_view key) {
    std::int32_t value = 0;
    // The mask keeps the low 24 bits: 16711680 stays 0xFF0000 and -1 becomes 0xFFFFFF. A value
    // that cannot be read gives white.
    return get_int(map, key, value) ? value & 0xFFFFFF : 0xFFFFFF;
}

GradeKeyframe read_grade_keyframe(const KeyMap& element) {
    GradeKeyframe keyframe;
    get_double(element, "time", keyframe.time);
    // The prefix is empty because the grouped keys arrive without their "grade_keyframe." part and
    // index; the clip's and the project's own grade use "grade." instead.
    read_grade(element, "", keyframe.grade);
    return keyframe;
}

void read_grade_keyframes(const KeyMap& map, std::vector<GradeKeyframe>& out) {
    for (const auto& [index, element] : group_indexed_keys(map, "grade_keyframe."))
        out.push_back(read_grade_keyframe(element));
}

void read_path(const KeyMap& map, std::vector<Point>& path, std::vector<std::uint64_t>& stroke) {
    for (const auto& [index, element] : group_indexed_keys(map, "path.")) {
        Point point;
        // A point needs both coordinates. With only one of them it is left out rather than
        // completed with a default, which would bend the path towards a place nobody drew.
        if (get_double(element, "x", point.x) && get_double(element, "y", point.y))
            path.push_back(point);
    }
    for (const auto& [index, element] : group_indexed_keys(map, "path_stroke.")) {
        std::int32_t start = 0;
        // A negative start would turn into a huge index in the unsigned conversion, so it is
        // skipped first.
        if (get_int(element, "start", start) && start >= 0)
            stroke.push_back(static_cast<std::uint64_t>(start));
    }
}

void apply_top_level(const KeyMap& map, MontageProject& project) {
    project.name = get_text(map, "name");
    get_int(map, "width", project.width);
    get_int(map, "height", project.height);
    get_double(map, "fps", project.fps);
    get_double(map, "timeline_leading_gap", project.timeline_leading_gap);
    read_grade(map, "grade.", project.grade);
    read_grade_keyframes(map, project.grade_keyframes);

    ProjectAudio& audio = project.audio;
    audio.mute = get_bool(map, "audio.mute", false);
    get_double(map, "audio.fade_in", audio.fade_in);
    get_double(map, "audio.fade_out", audio.fade_out);
    get_path(map, "audio.music", audio.music);
    get_double(map, "audio.music_volume", audio.music_volume);
    audio.duck = get_bool(map, "audio.duck", true);
    get_double(map, "audio.duck_ratio", audio.duck_ratio);
    // The parser is called only for non-empty text, so the record's default speed stays when the
    // file says nothing.
    if (const std::string speed = get_text(map, "audio.duck_speed"); !speed.empty())
        audio.duck_speed = parse_duck_speed(speed);

    ExportSettings& settings = project.export_settings;
    settings.container = parse_container(get_text(map, "export.container"));
    settings.codec = parse_codec(get_text(map, "export.codec"));
    settings.quality = parse_quality(get_text(map, "export.quality"));
    get_int(map, "export.crf", settings.crf);
    get_int(map, "export.bitrate", settings.bitrate);
    settings.hardware = parse_hardware(get_text(map, "export.hardware"));
    get_int(map, "export.preset", settings.preset);
    settings.profile = parse_profile(get_text(map, "export.profile"));
    get_path(map, "export.output", project.export_output);
}

void apply_boundaries(const KeyMap& map, MontageProject& project) {
    // A boundary lies between two neighbouring clips, so 3 clips have boundaries 0 and 1. Without
    // the test for an empty list the unsigned subtraction would wrap round and ask for an enormous
    // allocation. The clips must have been read before this runs.
    const std::size_t count = project.clips.empty() ? 0 : project.clips.size() - 1;
    project.timeline_gap.assign(count, 0.0);
    project.timeline_transition_suppressed.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        // Keys are looked up by boundary number instead of being collected from the map, so an
        // entry such as "timeline_gap.999999" in a small project is never asked for and cannot
        // enlarge the lists.
        get_double(map, indexed_key("timeline_gap.", i), project.timeline_gap[i]);
        project.timeline_transition_suppressed[i] =
            get_bool(map, indexed_key("timeline_transition_suppressed.", i), false);
    }
}

void apply_clip(const KeyMap& map, MontageProject& project) {
    Clip clip;
    // A clip without a usable source is dropped without an error and the rest of the project still
    // loads. The boundary count is taken from the clips kept, not from the blocks in the file.
    if (!get_path(map, "source", clip.source))
        return;
    get_double(map, "in", clip.in);
    get_double(map, "out", clip.out);
    get_double(map, "speed", clip.speed);
    get_int(map, "rotation", clip.rotation);
    if (get_double(map, "tilt", clip.tilt))
        clip.tilt = std::clamp(clip.tilt, -180.0, 180.0);
    clip.fill_frame = get_bool(map, "fill_frame", false);
    get_double(map, "zoom", clip.zoom);
    get_double(map, "pan_x", clip.pan_x);
    get_double(map, "pan_y", clip.pan_y);
    clip.mute = get_bool(map, "mute", false);
    get_double(map, "audio_volume", clip.audio_volume);
    get_double(map, "audio_fade_in", clip.audio_fade_in);
    get_double(map, "audio_fade_out", clip.audio_fade_out);
    get_double(map, "audio_eq_low_db", clip.audio_eq_low_db);
    get_double(map, "audio_eq_mid_db", clip.audio_eq_mid_db);
    get_double(map, "audio_eq_high_db", clip.audio_eq_high_db);
    clip.audio_noise_reduction = get_bool(map, "audio_noise_reduction", false);

    LiveEffectsChoice& effects = clip.effects;
    // A key that is present replaces the default list as a whole, even when no number in it is
    // usable; an absent key keeps the default.
    if (has_key(map, "effects"))
        effects.ids = read_small_int_list(get_text(map, "effects"), false);
    get_int(map, "effects.strength", effects.strength);
    // Strength and speed are each held to the three steps 0, 1 and 2, so "effects.strength=9" ends
    // up as 2.
    effects.strength = std::clamp(effects.strength, 0, 2);
    get_int(map, "effects.speed", effects.speed);
    effects.speed = std::clamp(effects.speed, 0, 2);
    effects.custom_color = get_bool(map, "effects.custom_color", false);
    effects.color = get_decimal_colour(map, "effects.color");

    // This one key decides whether the clip has a slide. Without it the other "slide." keys are
    // ignored and the slide stays as the record default.
    if (has_key(map, "slide.theme")) {
        ClipSlide& slide = clip.slide;
        slide.present = true;
        get_int(map, "slide.theme", slide.theme);
        get_int(map, "slide.layout", slide.layout);
        slide.title = get_text(map, "slide.title");
        slide.body = get_text(map, "slide.body");
        get_path(map, "slide.picture", slide.picture);
        // Repeats are kept here, unlike in the clip's effects: "2,2" stays two entries.
        if (has_key(map, "slide.motions"))
            slide.motions.ids = read_small_int_list(get_text(map, "slide.motions"), true);
        get_int(map, "slide.strength", slide.motions.strength);
        get_int(map, "slide.speed", slide.motions.speed);
        slide.motions.custom_color = get_bool(map, "slide.custom_color", false);
        slide.motions.color = get_decimal_colour(map, "slide.color");
    }

    read_grade(map, "grade.", clip.grade);
    for (const auto& [index, element] : group_indexed_keys(map, "keyframe.")) {
        ClipKeyframe keyframe;
        // A keyframe that names no volume or mute takes the clip's own, so a clip at 0.5 does not
        // jump to the record default at that keyframe. For this the clip's volume and mute must be
        // read before the keyframes.
        keyframe.audio_volume = clip.audio_volume;
        keyframe.mute = clip.mute;
        get_double(element, "time", keyframe.time);
        get_double(element, "zoom", keyframe.zoom);
        get_double(element, "pan_x", keyframe.pan_x);
        get_double(element, "pan_y", keyframe.pan_y);
        get_double(element, "audio_volume", keyframe.audio_volume);
        keyframe.mute = get_bool(element, "mute", keyframe.mute);
        clip.keyframes.push_back(keyframe);
    }
    read_grade_keyframes(map, clip.grade_keyframes);
    clip.id = get_id(map, "id");
    project.clips.push_back(std::move(clip));
}

void apply_audio_clip(const KeyMap& map, MontageProject& project) {
    AudioClip clip;
    if (!get_path(map, "source", clip.source))
        return;
    get_double(map, "start", clip.start);
    get_double(map, "in", clip.in);
    get_double(map, "out", clip.out);
    get_double(map, "volume", clip.volume);
    get_double(map, "fade_in", clip.fade_in);
    get_double(map, "fade_out", clip.fade_out);
    get_double(map, "eq_low_db", clip.eq_low_db);
    get_double(map, "eq_mid_db", clip.eq_mid_db);
    get_double(map, "eq_high_db", clip.eq_high_db);
    get_double(map, "pan", clip.pan);
    clip.noise_reduction = get_bool(map, "noise_reduction", false);
    for (const auto& [index, element] : group_indexed_keys(map, "volume_keyframe.")) {
        // Starts as a copy of the clip's sound settings at time 0, so a keyframe that lists only
        // "time" and "volume" changes nothing else. The values are given by position and must
        // follow the member order of VolumeKeyframe; the clip's own fields have to be read before
        // this loop.
        VolumeKeyframe keyframe{
            0,        clip.volume,  clip.eq_low_db, clip.eq_mid_db,      clip.eq_high_db,
            clip.pan, clip.fade_in, clip.fade_out,  clip.noise_reduction};
        get_double(element, "time", keyframe.time);
        get_double(element, "volume", keyframe.volume);
        get_double(element, "eq_low_db", keyframe.eq_low_db);
        get_double(element, "eq_mid_db", keyframe.eq_mid_db);
        get_double(element, "eq_high_db", keyframe.eq_high_db);
        get_double(element, "pan", keyframe.pan);
        get_double(element, "fade_in", keyframe.fade_in);
        get_double(element, "fade_out", keyframe.fade_out);
        keyframe.noise_reduction = get_bool(element, "noise_reduction", keyframe.noise_reduction);
        clip.volume_keyframes.push_back(keyframe);
    }
    project.audio_clips.push_back(std::move(clip));
}

void apply_video_overlay(const KeyMap& map, MontageProject& project) {
    VideoOverlay overlay;
    if (!get_path(map, "source", overlay.source))
        return;
    get_double(map, "start", overlay.start);
    get_double(map, "in", overlay.in);
    get_double(map, "out", overlay.out);
    get_double(map, "width", overlay.width);
    get_double(map, "x", overlay.x);
    get_double(map, "y", overlay.y);
    get_double(map, "opacity", overlay.opacity);
    // Files from before overlays had sound carry no "volume": those overlays stay silent.
    overlay.volume = 0;
    get_double(map, "volume", overlay.volume);
    // Applied after the optional read, so the silent 0 and a value from the file both end between
    // 0 and 2; "volume=5" becomes 2.
    overlay.volume = std::clamp(overlay.volume, 0.0, 2.0);
    get_double(map, "rotation", overlay.rotation);
    for (const auto& [index, element] : group_indexed_keys(map, "keyframe.")) {
        // Unlike the sound keyframes of an audio clip, these start from the defaults of their own
        // record, not from the overlay's values.
        OverlayKeyframe keyframe;
        get_double(element, "time", keyframe.time);
        get_double(element, "width", keyframe.width);
        get_double(element, "x", keyframe.x);
        get_double(element, "y", keyframe.y);
        get_double(element, "opacity", keyframe.opacity);
        overlay.keyframes.push_back(keyframe);
    }
    read_item_link(map, overlay.link);
    project.video_overlays.push_back(std::move(overlay));
}

void apply_transitions(const std::vector<std::string_view>& blocks, MontageProject& project) {
    // Normalisation keeps one list per boundary between the clips kept; a block past them would
    // be dropped there, so it is dropped here before "boundary=2147483647" can size the lists.
    const std::int64_t boundaries =
        project.clips.empty() ? 0 : static_cast<std::int64_t>(project.clips.size()) - 1;
    project.transitions.clear();
    // Numbers the blocks that carry no "boundary" key. It has to run across all blocks, which is
    // why this function takes the whole list instead of being called once per block.
    std::int64_t counter = 0;
    for (const std::string_view block : blocks) {
        const KeyMap map = block_map(block);
        Transition transition;
        transition.type = parse_transition_type(get_text(map, "type"));
        get_double(map, "duration", transition.duration);
        std::int64_t boundary = counter;
        const std::string boundary_text = get_text(map, "boundary");
        if (const std::optional<std::int32_t> value = parse_int_value(boundary_text))
            boundary = *value;
        // Only a block without the key uses up a number. Three blocks with no key, "boundary=2"
        // and no key again go to boundaries 0, 2 and 1.
        if (boundary_text.empty())
            ++counter;
        // With 3 clips the valid numbers are 0 and 1, so "boundary=2" and negative numbers are
        // dropped. The comparison is made in signed 64-bit, before the conversion to an unsigned
        // index.
        if (boundary < 0 || boundary >= boundaries)
            continue;
        const std::size_t index = static_cast<std::size_t>(boundary);
        // The list grows only as far as the highest boundary used, and the check above keeps it
        // within the number of boundaries. Boundaries skipped on the way get empty lists, and
        // several transitions on one boundary keep the order of their blocks.
        if (project.transitions.size() < index + 1)
            project.transitions.resize(index + 1);
        project.transitions[index].push_back(transition);
    }
}

void read_title_lists(const KeyMap& map, std::vector<std::int32_t>& animations,
                      std::vector<std::int32_t>& effects) {
    // An empty value leaves the caller's list untouched. Titles and their keyframes share this
    // function, so both read the two lists in the same way.
    if (const std::string list = get_text(map, "animations"); !list.empty())
        read_name_list(list, parse_title_animation, animations);
    if (const std::string list = get_text(map, "effects"); !list.empty())
        read_name_list(list, parse_text_effect, effects);
}

void apply_title(const KeyMap& map, MontageProject& project) {
    Title title;
    title.kind = parse_title_kind(get_text(map, "kind"));
    title.text = get_text(map, "text");
    // The record's default font is overwritten only by a non-empty name, so a missing key does not
    // leave the title without a font.
    if (std::string face = get_text(map, "font_face"); !face.empty())
        title.font_face = std::move(face);
    if (std::string file = get_text(map, "font_file"); !file.empty())
        title.font_file = std::move(file);
    get_int(map, "size", title.size);
    title.color = get_hex_colour(map, "color", 0xFFFFFF);
    get_double(map, "start", title.start);
    get_double(map, "end", title.end);
    get_double(map, "pos_x", title.pos_x);
    get_double(map, "pos_y", title.pos_y);
    title.animation = parse_title_animation(get_text(map, "animation"));
    title.entrance = parse_title_animation(get_text(map, "entrance"));
    title.exit = parse_title_animation(get_text(map, "exit"));
    get_double(map, "entrance_duration", title.entrance_duration);
    get_double(map, "exit_duration", title.exit_duration);
    get_double(map, "animation_speed", title.animation_speed);
    title.ease = parse_ease(get_text(map, "ease"));
    title.emphasis = parse_emphasis(get_text(map, "emphasis"));
    get_double(map, "emphasis_duration", title.emphasis_duration);
    get_double(map, "rotation", title.rotation);
    title.effect = parse_text_effect(get_text(map, "effect"));
    read_title_lists(map, title.animations, title.effects);
    read_path(map, title.path, title.path_stroke);
    get_double(map, "path_speed", title.path_speed);
    title.path_trace = get_bool(map, "path_trace", title.path_trace);
    title.path_centered = get_bool(map, "path_centered", title.path_centered);

    for (const auto& [index, element] : group_indexed_keys(map, "keyframe.")) {
        TitleKeyframe keyframe;
        get_double(element, "time", keyframe.time);
        keyframe.kind = parse_title_kind(get_text(element, "kind"));
        // Text and font are stored as read, even when empty; they are not filled in from the title
        // here.
        keyframe.text = get_text(element, "text");
        keyframe.font_face = get_text(element, "font_face");
        keyframe.font_file = get_text(element, "font_file");
        get_int(element, "size", keyframe.size);
        // Without a colour in the file the keyframe keeps its record default. When there is text
        // but it cannot be read as a colour, the title's colour is the fallback, so that must have
        // been read before.
        if (const std::string colour = get_text(element, "color"); !colour.empty())
            keyframe.color = get_hex_colour(element, "color", title.color);
        get_double(element, "pos_x", keyframe.pos_x);
        get_double(element, "pos_y", keyframe.pos_y);
        read_title_lists(element, keyframe.animations, keyframe.effects);
        read_path(element, keyframe.path, keyframe.path_stroke);
        get_double(element, "path_speed", keyframe.path_speed);
        keyframe.path_trace = get_bool(element, "path_trace", false);
        keyframe.path_centered = get_bool(element, "path_centered", false);
        title.keyframes.push_back(std::move(keyframe));
    }
    read_item_link(map, title.link);
    project.titles.push_back(std::move(title));
}

void apply_graphic(const KeyMap& map, MontageProject& project) {
    Graphic graphic;
    graphic.kind = parse_graphic_kind(get_text(map, "kind"));
    graphic.shape = parse_shape(get_text(map, "shape"));
    // The result is not tested, unlike the source of a clip or overlay: a graphic without an image
    // is still added.
    get_path(map, "image", graphic.image);
    get_double(map, "start", graphic.start);
    get_double(map, "end", graphic.end);
    get_double(map, "x", graphic.x);
    get_double(map, "y", graphic.y);
    get_double(map, "width", graphic.width);
    get_double(map, "height", graphic.height);
    get_double(map, "opacity", graphic.opacity);
    get_double(map, "rotation", graphic.rotation);
    graphic.fill = get_hex_colour(map, "fill", graphic.fill);
    graphic.outline = get_hex_colour(map, "outline", graphic.outline);
    get_double(map, "outline_width", graphic.outline_width);
    graphic.shadow = get_bool(map, "shadow", false);
    graphic.filled = get_bool(map, "filled", true);
    graphic.ease = parse_ease(get_text(map, "ease"));
    graphic.masked = get_bool(map, "masked", false);
    if (const std::string mask = get_text(map, "mask_shape"); !mask.empty())
        graphic.mask_shape = parse_shape(mask);
    graphic.text = get_text(map, "text");
    if (std::string face = get_text(map, "font_face"); !face.empty())
        graphic.font_face = std::move(face);
    get_int(map, "size", graphic.size);
    graphic.text_color = get_hex_colour(map, "text_color", graphic.text_color);
    read_name_set(get_text(map, "text_effects"), parse_text_effect, 0, graphic.text_effects);
    read_name_set(get_text(map, "text_animations"), parse_title_animation,
                  TitleAnimation::motion_path, graphic.text_animations);
    graphic.entrance = parse_graphic_animation(get_text(map, "entrance"));
    graphic.emphasis = parse_graphic_animation(get_text(map, "emphasis"));
    graphic.exit = parse_graphic_animation(get_text(map, "exit"));
    get_double(map, "animation_speed", graphic.animation_speed);

    // Older files kept one duration for all three phases.
    const bool entrance = get_double(map, "entrance_duration", graphic.entrance_duration);
    const bool emphasis = get_double(map, "emphasis_duration", graphic.emphasis_duration);
    const bool exit = get_double(map, "exit_duration", graphic.exit_duration);
    double shared = 0;
    if (get_double(map, "animation_duration", shared) && !entrance && !emphasis && !exit) {
        graphic.entrance_duration = shared;
        graphic.emphasis_duration = shared;
        graphic.exit_duration = shared;
    }

    for (const auto& [index, element] : group_indexed_keys(map, "keyframe.")) {
        GraphicKeyframe keyframe;
        // A graphic keyframe without a readable time is left out, whereas the other kinds of
        // keyframe stay with the default time of their record.
        if (!get_double(element, "time", keyframe.time))
            continue;
        get_double(element, "x", keyframe.x);
        get_double(element, "y", keyframe.y);
        get_double(element, "width", keyframe.width);
        get_double(element, "height", keyframe.height);
        get_double(element, "opacity", keyframe.opacity);
        get_double(element, "rotation", keyframe.rotation);
        // The fallback is the keyframe record's own default, not the fill of the graphic; the same
        // holds for the outline and text colours below.
        keyframe.fill = get_hex_colour(element, "fill", keyframe.fill);
        keyframe.outline = get_hex_colour(element, "outline", keyframe.outline);
        get_double(element, "outline_width", keyframe.outline_width);
        keyframe.shadow = get_bool(element, "shadow", false);
        keyframe.text = get_text(element, "text");
        if (std::string face = get_text(element, "font_face"); !face.empty())
            keyframe.font_face = std::move(face);
        get_int(element, "size", keyframe.size);
        keyframe.text_color = get_hex_colour(element, "text_color", keyframe.text_color);
        graphic.keyframes.push_back(std::move(keyframe));
    }
    read_item_link(map, graphic.link);
    project.graphics.push_back(std::move(graphic));
}

} // namespace

bool read_project_text(std::string_view text, const std::filesystem::path& document_path,
                       MontageProject& out, std::string& error) {
    error.clear();
    try {
        // Holds views into the caller's text, which is safe to rely on only because both live
        // until this function returns.
        ProjectMaps maps;
        std::size_t damaged_line = 0;
        switch (split_into_maps(text, maps, damaged_line)) {
        case SplitResult::read:
            break;
        case SplitResult::no_header:
            error = "this is not a Vemo Video Montage project (missing VEMO-MONTAGE header)";
            return false;
        case SplitResult::damaged:
            error = "the project file is damaged at line " + std::to_string(damaged_line);
            return false;
        }
        // Must come before the records are built: it is what bounds the loops below to 100000
        // blocks of each kind.
        if (error = block_count_error(maps); !error.empty())
            return false;
        MontageProject project;
        project.document_path = document_path;
        apply_top_level(maps.top, project);
        // The key map is a temporary that is gone before the next block is parsed, so only one
        // block's keys are in memory at a time, next to the top-level ones. Records are added in
        // file order.
        const auto apply_blocks = [&](BlockKind kind,
                                      void (*apply)(const KeyMap&, MontageProject&)) {
            for (const std::string_view block : maps.blocks[kind])
                apply(block_map(block), project);
        };
        apply_blocks(kClip, apply_clip);
        // The clips have to be complete here and for apply_transitions, since both derive the
        // number of boundaries from project.clips.
        apply_boundaries(maps.top, project);
        apply_blocks(kAudioClip, apply_audio_clip);
        apply_blocks(kVideoOverlay, apply_video_overlay);
        apply_transitions(maps.blocks[kTransition], project);
        apply_blocks(kTitle, apply_title);
        apply_blocks(kGraphic, apply_graphic);
        // The blocks were counted before, but keyframes are known only once the records exist;
        // this is where their total over all elements is checked.
        if (error = project_limit_error(project); !error.empty())
            return false;
        // Normalising comes first, so the links are synchronised on values that are already inside
        // their bounds.
        normalise_project(project);
        sync_linked_items(project);
        // The caller's project is assigned only here, after the last step that can refuse the
        // file. Every earlier return, and a failed allocation on the way, leaves it as it was.
        out = std::move(project);
        return true;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to load the project file";
        return false;
    }
}

} // namespace vemo
