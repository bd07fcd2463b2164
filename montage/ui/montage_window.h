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
#include "platform/mailbox.h"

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

    // ---- child controls ----

    // ---- owner-drawn controls and busy overlay ----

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
    void position_busy_overlay() {}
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
