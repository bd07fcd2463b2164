// Records of the montage tracks: main-track clips with their live effects, slide description and
// keyframes, the transitions at clip boundaries, audio clips and video overlays.
// Plain values with deep member-wise copy; never shared between threads without a copy.
#pragma once

#include "montage/model/grade.h"
#include "montage/model/item_link.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vemo {

// A clip's live effects, and the camera motions of a slide.
struct LiveEffectsChoice {
    std::vector<std::int32_t> ids; // LiveEffect numbers, in the order chosen
    std::int32_t strength = 1;     // 0 light, 1 medium, 2 strong
    std::int32_t speed = 1;        // 0 slow, 1 normal, 2 fast
    bool custom_color = false;
    std::int32_t color = 0xFFFFFF;

    bool operator==(const LiveEffectsChoice&) const = default;
};

// Set when the clip's source is a slide video the editor rendered from this description.
struct ClipSlide {
    bool present = false;
    std::int32_t theme = 0;
    std::int32_t layout = 2;
    std::string title;
    std::string body;
    std::filesystem::path picture;
    LiveEffectsChoice motions;

    bool operator==(const ClipSlide&) const = default;
};

// `time` counts seconds from the clip's timeline start.
struct ClipKeyframe {
    double time = 0;
    double zoom = 1;
    double pan_x = 0;
    double pan_y = 0;
    double audio_volume = 1;
    bool mute = false;

    bool operator==(const ClipKeyframe&) const = default;
};

// One main-track item. `in` and `out` are source times; an `out` not above `in` plays to the end
// of the source (`source_duration`).
struct Clip {
    std::filesystem::path source;
    double in = 0;
    double out = 0;
    double speed = 1;          // 0.25..4
    std::int32_t rotation = 0; // 0, 90, 180 or 270 degrees
    bool fill_frame = false;   // cover the frame and crop instead of fitting and padding
    double zoom = 1;           // 1..4
    double pan_x = 0;          // -1..1
    double pan_y = 0;          // -1..1
    double tilt = 0;           // free rotation in degrees, -180..180
    std::vector<ClipKeyframe> keyframes;
    std::vector<GradeKeyframe> grade_keyframes;
    bool mute = false;
    double audio_volume = 1;   // 0..2
    double audio_fade_in = 0;  // seconds, 0..30
    double audio_fade_out = 0; // seconds, 0..30
    double audio_eq_low_db = 0;
    double audio_eq_mid_db = 0;
    double audio_eq_high_db = 0;
    bool audio_noise_reduction = false;
    Grade grade;
    LiveEffectsChoice effects;
    ClipSlide slide;
    double source_duration = 0; // runtime only: length of the source, 0 = unknown
    std::uint64_t id = 0;       // unique and non-zero after normalisation; saved

    // Runtime only, rebuilt by sync_linked_items; not compared.
    double origin = 0; // timeline time at which source time 0 would play
    bool origin_known = false;

    // Every field except origin and origin_known; numbers as IEEE values, paths as paths.
    bool operator==(const Clip& other) const;
};

// One entry of a clip boundary's transition list.
struct Transition {
    std::int32_t type = 0;  // TransitionType; 1..58 after normalisation (0, the cut, is dropped)
    double duration = 0.75; // seconds, 0.05..5

    bool operator==(const Transition&) const = default;
};

// `time` counts seconds from the audio clip's start.
struct VolumeKeyframe {
    double time = 0;
    double volume = 1;
    double eq_low_db = 0;
    double eq_mid_db = 0;
    double eq_high_db = 0;
    double pan = 0;
    double fade_in = 0;
    double fade_out = 0;
    bool noise_reduction = false;

    bool operator==(const VolumeKeyframe&) const = default;
};

// A sound item placed freely on the timeline; it has no speed, its length is the source span.
struct AudioClip {
    std::filesystem::path source;
    double start = 0; // timeline time
    double in = 0;
    double out = 0;
    double volume = 1;   // 0..2
    double fade_in = 0;  // seconds, 0..30
    double fade_out = 0; // seconds, 0..30
    double eq_low_db = 0;
    double eq_mid_db = 0;
    double eq_high_db = 0;
    double pan = 0; // -1 left .. 1 right
    bool noise_reduction = false;
    double source_duration = 0; // runtime only, 0 = unknown
    std::vector<VolumeKeyframe> volume_keyframes;

    bool operator==(const AudioClip&) const = default;
};

// `time` counts seconds from the overlay's start.
struct OverlayKeyframe {
    double time = 0;
    double width = 0.35;
    double x = 0.65;
    double y = 0.65;
    double opacity = 1;

    bool operator==(const OverlayKeyframe&) const = default;
};

// A picture-in-picture video. `x` and `y` place it within the room beside it: 0 left or top
// edge, 1 right or bottom edge; its height follows the source's aspect.
struct VideoOverlay {
    std::filesystem::path source;
    double start = 0; // timeline time
    double in = 0;
    double out = 0;
    double width = 0.35; // fraction of the frame width, 0.05..1
    double x = 0.65;
    double y = 0.65;
    double opacity = 1;
    double volume = 1;
    double rotation = 0;        // degrees
    double source_duration = 0; // runtime only, 0 = unknown
    std::vector<OverlayKeyframe> keyframes;
    ItemLink link;

    // ItemLink's equality leaves out its runtime-only fields.
    bool operator==(const VideoOverlay&) const = default;
};

} // namespace vemo
