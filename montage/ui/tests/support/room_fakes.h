// A stand-in editor for building a room on its own, without a window: the shared state, a host
// that does what the window would to that state (no frame, no controls, no workers) and counts
// what it was asked, and side-panel pages that only count their refreshes.
#pragma once

#include "montage/ui/canvas/room.h"
#include "montage/ui/controls/editor_host.h"
#include "montage/ui/panels/room.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/timeline/room.h"

#include <map>
#include <string>

namespace vemo::gui::room_fakes {

struct FakeEditor : EditorContext, EditorHost, EditorPages {
    // How often each host operation and page refresh was asked for, by name.
    std::map<std::string, int> asked;
    int status_changes = 0;

    QWidget* window() const override { return nullptr; }
    int dip(int n) const override { return dip_at(n, dpi); }
    QWidget* control(int) const override { return nullptr; }
    const ChildControl* child_control(int) const override { return nullptr; }
    QWidget* page_list(int) const override { return nullptr; }
    int current_page_list_id() const override { return 0; }

    void on_project_changed() override {
        modified = true;
        ++asked["on_project_changed"];
    }
    void commit_gesture() override { gesture_active = false; }
    void update_window_title() override {}
    void update_undo_buttons() override {}
    void undo() override {}
    void redo() override {}
    void set_status(TextId text_id, bool is_warning) override {
        status_text_id = text_id;
        status_is_warning = is_warning;
        ++status_changes;
    }

    void request_preview_frame() override { ++asked["request_preview_frame"]; }
    void request_waveforms() override {}
    void request_thumbnails(std::vector<ThumbnailRequest>) override {}
    bool thumbnail_worker_started() const override { return false; }
    void start_playback() override { playing = true; }
    void stop_playback() override { playing = false; }
    void signal_preview_stop() override {}
    void stop_preview_worker() override {}
    void end_canvas_drag() override {}

    void layout() override {}
    void relayout() override {}
    void place_filters_panel() override {}
    void update_filters_button() override {}
    Grade& grade_target() override { return project.grade; }
    void notify_list_selection(int) override {}

    void show_busy_overlay(const QString&, std::function<void()>) override {}
    void hide_busy_overlay() override {}
    void set_busy_text(const QString&) override {}
    void set_busy_progress(int) override {}

    bool confirm_cancel(QWidget*, const QString&) override { return true; }
    bool confirm_delete_keyframe() override { return true; }
    bool open_file_dialog(const QString&, const QString&, const std::filesystem::path&,
                          std::filesystem::path&) override {
        return false;
    }
    void show_message_box(const QString&, const QString&, bool) override {}
    void note_seam(const char*) const override {}

    void show_page(int p) override { page = p; }
    void update_time_label() override { ++asked["update_time_label"]; }
    void refresh_after_change() override { ++asked["refresh_after_change"]; }
    void refresh_clip_list() override {}
    void refresh_title_list() override {}
    void refresh_transition_list() override {}
    void refresh_project_audio() override {}
    void refresh_clip_inspector() override {}
    void refresh_title_inspector() override {}
    void refresh_graphic_inspector() override {}
    void refresh_keyframe_controls() override { ++asked["refresh_keyframe_controls"]; }
    void apply_title_fields(int) override {}
    void select_all_in_list(int) override {}
    void delete_selected_in_list(int) override {}
    void delete_selected_keyframe() override {}
};

// The timeline room over the fake editor, which also stands in for the pages.
struct FakeTimeline {
    FakeEditor editor;
    TimelineRoom room{editor, editor, editor};
};

// The pages over the fake editor, with the canvas and timeline rooms they work with; those two
// refresh these real pages.
struct FakePages {
    FakeEditor editor;
    TimelineRoom timeline{editor, editor, pages};
    CanvasRoom canvas{editor, editor, pages};
    PanelsRoom pages{editor, editor, canvas, timeline};
};

} // namespace vemo::gui::room_fakes
