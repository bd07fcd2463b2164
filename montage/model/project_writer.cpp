// Turns a MontageProject into project file text: the header, the top-level keys, then the blocks
// of each kind in list order. The text is built whole in memory before anything touches the disk.
#include "engine/runtime/text.h"
#include "montage/model/normalise.h"
#include "montage/model/project_file.h"
#include "montage/model/project_values.h"
#include "montage/model/vocabulary.h"

#include <cmath>
#include <fmt/format.h>

namespace vemo {

namespace {

// The trailing dot is part of the result, so callers append just the sub-key: "keyframe." and 3
// give "keyframe.3.", to which "time" is added. This is the "<prefix><digits>.<sub-key>" form that
// group_indexed_keys takes apart again.
std::string indexed_prefix(std::string_view prefix, std::size_t index) {
    return fmt::format("{}{}.", prefix, index);
}

// Joins the names in list order, duplicates included, with no comma after the last one. An empty
// list gives an empty string. The names are not escaped, so a name containing a comma would be
// split into two pieces by read_name_list.
std::string join_names(const std::vector<std::int32_t>& list,
                       std::string_view (*name_of)(std::int32_t)) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0)
            text += ',';
        text += name_of(list[i]);
    }
    return text;
}

// The same joining for plain numbers, in list order and with their signs: {3, 7, -1} becomes
// "3,7,-1", and an empty list becomes an empty string.
std::string join_ints(const std::vector<std::int32_t>& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0)
            text += ',';
        text += std::to_string(list[i]);
    }
    return text;
}

// Appends every part of the project to one string through the write_ helpers. A path that cannot
// be carried does not stop the work: it is noted in refused_ and the rest is still written, so
// refused() has to be checked after project(). That note is not reset by a second project() call,
// so each text needs its own Writer.
class Writer {
public:
    // Keeps a reference, not a copy: the caller's string must outlive the Writer.
    explicit Writer(std::string& text) : out_(text) {}

    // The first path the file cannot carry, empty while every path fitted.
    const std::string& refused() const { return refused_; }

    // The top-level keys must come before the first block, because the blocks reuse some of the
    // same keys ("width", "grade.", "grade_keyframe."). Just the begin and end lines around a
    // block tell the two uses apart.
    void project(const MontageProject& project) {
        // Whatever the caller's string held is gone from here on, even if a path is refused later.
        out_.clear();
        out_.append(kProjectHeader).append(1, '\n');
        top_level(project);
        for (const Clip& clip : project.clips)
            this->clip(clip);
        for (const AudioClip& clip : project.audio_clips)
            audio_clip(clip);
        for (const VideoOverlay& overlay : project.video_overlays)
            video_overlay(overlay);
        // The nested lists are flattened into one block per transition, and each block carries its
        // boundary index. Two transitions at boundary 2 give two blocks that both say 2, in list
        // order, and a boundary without transitions leaves no trace in the text.
        for (std::size_t boundary = 0; boundary < project.transitions.size(); ++boundary)
            for (const Transition& transition : project.transitions[boundary])
                this->transition(boundary, transition);
        for (const Title& title : project.titles)
            this->title(title);
        for (const Graphic& graphic : project.graphics)
            this->graphic(graphic);
    }

private:
    // Values are trimmed when read, so a path whose first or last byte is a blank the escapes do
    // not cover would come back as another file's name.
    void path(std::string_view key, const std::filesystem::path& path) {
        // Binding to std::string needs a platform whose native path characters are plain char, as
        // on POSIX. The bytes go out without any change of encoding.
        const std::string& bytes = path.native();
        // LF, CR and TAB are missing from this test because escaping turns them into two visible
        // characters, which trimming leaves alone. A blank inside the path does no harm either:
        // "/a b.mp4" passes, "/a.mp4 " is refused.
        auto unkept = [](char c) { return c == ' ' || c == '\v' || c == '\f'; };
        // The test for an empty path comes first because front() and back() need at least one
        // byte. The last condition keeps the first refused path when several are at fault.
        if (!bytes.empty() && (unkept(bytes.front()) || unkept(bytes.back())) && refused_.empty())
            refused_ = display_path(path);
        // The line is written for a refused path too; it is write_project_text that turns the
        // refusal into a failure.
        write_text(out_, key, bytes);
    }

    // Each element gets its time and a full set of grade keys under its own prefix, such as
    // "grade_keyframe.2.time" for the third one. Indexes run from 0 without holes, in list order.
    void grade_keyframes(std::string_view prefix, const std::vector<GradeKeyframe>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string element = indexed_prefix(prefix, i);
            write_double(out_, element + "time", list[i].time);
            write_grade(out_, element, list[i].grade);
        }
    }

    // Serves a title and its keyframes alike: an empty prefix gives "path.0.x", the prefix
    // "keyframe.3." gives "keyframe.3.path.0.x". Points and stroke starts are numbered separately,
    // so the two lists may differ in length.
    void point_path(std::string_view prefix, const std::vector<Point>& points,
                    const std::vector<std::uint64_t>& stroke) {
        for (std::size_t j = 0; j < points.size(); ++j) {
            const std::string element = indexed_prefix(fmt::format("{}path.", prefix), j);
            write_double(out_, element + "x", points[j].x);
            write_double(out_, element + "y", points[j].y);
        }
        // The casts keep the low 32 bits and read them as a signed number, so the written value
        // fits the int32 range that parse_int_value accepts. Values up to 2147483647 come out
        // unchanged, while 4294967295 would be written as -1.
        for (std::size_t j = 0; j < stroke.size(); ++j)
            write_int(out_, indexed_prefix(fmt::format("{}path_stroke.", prefix), j) + "start",
                      static_cast<std::int32_t>(static_cast<std::uint32_t>(stroke[j])));
    }

    // These keys stand outside any block. Fixed names and number lists go through write_line,
    // which takes its value raw; text the user can type goes through write_text.
    void top_level(const MontageProject& project) {
        write_text(out_, "name", project.name);
        write_int(out_, "width", project.width);
        write_int(out_, "height", project.height);
        write_double(out_, "fps", project.fps);
        write_double(out_, "timeline_leading_gap", project.timeline_leading_gap);
        write_grade(out_, "grade.", project.grade);
        grade_keyframes("grade_keyframe.", project.grade_keyframes);

        const ProjectAudio& audio = project.audio;
        write_bool(out_, "audio.mute", audio.mute);
        write_double(out_, "audio.fade_in", audio.fade_in);
        write_double(out_, "audio.fade_out", audio.fade_out);
        path("audio.music", audio.music);
        write_double(out_, "audio.music_volume", audio.music_volume);
        write_bool(out_, "audio.duck", audio.duck);
        write_double(out_, "audio.duck_ratio", audio.duck_ratio);
        write_line(out_, "audio.duck_speed", duck_speed_name(audio.duck_speed));

        // The gap list sets how many pairs are written: flags beyond its last index are left out,
        // and a gap without a flag gets false. Three gaps with one flag give three pairs, the last
        // two with false.
        for (std::size_t i = 0; i < project.timeline_gap.size(); ++i) {
            // The index ends the key here ("timeline_gap.0"), with no sub-key after it, so
            // indexed_prefix and its trailing dot would not fit.
            write_double(out_, fmt::format("timeline_gap.{}", i), project.timeline_gap[i]);
            // The size test must stay on the left of &&, since the flag list may be shorter than
            // the gap list.
            const bool suppressed = i < project.timeline_transition_suppressed.size() &&
                                    project.timeline_transition_suppressed[i];
            write_bool(out_, fmt::format("timeline_transition_suppressed.{}", i), suppressed);
        }

        const ExportSettings& settings = project.export_settings;
        write_line(out_, "export.container", container_name(settings.container));
        write_line(out_, "export.codec", codec_name(settings.codec));
        write_line(out_, "export.quality", quality_name(settings.quality));
        write_int(out_, "export.crf", settings.crf);
        write_int(out_, "export.bitrate", settings.bitrate);
        write_line(out_, "export.hardware", hardware_name(settings.hardware));
        write_int(out_, "export.preset", settings.preset);
        write_line(out_, "export.profile", profile_name(settings.profile));
        path("export.output", project.export_output);
    }

    // Inside the block the keys need no clip index, as the begin and end lines mark which clip
    // they belong to. Optional parts (tilt, effects, slide) are left out when they hold nothing,
    // so a reader must cope with their absence.
    void clip(const Clip& clip) {
        out_ += "clip.begin\n";
        // An id is read back by parse_id_value as an unsigned 64-bit number without a sign. Going
        // through the signed parameter of write_int would give a value above 9223372036854775807 a
        // minus sign, which that parser does not accept.
        write_line(out_, "id", std::to_string(clip.id));
        path("source", clip.source);
        write_double(out_, "in", clip.in);
        write_double(out_, "out", clip.out);
        write_double(out_, "speed", clip.speed);
        write_int(out_, "rotation", clip.rotation);
        // A tilt within 1e-9 of zero leaves no line at all. A NaN fails the comparison as well and
        // is left out in the same way.
        if (std::fabs(clip.tilt) > 1e-9)
            write_double(out_, "tilt", clip.tilt);
        write_bool(out_, "fill_frame", clip.fill_frame);
        write_double(out_, "zoom", clip.zoom);
        write_double(out_, "pan_x", clip.pan_x);
        write_double(out_, "pan_y", clip.pan_y);
        write_bool(out_, "mute", clip.mute);
        write_double(out_, "audio_volume", clip.audio_volume);
        write_double(out_, "audio_fade_in", clip.audio_fade_in);
        write_double(out_, "audio_fade_out", clip.audio_fade_out);
        write_double(out_, "audio_eq_low_db", clip.audio_eq_low_db);
        write_double(out_, "audio_eq_mid_db", clip.audio_eq_mid_db);
        write_double(out_, "audio_eq_high_db", clip.audio_eq_high_db);
        write_bool(out_, "audio_noise_reduction", clip.audio_noise_reduction);

        const LiveEffectsChoice& effects = clip.effects;
        // Without any effect id, strength, speed and colour are not written either, so settings
        // left over from an emptied choice do not survive a save.
        if (!effects.ids.empty()) {
            write_line(out_, "effects", join_ints(effects.ids));
            write_int(out_, "effects.strength", effects.strength);
            write_int(out_, "effects.speed", effects.speed);
            write_bool(out_, "effects.custom_color", effects.custom_color);
            // This colour is cut to 24 bits and written in decimal, unlike the title and graphic
            // colours, which use write_hex_colour. 0x4472C4 is written as 4485828, and -1 becomes
            // 16777215.
            write_int(out_, "effects.color", effects.color & 0xFFFFFF);
        }

        // The present flag alone decides whether the slide keys appear. A slide that is present
        // but blank still writes all of them, with empty values for its title and body.
        if (clip.slide.present) {
            const ClipSlide& slide = clip.slide;
            write_int(out_, "slide.theme", slide.theme);
            write_int(out_, "slide.layout", slide.layout);
            write_text(out_, "slide.title", slide.title);
            write_text(out_, "slide.body", slide.body);
            path("slide.picture", slide.picture);
            // Unlike the clip's effects, an empty list of motions is written as an empty value,
            // and the settings below follow regardless.
            write_line(out_, "slide.motions", join_ints(slide.motions.ids));
            write_int(out_, "slide.strength", slide.motions.strength);
            write_int(out_, "slide.speed", slide.motions.speed);
            write_bool(out_, "slide.custom_color", slide.motions.custom_color);
            write_int(out_, "slide.color", slide.motions.color & 0xFFFFFF);
        }

        // The same "grade." prefix as at the top level, told apart by the surrounding clip block.
        write_grade(out_, "grade.", clip.grade);
        for (std::size_t i = 0; i < clip.keyframes.size(); ++i) {
            const ClipKeyframe& keyframe = clip.keyframes[i];
            const std::string element = indexed_prefix("keyframe.", i);
            write_double(out_, element + "time", keyframe.time);
            write_double(out_, element + "zoom", keyframe.zoom);
            write_double(out_, element + "pan_x", keyframe.pan_x);
            write_double(out_, element + "pan_y", keyframe.pan_y);
            write_double(out_, element + "audio_volume", keyframe.audio_volume);
            write_bool(out_, element + "mute", keyframe.mute);
        }
        grade_keyframes("grade_keyframe.", clip.grade_keyframes);
        out_ += "clip.end\n";
    }

    // An audio clip has its own "start", since its place on the timeline is stored and not derived
    // from its neighbours as for a clip of the main track.
    void audio_clip(const AudioClip& clip) {
        out_ += "audio_clip.begin\n";
        path("source", clip.source);
        write_double(out_, "start", clip.start);
        write_double(out_, "in", clip.in);
        write_double(out_, "out", clip.out);
        write_double(out_, "volume", clip.volume);
        write_double(out_, "fade_in", clip.fade_in);
        write_double(out_, "fade_out", clip.fade_out);
        write_double(out_, "eq_low_db", clip.eq_low_db);
        write_double(out_, "eq_mid_db", clip.eq_mid_db);
        write_double(out_, "eq_high_db", clip.eq_high_db);
        write_double(out_, "pan", clip.pan);
        write_bool(out_, "noise_reduction", clip.noise_reduction);
        // A volume keyframe repeats the full mix state (equaliser, pan, fades, noise reduction),
        // not just the volume, so every field of the element has to be written for it to come back
        // whole.
        for (std::size_t i = 0; i < clip.volume_keyframes.size(); ++i) {
            const VolumeKeyframe& keyframe = clip.volume_keyframes[i];
            const std::string element = indexed_prefix("volume_keyframe.", i);
            write_double(out_, element + "time", keyframe.time);
            write_double(out_, element + "volume", keyframe.volume);
            write_double(out_, element + "eq_low_db", keyframe.eq_low_db);
            write_double(out_, element + "eq_mid_db", keyframe.eq_mid_db);
            write_double(out_, element + "eq_high_db", keyframe.eq_high_db);
            write_double(out_, element + "pan", keyframe.pan);
            write_double(out_, element + "fade_in", keyframe.fade_in);
            write_double(out_, element + "fade_out", keyframe.fade_out);
            write_bool(out_, element + "noise_reduction", keyframe.noise_reduction);
        }
        out_ += "audio_clip.end\n";
    }

    void video_overlay(const VideoOverlay& overlay) {
        out_ += "video_overlay.begin\n";
        write_item_link(out_, overlay.link);
        path("source", overlay.source);
        write_double(out_, "start", overlay.start);
        write_double(out_, "in", overlay.in);
        write_double(out_, "out", overlay.out);
        write_double(out_, "width", overlay.width);
        write_double(out_, "x", overlay.x);
        write_double(out_, "y", overlay.y);
        write_double(out_, "opacity", overlay.opacity);
        write_double(out_, "volume", overlay.volume);
        // Left out when it is zero to within 1e-9, by the same rule as the tilt of a clip.
        if (std::fabs(overlay.rotation) > 1e-9)
            write_double(out_, "rotation", overlay.rotation);
        for (std::size_t i = 0; i < overlay.keyframes.size(); ++i) {
            const OverlayKeyframe& keyframe = overlay.keyframes[i];
            const std::string element = indexed_prefix("keyframe.", i);
            write_double(out_, element + "time", keyframe.time);
            write_double(out_, element + "width", keyframe.width);
            write_double(out_, element + "x", keyframe.x);
            write_double(out_, element + "y", keyframe.y);
            write_double(out_, element + "opacity", keyframe.opacity);
        }
        out_ += "video_overlay.end\n";
    }

    // The boundary is the index in the project's list of lists; boundary 0 lies between the first
    // and the second clip.
    void transition(std::size_t boundary, const Transition& transition) {
        out_ += "transition.begin\n";
        write_int(out_, "boundary", static_cast<std::int64_t>(boundary));
        write_line(out_, "type", transition_filter_name(transition.type));
        write_double(out_, "duration", transition.duration);
        out_ += "transition.end\n";
    }

    // Animations and effects are stored twice: the whole list under the plural key and its first
    // entry under the singular one. Both come from the same computed list, so the two keys cannot
    // disagree.
    void title(const Title& title) {
        out_ += "title.begin\n";
        write_item_link(out_, title.link);
        write_line(out_, "kind", title_kind_name(title.kind));
        write_text(out_, "text", title.text);
        write_text(out_, "font_face", title.font_face);
        write_text(out_, "font_file", title.font_file);
        write_int(out_, "size", title.size);
        write_hex_colour(out_, "color", title.color);
        write_double(out_, "start", title.start);
        write_double(out_, "end", title.end);
        write_double(out_, "pos_x", title.pos_x);
        write_double(out_, "pos_y", title.pos_y);
        const std::vector<std::int32_t> animations = title_animation_list(title);
        // An empty list falls back to the name of 0, because front() must not be called on an
        // empty vector. A list of A and B gives A here and "A,B" on the next line.
        write_line(out_, "animation",
                   title_animation_name(animations.empty() ? 0 : animations.front()));
        write_line(out_, "animations", join_names(animations, title_animation_name));
        write_line(out_, "entrance", title_animation_name(title.entrance));
        write_line(out_, "exit", title_animation_name(title.exit));
        write_double(out_, "entrance_duration", title.entrance_duration);
        write_double(out_, "exit_duration", title.exit_duration);
        write_double(out_, "animation_speed", title.animation_speed);
        write_line(out_, "ease", ease_name(title.ease));
        write_line(out_, "emphasis", emphasis_name(title.emphasis));
        write_double(out_, "emphasis_duration", title.emphasis_duration);
        if (std::fabs(title.rotation) > 1e-9)
            write_double(out_, "rotation", title.rotation);
        const std::vector<std::int32_t> effects = title_effect_list(title);
        // The same pair of keys for the effects, with the same fallback to 0.
        write_line(out_, "effect", text_effect_name(effects.empty() ? 0 : effects.front()));
        write_line(out_, "effects", join_names(effects, text_effect_name));
        // The empty prefix puts the points straight into the title block, as "path.0.x"; the
        // keyframes further down pass their own prefix.
        point_path("", title.path, title.path_stroke);
        write_double(out_, "path_speed", title.path_speed);
        write_bool(out_, "path_trace", title.path_trace);
        write_bool(out_, "path_centered", title.path_centered);

        // A keyframe carries its lists under the plural keys alone, taken from the keyframe as
        // they are and not through title_animation_list or title_effect_list.
        for (std::size_t i = 0; i < title.keyframes.size(); ++i) {
            const TitleKeyframe& keyframe = title.keyframes[i];
            const std::string element = indexed_prefix("keyframe.", i);
            write_double(out_, element + "time", keyframe.time);
            write_line(out_, element + "kind", title_kind_name(keyframe.kind));
            write_text(out_, element + "text", keyframe.text);
            write_text(out_, element + "font_face", keyframe.font_face);
            write_text(out_, element + "font_file", keyframe.font_file);
            write_int(out_, element + "size", keyframe.size);
            write_hex_colour(out_, element + "color", keyframe.color);
            write_double(out_, element + "pos_x", keyframe.pos_x);
            write_double(out_, element + "pos_y", keyframe.pos_y);
            write_line(out_, element + "animations",
                       join_names(keyframe.animations, title_animation_name));
            write_line(out_, element + "effects", join_names(keyframe.effects, text_effect_name));
            // This makes keys with two indexes, such as "keyframe.0.path.1.x". Grouping by
            // "keyframe." leaves "path.1.x" as the sub-key, which can then be grouped once more by
            // "path.".
            point_path(element, keyframe.path, keyframe.path_stroke);
            write_double(out_, element + "path_speed", keyframe.path_speed);
            write_bool(out_, element + "path_trace", keyframe.path_trace);
            write_bool(out_, element + "path_centered", keyframe.path_centered);
        }
        out_ += "title.end\n";
    }

    // The rotation is written even when it is zero, unlike that of titles and overlays, while the
    // two text lists appear just when they hold something.
    void graphic(const Graphic& graphic) {
        out_ += "graphic.begin\n";
        write_item_link(out_, graphic.link);
        write_line(out_, "kind", graphic_kind_name(graphic.kind));
        write_line(out_, "shape", shape_name(graphic.shape));
        path("image", graphic.image);
        write_double(out_, "start", graphic.start);
        write_double(out_, "end", graphic.end);
        write_double(out_, "x", graphic.x);
        write_double(out_, "y", graphic.y);
        write_double(out_, "width", graphic.width);
        write_double(out_, "height", graphic.height);
        write_double(out_, "opacity", graphic.opacity);
        write_double(out_, "rotation", graphic.rotation);
        write_hex_colour(out_, "fill", graphic.fill);
        write_hex_colour(out_, "outline", graphic.outline);
        write_double(out_, "outline_width", graphic.outline_width);
        write_bool(out_, "shadow", graphic.shadow);
        write_bool(out_, "filled", graphic.filled);
        write_line(out_, "ease", ease_name(graphic.ease));
        write_bool(out_, "masked", graphic.masked);
        write_line(out_, "mask_shape", shape_name(graphic.mask_shape));
        write_text(out_, "text", graphic.text);
        write_text(out_, "font_face", graphic.font_face);
        write_int(out_, "size", graphic.size);
        write_hex_colour(out_, "text_color", graphic.text_color);
        // No line for an empty list, where a title would write an empty value; the same goes for
        // the animations below.
        if (!graphic.text_effects.empty())
            write_line(out_, "text_effects", join_names(graphic.text_effects, text_effect_name));
        if (!graphic.text_animations.empty())
            write_line(out_, "text_animations",
                       join_names(graphic.text_animations, title_animation_name));
        write_line(out_, "entrance", graphic_animation_name(graphic.entrance));
        write_line(out_, "emphasis", graphic_animation_name(graphic.emphasis));
        write_line(out_, "exit", graphic_animation_name(graphic.exit));
        write_double(out_, "animation_speed", graphic.animation_speed);
        write_double(out_, "entrance_duration", graphic.entrance_duration);
        write_double(out_, "emphasis_duration", graphic.emphasis_duration);
        write_double(out_, "exit_duration", graphic.exit_duration);
        // The keyframes hold no entrance, emphasis, exit or ease, so those exist once for the
        // whole graphic.
        for (std::size_t i = 0; i < graphic.keyframes.size(); ++i) {
            const GraphicKeyframe& keyframe = graphic.keyframes[i];
            const std::string element = indexed_prefix("keyframe.", i);
            write_double(out_, element + "time", keyframe.time);
            write_double(out_, element + "x", keyframe.x);
            write_double(out_, element + "y", keyframe.y);
            write_double(out_, element + "width", keyframe.width);
            write_double(out_, element + "height", keyframe.height);
            write_double(out_, element + "opacity", keyframe.opacity);
            write_double(out_, element + "rotation", keyframe.rotation);
            write_hex_colour(out_, element + "fill", keyframe.fill);
            write_hex_colour(out_, element + "outline", keyframe.outline);
            write_double(out_, element + "outline_width", keyframe.outline_width);
            write_bool(out_, element + "shadow", keyframe.shadow);
            write_text(out_, element + "text", keyframe.text);
            write_text(out_, element + "font_face", keyframe.font_face);
            write_int(out_, element + "size", keyframe.size);
            write_hex_colour(out_, element + "text_color", keyframe.text_color);
        }
        out_ += "graphic.end\n";
    }

    // The caller's string, which the Writer does not own.
    std::string& out_;
    // Holds the path in display form, meant for the error message and not for opening the file.
    std::string refused_;
};

} // namespace

// Returns false and fills `error` when a path cannot be stored. By then `text` already contains
// the complete project text with the refused path in it, so the caller must look at the result
// before using the text. On success `error` is empty.
bool write_project_text(const MontageProject& project, std::string& text, std::string& error) {
    error.clear();
    // Normalising changes the project, so it works on a copy and the caller's project stays as it
    // was. The text therefore shows the normalised values, which may differ from those in memory.
    MontageProject copy = project;
    normalise_project(copy);
    Writer writer(text);
    writer.project(copy);
    if (!writer.refused().empty()) {
        error = fmt::format("the path \"{}\" cannot be stored in a project file because it begins "
                            "or ends with a blank",
                            writer.refused());
        return false;
    }
    return true;
}

} // namespace vemo
