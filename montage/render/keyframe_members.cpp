/*
 * Binds single keyframe fields to the two expression builders and returns FFmpeg expression text.
 * Numeric fields go through the linear form, the two on/off fields through the step form. Nothing
 * is evaluated here: time_text is pasted into the result and has to be a name or expression that
 * the receiving filter understands. The lists must already be in time order, since the builders
 * compare against neighbouring times without sorting.
 */
#include "montage/render/keyframe_members.h"

#include "montage/render/keyframe_expression.h"

namespace vemo::montage {

// A lambda is used because the value sits inside the nested grade, out of reach of a plain member
// pointer. Keyframes 0 at 1 s and 0.5 at 3 s with time text "t" give
// if(lt(t,1.000000),0.000000,if(lt(t,3.000000),0.000000+(0.500000-0.000000)*(t-1.000000)/2.000000,0.500000)),
// which is 0.25 at 2 s.
std::string grade_brightness_expression(const std::vector<GradeKeyframe>& keyframes,
                                        double fallback, const std::string& time_text) {
    return keyframe_expression(
        keyframes, [](const GradeKeyframe& k) { return k.grade.brightness; }, fallback, time_text);
}

std::string grade_contrast_expression(const std::vector<GradeKeyframe>& keyframes, double fallback,
                                      const std::string& time_text) {
    return keyframe_expression(
        keyframes, [](const GradeKeyframe& k) { return k.grade.contrast; }, fallback, time_text);
}

std::string grade_saturation_expression(const std::vector<GradeKeyframe>& keyframes,
                                        double fallback, const std::string& time_text) {
    return keyframe_expression(
        keyframes, [](const GradeKeyframe& k) { return k.grade.saturation; }, fallback, time_text);
}

// The fallback is used only for an empty list. Before the first keyframe the linear form holds
// that keyframe's value.
std::string clip_zoom_expression(const std::vector<ClipKeyframe>& keyframes, double fallback,
                                 const std::string& time_text) {
    return keyframe_expression(keyframes, &ClipKeyframe::zoom, fallback, time_text);
}

std::string clip_pan_x_expression(const std::vector<ClipKeyframe>& keyframes, double fallback,
                                  const std::string& time_text) {
    return keyframe_expression(keyframes, &ClipKeyframe::pan_x, fallback, time_text);
}

std::string clip_pan_y_expression(const std::vector<ClipKeyframe>& keyframes, double fallback,
                                  const std::string& time_text) {
    return keyframe_expression(keyframes, &ClipKeyframe::pan_y, fallback, time_text);
}

std::string clip_audio_volume_expression(const std::vector<ClipKeyframe>& keyframes,
                                         double fallback, const std::string& time_text) {
    return keyframe_expression(keyframes, &ClipKeyframe::audio_volume, fallback, time_text);
}

// Holds each flag until the next keyframe. True at 2 s and false at 5 s with fallback 0 give
// if(gte(t,5.000000),0.000000,if(gte(t,2.000000),1.000000,0.000000)). Unlike the linear form, the
// time before the first keyframe takes the fallback, written as the number it is.
std::string clip_mute_expression(const std::vector<ClipKeyframe>& keyframes, double fallback,
                                 const std::string& time_text) {
    return keyframe_step_expression(keyframes, &ClipKeyframe::mute, fallback, time_text);
}

// A single keyframe still yields an if, but both branches hold the same number, so the width is
// constant.
std::string overlay_width_expression(const std::vector<OverlayKeyframe>& keyframes, double fallback,
                                     const std::string& time_text) {
    return keyframe_expression(keyframes, &OverlayKeyframe::width, fallback, time_text);
}

std::string overlay_x_expression(const std::vector<OverlayKeyframe>& keyframes, double fallback,
                                 const std::string& time_text) {
    return keyframe_expression(keyframes, &OverlayKeyframe::x, fallback, time_text);
}

std::string overlay_y_expression(const std::vector<OverlayKeyframe>& keyframes, double fallback,
                                 const std::string& time_text) {
    return keyframe_expression(keyframes, &OverlayKeyframe::y, fallback, time_text);
}

// Two keyframes at the same time make a hard cut: with 1 and then 0 at 2 s, times below 2 give 1
// and times from 2 on give 0, as the segment between them is never chosen.
std::string overlay_opacity_expression(const std::vector<OverlayKeyframe>& keyframes,
                                       double fallback, const std::string& time_text) {
    return keyframe_expression(keyframes, &OverlayKeyframe::opacity, fallback, time_text);
}

std::string audio_clip_volume_expression(const std::vector<VolumeKeyframe>& keyframes,
                                         double fallback, const std::string& time_text) {
    return keyframe_expression(keyframes, &VolumeKeyframe::volume, fallback, time_text);
}

std::string audio_clip_fade_in_expression(const std::vector<VolumeKeyframe>& keyframes,
                                          double fallback, const std::string& time_text) {
    return keyframe_expression(keyframes, &VolumeKeyframe::fade_in, fallback, time_text);
}

std::string audio_clip_fade_out_expression(const std::vector<VolumeKeyframe>& keyframes,
                                           double fallback, const std::string& time_text) {
    return keyframe_expression(keyframes, &VolumeKeyframe::fade_out, fallback, time_text);
}

// Negative values work the same way: from -1 at 0 s to 1 at 4 s, the value at 1 s is -1 + 2 * 1 /
// 4 = -0.5.
std::string audio_clip_pan_expression(const std::vector<VolumeKeyframe>& keyframes, double fallback,
                                      const std::string& time_text) {
    return keyframe_expression(keyframes, &VolumeKeyframe::pan, fallback, time_text);
}

// The step form keeps this at exactly 0 or 1 once a keyframe is reached; a linear form would pass
// through fractions between two flags.
std::string audio_clip_noise_reduction_expression(const std::vector<VolumeKeyframe>& keyframes,
                                                  double fallback, const std::string& time_text) {
    return keyframe_step_expression(keyframes, &VolumeKeyframe::noise_reduction, fallback,
                                    time_text);
}

} // namespace vemo::montage
