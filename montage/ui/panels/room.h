// panels/: the side panel's pages: their fields into the project and back, their lists, the
// Filters dropdown, keyframes at the playhead and the page commands.
//
// The panels room: the pages' own state (the forms' tabs and scroll, the Filters dropdown, the
// dialogs tests answer) and every operation of the pages.
// It reaches the editor through the shared state and the editor host (controls/editor_host.h)
// and the canvas and timeline rooms it works with, handed in when the window is made; it is the
// pages' interface the other rooms refresh it through. User-interface thread only.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/ui/canvas/room.h"
#include "montage/ui/controls/child_control.h"
#include "montage/ui/controls/editor_host.h"
#include "montage/ui/dialogs/dialog_memory.h"
#include "montage/ui/dialogs/file_dialogs.h"
#include "montage/ui/dialogs/live_effects_dialog.h"
#include "montage/ui/timeline/room.h"
#include "platform/mailbox.h"
#include "shell/text_id.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QAbstractButton;
class QLabel;
class QPainter;
class QWidget;

namespace vemo::gui {

class PanelsRoom : public EditorPages {
public:
    PanelsRoom(EditorHost& host, EditorContext& editor, CanvasRoom& canvas_room,
               TimelineRoom& timeline_room)
        : host(host), editor(editor), canvas_room(canvas_room), timeline_room(timeline_room) {}
    PanelsRoom(const PanelsRoom&) = delete;
    PanelsRoom& operator=(const PanelsRoom&) = delete;

    // ---- pages, edit commit, page lists, keyframes ----
    // Page switch: ends what only the old page may keep open (Filters dropdown, inline text,
    // path drawing), shows exactly the new page's controls, refills its list, lays out again.
    void show_page(int p) override;
    // Sub-tabs of the Titles (0..2) and Shapes and images (0..3) forms; out-of-range tabs clamp.
    void set_title_tab(int tab);
    void set_graphic_tab(int tab);
    void update_status_text();
    // Playhead and duration, and Play or Pause; each text is written only when it changed.
    void update_time_label() override;
    // Normalises, clamps the selections and the playhead, and refreshes every page.
    void refresh_after_change() override;
    // Page lists: refill and put the selection back (the primary stays; a multi-selection
    // survives only while it holds the primary).
    void refresh_clip_list() override;
    void refresh_transition_list() override;
    void refresh_title_list() override;
    void refresh_audio_clip_list();
    void refresh_overlay_list();
    void refresh_graphic_list();
    // The user changed a page list's selection: primary and set into the window's selection.
    void on_list_selection(int id);
    // A single selected title, overlay or graphic outside the playhead pulls the playhead to it.
    int seek_to_selected_item(int id);
    void select_all_in_list(int id) override;
    void delete_selected_in_list(int id) override;
    // Add or remove the keyframe at the playhead of the current page's item; true when the
    // project changed. Half a frame is "at".
    bool toggle_keyframe(bool add, bool confirm);
    void delete_selected_keyframe() override;
    // The controls whose value follows the playhead; a focused control keeps what is typed.
    void refresh_keyframe_controls() override;
    // The pages' inspectors: each fills its page's controls from the selected item.
    void refresh_title_inspector() override;
    void refresh_graphic_inspector() override;
    void refresh_audio_clip_inspector();
    void refresh_overlay_inspector();
    void refresh_grade_controls();
    // Colour dialogs are asked through this (the system's by default), so tools and tests can
    // answer them: true with the chosen 0xRRGGBB, false for Cancel. `custom` is the asking
    // dialog's own list of custom colours (in dialog_memory).
    using ColourPicker = std::function<bool(QWidget* owner, int initial_rgb, int& chosen_rgb,
                                            CustomColours& custom)>;
    static ColourPicker default_colour_picker();
    ColourPicker colour_picker = default_colour_picker();
    // The warning beep of refused input; counted so a caller can tell it happened.
    void beep();
    int beeps = 0;

    // ---- sliders, Filters, audio, overlays ----
    // One notification of a side-panel slider: its position goes into the project, its value
    // label follows at once and a preview is asked for. A thumb drag is one undo step (the
    // caller sets gesture_active first and commits on release); every other step is one.
    void on_trackbar(QWidget* trackbar);
    // Wires the side-panel sliders, the Filters dropdown's search box, options panel and look
    // boxes (called once when the notifications are connected).
    void connect_side_panel_controls();
    // The Filters dropdown: shown or hidden (hiding gives the focus back to the Filters button
    // with focus_button), and its boxes filtered by the search text and stacked from the top.
    void show_filters_dropdown(bool show, bool focus_button);
    void layout_filters_dropdown();
    // Paints one look box; false when it is not one of the 24.
    bool draw_filter_checkbox(QAbstractButton* box, QPainter& painter) const;
    // Scrolls the options panel to `position` (clamped); by lines of 24 DIP for the wheel.
    void scroll_filter_options(int position);
    void scroll_filter_options_lines(int lines);
    void connect_filters_dropdown();
    int filters_content_height = 0;
    int filters_scroll = 0;
    int filters_wheel_rest = 0;
    QPointer<QWidget> filters_scroll_bar;
    // The Filters page's music block and the Audio tracks and Video overlays pages.
    void refresh_project_audio() override;
    void apply_music_fields();
    void browse_music_file();
    void apply_audio_clip_fields();
    void remove_selected_audio_clips();
    void apply_overlay_fields();
    void remove_selected_overlays();
    // ---- dialog kit, live effects, transitions, clip, project and export pages ----
    // Each operation of this block also reports its name to seam_recorder (when set) first, so
    // routing tests still see it.
    // Removing clips with linked items asks once: 0 Yes (remove them too), 1 No (keep them,
    // unlinked), 2 Cancel. A message box by default; tests answer here.
    using ThreeWayAsker =
        std::function<int(QWidget* owner, const QString& caption, const QString& text)>;
    static ThreeWayAsker default_three_way_asker();
    ThreeWayAsker three_way_asker = default_three_way_asker();
    // The Live effects dialog: true on OK with `choice` holding what was ticked; its colour
    // button asks `pick`. Tests answer here.
    using LiveEffectsRunner = std::function<bool(QWidget* owner, LiveEffectsChoice& choice,
                                                 const LiveEffectsColourPicker& pick)>;
    static LiveEffectsRunner default_live_effects_runner();
    LiveEffectsRunner live_effects_runner = default_live_effects_runner();
    // The Timeline page's clip inspector: controls to the selected clip and back, the Remove
    // clip command and the Live effects button.
    void apply_clip_fields();
    void refresh_clip_inspector() override;
    void remove_selected_clips();
    void edit_clip_live_effects();
    // The Transitions page: Add effect, Remove effect (also Delete on its list) and its
    // inspector.
    void add_transition();
    void remove_selected_transition();
    void refresh_transition_inspector();
    // The Project page (name, frame size and rate, the matching template, the duration) and
    // the Export page's settings.
    void apply_project_fields();
    void refresh_project_page();
    void refresh_export_page();

    // ---- titles, shapes and images, font and path dialogs ----
    // Titles page (3): the page into the selected title (`id` is the control that asked; the
    // start and end edits write no keyframe), the title at the playhead into the page, and the
    // page's commands. Each ignores a missing selection.
    void apply_title_fields(int id) override;
    void refresh_title_combo_caption(bool animations);
    void add_title();
    void remove_selected_titles();
    void pick_title_colour();
    void choose_title_font();
    // The Font file dialog is run through this when set (tests answer here): true on OK with
    // `chosen` set.
    std::function<bool(QWidget* owner, const QString& current, QString& chosen)> font_dialog;
    // Shapes and images page (4): the page into the selected graphic, its captions and gallery,
    // and the page's commands.
    void apply_graphic_fields();
    void refresh_graphic_combo_captions();
    void refresh_shape_gallery();
    void add_shape_graphic();
    void add_image_graphic();
    void browse_graphic_image();
    void replace_graphic_image();
    void pick_graphic_colour(int which); // 0 fill, 1 outline, 2 text colour
    void remove_selected_graphics();
    // Forgets every loaded picture, so the canvas reads them again from disk.
    void clear_image_cache();
    // Set while the page's controls are being written: the focus changes that causes apply
    // nothing.
    bool filling_graphic_controls = false;
    // The selected title's motion path traced from a picture (button 499): one undo step, then
    // the writing cursor as a second. The detail level dialog is run through image_path_dialog
    // when set (tests answer here); path_detail_level keeps the last level confirmed.
    void use_image_as_path();
    std::function<bool(QWidget* owner, int& level)> image_path_dialog;

    // The pages' own state: the Titles and Shapes and images forms' tabs, the scroll of the side
    // panel (the Shapes and images page keeps its own, the other pages share one that a page
    // change resets), the Filters dropdown, and the detail level last confirmed for a motion path
    // traced from a picture.
    int title_tab = 0, graphic_tab = 0, path_detail_level = 5;
    int side_scroll_pos = 0, form_scroll_pos = 0;
    bool filters_open = false;
    std::array<QPointer<QAbstractButton>, 24> filter_checks{};
    // The floating Filters panel (owned by the frame), its search box 508 and options panel 506.
    QPointer<QWidget> filters_panel, filter_search, filter_options;
    // Set while a list is being refilled: its selection signals are not commands.
    int lists_refilling = 0;

    // The editor this room belongs to: its host, its shared state and the rooms whose gestures
    // and playhead the pages end and move.
    EditorHost& host;
    EditorContext& editor;
    CanvasRoom& canvas_room;
    TimelineRoom& timeline_room;
};

// The repaints an edit of the pages asks for (named apart from the timeline room's own, which
// take the window).
inline void repaint_timeline_view(PanelsRoom& room) {
    if (room.editor.timeline)
        room.editor.timeline->update();
}
inline void repaint_canvas_view(PanelsRoom& room) {
    if (room.editor.canvas)
        room.editor.canvas->update();
}

} // namespace vemo::gui
