// The preview pane the converter window shows for the selected file: one picture at a time from
// a loader thread, playback with sound through a ClipPlayer, a seek bar with trim markers, zoom
// and pan, a header line and a panel of the file's details and the planned output.
// The widget belongs to the user-interface thread; its loader thread only decodes into the
// Shared record and posts private event 4 through a Mailbox, which the destructor detaches before
// joining the thread.
#pragma once

#include "platform/audio_out.h"
#include "platform/mailbox.h"
#include "preview/clip_player.h"
#include "preview/media_details.h"
#include "preview/output_summary.h"
#include "preview/preview_frame.h"

#include <QBasicTimer>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemo::gui {

class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    // Shared by the pane and its loader thread; every field under `mutex`.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool pending = false;
        std::uint64_t request = 0; // number of the latest request
        double request_time = 0.0;
        std::int32_t request_width = 0; // 0 = no limit
        std::int32_t request_height = 0;
        bool ready = false;
        bool failed = false;
        std::uint64_t result_request = 0; // the request the result answers
        std::string error;
        PreviewFrame result;
        platform::Mailbox target; // empty once the pane is going away
    };

    enum Action {
        play_pause = 0,
        stop = 1,
        set_in = 2,
        set_out = 3,
        reset = 4,
        zoom_out = 5,
        zoom_in = 6,
        close_pane = 7
    };
    struct Button {
        QRect rect;
        int action = 0;
    };

    // `audio` opens the player's sound output; empty means the system's default output.
    PreviewWindow(QWidget* parent, std::filesystem::path path, OutputSummary summary,
                  platform::AudioOutFactory audio = {});
    ~PreviewWindow() override;

    // Probes the file, lays the pane out, opens the player and starts the loader. False with
    // status() = "This file cannot be previewed." when the file cannot be probed.
    bool create();
    // Moves and shows the pane (parent coordinates); a new size re-asks for the picture.
    void set_bounds(const QRect& bounds);
    void set_trim_enabled(bool enabled);
    // From the host: clamps to the duration, does not signal back.
    void set_trim_range(double start_s, double end_s);
    void set_output_summary(const OutputSummary& summary);
    bool has_path(const std::filesystem::path& path) const;

    void layout();
    // The first button containing the point, -1 for none.
    int hit_button(const QPoint& point) const;

    const QString& status() const { return status_; }
    // The line above the picture: name · container · codec · size · rate · file size, each part
    // isolated for mixed-direction text.
    QString header_text() const;
    const MediaDetails& details() const { return details_; }
    double position() const { return position_; }
    double trim_in() const { return trim_in_; }
    double trim_out() const { return trim_out_; }
    double zoom() const { return zoom_; }
    QPoint pan() const { return pan_; }
    bool is_playing() const { return playing_; }
    bool has_picture() const { return has_picture_; }
    bool has_player() const { return player_ != nullptr; }
    bool has_loader() const { return loader_.joinable(); }
    // The latest picture request has been answered and its answer taken (true without a loader).
    bool answered() const;
    QSize picture_size() const { return has_picture_ ? picture_.size() : QSize(); }
    const QRect& picture_rect() const { return picture_rect_; }
    const QRect& seek_bar_rect() const { return seek_rect_; }
    const QRect& info_rect() const { return info_rect_; }
    const std::vector<Button>& buttons() const { return buttons_; }
    // Seek-bar mapping between times and x.
    int x_of_time(double t) const;
    double time_of_x(int x) const;

    void seek_to(double t);
    void step(double dt);
    void set_mark(bool is_in, double t);
    void reset_trim();
    void zoom_by(double factor);
    void toggle_playback();
    void stop_playback();

signals:
    // The trim range the user chose, in whole milliseconds, -1 for unset (queued).
    void trim_range_chosen(qint64 in_ms, qint64 out_ms);
    // The user asked to close the pane (queued).
    void close_requested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    static void loader_main(std::shared_ptr<Shared> shared, std::filesystem::path path);
    void request_frame();
    void on_frame_ready();
    void show_frame(const PreviewFrame& frame);
    void stop_loader();
    void post_trim_range();
    void start_playback();
    void pause_playback();
    void go_home();
    void run_action(int action);
    void repaint_strip();
    int dip(int value) const;
    bool rtl() const;

    void paint_header(QPainter& p);
    void paint_picture(QPainter& p);
    void paint_seek_bar(QPainter& p);
    void paint_info(QPainter& p);
    void paint_buttons(QPainter& p);

    std::filesystem::path path_;
    OutputSummary summary_;
    platform::AudioOutFactory audio_;
    MediaDetails details_;
    QString status_;
    bool is_still_ = false;
    std::shared_ptr<Shared> shared_;
    std::thread loader_;
    std::unique_ptr<ClipPlayer> player_;
    bool playing_ = false;
    QImage picture_;
    PreviewFrame taken_; // reused for the player's pictures
    bool has_picture_ = false;
    bool created_ = false;
    bool trim_enabled_ = true;
    double position_ = 0.0;
    double trim_in_ = -1.0;
    double trim_out_ = -1.0;
    double zoom_ = 1.0;
    QPoint pan_;
    int hover_ = -1;
    int drag_ = 0; // 0 none, 1 scrub, 2 in marker, 3 out marker, 4 pan
    QPoint press_point_;
    QPoint press_pan_;
    QSize last_bounds_;
    QRect picture_rect_;
    QRect seek_rect_;
    QRect info_rect_;
    std::vector<Button> buttons_;
    QFont font_;
    QFont semibold_;
    int dpi_ = 96;
    QBasicTimer play_timer_;
};

// The interface font ("Segoe UI" resolved to an installed family) of `points` points at `dpi`.
QFont create_ui_font(int dpi, int points, int weight);

} // namespace vemo::gui
