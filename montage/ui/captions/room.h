// captions/: speech to text in the editor: the caption job with its progress and result, the
// model picker, the model and translation downloads and the subtitle file commands.
//
// What it needs of the editor window is the host surface at the end of CaptionsRoom: the
// editor state it reads and edits (references handed in when the window is made) and the
// window's operations it calls. User-interface thread only; the job and download threads reach
// the window only through the mailbox.
#pragma once

#include "captions/model_store.h"
#include "montage/model/montage_project.h"
#include "montage/ui/captions/job_state.h"
#include "montage/ui/captions/services.h"
#include "montage/ui/controls/editor_selection.h"
#include "montage/ui/dialogs/file_dialogs.h"
#include "montage/ui/workers/messages.h"
#include "platform/mailbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QEvent;
class QObject;
class QPainter;
class QPoint;
class QWidget;

namespace vemo::gui {

// The editor's state the caption commands work on but do not own: references to the window's
// members, which outlive the room (the window is the room).
struct CaptionsEditorState {
    MontageProject& project;
    EditorSelection& selection;
    const int& dpi;
    const QFont& font_normal;
    const QFont& font_semibold;
    // What the job and download threads post to.
    const platform::Mailbox& mailbox;
    // The busy overlay and its Cancel button (null until the overlay is first shown).
    const QPointer<QWidget>& busy_overlay;
    const QPointer<QAbstractButton>& busy_cancel;
    // The file dialogs of the subtitle commands.
    const FilePicker& file_picker;
};

class CaptionsRoom {
public:
    explicit CaptionsRoom(CaptionsEditorState editor_state) : editor(editor_state) {}
    CaptionsRoom(const CaptionsRoom&) = delete;
    CaptionsRoom& operator=(const CaptionsRoom&) = delete;

    // The speech-to-text job (captions/job_state.h).
    CaptionJobState caption;
    std::thread model_download_thread, translation_download_thread;
    std::atomic<bool> model_download_cancel{false}, translation_download_cancel{false};
    std::mutex download_mutex;
    // What the speech-to-text commands use; the creator (or a test) replaces members before use.
    CaptionServices caption_services = default_caption_services();

    // The caption job, beside caption.thread, caption.running, caption.cancel (polled by the
    // mix-down), caption.mutex, caption.stage, caption.permille, caption.position and
    // caption.cancelling (the user confirmed the cancel) above; the latest recognised text is
    // caption.progress_text, under caption.mutex.
    std::atomic<bool> caption_abort{false};   // polled by the job, the recogniser, the translator
    std::vector<Title> caption_result_titles; // guarded by caption.mutex
    std::string caption_result_error;         // guarded by caption.mutex
    double caption_duration = 0;
    bool caption_translating = false;
    int caption_gpu_index = -1;
    // The editor's child windows the job disabled (the overlay stays live), enabled again after.
    std::vector<QPointer<QWidget>> caption_blocked;
    // Eats the frame's own input (its painted rail and header) while a job runs.
    QPointer<QObject> caption_input_block;
    // Starts a job (only while none runs): busy overlay, blocked editor, the thread.
    void start_caption_job(std::filesystem::path model_path, std::string target_language);
    // The finishing message: joins, restores the editor and applies or reports the result.
    void on_caption_job_done();
    // Asks (over the overlay) and, on Stop, cancels the running job.
    void cancel_caption_job();
    // The overlay's label and bar from the caption fields.
    void update_caption_progress();

    // Speech-to-text model picker: a child covering the frame that paints itself (made on first
    // use).
    QPointer<QWidget> model_picker;
    bool model_picker_shown = false, model_picker_tracking = false;
    int picker_selected_model = 0, picker_hover_row = -1, picker_hover_part = 0,
        picker_pressed_part = 0;
    QRect picker_panel_rect, picker_close_rect, picker_translate_rect, picker_device_rect,
        picker_start_rect, picker_cancel_rect, picker_folder_rect;
    std::vector<QRect> picker_row_rects;
    std::vector<bool> picker_installed;
    std::vector<QString> picker_descriptions;
    QString picker_intro_text;
    int picker_intro_height = 64;
    QString picker_note_text;
    QPointer<QComboBox> picker_translate_combo, picker_device_combo; // ids 621, 622
    std::string picker_target_language;
    int picker_device_choice = -2; // -2 until the device list is built
    std::vector<std::pair<QPointer<QWidget>, bool>> picker_hidden_windows;
    void show_model_picker();
    void close_model_picker();
    void layout_model_picker();
    void paint_model_picker(QPainter& painter);
    void rebuild_model_list();
    // 1 start, 2 Cancel, 3 folder link, 4 close box, 0 elsewhere (`row`: the model row or -1).
    int hit_test_model_picker(const QPoint& at, int& row) const;
    void run_picker_action(int part);
    // The picker's own event handling; true when handled.
    bool model_picker_event(QEvent* event);
    // The selected model's catalogue name, "|" and the translation code when one is chosen.
    QString model_picker_text() const;
    // The choices of the two combos, as a user's choice reaches them.
    void on_picker_translate_chosen(int item);
    void on_picker_device_chosen(int item);

    // Model downloads from the editor, guarded by download_mutex where a thread writes.
    std::string pending_speech_model, caption_target_language;
    bool model_download_running = false, model_download_ok = false;
    int model_download_percent = 0;
    std::string model_download_error, model_download_name;
    bool translation_download_running = false, translation_download_ok = false;
    int translation_download_percent = 0;
    std::string translation_download_error;
    void request_caption_job(std::filesystem::path model_path);
    void start_translation_download(const TranslationModelInfo& entry);
    void start_model_download(int index);
    void on_model_download_done();
    void on_translation_download_done();

    // Subtitle files (commands 483 and 484).
    void import_subtitles_srt();
    void export_subtitles_srt();
    // The Translate note of the picker: whether the chosen language's model is installed.
    void update_translation_model_note();

    // ---- What the captions need of the editor window ----
    // The editor's state (see CaptionsEditorState).
    CaptionsEditorState editor;
    // The frame (null before it is made); n device-independent pixels at its DPI; a control by
    // its id (null when it was not made).
    virtual QWidget* window() const = 0;
    virtual int dip(int n) const = 0;
    virtual QWidget* control(int id) const = 0;
    // Lays the frame out again (the picker's place follows).
    virtual void relayout() = 0;
    // The status line.
    virtual void set_status(int text_id, bool is_warning) = 0;
    // The busy overlay over the frame while a job runs: shown with a Cancel action, its text and
    // bar (0..1000; negative: a marquee), hidden again.
    virtual void show_busy_overlay(const QString& text, std::function<void()> on_cancel) = 0;
    virtual void hide_busy_overlay() = 0;
    virtual void set_busy_text(const QString& text) = 0;
    virtual void set_busy_progress(int value) = 0;
    // The Stop/Continue question before cancelling a running job; true for Stop.
    virtual bool confirm_cancel(QWidget* over, const QString& caption) = 0;
    // What a job stops first: playback, the canvas's gesture and the preview worker.
    virtual void stop_playback() = 0;
    virtual void end_canvas_drag() = 0;
    virtual void signal_preview_stop() = 0;
    virtual void stop_preview_worker() = 0;
    // Every edit ends here (one undo step), then the pages and the title follow.
    virtual void on_project_changed() = 0;
    virtual void refresh_after_change() = 0;
    virtual void update_window_title() = 0;

protected:
    ~CaptionsRoom() = default;
};

} // namespace vemo::gui
