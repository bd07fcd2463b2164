// window/: the editor object and what makes it one window: its frame, private messages, undo
// history, questions and the frame's event handling.
//
// The montage editor: one object per open editor, owned by the converter window. It owns its
// top-level frame (never a QObject child of the owner), the project with its undo history, the
// frame's timers and every worker slot; its destructor stops and joins every worker before
// anything they use is freed. User-interface thread only; workers reach it only by posting
// private events through the frame's mailbox.
#pragma once

#include "artist/drawing_state.h"
#include "montage/model/file_identity.h"
#include "montage/model/montage_project.h"
#include "montage/ui/canvas/room.h"
#include "montage/ui/captions/room.h"
#include "montage/ui/controls/busy_state.h"
#include "montage/ui/controls/child_control.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/editor_selection.h"
#include "montage/ui/controls/editor_view.h"
#include "montage/ui/dialogs/artist_dialog.h"
#include "montage/ui/dialogs/dialog_memory.h"
#include "montage/ui/dialogs/file_dialogs.h"
#include "montage/ui/dialogs/live_effects_dialog.h"
#include "montage/ui/dialogs/slide_dialog.h"
#include "montage/ui/dialogs/slide_state.h"
#include "montage/ui/layout/page_controls.h"
#include "montage/ui/panels/room.h"
#include "montage/ui/timeline/room.h"
#include "montage/ui/window/autosave_lock.h"
#include "montage/ui/window/export_job_state.h"
#include "montage/ui/window/files.h"
#include "montage/ui/window/questions.h"
#include "montage/ui/window/session.h"
#include "montage/ui/workers/messages.h"
#include "montage/ui/workers/meter_state.h"
#include "montage/ui/workers/slot.h"
#include "montage/ui/workers/state.h"
#include "platform/mailbox.h"
#include "shell/text_id.h"

#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QAbstractButton;
class QComboBox;
class QPainter;
class QEvent;
class QLabel;
class QObject;
class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QWidget;

namespace vemo::gui {

class MontageFrame;
class MontageWindow;

// The editor's slide dialog: show_slide_dialog over the window's colour picker (with the slide
// dialog's own custom colours), file picker and beep.
std::function<bool(QWidget* owner, montage::SlideDialogState& state)>
window_slide_dialog(MontageWindow& window);

// The editor window is one object: it owns the state its rooms share (EditorContext), is their
// host (EditorHost, controls/editor_host.h) and holds the rooms themselves.
class MontageWindow : public EditorContext, public EditorHost {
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
    QWidget* window() const override;
    // What the drawn controls read of this editor (its DPI, project, selections, playhead, frame).
    EditorView editor_view() const;
    // Whether the frame exists and has not been closed.
    bool is_open() const;

    // Undo and change tracking. undo/redo do nothing on an empty stack.
    void undo() override;
    void redo() override;
    void reset_history();
    void update_undo_buttons() override;
    void update_window_title() override;
    // Every edit ends here: marks the project modified, updates the title and, outside a
    // gesture, takes the undo checkpoint.
    void on_project_changed() override;
    // Ends a gesture (nothing unless one is under way) and records it as one undo step.
    void commit_gesture() override;
    // The tail of a successful Open or New: the project in place, history reset, not modified.
    void install_project(MontageProject opened);
    // The tail of a successful Save: the current project is the saved state.
    void mark_saved();

    // Frame helpers.
    bool confirm_discard_changes();
    bool confirm_delete_keyframe() override;
    void set_busy_text(const QString& text) override;
    void update_filters_button() override;
    QWidget* page_list(int id) const override;
    int current_page_list_id() const override;
    void append_log(const QString& line);
    void end_canvas_drag() override;

    // Removes the autosave files; clears the autosave state.
    void reset_recovery_state();

    // The program ending with this editor open (the converter window closed, File > Exit) asks
    // what closing the editor would lose: a running export or caption job its stop question
    // first, then unsaved changes the discard question. True when the program may end; nothing
    // has changed yet, so a No to a later question of the caller keeps everything.
    bool may_quit();
    // After may_quit's true: the running work is told to stop and the recovery files go, as the
    // editor's own close does; the caller then deletes the object.
    void end_for_quit();
    // Before the windows are rebuilt in another language: the document is carried over, so only
    // running work, which cannot be, is asked about (its stop question). True when the rebuild
    // may go on; what runs then stops when this editor is deleted.
    bool may_rebuild();
    // A quit signal ends the program without a question: unsaved changes go to the recovery
    // folder now, so the next start offers them.
    void save_recovery_for_exit();
    // The document with its history, selection and view, for an editor built in its place; and
    // that record put into a freshly created editor (before its recovery offer is due).
    EditorSession take_session();
    void restore_session(EditorSession session);

    // The frame's handler: true when the event was handled (the frame then does nothing more).
    // Called only by the frame while `closing` is clear.
    bool window_proc(QEvent* event);

    // Questions are asked through this (a message box by default), so tests can answer them.
    Asker asker = default_asker();
    // File dialogs likewise: file_picker, the shared state's (default_file_picker until replaced).
    // While true, the editor does not offer to restore an autosaved project.
    bool suppress_recovery_offer = false;
    // When not empty, used as the work area in place of the owner's screen.
    QRect work_area_override;

    // A test seam: when set, create() calls it first; an exception from it fails the creation.
    static void (*create_seam)();

    // The editor's rooms, each over this window as its host and shared state; the timeline, the
    // canvas and the captions refresh the side panel's pages through panels_room, which works
    // with the canvas and timeline rooms.
    TimelineRoom timeline_room{*this, *this, panels_room};
    CanvasRoom canvas_room{*this, *this, panels_room};
    CaptionsRoom captions_room{*this, *this, panels_room};
    PanelsRoom panels_room{*this, *this, canvas_room, timeline_room};

    // Identity and window.
    QWidget* owner = nullptr;

    // History (the document itself is the shared state's).
    MontageProject baseline;
    MontageProject saved;
    std::vector<MontageProject> undo_stack;
    std::vector<MontageProject> redo_stack;
    MontageProject autosaved;
    std::filesystem::path recovery_dir;
    bool autosave_error_reported = false;
    bool recovery_check_due = false;
    bool recovery_offered = false;
    // Whether the recovery folder held a copy when this editor claimed it: only such a copy is
    // a previous session's. Until it has been offered, autosave does not write over it.
    bool recovery_found_at_claim = false;

    // Frame layout.
    struct NavRow {
        QRect row;
        int kind = 0; // 0 New, 1 Open, 2 Save, 3 Save as, 4 show a page
        int page = 0;
        TextId label_text_id{};
        char32_t glyph = 0;
    };
    std::vector<NavRow> nav_rows;
    int nav_hover = -1;
    QRect nav_rect, page_panel_rect;

    // Child controls of the window's own (made by create_controls right after the frame; null
    // before); the ones the rooms use are the shared state's.
    QPointer<QAbstractButton> undo_button, redo_button;
    QPointer<QPlainTextEdit> export_log;

    // The side panel's scroll limits (the positions are the panels room's).
    int side_scroll_max = 0, form_scroll_max = 0;
    bool mouse_tracking = false;
    // The export job (window/export_job_state.h).
    ExportJobState export_job;

    // Worker state. Each worker sees only its shared record; the threads are joined by the
    // destructor before any member is freed.
    WorkerSlot preview, playback, waveform, thumbnail;

    QTimer* autosave_timer = nullptr; // owned by the frame
    QTimer* recovery_timer = nullptr; // owned by the frame

    // How many times set_status ran, so a caller can tell whether an action reported anything.
    int status_changes = 0;

    // ---- the rooms' host (controls/editor_host.h) ----
    // Most of the host is the window's own functions declared in their blocks; these are the
    // ones it puts in its own words for the rooms. n device-independent pixels at the window's
    // dpi; the status line (shows the text, remembers it and logs it); the busy overlay's bar
    // (0..1000, negative: a marquee); the Stop/Continue question over `over`, asked through
    // asker; a page list's selection change, dispatched as its click; an OK box through teller;
    // whether the thumbnail worker has started.
    int dip(int n) const override;
    void set_status(TextId text_id, bool is_warning) override;
    void set_busy_progress(int value) override;
    bool confirm_cancel(QWidget* over, const QString& caption) override;
    void notify_list_selection(int id) override;
    void show_message_box(const QString& caption, const QString& text, bool error) override;
    bool thumbnail_worker_started() const override;

    // ---- child controls ----
    // Every control the editor made is in child_controls (the shared state's), in creation
    // order (also the tab order); `page` is the side-panel page, -1 for the header strip.
    // Captions and value read-outs have id 0.
    using ControlKind = gui::ControlKind;
    using ChildControl = gui::ChildControl;
    // The control with that id; null when it was not made (or id is 0).
    QWidget* control(int id) const override;
    // Its record; null when it was not made.
    const ChildControl* child_control(int id) const override;
    // "label", "button0" ... "timeline": the kind as the developer tool prints it.
    static const char* control_kind_name(ControlKind kind);
    // The export stage and remaining-time texts.
    QPointer<QLabel> export_stage_label, export_remaining_label;
    QPointer<QProgressBar> export_progress;
    // Creates every control once (called by create()), fills the fixed combos, then the fonts.
    // Throws std::bad_alloc only; a control that cannot be made stays null.
    void create_child_controls();
    void create_fonts();
    // `text_id`'s text, two spaces and "(hint)" as the control's tooltip. Nothing for null.
    void add_tooltip(QWidget* control, TextId text_id, const QString& hint);

    // ---- owner-drawn controls and busy overlay ----
    // Busy overlay (see montage/ui/window/busy_overlay.h): shows it with `text` and the Cancel
    // action (empty: no Cancel); hides it again. Nothing without a frame.
    void show_busy_overlay(const QString& text, std::function<void()> on_cancel) override;
    void hide_busy_overlay() override;

    // ---- layout ----
    // Lays the frame out again now (what a resize does); for callers outside the frame.
    // Nothing before create().
    void relayout() override;
    // The Shapes and images page: with place false only measures its content height in `area`;
    // with place true also moves its controls, shifted up by `scroll`. Until that page's code
    // lands it places nothing and measures side_panel_height_seam.
    int layout_side_panel(const QRect& area, int scroll, bool place);
    // Places the floating Filters panel under the Filters button 507 (above it near the bottom of
    // the work area), inside the monitor's work area (work_area_override when set). Nothing
    // without the button or the panel.
    void place_filters_panel() override;
    // The current page's scroll position and its limit: the Shapes and images page keeps its own
    // (it survives page changes), the other pages share one that a page change resets.
    int& page_scroll_position();
    int page_scroll_limit() const;
    // What the page layouts read of this editor, as it stands now.
    PageControls page_controls() const;
    int side_panel_height_seam = 0;
    // The page's inner rectangle and the time label's place, as the last layout left them.
    QRect page_inner_rect, time_label_rect;

    // ---- command dispatch and keys ----
    // The program's keyboard-shortcuts page, which F1 opens over the editor. The program that
    // hosts the editor hands it in; an editor on its own (the developer tools) has none.
    std::function<void(QWidget* owner)> help_page;
    // The notification codes a control reports with its id (see
    // montage/ui/commands/dispatch_notify.h for which Qt signal stands for which).
    enum CommandCode : int {
        kClicked = 0,
        kSelChange = 1,
        kDoubleClick = 2,
        kSelCancel = 3,
        kDropDown = 7,
        kCloseUp = 8,
        kKillFocus = 0x200,
        kChange = 0x300,
        kRefreshCaption = 0x7F01, // posted by the editor to itself once a multi-choice list closed
    };
    // Turns a control's notification into the operation it stands for; unknown ids and codes are
    // ignored. Never throws.
    void on_command(int id, int code);
    // Connects every child control's notifications to on_command (called once by create()).
    void connect_control_notifications();
    // The grade the Filters page edits: with grade keyframes on page 5 and the playhead inside,
    // the keyframe at the playhead (made when missing); else the clip's or the project's own.
    Grade& grade_target() override;
    void apply_link_mode(ItemLink& link, QAbstractButton* check);
    void toggle_graphic_text_option(bool animations);
    // Applies what was typed in the focused edit of the frame, as leaving it would.
    void apply_focused_edit();
    // The dispatcher's steps and its inline handlers.
    bool on_list_command(int id, int code);
    void on_combo_command(int id);
    void on_edit_command(int id);
    void on_button_command(int id);
    void toggle_title_choice(bool animations);
    void toggle_path_trail();
    void use_title_text_as_path();
    void toggle_clip_check(int id);
    void set_audio_noise_reduction();
    // Runs `call` from the event loop later, unless the frame has gone by then.
    void post_to_frame(std::function<void()> call);

    bool graphic_refreshing = false;
    // Operations the dispatcher and the keys reach report their names here (when set), so tests
    // can tell where a command went.
    std::function<void(const char*)> seam_recorder;
    void note_seam(const char* name) const override;

    // Playback from the Play button and Space (defined with the playback worker).
    void toggle_playback();
    void start_playback() override;
    // The project, import, export and generated-clip commands the dispatcher reaches (defined
    // with the window commands).
    void on_new_project();
    void on_open_project();
    void on_save_project(bool save_as);
    void choose_media_files();
    void read_export_controls();
    void on_add_slide();
    void on_edit_slide();
    void on_add_artist_drawing();
    void on_add_audio_clip();
    void on_add_video_overlay();
    void browse_export_output();
    void on_start_export();

    // ---- workers: preview frames, playback, waveforms, thumbnails ----
    // Decoders, session and sound output the workers use (tests replace them before a request).
    WorkerServices worker_services = default_worker_services();
    // The level meters and the timeline caches are the shared state's.
    std::string playback_output;
    static constexpr std::size_t kThumbnailCacheLimit = 600;
    // The typed records behind the slots preview, playback, waveform and thumbnail.
    std::shared_ptr<PreviewShared> preview_shared;
    std::shared_ptr<PlaybackShared> playback_shared;
    std::shared_ptr<WaveformShared> waveform_shared;
    std::shared_ptr<TimelineThumbnailShared> thumbnail_shared;
    // Queues every source without a waveform; never blocks on the worker.
    void request_waveforms() override;
    // Replaces the waiting thumbnail requests by these (those not cached, failed or in work).
    void request_thumbnails(std::vector<ThumbnailRequest> wanted) override;
    // Handlers of the workers' results (private events 14, 15, 16).
    void on_waveforms_ready();
    void on_thumbnails_ready();
    void on_playback_frame();
    // Tells the preview worker to end without waiting for it.
    void signal_preview_stop() override;
    // Asks for the still at the playhead, as an edit does (tools and other windows).
    void refresh_preview() { request_preview_frame(); }
    // When valid, the render size in place of the canvas's (tools render without a layout).
    QSize preview_canvas_override;
    // Results taken so far: preview stills and playback frames (tools wait on them).
    int preview_results = 0, playback_frames_taken = 0;
    // The number of the last still asked of the preview worker, and of the request whose answer
    // was taken last (a caller waits for the answer to its own request).
    std::uint64_t preview_requests = 0, preview_answered = 0;
    // Stops the waveform and thumbnail threads (the destructor); their work is abandoned.
    void stop_timeline_workers();

    // ---- commands: export, project files, autosave and recovery, import, slides ----
    // The commands of this block the dispatcher reaches also report their name to
    // seam_recorder (when set) before they do their work, so routing tests still see them.
    // The editor's error and warning boxes (an OK button); tests read them here.
    Teller teller = default_teller();
    // The file choices every command makes, over file_picker. Filters are written
    // "text|patterns|text|patterns"; `current` proposes a name and its folder. False on Cancel,
    // `out` untouched.
    bool open_file_dialog(const QString& filter, const QString& title,
                          const std::filesystem::path& current,
                          std::filesystem::path& out) override;
    bool open_file_dialog_by_id(TextId filter_id, const QString& title,
                                const std::filesystem::path& current, std::filesystem::path& out);
    bool save_file_dialog(const QString& filter, const QString& title, const QString& extension,
                          const std::filesystem::path& current, std::filesystem::path& out);
    bool save_file_dialog_by_id(TextId filter_id, const QString& title, const QString& extension,
                                const std::filesystem::path& current, std::filesystem::path& out);
    bool open_media_files_dialog(std::vector<std::filesystem::path>& out);

    // Export run: the outcome the thread stores (under export_job.mutex) and the run's clock.
    struct ExportOutcome {
        bool ok = false;
        bool cancelled = false;
        std::string message; // UTF-8
    };
    ExportOutcome export_result;
    std::chrono::steady_clock::time_point export_started_at;
    // The output name the user has agreed may be replaced in this document (the Save dialog's
    // own question, or a Yes to Start export's): an existing file under any other name, such as
    // one read from a project file, is asked about first. A newly opened document forgets it.
    std::filesystem::path export_output_confirmed;
    // Handlers of the export thread's events (progress, stage, done).
    void on_export_progress(std::int64_t permille, std::int64_t remaining_ms);
    void update_export_stage(int stage, int done, int total);
    void on_export_done();

    // Autosave (every 30 s) and the one-time recovery question.
    void autosave();
    void offer_recovery();

    // Imports and the clip edits the commands make.
    void insert_media_at_playhead(const std::vector<std::filesystem::path>& paths);

    // Recovery: the claim on the recovery folder. Without it (another program holds it) the
    // window runs with recovery_dir empty, so autosave and recovery are off.
    RecoveryLock recovery_lock;
    bool claim_recovery_folder();
    // Set when a project opened at start-up found another session's recovery copy: it is kept
    // for the next start and this window neither overwrites nor deletes it; this window's own
    // edits are autosaved into session_recovery_dir instead (made when first needed), which the
    // next start offers once the kept copy is gone.
    bool recovery_kept = false;
    std::filesystem::path session_recovery_dir;
    // Where autosave writes now: the recovery folder, or this session's own folder in it.
    std::filesystem::path autosave_folder();
    // Set when another program holds the recovery folder: this document is not autosaved, and
    // the window title says so.
    bool autosave_blocked = false;
    // The project file as this editor last read or wrote it. Saving over a file that someone
    // else has changed since asks first; true when the save may go on.
    FileIdentity document_identity;
    bool confirm_replacing_changed_file(const std::filesystem::path& target);

    // Generated clips: the slide and artist drawing dialogs, asking the window's colour and
    // file pickers and sounding its beep; tests replace them.
    std::function<bool(QWidget* owner, montage::SlideDialogState& state)> slide_dialog =
        window_slide_dialog(*this);
    std::function<bool(QWidget* owner, montage::ArtistDrawingSettings& settings)> artist_dialog =
        [this](QWidget* owner, montage::ArtistDrawingSettings& settings) {
            return show_artist_drawing_dialog(owner, settings, [this] { panels_room.beep(); });
        };
    // The remembered slide and artist settings and the colour dialogs' custom colours are the
    // entry point's (one per program); until it hands its own, the window's serve.
    DialogMemory own_dialog_memory;
    // dialog_memory (the shared state's) points at own_dialog_memory until the entry point hands
    // its own.
    // Where slides and drawings are written: the data folder's "slides" (tests replace it).
    std::filesystem::path slides_dir;
    // Non-zero while a progress popup pumps events; a close asked meanwhile waits for the end.
    int modal_renders = 0;
    bool close_after_render = false;
    class ProgressWindow* active_progress = nullptr;
    // Called with each progress popup as it opens (tests cancel through it).
    std::function<void(class ProgressWindow&)> progress_hook;
    // The slide's generated title elements that edit_slide replaces; for the tool and tests.
    void add_slide_titles(const montage::SlideDialogState& state, std::size_t clip);

    // The rail and the page header are painted by the window, never laid out by Qt: both mirror
    // themselves for right-to-left reading (window/nav_rail.cpp).
    void paint_nav_rail(QPainter& painter, const QRect& rail);
    void paint_page_header(QPainter& painter);

private:
    // The discard question itself, without its consequences.
    bool ask_discard_changes();
    // The stop question of a running export or caption job; true when none runs or it is to stop.
    bool ask_stop_running_work();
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

    // Layout, the busy overlay's place, the preview worker and the rail (defined in their areas).
    void layout() override;
    void position_busy_overlay();
    void request_preview_frame() override;
    void on_preview_frame_ready();
    void stop_playback() override;
    void stop_preview_worker() override;
    void on_nav_rail_click(const QPoint& at);

    QPointer<MontageFrame> frame_;
    // A closed frame waiting for the event loop to delete it. Its child views still refer to this
    // object, so if this object goes first it takes the frame with it.
    QPointer<MontageFrame> retired_frame_;
};

} // namespace vemo::gui
