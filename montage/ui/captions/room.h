// captions/: speech to text in the editor: the caption job with its progress and result, the
// model picker, the model and translation downloads and the subtitle file commands.
//
// It reaches the editor through the shared state, the editor host and the pages' interface
// (controls/editor_host.h), handed in when the window is made. User-interface thread only; the job
// and download threads reach the window only through the mailbox.
#pragma once

#include "captions/model_store.h"
#include "montage/model/montage_project.h"
#include "montage/ui/captions/job_state.h"
#include "montage/ui/captions/services.h"
#include "montage/ui/controls/editor_host.h"
#include "montage/ui/dialogs/file_dialogs.h"
#include "montage/ui/workers/messages.h"
#include "platform/mailbox.h"
#include "shell/text_id.h"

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

class CaptionsRoom {
public:
    CaptionsRoom(EditorHost& host, EditorContext& editor, EditorPages& pages)
        : host(host), editor(editor), pages(pages) {}
    CaptionsRoom(const CaptionsRoom&) = delete;
    CaptionsRoom& operator=(const CaptionsRoom&) = delete;

    // The speech-to-text job (captions/job_state.h).
    CaptionJobState caption;
    std::thread model_download_thread, translation_download_thread;
    CancelToken model_download_cancel, translation_download_cancel;
    std::mutex download_mutex;
    // What the speech-to-text commands use; the creator (or a test) replaces members before use.
    CaptionServices caption_services = default_caption_services();

    // The caption job, beside caption.thread, caption.running, caption.cancel (polled by the
    // mix-down), caption.mutex, caption.stage, caption.permille, caption.position and
    // caption.cancelling (the user confirmed the cancel) above; the latest recognised text is
    // caption.progress_text, under caption.mutex.
    CancelToken caption_abort;                // polled by the job, the recogniser, the translator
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

    // The editor this room belongs to: its host, its shared state and the side panel's pages.
    EditorHost& host;
    EditorContext& editor;
    EditorPages& pages;
};

} // namespace vemo::gui
