// The keyframed properties of the montage graph as expressions: one builder per list and field,
// each a keyframe_expression (linear) or keyframe_step_expression (switch) over that field.
// `fallback` is the item's own value (for a switch 1 when it is on, else 0); `time_text` is the
// item time as the calling filter sees it ("t", "(t-<start>)", "(T-<start>)").
// Pure functions; safe from any thread; never throw except std::bad_alloc.
#pragma once

#include "montage/model/grade.h"
#include "montage/model/track_records.h"

#include <string>
#include <vector>

namespace vemo::montage {

std::string grade_brightness_expression(const std::vector<GradeKeyframe>& keyframes,
                                        double fallback, const std::string& time_text);
std::string grade_contrast_expression(const std::vector<GradeKeyframe>& keyframes, double fallback,
                                      const std::string& time_text);
std::string grade_saturation_expression(const std::vector<GradeKeyframe>& keyframes,
                                        double fallback, const std::string& time_text);

std::string clip_zoom_expression(const std::vector<ClipKeyframe>& keyframes, double fallback,
                                 const std::string& time_text);
std::string clip_pan_x_expression(const std::vector<ClipKeyframe>& keyframes, double fallback,
                                  const std::string& time_text);
std::string clip_pan_y_expression(const std::vector<ClipKeyframe>& keyframes, double fallback,
                                  const std::string& time_text);
std::string clip_audio_volume_expression(const std::vector<ClipKeyframe>& keyframes,
                                         double fallback, const std::string& time_text);
std::string clip_mute_expression(const std::vector<ClipKeyframe>& keyframes, double fallback,
                                 const std::string& time_text);

std::string overlay_width_expression(const std::vector<OverlayKeyframe>& keyframes, double fallback,
                                     const std::string& time_text);
std::string overlay_x_expression(const std::vector<OverlayKeyframe>& keyframes, double fallback,
                                 const std::string& time_text);
std::string overlay_y_expression(const std::vector<OverlayKeyframe>& keyframes, double fallback,
                                 const std::string& time_text);
std::string overlay_opacity_expression(const std::vector<OverlayKeyframe>& keyframes,
                                       double fallback, const std::string& time_text);

std::string audio_clip_volume_expression(const std::vector<VolumeKeyframe>& keyframes,
                                         double fallback, const std::string& time_text);
std::string audio_clip_fade_in_expression(const std::vector<VolumeKeyframe>& keyframes,
                                          double fallback, const std::string& time_text);
std::string audio_clip_fade_out_expression(const std::vector<VolumeKeyframe>& keyframes,
                                           double fallback, const std::string& time_text);
std::string audio_clip_pan_expression(const std::vector<VolumeKeyframe>& keyframes, double fallback,
                                      const std::string& time_text);
std::string audio_clip_noise_reduction_expression(const std::vector<VolumeKeyframe>& keyframes,
                                                  double fallback, const std::string& time_text);

} // namespace vemo::montage
