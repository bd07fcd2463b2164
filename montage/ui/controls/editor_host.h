// What the editor's rooms share and reach of the editor: the state the window owns for all of
// them (EditorContext: document, selection, playhead, page, DPI, fonts, child controls, the
// timeline caches), the one host interface the window implements (EditorHost: the frame,
// history, status line, preview and playback, dialogs) and the pages' interface the other rooms
// refresh the side panel through (EditorPages). User-interface thread only.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/ui/controls/busy_state.h"
#include "montage/ui/controls/child_control.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/controls/editor_selection.h"
#include "montage/ui/controls/picture_state.h"
#include "montage/ui/workers/meter_state.h"
#include "montage/ui/workers/state.h"
#include "platform/mailbox.h"
#include "shell/text_id.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QAbstractButton;
class QLabel;
class QWidget;

namespace vemo::gui {

struct DialogMemory;
struct FileRequest;

// The editor's state that is no single room's own. The window owns one; each room holds a
// reference to it, taken when the window is made.
struct EditorContext {
    // The document, whether it differs from the saved one, and whether an undoable gesture is
    // under way (commit_gesture ends it). Set while the window goes away: watchers do nothing.
    MontageProject project;
    bool modified = false;
    bool gesture_active = false;
    bool closing = false;
    // The selection (controls/editor_selection.h); row of the transition list -> its transition.
    EditorSelection selection;
    std::vector<TransitionRow> transition_rows;
    // Whether the Filters page's grade keyframes are the selected clip's (else the project's).
    bool grade_on_clip = false;
    // The playhead (seconds), playback, the side panel's page and the frame's DPI.
    double playhead = 0;
    bool playing = false;
    int page = kProjectPage;
    int dpi = 96;
    // The longest the project has been since it was opened (seconds): the timeline keeps it.
    double timeline_extent = 0;
    // The status line's current text and whether it is a warning.
    TextId status_text_id = TextId::select_clip_on_timeline;
    bool status_is_warning = false;
    // Set while a title's motion path is traced from a picture (the canvas shows a banner).
    bool title_path_busy = false;
    // The picture the canvas shows; an edit sets its time to -1, so the next still is asked for
    // whatever the playhead's move.
    CanvasPicture canvas_picture;

    // Child controls (made by the window right after the frame; null before), in creation order,
    // and the views' places in the frame.
    std::vector<ChildControl> child_controls;
    QPointer<QWidget> canvas, timeline;
    QPointer<QWidget> clip_list, audio_list, overlay_list, graphic_list, transition_list,
        title_list;
    QPointer<QLabel> clip_info_label, status_label, time_label;
    QPointer<QAbstractButton> filters_button;
    // The frame's vertical scroll bar of the side panel (made by the first layout).
    QPointer<QWidget> side_scroll_bar;
    QRect canvas_rect, timeline_rect;
    // The busy overlay's widgets (controls/busy_state.h).
    BusyOverlayParts busy;
    // The editor's fonts, made again by create_fonts.
    QFont font_normal, font_semibold, font_mono, font_small, font_icons;

    // Level meters while playing, and the timeline's caches, kept for the window's life; paths
    // compare component by component.
    PlaybackMeter meter;
    std::map<std::filesystem::path, Waveform> waveform_cache;
    std::map<std::filesystem::path, std::map<std::int64_t, CachedThumbnail>> thumbnail_cache;
    std::int64_t thumbnail_stamp = 0;
    std::set<std::filesystem::path> thumbnail_failed;

    // The frame's mailbox: what workers post to. Empty before create; detached once closing.
    platform::Mailbox mailbox;
    // File dialogs are asked through this (dialogs/file_dialogs.h's FilePicker), so tests can
    // answer them.
    std::function<QStringList(QWidget* owner, const FileRequest& request)> file_picker;
    // The program's remembered dialog settings (dialogs/dialog_memory.h); never null once the
    // window is made.
    DialogMemory* dialog_memory = nullptr;
};

// What the rooms need of the editor window itself.
class EditorHost {
public:
    // The frame (null before it is made); n device-independent pixels at its DPI; a control or its
    // record by id (null when it was not made).
    virtual QWidget* window() const = 0;
    virtual int dip(int n) const = 0;
    virtual QWidget* control(int id) const = 0;
    virtual const ChildControl* child_control(int id) const = 0;
    // The page lists: the list control of an id and the current page's list id.
    virtual QWidget* page_list(int id) const = 0;
    virtual int current_page_list_id() const = 0;

    // Undo history: every edit ends in on_project_changed; a gesture's edits become one undo step
    // with commit_gesture. The title and the undo buttons follow the history.
    virtual void on_project_changed() = 0;
    virtual void commit_gesture() = 0;
    virtual void update_window_title() = 0;
    virtual void update_undo_buttons() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;

    // The status line: shows the text, remembers it and logs it.
    virtual void set_status(TextId text_id, bool is_warning) = 0;

    // The preview and playback: a still at the playhead, the waveforms of new sources, the
    // thumbnails the rows lack (and whether that worker has started), Play and Pause; what a
    // caption job stops first.
    virtual void request_preview_frame() = 0;
    virtual void request_waveforms() = 0;
    virtual void request_thumbnails(std::vector<ThumbnailRequest> wanted) = 0;
    virtual bool thumbnail_worker_started() const = 0;
    virtual void start_playback() = 0;
    virtual void stop_playback() = 0;
    virtual void signal_preview_stop() = 0;
    virtual void stop_preview_worker() = 0;
    // Ends the canvas's drag or path drawing.
    virtual void end_canvas_drag() = 0;

    // The frame's layout: now (layout) or only once the frame exists (relayout); the Filters
    // panel's place and its button's look.
    virtual void layout() = 0;
    virtual void relayout() = 0;
    virtual void place_filters_panel() = 0;
    virtual void update_filters_button() = 0;
    // The grade the Filters page edits: the grade keyframe at the playhead when the page edits
    // keyframes there, else the clip's or the project's own.
    virtual Grade& grade_target() = 0;
    // The selection change of page list `id` as a click reports it to the dispatcher.
    virtual void notify_list_selection(int id) = 0;

    // The busy overlay over the frame while a job runs: shown with a Cancel action (empty: none),
    // its text and bar (0..1000; negative: a marquee), hidden again.
    virtual void show_busy_overlay(const QString& text, std::function<void()> on_cancel) = 0;
    virtual void hide_busy_overlay() = 0;
    virtual void set_busy_text(const QString& text) = 0;
    virtual void set_busy_progress(int value) = 0;

    // Questions and dialogs: the Stop/Continue question over `over` (true for Stop), the discard
    // question of a keyframe, an open-file dialog (false on Cancel, `out` untouched) and an OK
    // message box.
    virtual bool confirm_cancel(QWidget* over, const QString& caption) = 0;
    virtual bool confirm_delete_keyframe() = 0;
    virtual bool open_file_dialog(const QString& filter, const QString& title,
                                  const std::filesystem::path& current,
                                  std::filesystem::path& out) = 0;
    virtual void show_message_box(const QString& caption, const QString& text, bool error) = 0;
    // Operations report their names here first, so routing tests see them.
    virtual void note_seam(const char* name) const = 0;

protected:
    ~EditorHost() = default;
};

// What the other rooms ask of the side panel's pages after what they changed (the panels room
// implements it).
class EditorPages {
public:
    virtual void show_page(int p) = 0;
    virtual void update_time_label() = 0;
    virtual void refresh_after_change() = 0;
    virtual void refresh_clip_list() = 0;
    virtual void refresh_title_list() = 0;
    virtual void refresh_transition_list() = 0;
    virtual void refresh_project_audio() = 0;
    virtual void refresh_clip_inspector() = 0;
    virtual void refresh_title_inspector() = 0;
    virtual void refresh_graphic_inspector() = 0;
    virtual void refresh_keyframe_controls() = 0;
    // The Titles page's fields into the selected title, as a change of control `id` does.
    virtual void apply_title_fields(int id) = 0;
    // Ctrl+A and Delete on a page list, and Delete on the selected keyframe.
    virtual void select_all_in_list(int id) = 0;
    virtual void delete_selected_in_list(int id) = 0;
    virtual void delete_selected_keyframe() = 0;

protected:
    ~EditorPages() = default;
};

} // namespace vemo::gui
