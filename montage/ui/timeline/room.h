// timeline/: the editor's timeline room: its view (zoom, scroll, rows), the range, the gesture
// state, the playhead moves, the range and clip edits and the timeline view's input handling.
//
// It reaches the editor through the shared state, the editor host and the pages' interface
// (controls/editor_host.h), handed in when the window is made. User-interface thread only.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/ui/controls/editor_host.h"
#include "montage/ui/timeline/drag_state.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/timeline/range_state.h"
#include "montage/ui/workers/meter_state.h"
#include "montage/ui/workers/slot.h"
#include "montage/ui/workers/state.h"
#include "shell/text_id.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QPoint;
class QWidget;

namespace vemo::gui {

class TimelineRoom {
public:
    TimelineRoom(EditorHost& host, EditorContext& editor, EditorPages& pages)
        : host(host), editor(editor), pages(pages) {}
    TimelineRoom(const TimelineRoom&) = delete;
    TimelineRoom& operator=(const TimelineRoom&) = delete;

    // The visible span: zoom (1: the whole project) and the time at the left of the track area.
    double timeline_zoom = 1.0, timeline_scroll = 0;
    // The selected range and the range clipboard (timeline/range_state.h).
    TimelineRange range;
    // The item the timeline gesture works on (for a transition move, its source boundary) and
    // the time under the pointer at its press (for a range selection, the snapped anchor).
    int drag_item = -1;
    double drag_start_time = 0;
    // Row heights and vertical scroll shared by every montage window of the program: the entry
    // point hands its one instance; until then the window's own serves.
    TimelineRowState own_timeline_row_state;
    TimelineRowState* timeline_row_state = &own_timeline_row_state;
    // Where the context menu's Paste inserts: the frame under its right click.
    double context_paste_time = 0;
    // Gesture state of the timeline view (timeline/drag_state.h).
    TimelineDragState timeline_drag;
    // Runs the timeline's context menu (a QMenu) at a screen point and returns the chosen item's
    // id, 0 for none; unset: the menu's own exec. Tests answer here.
    std::function<int(QWidget& menu, const QPoint& global)> timeline_menu_runner;
    bool page_list_keys_installed = false;

    // The timeline's client size: the timeline window's, else its rectangle in the frame.
    QSize timeline_client_size() const;
    TimelineMetrics timeline_layout() const;
    TimelineRect timeline_track_area() const;
    TimelineAxis timeline_axis() const;

    // View (never fail).
    double timeline_total_seconds() const;
    double timeline_visible_seconds() const;
    void clamp_timeline_view();
    void set_timeline_zoom(double zoom, double anchor_time, double anchor_fraction);
    // Keeps the time under x in place; around the playhead when x lies outside the track area
    // (-1: no pointer).
    void zoom_timeline_at(double zoom, int x);
    int timeline_x_of_time(double t, const TimelineRect& track_area) const;
    double timeline_time_at_x(int x, const TimelineRect& track_area) const;
    TimelineRect timeline_button_rect(int i) const;
    TimelineRect timeline_overview_rect() const;

    // Lanes of rows 2, 7, 8 and 9: one lane each.
    std::vector<int> assign_track_lanes(int row, int& lanes) const;
    // True when a row's extra height changed.
    bool update_track_lane_heights();
    bool is_in_item_lane(int row, std::size_t item, int y) const;

    // Playhead: set_playhead stops playback and asks for a preview frame when the move is more
    // than 1/60 s; seek_snapped also scrolls a zoomed view to it.
    void set_playhead(double t);
    void seek_snapped(double t);

    // Clip timing and selection tests.
    double clip_start_time(std::size_t i) const;
    std::size_t clip_index_at(double t) const;
    double clip_source_time(std::size_t i, double t) const;
    bool is_clip_selected(int i) const;
    bool is_title_selected(int i) const;
    bool is_transition_selected(int boundary) const;
    // The audio, overlay and graphic rows' selections: the primary or a multi-selected row.
    bool is_audio_selected(int i) const;
    bool is_overlay_selected(int i) const;
    bool is_graphic_selected(int i) const;

    // The range selection a ruler drag makes: the press (false, nothing changed, on a project of
    // 0 s), each move, the release.
    bool start_range_selection(double t);
    void drag_range_selection(double t);
    void finish_range_selection();

    // Edit operations: each is one undo step and reports its outcome in the status line; a
    // refusal changes nothing.
    void clear_range();
    void copy_range();
    void cut_range(bool close_gap);
    void remove_range(bool close_gap);
    void paste_range(double at); // at the playhead when at < 0
    void move_selected_clip(int delta);
    void set_in_out_at_playhead(bool set_in);
    void split_audio_clip_at_playhead();
    void split_clip_at_playhead();

    // Moves the selected timeline keyframe to time t; false when there is none there.
    bool drag_selected_keyframe(double t);
    // Moves the selected transition from boundary drag_item to another; false when refused.
    bool move_selected_transition(int to_boundary);

    // The timeline's mouse and key handling in client coordinates of the timeline view.
    void timeline_left_press(int x, int y, bool shift, bool ctrl);
    void timeline_mouse_move(int x, int y);
    void timeline_left_release(int x);
    // The grab ended without a release: commits what the gesture changed, drops a pending move.
    void timeline_lost_capture();
    void timeline_right_click(int x, const QPoint& global);
    void timeline_middle_press(int x);
    void timeline_middle_release();
    // n notches (a real: touchpads send fractions); horizontal for the sideways wheel.
    void timeline_wheel(int x, double n, bool horizontal, bool shift, bool ctrl);
    // True when the key was the timeline's.
    bool timeline_key(int key, bool shift, bool ctrl);
    // Qt::CursorShape for the pointer at (x, y) while no gesture runs.
    int timeline_hover_cursor(int x, int y) const;
    void show_timeline_context_menu(const QPoint& global);
    // Ctrl+A and Delete on the six page lists, before any other filter of theirs (idempotent).
    void install_page_list_keys();
    bool page_list_key(int list_id, int key, bool ctrl);

    // The editor this room belongs to: its host, its shared state and the side panel's pages.
    EditorHost& host;
    EditorContext& editor;
    EditorPages& pages;
};

} // namespace vemo::gui
