// The edit pane's window: header, preview picture, toolbar and the timeline (ruler, video row
// with thumbnails, audio row with waveforms, range, playhead), with mouse, wheel and keyboard
// input over an EditPane it owns. The widget and its pane belong to the user-interface thread.
#pragma once

#include "preview/edit_pane.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vemo::gui {

// "▶", "■" and the texts of the commands (2..10).
QString edit_button_label(EditCommand command);
// m:ss below an hour, else h:mm:ss; with tenths ".d" follows.
QString ruler_label(double t, bool tenths);

class EditPaneWindow : public QWidget {
    Q_OBJECT

public:
    // `popup` shows the context menu's item list and returns the chosen command index or -1;
    // empty means a real QMenu. `beep` defaults to QApplication::beep.
    EditPaneWindow(EditClipboard& clipboard, bool audio_only, QWidget* parent = nullptr,
                   platform::AudioOutFactory audio = {});
    ~EditPaneWindow() override;

    EditPane& pane() { return *pane_; }
    QString title_text() const;
    void set_beep(std::function<void()> beep) { beep_ = std::move(beep); }
    void set_popup(std::function<int(const std::vector<std::pair<EditCommand, bool>>&, QPoint)> f) {
        popup_ = std::move(f);
    }

    // Geometry, for painting, input and tests.
    QRect preview_rect() const { return preview_; }
    QRect ruler_rect() const { return ruler_; }
    QRect video_rect() const { return video_; }
    QRect audio_rect() const { return audio_; }
    QRect toolbar_button(int command) const;
    int time_to_x(double t) const;
    double x_to_time(int x) const;

signals:
    void edited(); // the cut list may have changed (queued)
    void close_requested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    bool event(QEvent*) override;

private:
    enum class Mode { none, seek, range, move, trim_in, trim_out };
    void layout_areas();
    int dip(int n) const;
    void paint_timeline(QPainter& p);
    void finish_drag();
    void update_cursor(QPoint pt);

    std::unique_ptr<EditPane> pane_;
    std::function<void()> beep_;
    std::function<int(const std::vector<std::pair<EditCommand, bool>>&, QPoint)> popup_;
    QFont font_;
    QFont mono_;
    QRect header_, preview_, toolbar_, ruler_, video_, audio_, scroll_, hint_;
    int track_left_ = 0;
    int track_right_ = 1;
    std::vector<std::pair<QRect, EditCommand>> buttons_;
    Mode mode_ = Mode::none;
    QPoint press_;
    bool moved_ = false;
    int drag_segment_ = -1;
    int move_target_ = -1;
    double press_seconds_per_pixel_ = 0.0;
    double range_anchor_ = 0.0;
    bool moved_trim_started_ = false; // the trim drag has pushed its undo step
};

} // namespace vemo::gui
