// Slides: the 16 themes, the title elements a slide lays over its video, and the painters of one
// slide frame (themed background, cover picture, decoration, camera motion, live effects).
// slide_themes is built once and is safe from any thread; the painters are safe from any thread
// on the caller's own QPainter (a QGuiApplication must exist).
#pragma once

#include "montage/model/title_records.h"
#include "montage/model/track_records.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vemo::montage {

struct SlideTheme {
    std::string key;  // the slide video is named "slide_" + key + "_" + milliseconds + ".mp4"
    std::string name; // shown in the gallery
    int style = 0;    // decoration 0..9
    std::uint32_t background = 0; // 0xRRGGBB
    std::uint32_t secondary = 0;
    std::uint32_t accent = 0;
    std::uint32_t title_color = 0;
    std::uint32_t text_color = 0;
    std::string font_face; // stored as projects made on Windows name them
    std::string font_file;
};

// The 16 themes in gallery order; the index is the slide's stored theme number.
std::span<const SlideTheme> slide_themes();

// The theme of a stored number, the first theme for numbers out of range.
const SlideTheme& slide_theme(int index);

// Fills `out` (cleared first) with the slide's title elements for layout 1 (title), 2 (title and
// subtitle) or 3 (title and text); other layouts and empty texts give none. Sizes follow the
// frame height (designed for 1080 lines, at least 8 pixels).
void make_slide_titles(std::vector<vemo::Title>& out, const SlideTheme& theme, int layout,
                       const std::string& title, const std::string& body, int frame_height,
                       double start, double end);

// Background, the picture covering the rectangle under a veil (null: none) and the theme's
// decoration.
void draw_slide_layout(QPainter& g, const SlideTheme& theme, const QRectF& rect,
                       const QImage* picture);

// The camera of one moment: zoom about the centre, offsets in pixels, angle in degrees.
struct CameraMotion {
    double zoom = 1;
    double dx = 0, dy = 0;
    double angle = 0;
};
CameraMotion camera_motion_at(const vemo::LiveEffectsChoice& effects, double width, double height,
                              double t, double d);

// Draws `layout` (a picture of the rectangle's size) into rect moved by the camera motions.
void draw_picture_with_camera_motion(QPainter& g, const QImage& layout, const QRectF& rect,
                                     const vemo::LiveEffectsChoice& effects, double t, double d);

// The slide's live effects over rect, Parallax depth included; the colour is the set's own when
// custom, else `accent`. Nothing without ids or for a rectangle under 2 pixels.
void draw_slide_live_effects(QPainter& g, const QRectF& rect,
                             const vemo::LiveEffectsChoice& effects, std::uint32_t accent, double t,
                             double d);

// One complete frame at t seconds of a slide lasting d seconds.
void draw_slide_frame(QPainter& g, const SlideTheme& theme, const QRectF& rect,
                      const QImage* picture, const vemo::LiveEffectsChoice& effects, double t,
                      double d);

} // namespace vemo::montage
