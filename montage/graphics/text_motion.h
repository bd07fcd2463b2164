// The animation of a graphic's text at one moment: entrance, exit and typing progress from the
// graphic's timing, and the alpha, offset, scale and reveal that its text animations give.
// Pure functions on values; safe from any thread.
#pragma once

#include <vector>

namespace vemo::montage {

// TitleAnimation ids a graphic's text can carry.
enum TextAnimationId : int {
    kTextFade = 1,
    kTextSlideUp = 2,
    kTextSlideFromLeft = 3,
    kTextSlideFromRight = 4,
    kTextSlideDown = 5,
    kTextPulse = 6,
    kTextBlink = 7,
    kTextBounce = 8,
    kTextShake = 9,
    kTextZoomIn = 10,
    kTextZoomOut = 11,
    kTextTypewriter = 12,
    kTextExpand = 13,
    kTextRandomTile = 14,
    kTextFillColour = 15,
};

struct TextTiming {
    double entrance_span = 0; // Ein, seconds
    double exit_span = 0;     // Eout
    double typing_span = 0;   // N
    double entrance = 1;      // P: 0 before, 1 once entered
    double remaining = 1;     // U: 1 until the exit starts, 0 at the end
    double typing = 1;        // K: 0..1 of the text typed
};

// duration is end - start; local_time < 0 means "not tied to a moment": every progress 1.
TextTiming text_timing(double duration, double entrance_duration, double exit_duration,
                       double local_time);

struct TextMotion {
    double alpha = 1;
    double dx = 0; // pixels, positive right
    double dy = 0; // pixels, positive down
    double sx = 1;
    double sy = 1;
    bool clip_to_box = false; // a slide keeps the text inside the graphic's rectangle
    bool typewriter = false;  // 12 with typing < 1
    bool tiles = false;       // 14 with typing < 1
    bool fill_colour = false; // 15 with typing < 1
};

// Applies the ids in list order; ids outside 1..15 change nothing. box_w and box_h are the
// graphic rectangle's size in pixels, em the text's em size in pixels, scale the pixel scale.
TextMotion text_motion(const std::vector<int>& animations, const TextTiming& timing,
                       double local_time, double box_w, double box_h, double em, double scale);

} // namespace vemo::montage
