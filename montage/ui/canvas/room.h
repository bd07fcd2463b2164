// The canvas room: the picture the canvas shows, its drag gestures, hand-drawn motion paths, the
// in-place text editor and the pictures of image graphics, with the painting and input over them.
//
// It reaches the editor through the shared state, the editor host and the pages' interface
// (controls/editor_host.h), handed in when the window is made. User-interface thread only.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/ui/controls/editor_host.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

class QPainter;
class QWidget;

namespace vemo::gui {

class CanvasRoom {
public:
    CanvasRoom(EditorHost& host, EditorContext& editor, EditorPages& pages)
        : host(host), editor(editor), pages(pages) {}
    CanvasRoom(const CanvasRoom&) = delete;
    CanvasRoom& operator=(const CanvasRoom&) = delete;

    // The canvas geometry (see montage/ui/canvas/geometry.h for the pure arithmetic): the
    // canvas's client size (its widget's, else its rectangle in the frame), the preview fitted
    // into it, the project frame inside that, and the boxes of graphics and title texts.
    QSize canvas_client_size() const;
    QRect preview_fit_rect() const;
    QRect project_frame_rect() const;
    QRect graphic_rect(const Graphic& state) const;
    QRect title_text_rect(const Title& title, const TitleKeyframe& state, double local_time) const;
    // Paints the whole canvas of `size` (see montage/ui/canvas/paint.cpp). Never throws.
    void paint_canvas(QPainter& painter, QSize size);
    void draw_graphic_on_canvas(QPainter& painter, const Graphic& graphic, bool selected);
    // Pictures of image graphics, loaded once per path; a failed load is not kept.
    std::map<std::filesystem::path, QImage> image_cache;

    // Gesture state of the canvas; one press-drag-release is one undo step.
    enum CanvasHandle : int { kCanvasBody = -1, kCanvasRotationKnob = 4 };
    bool graphic_drag = false, graphic_resize = false;
    int graphic_handle = -1, graphic_drag_index = -1;
    QPoint graphic_drag_origin;
    QRect graphic_drag_rect;
    std::array<double, 4> graphic_drag_box{};
    double graphic_drag_rotation = 0;
    bool title_drag = false, title_resize = false;
    int title_handle = -1, title_drag_index = -1;
    QPoint title_drag_origin;
    QRect title_drag_rect;
    std::array<double, 2> title_drag_pos{0.5, 0.5};
    int title_drag_size = 64;
    double title_drag_rotation = 0;
    bool overlay_drag = false, overlay_resize = false, overlay_rotate = false;
    QPoint overlay_drag_origin;
    QRect overlay_drag_rect;                                    // preview pixels
    std::array<double, 3> overlay_drag_state{0.35, 0.65, 0.65}; // width, x, y
    double overlay_drag_rotation = 0;
    bool clip_rotate = false;
    double clip_drag_tilt = 0;
    bool framing_drag = false;
    QPoint drag_origin;
    double drag_start_angle = 0;
    // Set when the press before a double click stopped playback, so the double click does not
    // start it again.
    bool canvas_press_stopped_playback = false;
    // The canvas's mouse handling in its client coordinates (montage/ui/canvas/input.cpp);
    // shift is the state of the Shift key with the event.
    void canvas_left_press(QPoint p, bool shift);
    void canvas_mouse_move(QPoint p, bool shift);
    void canvas_left_release();
    // The grab ended without a release: every gesture ends as on release.
    void canvas_lost_capture();
    void canvas_double_click();
    // True when the right press was the canvas's (finishing a path, opening the editor).
    bool canvas_right_click(QPoint p);
    // Qt::CursorShape for the pointer at p while no gesture runs; -1 leaves the cursor alone.
    int canvas_hover_cursor(QPoint p) const;
    // Sets the selected title's place and size at the playhead (keyframe too when it has any).
    void set_title_placement(double x, double y, int size);

    // The in-place text editor 590 over a graphic, and hand-drawn motion paths
    // (montage/ui/canvas/inline_edits.cpp).
    int inline_edit_graphic = -1;
    void begin_inline_edit(int graphic);
    void commit_inline_edit(bool cancel);
    // A motion path being drawn for the selected title: its points in frame fractions and where
    // each stroke starts. When armed, finishing the path asks for the writing cursor.
    bool path_drawing = false, path_stroke_active = false;
    std::vector<QPointF> path_points;
    std::vector<std::size_t> path_stroke_starts;
    bool path_draw_armed = false;
    void finish_motion_path();
    // Asks for the writing cursor after a drawn path (the writing-cursor dialog by default);
    // true on OK with `cursor` changed. Tests answer here.
    std::function<bool(QString& cursor)> writing_cursor_runner;

    // The editor this room belongs to: its host, its shared state and the side panel's pages.
    EditorHost& host;
    EditorContext& editor;
    EditorPages& pages;
};

} // namespace vemo::gui
