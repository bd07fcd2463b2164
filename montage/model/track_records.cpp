/*
 * Defines clip equality by hand, because a defaulted operator would also compare the two origin
 * fields.
 */
#include "montage/model/track_records.h"

namespace vemo {

bool Clip::operator==(const Clip& other) const {
    // source_duration takes part although it is runtime only, so a clip whose length is still 0
    // differs from the same clip with a known length. A new field needs a term here.
    return source == other.source && in == other.in && out == other.out && speed == other.speed &&
           rotation == other.rotation && fill_frame == other.fill_frame && zoom == other.zoom &&
           pan_x == other.pan_x && pan_y == other.pan_y && tilt == other.tilt &&
           keyframes == other.keyframes && grade_keyframes == other.grade_keyframes &&
           mute == other.mute && audio_volume == other.audio_volume &&
           audio_fade_in == other.audio_fade_in && audio_fade_out == other.audio_fade_out &&
           audio_eq_low_db == other.audio_eq_low_db && audio_eq_mid_db == other.audio_eq_mid_db &&
           audio_eq_high_db == other.audio_eq_high_db &&
           audio_noise_reduction == other.audio_noise_reduction && grade == other.grade &&
           effects == other.effects && slide == other.slide &&
           source_duration == other.source_duration && id == other.id;
}

} // namespace vemo
