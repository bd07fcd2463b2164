// The converter window: the toolbar band with the language box, the task sidebar, and a column of
// cards (files, the chosen task's options, output, log or preview) with the large buttons and the
// status line; its menus, its option state and its painting. One object per window pass of
// start-up; a language change rebuilds it. User-interface thread only; workers reach it only by
// posting private events through its mailbox.
#pragma once

#include "app/option_rows.h"
#include "app/owner_button.h"
#include "app/pane_host.h"
#include "platform/audio_out.h"
#include "platform/mailbox.h"
#include "shell/settings.h"
#include "shell/text_id.h"

#include <QMainWindow>
#include <QMessageBox>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTimer;

namespace vemo::gui {

struct EditClipboard;
class EditPaneWindow;
struct TimelineRowState;
struct DialogMemory;
struct EditorSession;
class JobListView;
class LogSink;
class MontageWindow;
struct OutputSummary;
class PreviewWindow;
struct RunContext;
class TaskSidebar;
class ThemedCombo;

// What the window asks of the desktop, so that tests never block on a modal box.
struct WindowServices {
    // A Yes/No question; true for Yes.
    std::function<bool(QWidget* owner, const QString& text, const QString& caption)> ask_yes_no;
    // A message with one OK button.
    std::function<void(QWidget* owner, const QString& text, const QString& caption,
                       QMessageBox::Icon icon)>
        tell;
    // The modal windows of the Help menu; the defaults run the real ones.
    std::function<bool(QWidget* owner, Settings* settings)> setup_wizard;
    std::function<void(QWidget* owner)> shortcuts_window;
    std::function<int(QWidget* owner)> about_window;
    std::function<void(QWidget* owner, int language)> user_guide;
    // The desktop's pickers: files matching a Qt filter ("Name (*.a *.b);;..."), several or one,
    // the dialog opening on `start`; empty when cancelled. Unset functions count as cancelled.
    std::function<std::vector<std::filesystem::path>(QWidget* owner, const QString& title,
                                                     const QString& filter, const QString& start,
                                                     bool multiple)>
        pick_files;
    std::function<std::optional<std::filesystem::path>(QWidget* owner, const QString& title)>
        pick_folder;
    // Shows an existing folder in the file manager; false when nothing opened it.
    std::function<bool(const std::filesystem::path& folder)> open_folder;
    // The sound output of the bottom panes' players; empty: the system's default.
    platform::AudioOutFactory pane_audio;
};
WindowServices default_window_services();

// The first frame of the converter window on a work area: 60 pixels smaller than it, at most
// 1340 x 940, centred. The resizing minimum is 1080 x 740, capped at that first size.
QRect converter_window_geometry(const QRect& work_area);
QSize converter_minimum_size(const QSize& first_size);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The private events of the window (QEvent::User + n).
    static constexpr int kLogWaiting = 1, kBatchFinished = 2, kTrimRange = 3, kClosePane = 5,
                         kMontageClosed = 6, kCutListChanged = 7, kUpdateResult = 30, kRebuild = 31;

    // Keeps the settings and clipboard pointers (not owned; they outlive the window). Without a
    // clipboard the window keeps one of its own. Creates nothing.
    explicit MainWindow(Settings* settings, WindowServices services = default_window_services(),
                        EditClipboard* clipboard = nullptr);
    ~MainWindow() override;

    // Builds the window and everything in it; false, after logging, when it cannot.
    bool create();
    // Shows the window. The first window shown in a process (the flag start-up keeps) may start
    // the daily update check, unless VEMO_SKIP_SETUP_WIZARD is set.
    void show_window(bool& automatic_check_started);
    // Runs the event loop until the window is closed or rebuilt; the exit code.
    int run();

    QString window_title() const;
    bool restart() const { return restart_; }
    bool busy() const { return busy_; }
    // Switches between idle and a running batch (the batch run drives it).
    void set_running(bool busy);

    void load_settings_into_controls();
    void store_controls_into_settings();
    void update_option_rows();
    void update_quality_label();
    void update_menu_state();
    void layout();
    void close_pane();
    void show_info(TextId text_id);
    void check_for_updates(bool manual);
    void open_user_guide();
    // Opens the montage workspace (made on first use) and loads the project there.
    void open_project_file(const std::filesystem::path& path);
    // Makes and shows the montage workspace; false, after telling the user, when it cannot be made.
    bool open_montage();
    // A rebuild in another language carries the open editor's document: the window that ended
    // hands it over, and the one built next opens the editor again with it.
    std::unique_ptr<EditorSession> take_carried_editor();
    void bring_back_editor(std::unique_ptr<EditorSession> session);
    // A quit signal ends the program without questions: the editor's unsaved changes go to its
    // recovery folder first.
    void save_editor_recovery();

    // The job list and its inputs; every command that changes them is ignored while busy.
    void add_paths(const std::vector<std::filesystem::path>& paths, bool recurse);
    void on_add_files();
    void on_add_folder();
    void on_drop_paths(const std::vector<std::filesystem::path>& paths);
    void on_remove_selected();
    void on_clear_files();
    void on_choose_output_folder();
    void on_choose_subtitle_file();
    void on_open_output_folder();
    // Repaints row `index` when forced or when its status or whole percentage changed.
    void redraw_job_row(std::size_t index, bool force);
    // The commands of the buttons and of the File and Batch menus (100..139, 2000..2007); false
    // for an id that is none of them.
    bool run_command(int id);

    // The batch: Start (checks, planning, the coordinator thread), the 100 ms tick, the end.
    void on_start();
    void on_progress_timer();
    void on_batch_finished();
    // Moves the log lines waiting in the sink into the history and the pane.
    void drain_log();
    int overall_progress() const { return progress_; }

    QString size_summary() const;
    OutputSummary build_output_summary() const;

    // The bottom pane: the preview of one file or the edit pane of the trim and merge tasks, kept
    // in step with the task, the selection and the Start time and End time fields. A pane that
    // cannot be made is told (TextId::cannot_preview_file) and leaves the log pane in place.
    void sync_pane_to_selection();
    void open_edit_pane();
    void open_preview(const std::filesystem::path& path);
    // Stores the edit pane's cut list for the batch (nothing without an edit pane).
    void sync_edit_cut_list();
    // Writes a range into the Start time and End time fields; a negative value empties its field.
    void set_trim_texts(double start_s, double end_s);
    // Pushes the Start time and End time fields into the open pane.
    void apply_trim_texts();
    PreviewWindow* preview() const { return preview_.get(); }
    EditPaneWindow* edit_pane() const { return edit_pane_.get(); }
    const PaneCutLists& cut_lists() const { return cut_lists_; }
    EditClipboard& clipboard() const { return *clipboard_; }
    // The montage editors' timeline row heights, shared by every editor this window opens
    // (not owned; null: each editor keeps its own).
    void share_timeline_rows(TimelineRowState* rows) { timeline_rows_ = rows; }
    // What the editor's dialogs remember across window rebuilds (the entry point's record).
    void share_dialog_memory(DialogMemory* memory) { dialog_memory_ = memory; }

    // Mailbox for workers posting to this window.
    const platform::Mailbox& mailbox() const { return mailbox_; }

    // Parts for the tests and the screenshot tool.
    QWidget* client() const { return client_; }
    TaskSidebar* sidebar() const { return sidebar_; }
    ThemedCombo* language_box() const { return language_; }
    JobListView* job_list() const { return job_list_; }
    QWidget* row_label(OptionRow row) const;
    QWidget* row_control(OptionRow row) const;
    QWidget* row_extra(OptionRow row, int which) const; // 0 first, 1 second
    bool row_visible(OptionRow row) const { return row_visible_[static_cast<int>(row)]; }
    OwnerButton* button(int control_id, bool toolbar) const;
    QLineEdit* output_edit() const { return output_edit_; }
    QLabel* status_line() const { return status_; }
    QPlainTextEdit* log_pane() const { return log_; }
    QAction* menu_action(int id) const;
    QRect options_card() const;
    struct Card {
        QRect bounds;
        TextId title_id;
    };
    const std::vector<Card>& cards() const { return cards_; }
    QRect progress_rect() const { return progress_rect_; }
    void set_overall_progress(int per_mille);
    MontageWindow* montage() const { return montage_.get(); }

    // The client-area painting (header band, cards, list header, overall progress).
    void paint(QPainter& painter);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class ClientArea;

    void create_menu();
    void create_controls();
    void create_fonts();
    void apply_texts();
    void fill_combo(OptionRow row, const QStringList& texts);
    void layout_option_rows(int left, int right, int top, int pitch, int label_width, int gap,
                            int control_height);
    int measure_button(const OwnerButton* button) const;
    // No text_id: an icon-only button; no tooltip_text: no tooltip.
    OwnerButton* make_button(int id, std::optional<TextId> text_id, char32_t icon, ButtonKind kind,
                             bool icon_only, std::optional<TextId> tooltip_text);
    QRect mirrored(const QRect& r) const; // right to left: mirrored in the client area
    void place(QWidget* w, const QRect& r) const;
    void paint_card(QPainter& p, const Card& card);
    void paint_list_header(QPainter& p);

    bool pretranslate(QObject* target, QEvent* event);
    void on_cancel();
    void on_sidebar_changed();
    void on_menu(int id);
    void on_language_box(int index);
    void change_language(int language);
    // The private rebuild event: asks the editor about what cannot be carried over, then ends
    // the window with the restart flag set, or takes the language choice back.
    void rebuild_in_settings_language();
    void on_size_preset_changed();
    void refresh_job_list();
    void reload_log();
    void scroll_log_to_end();
    void install_log_sink();
    void remove_log_sink();
    void connect_commands();
    // Sets the cancel flag of a running batch and joins its coordinator; the window is idle then.
    void stop_batch();
    void on_update_result(QEvent* event);
    // The panes' messages: queued by their signals, dropped unless the pane that sent one is
    // still the open pane.
    void post_pane_message(int type, qint64 a = -1, qint64 b = -1);
    bool pane_message_current(QEvent* event, PaneMessage* message) const;
    void on_cut_list_changed();
    void place_bottom_pane(const QRect& content);
    void watch_trim_fields();

    static constexpr std::size_t kLogHistory = 500;
    static constexpr int kLogPaneLines = 1000;

    Settings* settings_;
    WindowServices services_;
    platform::Mailbox mailbox_;
    QWidget* client_ = nullptr;
    QMenuBar* menu_ = nullptr;
    std::map<int, QAction*> actions_;

    TaskSidebar* sidebar_ = nullptr;
    QRect sidebar_rect_;
    std::array<OwnerButton*, 8> toolbar_{};
    ThemedCombo* language_ = nullptr;
    std::unique_ptr<MontageWindow> montage_;
    std::unique_ptr<EditorSession> carried_editor_;
    int built_language_ = 0; // the interface language the window was built in

    EditClipboard* clipboard_ = nullptr;
    TimelineRowState* timeline_rows_ = nullptr;
    DialogMemory* dialog_memory_ = nullptr;
    std::unique_ptr<EditClipboard> own_clipboard_;
    std::unique_ptr<PreviewWindow> preview_;
    std::unique_ptr<EditPaneWindow> edit_pane_;
    std::uint64_t pane_serial_ = 0; // the open pane's number; 0 while none is open
    std::uint64_t panes_made_ = 0;
    PaneCutLists cut_lists_;
    std::unique_ptr<QObject> trim_focus_watch_;

    JobListView* job_list_ = nullptr;
    QRect progress_rect_;
    int progress_ = 0; // per mille
    QLabel* progress_label_ = nullptr;

    std::array<QWidget*, kOptionRowCount> row_labels_{};
    std::array<QWidget*, kOptionRowCount> row_controls_{};
    std::array<QWidget*, kOptionRowCount> row_extra1_{};
    std::array<QWidget*, kOptionRowCount> row_extra2_{};
    std::array<bool, kOptionRowCount> row_visible_{};
    QRect options_rect_;
    int options_first_row_y_ = 0;

    QLabel* output_label_ = nullptr;
    QLineEdit* output_edit_ = nullptr;
    bool show_maximized_ = false; // the window was maximised when it was last closed
    OwnerButton* output_browse_ = nullptr;
    OwnerButton* start_ = nullptr;
    OwnerButton* cancel_ = nullptr;
    OwnerButton* open_output_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* log_ = nullptr;

    std::vector<OwnerButton*> buttons_;
    std::vector<Card> cards_;
    QFont interface_font_, semibold_font_, mono_font_;

    std::shared_ptr<LogSink> log_sink_;
    std::shared_ptr<RunContext> run_;
    std::thread coordinator_;
    QTimer* progress_timer_ = nullptr;
    std::vector<int> painted_status_;  // the status last painted per row
    std::vector<int> painted_percent_; // the percentage last painted per row, -1 none

    bool restart_ = false;
    bool busy_ = false;
    bool update_in_flight_ = false;
    std::unique_ptr<QObject> key_hook_;
    QEventLoop* loop_ = nullptr;
};

} // namespace vemo::gui
