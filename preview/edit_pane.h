// The edit pane's model and workers: sources, the cut list of segments with undo and redo, the
// clipboard commands, a frame worker for the preview picture and thumbnails, one waveform worker
// per source and playback through a ClipPlayer. The pane belongs to the user-interface thread;
// workers only touch the Shared record and post private event 40 through its Mailbox.
#pragma once

#include "engine/batch/options.h"
#include "engine/runtime/cancel.h"
#include "platform/audio_out.h"
#include "platform/mailbox.h"
#include "preview/clip_player.h"
#include "preview/edit_caches.h"
#include "preview/media_details.h"
#include "preview/preview_frame.h"

#include <QImage>
#include <QSize>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace vemo::gui {

// The commands of the toolbar, the context menu and the keyboard, by index.
enum class EditCommand {
    play_pause = 0,
    stop = 1,
    split = 2,
    cut = 3,
    copy = 4,
    paste = 5,
    remove = 6,
    undo = 7,
    redo = 8,
    reset = 9,
    close = 10,
};
inline constexpr int kEditCommandCount = 11;

// The program's one clipboard of cut-list material, owned by the entry point and shared by every
// pane it makes, so material copied in one pane pastes into a pane made later. UI thread only.
struct EditClipboard {
    std::vector<vemo::TimelinePart> parts;
};

struct EditSource {
    std::filesystem::path path;
    MediaDetails details;
    bool usable = false;
    bool waveform_started = false;
    std::vector<float> peaks; // 40 per second of source time, empty until delivered
};

// The span [in_s, out_s) of one source, in source seconds.
struct EditSegment {
    int source = 0;
    double in_s = 0.0;
    double out_s = 0.0;
    double length() const { return out_s - in_s; }
    bool operator==(const EditSegment&) const = default;
};

// What the pane asks of its window. Empty functions do nothing (a pane without a window).
struct EditPaneHooks {
    std::function<void()> beep;
    std::function<void()> edited; // the cut list may have changed
    std::function<void()> close;
    std::function<void()> repaint;
    std::function<void()> repaint_preview;
    std::function<QSize()> preview_size; // the preview area; empty means 640 x 360
};

inline constexpr int kEditResultEvent = 40;

class EditPane {
public:
    struct ThumbRequest {
        std::filesystem::path path;
        int time_ms = 0;
    };
    struct ThumbResult {
        std::filesystem::path path;
        int time_ms = 0;
        PreviewFrame frame;
    };
    struct WaveformResult {
        std::filesystem::path path;
        double duration_s = 0.0;
        std::vector<float> peaks;
    };
    // Shared by the pane and its workers; every field under `mutex` but `stop_flag`, which the
    // waveform extraction polls without it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        CancelToken stop_flag;
        platform::Mailbox target; // empty until start() and once stopping
        bool frame_pending = false;
        std::filesystem::path frame_path;
        double frame_time = 0.0;
        int frame_width = 1;
        int frame_height = 1;
        bool frame_ready = false;
        PreviewFrame frame;
        std::deque<ThumbRequest> thumb_requests;
        std::vector<ThumbResult> thumb_results;
        std::vector<WaveformResult> waveform_results;
        // Test seam: runs on the frame worker before each decode, outside the mutex.
        std::function<void(bool frame_request, const std::filesystem::path&, double time_s)>
            before_decode;
    };

    // `audio` opens the sound output of the player (empty: the system's default).
    EditPane(EditClipboard& clipboard, bool audio_only, EditPaneHooks hooks = {},
             platform::AudioOutFactory audio = {});
    EditPane(const EditPane&) = delete;
    EditPane& operator=(const EditPane&) = delete;
    ~EditPane();

    // The window exists: starts the frame worker. Throws std::system_error when no thread starts.
    void start();

    // Host operations.
    void set_sources(const std::vector<std::filesystem::path>& paths,
                     const std::vector<vemo::TimelinePart>* restore);
    void set_trim_range(double start_s, double end_s);
    std::vector<vemo::TimelinePart> cut_list() const;
    bool is_edited() const;
    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    void run_command(EditCommand command);
    bool command_enabled(EditCommand command) const;

    // Timeline lookups.
    double total_duration() const;
    double segment_start(int index) const;
    int segment_at(double t, double* offset = nullptr) const;
    bool split_at(double t);
    double frame_step() const;
    double snap_to_frame(double t) const;
    void delete_range(double a, double b);
    bool command_range(double& a, double& b) const;

    // Edits used by the mouse and keyboard of the window.
    void push_undo();
    void after_edit();
    void split_at_playhead();
    void copy_selection(bool cut);
    void paste();
    void delete_selection();
    void step_history(bool redo);
    void reset_edits();
    void move_segment(int from, int to);
    // Moves one edge of a segment dt seconds from where it was when the drag began, snapped to
    // frames and keeping 0.05 s; `first` begins the drag and pushes the undo step. end_drag()
    // finishes it as an edit (also when the mouse grab ends without a release).
    void trim_edge(int index, bool start_edge, double dt, bool first);
    void end_drag();

    // The pane's keyboard (Qt key codes); false when the key is not the pane's.
    bool key_press(int key, Qt::KeyboardModifiers modifiers);
    // Zooms to `zoom` keeping the timeline time `anchor_s` where it is on screen.
    void zoom_about(double zoom, double anchor_s);
    double visible_span() const { return std::max(total_duration(), 0.001) / std::max(zoom_, 1.0); }

    // Workers and playback.
    void request_frame();
    // The preview area changed size: the player scales to it while playing, else a new still.
    void preview_resized();
    void request_thumbnails(const std::vector<std::pair<int, int>>& wanted);
    void start_waveform_workers();
    void stop_workers();
    void clear_media();
    void take_worker_results();
    void show_frame(const PreviewFrame& frame);
    void toggle_play();
    void stop_playback();
    void play_segment(int index, double offset_s);
    void seek(double t);
    void on_play_timer();

    // State read by the window and tests.
    const std::vector<EditSource>& sources() const { return sources_; }
    const std::vector<EditSegment>& segments() const { return segments_; }
    void set_segments_for_test(std::vector<EditSegment> list) { segments_ = std::move(list); }
    double playhead() const { return playhead_; }
    void set_playhead(double t);
    bool range_active() const { return range_active_; }
    double range_anchor() const { return range_anchor_; }
    double range_end() const { return range_end_; }
    void set_range(double anchor, double end);
    void clear_range() { range_active_ = false; }
    int selected() const { return selected_; }
    void select(int index);
    double zoom() const { return zoom_; }
    double view_start() const { return view_start_; }
    void set_view(double zoom, double view_start);
    void clamp_view();
    bool audio_only() const { return audio_only_; }
    bool playing() const { return playing_; }
    bool has_frame() const { return has_frame_; }
    const QImage& shown_frame() const { return shown_frame_; }
    EditThumbCache& thumbnails() { return thumbs_; }
    std::size_t undo_depth() const { return undo_.size(); }
    int playing_index() const { return playing_index_; }
    int player_opens() const { return player_opens_; } // players opened so far
    int player_seeks() const { return player_seeks_; } // seeks made by play_segment so far
    const ClipPlayer* player() const { return player_.get(); }
    std::size_t redo_depth() const { return redo_.size(); }
    const std::shared_ptr<Shared>& shared() const { return shared_; }
    // Blocks until every waveform worker has finished (tests and the console tool).
    void wait_for_waveforms();

private:
    QSize preview_size() const;
    void rebuild_whole_list();
    void restore_cut_list(const std::vector<vemo::TimelinePart>& parts, bool drop_short);
    int source_index(const std::filesystem::path& path, bool usable_only) const;
    void call(const std::function<void()>& hook) const {
        if (hook)
            hook();
    }
    void start_timer();
    void kill_timer();

    EditClipboard& clipboard_;
    const bool audio_only_;
    EditPaneHooks hooks_;
    platform::AudioOutFactory audio_;
    std::vector<std::filesystem::path> paths_;
    std::vector<EditSource> sources_;
    std::vector<EditSegment> segments_;
    std::vector<std::vector<EditSegment>> undo_;
    std::vector<std::vector<EditSegment>> redo_;
    double playhead_ = 0.0;
    bool range_active_ = false;
    double range_anchor_ = 0.0;
    double range_end_ = 0.0;
    int selected_ = -1;
    double zoom_ = 1.0;
    double view_start_ = 0.0;
    bool dragging_ = false;
    EditSegment drag_press_; // the trimmed segment as it was when the drag began

    std::shared_ptr<Shared> shared_;
    std::thread frame_worker_;
    std::vector<std::thread> waveform_workers_; // joined by stop_workers; they poll stop_flag
    std::unique_ptr<QObject> inbox_;            // receives event 40 and the play timer
    EditThumbCache thumbs_;
    QImage shown_frame_;
    bool has_frame_ = false;
    std::unique_ptr<ClipPlayer> player_;
    int player_source_ = -1;
    bool playing_ = false;
    int playing_index_ = -1;
    int timer_id_ = 0;
    int player_opens_ = 0;
    int player_seeks_ = 0;
};

} // namespace vemo::gui
