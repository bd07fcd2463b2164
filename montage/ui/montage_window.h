// The montage editor: one object per open editor, owned by the converter window. It owns its
// top-level frame (never a QObject child of the owner), the project with its undo history, the
// frame's timers and every worker slot; its destructor stops and joins every worker before
// anything they use is freed. User-interface thread only; workers reach it only by posting
// private events through the frame's mailbox.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/ui/montage_messages.h"
#include "montage/ui/montage_questions.h"
#include "montage/ui/montage_workers.h"
#include "montage/ui/timeline_geometry.h"
#include "platform/mailbox.h"

#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QAbstractButton;
class QEvent;
class QLabel;
class QObject;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QWidget;

namespace vemo::gui {

class MontageFrame;

// The page shown in the page panel.
enum SidePanelPage : int {
    kProjectPage = 0,
    kTimelinePage = 1,
    kTransitionsPage = 2,
    kTitlesPage = 3,
    kShapesPage = 4,
    kFiltersPage = 5,
    kAudioPage = 6,
    kOverlaysPage = 7,
    kExportPage = 8,
};

class MontageWindow {
public:
    static constexpr int kAutosaveTimer = 19795, kRecoveryTimer = 19796;
    static constexpr int kAutosaveIntervalMs = 30000, kRecoveryDelayMs = 250;
    static constexpr int kMinimumWidth = 900, kMinimumHeight = 720;
    static constexpr std::size_t kUndoLimit = 100;

    // Builds the object with default projects; creates no window. `owner` (may be null) receives
    // the closed event (QEvent::User + 6) and decides the first placement.
    explicit MontageWindow(QWidget* owner);
    // Never throws; returns only when no editor thread runs any more.
    ~MontageWindow();
    MontageWindow(const MontageWindow&) = delete;
    MontageWindow& operator=(const MontageWindow&) = delete;

    // Creates the editor frame over the owner's screen; false, logged, with nothing shown, when
    // it cannot be made (an exception while building counts as that). Call once.
    bool create();
    // Shows the frame normally, raises and activates it when it exists; otherwise nothing.
    void show();
    // Loads a project file; every failure is told by the editor itself. No result.
    void open_project(const std::filesystem::path& path);

    // The editor's keyboard shortcuts: true when a key press aimed at the editor window was
    // performed as a command, so the caller drops the event.
    bool pretranslate_key(QObject* target, QEvent* event);

    // The editor frame; null before create and once the frame is gone.
    QWidget* window() const;
    // Whether the frame exists and has not been closed.
    bool is_open() const;

    // Undo and change tracking. undo/redo do nothing on an empty stack.
    void undo();
    void redo();
    void reset_history();
    void update_undo_buttons();
    void update_window_title();
    // Every edit ends here: marks the project modified, updates the title and, outside a
    // gesture, takes the undo checkpoint.
    void on_project_changed();
    // Ends a gesture (nothing unless one is under way) and records it as one undo step.
    void commit_gesture();
    // The tail of a successful Open or New: the project in place, history reset, not modified.
    void install_project(MontageProject opened);
    // The tail of a successful Save: the current project is the saved state.
    void mark_saved();

    // Frame helpers.
    bool confirm_discard_changes();
    bool confirm_delete_keyframe();
    void set_busy_text(const QString& text);
    void update_filters_button();
    void update_translation_model_note();
    QWidget* page_list(int id) const;
    int current_page_list_id() const;
    void append_log(const QString& line);
    void end_canvas_drag();

    // Removes the autosave files; clears the autosave state.
    void reset_recovery_state();

    // The frame's handler: true when the event was handled (the frame then does nothing more).
    // Called only by the frame while `closing` is clear.
    bool window_proc(QEvent* event);

    // Questions are asked through this (a message box by default), so tests can answer them.
    Asker asker = default_asker();
    // While true, the editor does not offer to restore an autosaved project.
    bool suppress_recovery_offer = false;
    // When not empty, used as the work area in place of the owner's screen.
    QRect work_area_override;

    // A test seam: when set, create() calls it first; an exception from it fails the creation.
    static void (*create_seam)();

    // Identity and window.
    double context_paste_time = 0;
    QWidget* owner = nullptr;
    int dpi = 96;
    int page = kProjectPage;

    // Project and history.
    MontageProject project;
    MontageProject baseline;
    MontageProject saved;
    std::vector<MontageProject> undo_stack;
    std::vector<MontageProject> redo_stack;
    bool gesture_active = false;
    bool modified = false;
    bool closing = false;
    MontageProject autosaved;
    std::filesystem::path recovery_dir;
    bool autosave_error_reported = false;
    bool recovery_check_due = false;
    bool recovery_offered = false;

    // Frame layout.
    struct NavRow {
        QRect row;
        int kind = 0; // 0 New, 1 Open, 2 Save, 3 Save as, 4 show a page
        int page = 0;
        int label_text_id = 0;
        char32_t glyph = 0;
    };
    std::vector<NavRow> nav_rows;
    int nav_hover = -1;
    QRect nav_rect, canvas_rect, timeline_rect, page_panel_rect;

    // Child controls (made by the control Parts; null until then).
    QPointer<QWidget> canvas, timeline;
    QPointer<QAbstractButton> undo_button, redo_button, filters_button;
    std::array<QPointer<QAbstractButton>, 24> filter_checks{};
    QPointer<QWidget> clip_list, audio_list, overlay_list, graphic_list, transition_list,
        title_list;
    QPointer<QPlainTextEdit> export_log;
    QPointer<QLabel> status_label;
    QPointer<QWidget> model_picker;
    QPointer<QWidget> busy_overlay;
    QPointer<QLabel> busy_label;
    QPointer<QProgressBar> busy_progress;
    QPointer<QAbstractButton> busy_cancel;
    std::function<void()> busy_on_cancel;
    int title_tab = 0, graphic_tab = 0, path_detail_level = 5;
    bool path_draw_armed = false;

    // Selections.
    int sel_clip = -1, sel_title = -1, sel_audio = -1, sel_overlay = -1, sel_graphic = -1;
    int sel_transition_boundary = -1, sel_transition_index = -1;
    int sel_key_kind = 0, sel_key_item = -1;
    double sel_key_time = 0;

    // Playhead, playback and views.
    double playhead = 0;
    double timeline_extent = 0;
    int side_scroll_pos = 0, side_scroll_max = 0;
    bool playing = false;
    bool path_drawing = false, path_stroke_active = false;
    std::vector<QPointF> path_points;
    std::vector<std::size_t> path_stroke_starts;
    bool mouse_tracking = false;
    double preview_time = -1.0;
    bool exporting = false;
    std::atomic<bool> export_cancel{false};
    int export_stage = -1, export_permille = 0;
    int status_text_id = 194;
    bool status_is_warning = false;
    double timeline_zoom = 1.0, timeline_scroll = 0;

    // Worker state. Each worker sees only its shared record; the threads are joined by the
    // destructor before any member is freed.
    WorkerSlot preview, playback, waveform, thumbnail;
    std::thread export_thread;
    std::mutex export_mutex;
    bool export_result_ready = false;
    std::thread caption_thread;
    bool caption_running = false;
    bool caption_stop = false;
    std::atomic<bool> caption_cancel{false};
    std::mutex caption_mutex;
    int caption_detail = 0;        // guarded by caption_mutex
    QString caption_progress_text; // guarded by caption_mutex
    int caption_stage = 0, caption_permille = 0;
    double caption_position = -1.0;
    std::atomic<bool> caption_cancelling{false};
    std::thread model_download_thread, translation_download_thread;
    std::atomic<bool> model_download_cancel{false}, translation_download_cancel{false};
    std::mutex download_mutex;

    // The frame's mailbox: what workers post to. Empty before create; detached once closing.
    platform::Mailbox mailbox;
    QTimer* autosave_timer = nullptr; // owned by the frame
    QTimer* recovery_timer = nullptr; // owned by the frame

    // ---- timeline: geometry, view state and edit operations ----
    // View state beside timeline_zoom, timeline_scroll, playhead and timeline_extent above. The
    // range is kept with range_start <= range_end, both 0 once cleared; the range clipboard is
    // the copied part of the project shifted to start at 0, untouched by undo and redo.
    bool range_active = false;
    double range_start = 0, range_end = 0;
    bool range_clip_valid = false;
    MontageProject range_clip;
    double range_clip_length = 0;
    // Multi-selections of the page lists (row indexes); transition_rows maps a row of the
    // transition list to its transition.
    std::set<int> multi_clips, multi_titles, multi_transitions;
    std::vector<TransitionRow> transition_rows;
    // The item the timeline gesture works on (for a transition move, its source boundary) and
    // the time under the pointer at its press (for a range selection, the snapped anchor).
    int drag_item = -1;
    double drag_start_time = 0;
    // Row heights and vertical scroll shared by every montage window of the program: the entry
    // point hands its one instance; until then the window's own serves.
    TimelineRowState own_timeline_row_state;
    TimelineRowState* timeline_row_state = &own_timeline_row_state;
    // How many times set_status ran, so a caller can tell whether an action reported anything.
    int status_changes = 0;

    // n device-independent pixels at the window's dpi.
    int dip(int n) const;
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

    // The status line: shows the text, remembers it and logs it.
    void set_status(int text_id, bool is_warning);
    // Side-page refreshes the timeline asks for; they do nothing until those pages land.
    void update_time_label() {}
    void refresh_keyframe_controls() {}
    void refresh_clip_list() {}
    void refresh_transition_list() {}
    void refresh_title_inspector() {}
    void refresh_graphic_inspector() {}

    // ---- child controls ----
    // Every control the editor made, in creation order (also the tab order); `page` is the
    // side-panel page, -1 for the header strip. Captions and value read-outs have id 0.
    enum class ControlKind {
        label,
        button0,
        button1,
        button2,
        check,
        combo,
        multi,
        edit,
        text,
        list,
        gallery,
        slider,
        value,
        static_text,
        progress,
        canvas,
        timeline,
    };
    struct ChildControl {
        int id = 0;
        ControlKind kind = ControlKind::label;
        int page = -1;
        QPointer<QWidget> widget;
        QPointer<QLabel> label; // the caption made just before the control, if any
        QPointer<QLabel> value; // a slider's value read-out, if any
    };
    std::vector<ChildControl> child_controls;
    // The control with that id; null when it was not made (or id is 0).
    QWidget* control(int id) const;
    // Its record; null when it was not made.
    const ChildControl* child_control(int id) const;
    // "label", "button0" ... "timeline": the kind as the developer tool prints it.
    static const char* control_kind_name(ControlKind kind);
    // The floating Filters panel (owned by the frame), its search box 508 and options panel 506.
    QPointer<QWidget> filters_panel, filter_search, filter_options;
    // Time read-out 407, clip information text, export stage and remaining-time texts.
    QPointer<QLabel> time_label, clip_info_label, export_stage_label, export_remaining_label;
    QPointer<QProgressBar> export_progress;
    // The editor's fonts, made again by create_fonts.
    QFont font_normal, font_semibold, font_mono, font_small, font_icons;
    // Creates every control once (called by create()), fills the fixed combos, then the fonts.
    // Throws std::bad_alloc only; a control that cannot be made stays null.
    void create_child_controls();
    void create_fonts();
    // `text_id`'s text, two spaces and "(hint)" as the control's tooltip. Nothing for null.
    void add_tooltip(QWidget* control, int text_id, const QString& hint);

    // ---- owner-drawn controls and busy overlay ----
    // Busy overlay (see montage/ui/busy_overlay.h): shows it with `text` and the Cancel action
    // (empty: no Cancel); hides it again. Nothing without a frame.
    void show_busy_overlay(const QString& text, std::function<void()> on_cancel);
    void hide_busy_overlay();

private:
    // Moves the newest snapshot of `from` into the project and the project onto `to`.
    void step_history(std::vector<MontageProject>& from, std::vector<MontageProject>& to);

    friend class MontageFrame;

    void checkpoint();
    void place_frame();
    void on_timer(int id);
    void handle_close();
    void on_frame_destroyed();
    bool handle_private(int n, QEvent* event);
    bool handle_key(QEvent* event);
    bool handle_wheel(QEvent* event);
    void handle_mouse_move(const QPoint& pos);
    void paint_frame();
    void stop_all_workers();

    // Operations of later parts: until they land they do nothing.
    void layout() {}
    void position_busy_overlay();
    void refresh_after_change() {}
    void request_preview_frame() {}
    void on_preview_frame_ready() {}
    void show_page(int p) { page = p; }
    void stop_playback();
    void stop_preview_worker();
    void autosave() {}
    void offer_recovery() {}
    void cancel_caption_job();
    void update_caption_progress() {}
    void on_nav_rail_click(const QPoint&) {}
    void insert_media_at_playhead(const std::vector<std::filesystem::path>&) {}
    void select_all_in_list(int) {}
    void delete_selected_in_list(int) {}
    void delete_selected_keyframe() {}
    void show_filters_dropdown(bool, bool) {}

    QPointer<MontageFrame> frame_;
};

} // namespace vemo::gui
