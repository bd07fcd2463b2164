// The canvas's mouse: selecting titles, graphics and overlays by clicking them, moving,
// resizing and turning them, panning and turning the clip under the playhead, hand-drawn path
// strokes, the in-place editor's right click and playback by double click. Every gesture sets
// gesture_active at its press and commits at its release (or lost grab): one undo step.
#include "montage/ui/canvas/input.h"
#include "montage/model/graphic_animation.h"
#include "montage/model/keyframes.h"
#include "montage/model/normalise.h"
#include "montage/model/timeline.h"
#include "montage/ui/canvas/geometry.h"
#include "montage/ui/canvas/room.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/frame_helpers.h"
#include "montage/ui/timeline/geometry.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

// Counts the points of all strokes together. At this number a new press is ignored.
constexpr std::size_t kMaxPathPoints = 65536;
// Distance from an item's top edge to its turning knob in DIP; overlays need it converted to
// preview pixels as well.
constexpr int kCanvasKnobStem = 26;

// A selected or dragged index can be -1 or outlast its item, so each handler tests it again before
// use.
template <typename List> bool valid_at(const List& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size();
}

// Half the length of one frame in seconds, about 0.0167 at 30 fps. Keyframe writes use it as
// slack, so a playhead this close to an item's end still counts as on it.
double half_frame(const MontageProject& p) {
    return 0.5 / std::clamp(p.fps, 1.0, 120.0);
}

// The reach is a square, not a circle: with a tolerance of 8, a point 8 across and 8 down still
// counts.
bool near(QPoint a, QPoint b, int tolerance) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

QPoint rect_centre_point(const QRect& r, double& cx, double& cy) {
    // cx and cy keep the half pixel that turning needs, while the returned point drops it: a
    // rectangle 5 wide at 0 gives cx = 2.5 and x = 2.
    cx = (r.x() + rect_right(r)) * 0.5;
    cy = (r.y() + rect_bottom(r)) * 0.5;
    return {static_cast<int>(cx), static_cast<int>(cy)};
}

// The four corners in handle order: top-left, top-right, bottom-left, bottom-right.
std::array<QPoint, 4> corners(const QRect& r) {
    return {QPoint(r.x(), r.y()), QPoint(rect_right(r), r.y()), QPoint(r.x(), rect_bottom(r)),
            QPoint(rect_right(r), rect_bottom(r))};
}

// The index becomes the handle given to graphic_corner_box, so the order of corners() must match
// its cases. The point must already be turned back into the upright rectangle. On a rectangle so
// small that the reaches overlap, the first corner wins.
int corner_hit(const QRect& r, QPoint p, int tolerance) {
    const auto c = corners(r);
    for (int i = 0; i < 4; ++i)
        if (near(p, c[static_cast<std::size_t>(i)], tolerance))
            return i;
    return -1;
}

// The knob above the top centre, turned with the item.
QPoint knob_point(const QRect& r, int stem, double rotation) {
    double cx = 0, cy = 0;
    rect_centre_point(r, cx, cy);
    // The upright knob is turned about the unrounded centre, so it follows the item's top edge:
    // with the top at 100 and a stem of 26 it starts at y = 74.
    return rotate_point(QPoint(static_cast<int>(cx), r.y() - stem), cx, cy, rotation);
}

void grab(CanvasRoom& w) {
    // A hidden canvas cannot hold the pointer; its presses still run the gesture.
    if (w.editor.canvas && w.editor.canvas->isVisible())
        w.editor.canvas->grabMouse();
}

void release(CanvasRoom& w) {
    // Lets go only of a grab the canvas itself holds. The release handler clears its drag flags
    // before calling this, so a canvas_lost_capture that follows does not commit a second time.
    if (w.editor.canvas && QWidget::mouseGrabber() == w.editor.canvas)
        w.editor.canvas->releaseMouse();
}

void set_cursor(CanvasRoom& w, Qt::CursorShape shape) {
    if (w.editor.canvas)
        w.editor.canvas->setCursor(shape);
}

void invalidate(CanvasRoom& w) {
    if (w.editor.canvas)
        w.editor.canvas->update();
}

void invalidate_timeline(CanvasRoom& w) {
    if (w.editor.timeline)
        w.editor.timeline->update();
}

// The pointer in preview pixels, as the worker's rectangles are given.
QPoint to_preview(const CanvasRoom& w, QPoint p) {
    // Each axis has its own scale: with a client 800 wide and a picture 400 wide, x = 300 becomes
    // 150. The floor of 1 covers a client without size.
    const QSize client = w.canvas_client_size();
    return {static_cast<int>(w.editor.canvas_picture.size.width() * static_cast<double>(p.x()) /
                             std::max(1, client.width())),
            static_cast<int>(p.y() * static_cast<double>(w.editor.canvas_picture.size.height()) /
                             std::max(1, client.height()))};
}

double project_aspect(const MontageProject& p) {
    return static_cast<double>(p.width) / std::max(1, p.height);
}

bool overlay_live(const CanvasRoom& w) {
    // The stored overlay_rect describes overlay_index alone, so the selected overlay may be
    // dragged by it only while the two agree. The end time is exclusive here, whereas titles and
    // graphics still count at their end.
    if (w.editor.selection.overlay != w.editor.canvas_picture.overlay_index ||
        !valid_at(w.editor.project.video_overlays, w.editor.selection.overlay))
        return false;
    const VideoOverlay& o =
        w.editor.project.video_overlays[static_cast<std::size_t>(w.editor.selection.overlay)];
    return o.start <= w.editor.playhead && w.editor.playhead < o.start + overlay_length(o);
}

// Keyframe writes at the playhead: the state at the clamped local time, changed and upserted.
template <typename Change> void write_graphic_keyframe(CanvasRoom& w, Graphic& g, Change change) {
    // A playhead outside the graphic writes at its nearer end. The floor of 0.001 keeps the upper
    // limit above the lower one when the graphic has no length.
    const double t = std::clamp(w.editor.playhead - g.start, 0.0, std::max(g.end - g.start, 0.001));
    // The whole state at t is taken first, so whatever `change` leaves alone goes into the
    // keyframe with the value it has at that moment.
    GraphicKeyframe kf = graphic_keyframe_at(g, t);
    kf.time = t;
    change(kf);
    upsert_keyframe(g.keyframes, std::move(kf), half_frame(w.editor.project));
}

template <typename Change> void write_overlay_place(CanvasRoom& w, VideoOverlay& o, Change change) {
    const double length = overlay_length(o);
    const double local = w.editor.playhead - o.start;
    const double half = half_frame(w.editor.project);
    // An overlay takes a keyframe only with the playhead inside its span, give or take half a
    // frame. For a length of 4 s at 25 fps, local 4.01 is written at 4, while 4.05 changes the
    // overlay's own values.
    if (!o.keyframes.empty() && local >= -half && local <= length + half) {
        const double t = std::clamp(local, 0.0, length);
        OverlayKeyframe kf = overlay_keyframe_at(o, t);
        kf.time = t;
        change(kf.width, kf.x, kf.y);
        upsert_keyframe(o.keyframes, std::move(kf), half);
    } else {
        // `change` gets the three values by reference in both branches, so the same lambda serves
        // an animated and a still overlay.
        change(o.width, o.x, o.y);
    }
}

} // namespace

void set_graphic_rect(CanvasRoom& w, int index, double x, double y, double width, double height) {
    if (!valid_at(w.editor.project.graphics, index))
        return;
    Graphic& g = w.editor.project.graphics[static_cast<std::size_t>(index)];
    // The limits are applied once, before either write, so the keyframe and the graphic itself
    // receive the same box.
    const GraphicBox box = clamped_graphic_box({g.x, g.y, g.width, g.height}, x, y, width, height);
    if (!g.keyframes.empty())
        write_graphic_keyframe(w, g, [&](GraphicKeyframe& kf) {
            kf.x = box.x;
            kf.y = box.y;
            kf.width = box.width;
            kf.height = box.height;
        });
    // The graphic's own values are written with or without keyframes. Nothing is announced here:
    // the caller reports the change and asks for a new frame.
    g.x = box.x;
    g.y = box.y;
    g.width = box.width;
    g.height = box.height;
}

void CanvasRoom::set_title_placement(double x, double y, int size) {
    if (!valid_at(editor.project.titles, editor.selection.title))
        return;
    Title& title = editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
    // Position and size are stored together, so a caller that means to change one of them passes
    // the other as it was at the press. Out-of-range values are pulled in, not refused.
    const double px = std::clamp(x, 0.0, 1.0), py = std::clamp(y, 0.0, 1.0);
    const int s = std::clamp(size, 8, 400);
    if (!title.keyframes.empty()) {
        // The span counts as at least 0.1 s, which leaves the clamp a valid range for a title
        // without length.
        const double t =
            std::clamp(editor.playhead - title.start, 0.0, std::max(title.end - title.start, 0.1));
        TitleKeyframe state = title_state_at(title, t);
        state.time = t;
        state.pos_x = px;
        state.pos_y = py;
        state.size = s;
        upsert_keyframe(title.keyframes, std::move(state), half_frame(editor.project));
    }
    title.pos_x = px;
    title.pos_y = py;
    title.size = s;
    // The project is put in order before anyone hears of the change, and `title` is not used after
    // this point.
    normalise_project(editor.project);
    host.on_project_changed();
    pages.refresh_title_inspector();
    invalidate(*this);
}

// Offers the press to one kind of target after another: items of other pages, graphics, the path
// being drawn, titles, the selected overlay, the clip's tilt knob and last the clip's framing.
// From the graphics on, the first taker records its drag state, grabs the mouse and returns, so
// the order of the blocks decides who wins where targets overlap.
void CanvasRoom::canvas_left_press(QPoint p, bool) {
    // Cleared at each press, so that canvas_double_click sees only what the latest press did.
    canvas_press_stopped_playback = false;
    if (editor.playing) {
        host.stop_playback();
        editor.playing = false;
        canvas_press_stopped_playback = true;
        pages.update_time_label();
    }
    const QRect frame = project_frame_rect();
    const double fw = frame.width(), fh = frame.height();

    if (!path_drawing) {
        // Clicking an item of another page switches to that page and selects it.
        bool hit = false;
        if (editor.page != kTitlesPage) {
            // Walking from the last title back lets the later one win where several overlap. The
            // page now open is left out because its own block below also handles knobs and
            // corners.
            for (int i = static_cast<int>(editor.project.titles.size()) - 1; i >= 0 && !hit; --i) {
                const Title& title = editor.project.titles[static_cast<std::size_t>(i)];
                const double t = editor.playhead - title.start;
                // Both ends of the title count. The negated form also skips a title whose time
                // comes out as NaN.
                if (!(t >= 0 && t <= title.end - title.start))
                    continue;
                const TitleKeyframe state = title_state_at(title, t);
                if (state.text.empty())
                    continue;
                const QRect r = title_text_rect(title, state, t);
                // The pointer is turned into the item's upright frame instead of turning the
                // rectangle, so a plain contains() is enough.
                if (!r.contains(rotate_about_rect_centre(p, r, title.rotation)))
                    continue;
                // Keeps the following groups from switching the page again. The press is not used
                // up: it runs on, and the blocks below can start a drag on the item just selected.
                hit = true;
                pages.show_page(kTitlesPage);
                editor.selection.title = i;
                pages.refresh_title_list();
                pages.refresh_title_inspector();
            }
        }
        if (!hit && editor.page != kShapesPage) {
            for (int i = static_cast<int>(editor.project.graphics.size()) - 1; i >= 0 && !hit;
                 --i) {
                const Graphic& g = editor.project.graphics[static_cast<std::size_t>(i)];
                if (!(g.start <= editor.playhead && editor.playhead <= g.end))
                    continue;
                const Graphic state = graphic_state_at(g, editor.playhead - g.start);
                const QRect r = graphic_rect(state);
                if (!r.contains(rotate_about_rect_centre(p, r, state.rotation)))
                    continue;
                hit = true;
                pages.show_page(kShapesPage);
                editor.selection.graphic = i;
                pages.refresh_graphic_inspector();
            }
        }
        if (!hit && editor.page != kOverlaysPage && editor.canvas_picture.size.width() > 0 &&
            editor.canvas_picture.size.height() > 0) {
            // The worker's overlay rectangles are in preview pixels, so the pointer is converted
            // before it is compared with them.
            const QPoint q = to_preview(*this, p);
            // The picture and the project can disagree on the number of overlays; the shorter list
            // bounds the walk and keeps both lookups valid.
            const int n = static_cast<int>(std::min(editor.project.video_overlays.size(),
                                                    editor.canvas_picture.overlay_rects.size()));
            for (int i = n - 1; i >= 0 && !hit; --i) {
                const QRect r = editor.canvas_picture.overlay_rects[static_cast<std::size_t>(i)];
                if (r.isEmpty())
                    continue;
                const double rot =
                    editor.project.video_overlays[static_cast<std::size_t>(i)].rotation;
                if (!r.contains(rotate_about_rect_centre(q, r, rot)))
                    continue;
                hit = true;
                pages.show_page(kOverlaysPage);
                editor.selection.overlay = i;
                // Index and rectangle are set together by hand, so overlay_live can already accept
                // this overlay further down and a drag can begin before the requested frame
                // arrives.
                editor.canvas_picture.overlay_index = i;
                editor.canvas_picture.overlay_rect = r;
                host.request_preview_frame();
            }
        }

        if (editor.page == kShapesPage) {
            const int tg = std::max(9, dip_at(9, editor.dpi));
            for (int i = static_cast<int>(editor.project.graphics.size()) - 1; i >= 0; --i) {
                const Graphic& g = editor.project.graphics[static_cast<std::size_t>(i)];
                if (!(g.start <= editor.playhead && editor.playhead <= g.end))
                    continue;
                const Graphic state = graphic_state_at(g, editor.playhead - g.start);
                const QRect r = graphic_rect(state);
                // -2 stands for no hit. Corners are 0 to 3, and the test handle >= 0 for resizing
                // relies on the knob and body constants being negative.
                int handle = -2;
                // Only the selected graphic offers its knob. The pointer is compared as it is,
                // because knob_point has already turned the knob with the item.
                if (i == editor.selection.graphic &&
                    near(p, knob_point(r, dip_at(kCanvasKnobStem, editor.dpi), state.rotation), tg))
                    handle = kCanvasRotationKnob;
                if (handle == -2) {
                    const QPoint q = rotate_about_rect_centre(p, r, state.rotation);
                    // Corners are tried before the body, so a press just inside a corner resizes
                    // instead of moving. Their reach also extends outside the rectangle, where
                    // contains() would fail.
                    const int corner = corner_hit(r, q, tg);
                    if (corner >= 0)
                        handle = corner;
                    else if (r.contains(q))
                        handle = kCanvasBody;
                }
                if (handle == -2)
                    continue;
                // An open editor is stored before the selection moves on; its text goes to the
                // graphic it was opened for, which need not be this one.
                if (inline_edit_graphic >= 0)
                    commit_inline_edit(false);
                editor.selection.graphic = i;
                pages.refresh_graphic_inspector();
                // The box, rectangle, rotation and angle are frozen here. canvas_mouse_move
                // computes each step from them and the whole travel since the press, so rounding
                // and clamping do not build up during the drag.
                graphic_drag = true;
                graphic_resize = handle >= 0;
                graphic_handle = handle;
                graphic_drag_index = i;
                graphic_drag_origin = p;
                graphic_drag_rect = r;
                graphic_drag_box = {state.x, state.y, state.width, state.height};
                graphic_drag_rotation = state.rotation;
                drag_start_angle = angle_from_center(p, r);
                editor.gesture_active = true;
                grab(*this);
                set_cursor(*this, handle == kCanvasRotationKnob ? Qt::CrossCursor
                                  : handle == kCanvasBody       ? Qt::SizeAllCursor
                                                                : Qt::SizeFDiagCursor);
                invalidate(*this);
                return;
            }
        }
    }

    if (path_drawing && valid_at(editor.project.titles, editor.selection.title) &&
        !frame.isEmpty()) {
        // A full path ignores the press before anything is changed, so no gesture is opened for
        // it.
        if (path_points.size() >= kMaxPathPoints)
            return;
        // Points are kept as fractions of the project frame, so they do not depend on the canvas
        // size. A press outside lands on the edge: x = 600 with a frame 400 wide at 100 gives 1.0.
        const double x = std::clamp((p.x() - frame.x()) / fw, 0.0, 1.0);
        const double y = std::clamp((p.y() - frame.y()) / fh, 0.0, 1.0);
        // Records the index the new point is about to get, so it must come before the point is
        // added. The first stroke's start at 0 is left out: strokes of 10 and 5 points leave just
        // 10.
        if (!path_points.empty())
            path_stroke_starts.push_back(path_points.size());
        path_points.emplace_back(x, y);
        path_stroke_active = true;
        editor.gesture_active = true;
        grab(*this);
        set_cursor(*this, Qt::CrossCursor);
        invalidate(*this);
        return;
    }
    // Everything below works on the preview picture, so without a clip or a picture the press ends
    // here.
    if (editor.project.clips.empty() || editor.canvas_picture.bitmap.isNull())
        return;

    if (editor.page == kTitlesPage && !path_drawing) {
        const int tt = std::max(8, dip_at(8, editor.dpi));
        // The selected title is tried first and keeps the press even where another one overlaps
        // it; the others follow from last to first.
        std::vector<int> candidates;
        if (valid_at(editor.project.titles, editor.selection.title))
            candidates.push_back(editor.selection.title);
        for (int i = static_cast<int>(editor.project.titles.size()) - 1; i >= 0; --i)
            if (i != editor.selection.title)
                candidates.push_back(i);
        for (const int i : candidates) {
            const Title& title = editor.project.titles[static_cast<std::size_t>(i)];
            const double t = editor.playhead - title.start;
            if (!(t >= 0 && t <= title.end - title.start))
                continue;
            const TitleKeyframe state = title_state_at(title, t);
            // A title without text can still be taken hold of when it has a path.
            if (state.text.empty() && state.path.empty())
                continue;
            const QRect r = title_text_rect(title, state, t);
            const QPoint q = rotate_about_rect_centre(p, r, title.rotation);
            int handle = -2;
            if (i == editor.selection.title) {
                // Knob and corners belong to the selected title alone; any other title can only be
                // taken by its body, which selects it and starts moving it in the same press.
                if (near(p, knob_point(r, dip_at(kCanvasKnobStem, editor.dpi), title.rotation), tt))
                    handle = kCanvasRotationKnob;
                else
                    handle = corner_hit(r, q, tt) >= 0 ? corner_hit(r, q, tt) : -2;
            }
            if (handle == -2 && r.contains(q))
                handle = kCanvasBody;
            if (handle == -2)
                continue;
            // The lists are refreshed only when the selection really changes, not at each press on
            // the same title.
            if (i != editor.selection.title) {
                editor.selection.title = i;
                pages.refresh_title_list();
                pages.refresh_title_inspector();
                invalidate_timeline(*this);
            }
            // The rotation comes from the title itself, where the drag writes it back, while
            // position and size below come from the state at the playhead, which is what the user
            // sees.
            title_drag_rotation = title.rotation;
            drag_start_angle = angle_from_center(p, r);
            title_drag = true;
            title_resize = handle >= 0;
            title_handle = handle;
            title_drag_index = i;
            title_drag_origin = p;
            title_drag_rect = r;
            title_drag_pos = {state.pos_x, state.pos_y};
            title_drag_size = state.size;
            editor.gesture_active = true;
            grab(*this);
            set_cursor(*this, handle == kCanvasRotationKnob ? Qt::CrossCursor
                              : handle == kCanvasBody       ? Qt::SizeAllCursor
                                                            : Qt::SizeFDiagCursor);
            invalidate(*this);
            return;
        }
    }

    QPoint q = to_preview(*this, p);
    // A press beside the picture counts as one on its edge. The limits include the full width and
    // height, so the exclusive right and bottom edges can still be reached.
    q.setX(std::clamp(q.x(), 0, editor.canvas_picture.size.width()));
    q.setY(std::clamp(q.y(), 0, editor.canvas_picture.size.height()));
    const int to = std::max(8, dip_at(12, editor.dpi));
    if (overlay_live(*this)) {
        const VideoOverlay& o =
            editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
        const QRect r = editor.canvas_picture.overlay_rect;
        const QSize client = canvas_client_size();
        // The stem is a length on the canvas but the overlay's rectangle is in preview pixels: 26
        // canvas pixels in a client 800 wide become 13 in a picture 400 wide.
        const int stem = static_cast<int>(std::lround(
            dip_at(kCanvasKnobStem, editor.dpi) *
            static_cast<double>(editor.canvas_picture.size.width()) / std::max(1, client.width())));
        const double cx = (r.x() + rect_right(r)) * 0.5, cy = (r.y() + rect_bottom(r)) * 0.5;
        const QPoint knob =
            rotate_point(QPoint((r.x() + rect_right(r)) / 2, r.y() - stem), cx, cy, o.rotation);
        // The knob comes first because it stands above the rectangle, where the contains() test
        // below would miss it.
        if (near(q, knob, to)) {
            overlay_drag = true;
            overlay_resize = false;
            overlay_rotate = true;
            overlay_drag_rect = r;
            overlay_drag_rotation = o.rotation;
            drag_start_angle = angle_from_center(q, r);
            editor.gesture_active = true;
            grab(*this);
            set_cursor(*this, Qt::CrossCursor);
            return;
        }
        const QPoint turned = rotate_about_rect_centre(q, r, o.rotation);
        if (r.contains(turned)) {
            overlay_drag = true;
            overlay_rotate = false;
            // An overlay has one resizing corner, the bottom right. The test runs on the
            // turned-back pointer and only inside the rectangle; a press elsewhere in it moves the
            // overlay.
            if (near(turned, QPoint(rect_right(r), rect_bottom(r)), to)) {
                overlay_resize = true;
                overlay_drag_origin = p;
                overlay_drag_rect = r;
                // The state at the press is the base for the whole resize. overlay_live has
                // already checked that the playhead lies inside the overlay.
                const OverlayKeyframe k = overlay_keyframe_at(o, editor.playhead - o.start);
                overlay_drag_state = {k.width, k.x, k.y};
                set_cursor(*this, Qt::SizeFDiagCursor);
            } else {
                overlay_resize = false;
                set_cursor(*this, Qt::SizeAllCursor);
            }
            // Moving uses drag_origin, which advances with every step, while resizing keeps its
            // own overlay_drag_origin fixed at the press.
            drag_origin = p;
            editor.gesture_active = true;
            grab(*this);
            return;
        }
    }
    const int clip = static_cast<int>(clip_index_at(editor.project, editor.playhead));
    if (editor.page == kTimelinePage && valid_at(editor.project.clips, clip)) {
        const double tilt = editor.project.clips[static_cast<std::size_t>(clip)].tilt;
        // The clip's knob lies inside the frame's top edge, where a press would otherwise begin a
        // pan, so it is tested first. `p` is used here, not `q`, because the frame is in client
        // pixels.
        if (near(p, rotation_handle_point(frame, tilt), to)) {
            editor.selection.clip = clip;
            pages.refresh_clip_list();
            clip_rotate = true;
            clip_drag_tilt = tilt;
            drag_start_angle = angle_from_center(p, frame);
            editor.gesture_active = true;
            grab(*this);
            set_cursor(*this, Qt::CrossCursor);
            invalidate(*this);
            return;
        }
    }
    // No other target took the press, so it pans the clip under the playhead. If there is none,
    // the earlier selection stays.
    editor.selection.clip = valid_at(editor.project.clips, clip) ? clip : editor.selection.clip;
    pages.refresh_clip_list();
    framing_drag = true;
    drag_origin = p;
    editor.gesture_active = true;
    grab(*this);
    set_cursor(*this, Qt::SizeAllCursor);
}

void CanvasRoom::canvas_mouse_move(QPoint p, bool shift) {
    const QRect frame = project_frame_rect();
    const double fw = frame.width(), fh = frame.height();
    // The drag flags are asked in a fixed order, and a handled drag returns from its own block.
    // Only a move without any drag goes on to choose a hover cursor.
    if (graphic_drag) {
        if (frame.isEmpty() || !valid_at(editor.project.graphics, graphic_drag_index))
            return;
        Graphic& g = editor.project.graphics[static_cast<std::size_t>(graphic_drag_index)];
        if (graphic_handle == kCanvasRotationKnob) {
            // The item turns by as much as the pointer has turned since the press, so it does not
            // jump to the pointer. With rotation 10, a press at 5 and the pointer now at 35 it
            // becomes 40, or 45 with shift.
            const double a = snap_angle(angle_from_center(p, graphic_drag_rect) +
                                            graphic_drag_rotation - drag_start_angle,
                                        shift);
            if (std::isfinite(a)) {
                // The angle goes into the keyframe at the playhead as well as the graphic, as
                // set_graphic_rect does with the box.
                if (!g.keyframes.empty())
                    write_graphic_keyframe(*this, g, [a](GraphicKeyframe& kf) { kf.rotation = a; });
                g.rotation = a;
            }
            set_cursor(*this, Qt::CrossCursor);
        } else if (graphic_handle == kCanvasBody) {
            const GraphicBox start{graphic_drag_box[0], graphic_drag_box[1], graphic_drag_box[2],
                                   graphic_drag_box[3]};
            // Pixels become frame fractions; the check for an empty frame above keeps fw and fh
            // from being zero.
            const GraphicBox box = graphic_moved_box(start, (p.x() - graphic_drag_origin.x()) / fw,
                                                     (p.y() - graphic_drag_origin.y()) / fh);
            set_graphic_rect(*this, graphic_drag_index, box.x, box.y, box.width, box.height);
            set_cursor(*this, Qt::SizeAllCursor);
        } else {
            // The pointer is turned back with the rectangle and rotation of the press. Using the
            // current ones would shift the centre of turning with every change of the box.
            const QPoint back =
                rotate_about_rect_centre(p, graphic_drag_rect, graphic_drag_rotation);
            const GraphicBox start{graphic_drag_box[0], graphic_drag_box[1], graphic_drag_box[2],
                                   graphic_drag_box[3]};
            const GraphicBox box = graphic_corner_box(
                start, graphic_handle, (back.x() - frame.x()) / fw, (back.y() - frame.y()) / fh);
            set_graphic_rect(*this, graphic_drag_index, box.x, box.y, box.width, box.height);
            set_cursor(*this, Qt::SizeFDiagCursor);
        }
        host.on_project_changed();
        host.request_preview_frame();
        invalidate(*this);
        return;
    }
    if (title_drag) {
        if (frame.isEmpty())
            return;
        if (title_handle == kCanvasRotationKnob) {
            if (valid_at(editor.project.titles, title_drag_index)) {
                // The rotation is stored in the title alone, with no keyframe, unlike the position
                // and size that go through set_title_placement.
                editor.project.titles[static_cast<std::size_t>(title_drag_index)].rotation =
                    snap_angle(angle_from_center(p, title_drag_rect) + title_drag_rotation -
                                   drag_start_angle,
                               shift);
                host.on_project_changed();
                host.request_preview_frame();
                invalidate(*this);
            }
            set_cursor(*this, Qt::CrossCursor);
        } else if (title_resize) {
            // The position of the press is passed along unchanged, so only the size follows the
            // pointer.
            set_title_placement(
                title_drag_pos[0], title_drag_pos[1],
                title_resize_size(title_drag_rect, title_drag_origin, p, title_drag_size));
            set_cursor(*this, Qt::SizeFDiagCursor);
        } else {
            // The whole travel is added to the position at the press: 100 pixels in a frame 1000
            // wide add 0.1.
            const double x =
                std::clamp((p.x() - title_drag_origin.x()) / fw + title_drag_pos[0], 0.0, 1.0);
            const double y =
                std::clamp((p.y() - title_drag_origin.y()) / fh + title_drag_pos[1], 0.0, 1.0);
            set_title_placement(x, y, title_drag_size);
            set_cursor(*this, Qt::SizeAllCursor);
        }
        return;
    }
    if (path_stroke_active) {
        if (!frame.isEmpty() && !path_points.empty()) {
            const double x = std::clamp((p.x() - frame.x()) / fw, 0.0, 1.0);
            const double y = std::clamp((p.y() - frame.y()) / fh, 0.0, 1.0);
            const QPointF last = path_points.back();
            // A new point needs a distance of 4 DIP from the last one, which keeps small jitters
            // out of the path. The fractions are scaled back to pixels first, so the distance is
            // the same in both directions.
            if (std::hypot(fw * (x - last.x()), fh * (y - last.y())) >= dip_at(4, editor.dpi)) {
                // Once the path is full, its last point follows the pointer instead, so the stroke
                // still ends where the mouse is let go.
                if (path_points.size() < kMaxPathPoints)
                    path_points.emplace_back(x, y);
                else
                    path_points.back() = QPointF(x, y);
            }
            invalidate(*this);
        }
        set_cursor(*this, Qt::CrossCursor);
        return;
    }
    if (clip_rotate && valid_at(editor.project.clips, editor.selection.clip)) {
        const double a =
            snap_angle(angle_from_center(p, frame) + clip_drag_tilt - drag_start_angle, shift);
        // The angle is folded into half a turn either way so that full turns do not pile up in the
        // tilt: 200 is stored as -160. Snapping comes before the folding.
        editor.project.clips[static_cast<std::size_t>(editor.selection.clip)].tilt =
            std::clamp(std::remainder(a, 360.0), -180.0, 180.0);
        host.on_project_changed();
        host.request_preview_frame();
        invalidate(*this);
        set_cursor(*this, Qt::CrossCursor);
        return;
    }
    if (overlay_drag) {
        const QSize client = canvas_client_size();
        const double sx =
            static_cast<double>(editor.canvas_picture.size.width()) / std::max(1, client.width());
        const double sy =
            static_cast<double>(editor.canvas_picture.size.height()) / std::max(1, client.height());
        if (overlay_rotate && valid_at(editor.project.video_overlays, editor.selection.overlay)) {
            // The angle at the press was measured in preview pixels against the same rectangle, so
            // the pointer is converted here too before the two are compared.
            const QPoint q(
                static_cast<int>(editor.canvas_picture.size.width() * static_cast<double>(p.x()) /
                                 std::max(1, client.width())),
                static_cast<int>(p.y() * static_cast<double>(editor.canvas_picture.size.height()) /
                                 std::max(1, client.height())));
            editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)]
                .rotation = snap_angle(angle_from_center(q, overlay_drag_rect) +
                                           overlay_drag_rotation - drag_start_angle,
                                       shift);
            host.on_project_changed();
            host.request_preview_frame();
            set_cursor(*this, Qt::CrossCursor);
            return;
        }
        // Checked again at each step, since the picture, the selection or the playhead may have
        // changed since the press.
        if (!overlay_rotate && overlay_live(*this)) {
            VideoOverlay& o =
                editor.project.video_overlays[static_cast<std::size_t>(editor.selection.overlay)];
            if (overlay_resize) {
                const OverlayPlace start{overlay_drag_state[0], overlay_drag_state[1],
                                         overlay_drag_state[2]};
                // Only the horizontal travel counts, measured from the press and turned into
                // preview pixels; the height follows from the proportions of the rectangle at the
                // press.
                const OverlayPlace next = overlay_resized(
                    editor.canvas_picture.size, project_aspect(editor.project),
                    (p.x() - overlay_drag_origin.x()) * sx, overlay_drag_rect, start);
                write_overlay_place(*this, o, [&](double& width, double& x, double& y) {
                    width = next.width;
                    x = next.x;
                    y = next.y;
                });
                set_cursor(*this, Qt::SizeFDiagCursor);
            } else {
                // Moving goes step by step: the state now at the playhead plus the travel since
                // the last move. That is why drag_origin is set to `p` afterwards; without it the
                // same travel would be added again.
                const OverlayKeyframe k = overlay_keyframe_at(o, editor.playhead - o.start);
                const OverlayPlace next = overlay_moved(
                    editor.canvas_picture.size, project_aspect(editor.project),
                    editor.canvas_picture.overlay_rect, (p.x() - drag_origin.x()) * sx,
                    (p.y() - drag_origin.y()) * sy, {k.width, k.x, k.y});
                // The width is left unnamed and untouched, so moving an overlay cannot change its
                // size.
                write_overlay_place(*this, o, [&](double&, double& x, double& y) {
                    x = next.x;
                    y = next.y;
                });
                drag_origin = p;
                set_cursor(*this, Qt::SizeAllCursor);
            }
            host.on_project_changed();
            host.request_preview_frame();
            return;
        }
    }
    if (framing_drag && valid_at(editor.project.clips, editor.selection.clip)) {
        Clip& clip = editor.project.clips[static_cast<std::size_t>(editor.selection.clip)];
        const double length = clip_length(clip);
        // Keyframe times count from the clip's own start on the timeline, so the playhead is
        // shifted by it before it is clamped to the clip's length.
        const double local =
            editor.playhead -
            clip_timeline_start(editor.project, static_cast<std::size_t>(editor.selection.clip));
        const double t = std::clamp(local, 0.0, length);
        const ClipKeyframe key = clip_keyframe_at(clip, t);
        // Starts from the pan at the playhead and adds the travel since the last step; drag_origin
        // advances below to match.
        const FramingPan pan = framing_panned(
            canvas_client_size(), editor.canvas_picture.source_aspect,
            editor.canvas_picture.frame_aspect, clip.fill_frame, key.zoom, {key.pan_x, key.pan_y},
            p.x() - drag_origin.x(), p.y() - drag_origin.y());
        const double half = half_frame(editor.project);
        // As with overlays, a keyframe is written only with the playhead on the clip or within
        // half a frame of it; otherwise the clip's own pan changes.
        if (!clip.keyframes.empty() && local >= -half && local <= length + half) {
            // Copying the state at t keeps the zoom and the other values as they are there; only
            // the pan is replaced.
            ClipKeyframe kf = key;
            kf.time = t;
            kf.pan_x = pan.pan_x;
            kf.pan_y = pan.pan_y;
            upsert_keyframe(clip.keyframes, std::move(kf), half);
        } else {
            clip.pan_x = pan.pan_x;
            clip.pan_y = pan.pan_y;
        }
        drag_origin = p;
        host.on_project_changed();
        host.request_preview_frame();
        set_cursor(*this, Qt::SizeAllCursor);
        return;
    }
    // A drag whose item can no longer be changed keeps its cursor and does not take on a hover
    // shape before the release.
    if (graphic_drag || title_drag || overlay_drag || clip_rotate || framing_drag)
        return;
    // A negative shape means that the cursor stays as it is.
    const int shape = canvas_hover_cursor(p);
    if (shape >= 0)
        set_cursor(*this, static_cast<Qt::CursorShape>(shape));
}

int CanvasRoom::canvas_hover_cursor(QPoint p) const {
    if (path_drawing)
        return Qt::CrossCursor; // the drawing mode keeps its cross over the whole canvas
    // Without a picture there is nothing to point at, and -1 tells the caller to leave the cursor
    // alone.
    if (editor.canvas_picture.bitmap.isNull())
        return -1;
    if (editor.page == kTitlesPage) {
        if (valid_at(editor.project.titles, editor.selection.title)) {
            const Title& title =
                editor.project.titles[static_cast<std::size_t>(editor.selection.title)];
            const double t = editor.playhead - title.start;
            if (t >= 0 && t <= title.end - title.start) {
                const TitleKeyframe state = title_state_at(title, t);
                // The same condition as at the press: a title without text still reacts if it has
                // a path.
                if (!state.text.empty() || !state.path.empty()) {
                    const QRect r = title_text_rect(title, state, t);
                    // Corners come before the body, in the order the press uses, so the cursor
                    // announces a resize where one would start.
                    if (corner_hit(r, p, std::max(8, dip_at(8, editor.dpi))) >= 0)
                        return Qt::SizeFDiagCursor;
                    if (r.contains(p))
                        return Qt::SizeAllCursor;
                }
            }
        }
        return Qt::PointingHandCursor;
    }
    if (editor.page == kShapesPage) {
        // Searched from the last graphic back, like the press, so of two overlapping graphics the
        // later one chooses the cursor.
        for (int i = static_cast<int>(editor.project.graphics.size()) - 1; i >= 0; --i) {
            const Graphic& g = editor.project.graphics[static_cast<std::size_t>(i)];
            if (!(g.start <= editor.playhead && editor.playhead <= g.end))
                continue;
            const QRect r = graphic_rect(g);
            if (corner_hit(r, p, dip_at(9, editor.dpi)) >= 0)
                return Qt::SizeFDiagCursor;
            if (r.contains(p))
                return Qt::SizeAllCursor;
        }
    }
    return Qt::PointingHandCursor;
}

// Each branch clears its flags, then gives up the mouse and then commits. With the flags already
// down, a canvas_lost_capture caused by the release finds nothing left to do.
void CanvasRoom::canvas_left_release() {
    if (graphic_drag) {
        graphic_drag = graphic_resize = false;
        graphic_handle = -1;
        release(*this);
        host.commit_gesture();
        pages.refresh_graphic_inspector();
        invalidate(*this);
        invalidate_timeline(*this);
    } else if (title_drag) {
        title_drag = title_resize = false;
        title_handle = -1;
        release(*this);
        host.commit_gesture();
        pages.refresh_title_inspector();
        invalidate(*this);
    } else if (path_stroke_active) {
        // A stroke ends without a commit: finish_motion_path commits once for all strokes of the
        // drawing.
        path_stroke_active = false;
        release(*this);
        invalidate(*this);
    } else {
        if (overlay_drag) {
            overlay_drag = overlay_resize = overlay_rotate = false;
            release(*this);
            host.commit_gesture();
            invalidate(*this);
        }
        if (clip_rotate) {
            clip_rotate = false;
            release(*this);
            host.commit_gesture();
            invalidate(*this);
        } else if (framing_drag) {
            framing_drag = false;
            release(*this);
            host.commit_gesture();
            pages.refresh_clip_inspector();
            invalidate(*this);
        }
    }
}

// Ends the same drags as canvas_left_release but without releasing the mouse, which is already
// gone. The tests are separate, so each flag that is still set is cleared, and the call does
// nothing after a normal release.
void CanvasRoom::canvas_lost_capture() {
    if (graphic_drag) {
        graphic_drag = graphic_resize = false;
        graphic_handle = -1;
        host.commit_gesture();
        pages.refresh_graphic_inspector();
        invalidate(*this);
        invalidate_timeline(*this);
    }
    if (title_drag) {
        title_drag = title_resize = false;
        title_handle = -1;
        host.commit_gesture();
        pages.refresh_title_inspector();
        invalidate(*this);
    }
    if (path_stroke_active) {
        // The drawing stays open: its undo step closes when the path is finished.
        path_stroke_active = false;
        invalidate(*this);
    }
    if (overlay_drag) {
        overlay_drag = overlay_resize = overlay_rotate = false;
        host.commit_gesture();
    }
    if (clip_rotate) {
        clip_rotate = false;
        host.commit_gesture();
    }
    if (framing_drag) {
        framing_drag = false;
        host.commit_gesture();
        pages.refresh_clip_inspector();
    }
}

void CanvasRoom::canvas_double_click() {
    if (editor.project.clips.empty())
        return;
    // Read and cleared at once, so the note serves a single double click.
    const bool press_stopped = canvas_press_stopped_playback;
    canvas_press_stopped_playback = false;
    if (editor.playing) {
        // The flag falls before the host is told to stop, so whatever the host calls back into
        // already sees playback as ended.
        editor.playing = false;
        host.stop_playback();
        pages.update_time_label();
        pages.refresh_keyframe_controls();
        host.request_preview_frame();
        invalidate_timeline(*this);
        return;
    }
    // The first press of this double click already stopped playback: that is what was asked.
    if (press_stopped)
        return;
    // Within 0.01 s of the end there is nothing left to play, so playback starts over: 9.995 s of
    // a 10 s project goes back to 0.
    if (editor.playhead >= project_duration(editor.project) - 0.01)
        editor.playhead = 0;
    host.start_playback();
}

// Returns true when the click was used. While a path is being drawn, the right button finishes it
// wherever the pointer is, before the page or the frame is looked at.
bool CanvasRoom::canvas_right_click(QPoint p) {
    if (path_drawing) {
        finish_motion_path();
        return true;
    }
    if (editor.page != kShapesPage || project_frame_rect().isEmpty())
        return false;
    // The last graphic in the list that lies under the pointer and shows at the playhead gets the
    // editor; begin_inline_edit then selects it and first stores an editor that is still open.
    for (int i = static_cast<int>(editor.project.graphics.size()) - 1; i >= 0; --i) {
        const Graphic& g = editor.project.graphics[static_cast<std::size_t>(i)];
        if (g.start <= editor.playhead && editor.playhead <= g.end && graphic_rect(g).contains(p)) {
            begin_inline_edit(i);
            return true;
        }
    }
    return false;
}

} // namespace vemo::gui
