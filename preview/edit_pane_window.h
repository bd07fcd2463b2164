// The edit pane's window: header, preview picture, toolbar and the timeline (ruler, video row
// with thumbnails, audio row with waveforms, range, playhead, zoom buttons, scroll bar), with
// mouse, wheel, keyboard and context-menu input over an EditPane it owns. The widget and its
// pane belong to the user-interface thread.
#pragma once

#include "preview/edit_pane.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMenu;

namespace vemo::gui {

// "▶", "■" and the texts of the commands (2..10).
QString edit_button_label(EditCommand command);
// m:ss below an hour, else h:mm:ss; with tenths ".d" follows.
QString ruler_label(double t, bool tenths);
// A context-menu item's text: the command's label, a tab and its shortcut ("Ctrl+X"; nothing
// after the tab for Reset edits).
QString edit_menu_text(EditCommand command);
// Fills `menu` with the context menu's items in order, separators included; each action's data
// is its command index.
void fill_edit_context_menu(QMenu& menu, const std::vector<std::pair<EditCommand, bool>>& items);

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

    // The scale every measure is laid out at (96: the design size). A changed value recreates the
    // fonts and lays the pane out again where it is; values that are not positive are ignored.
    int dpi() const { return dpi_; }
    void set_dpi(int dpi);

    // Geometry, for painting, input and tests. Rectangles keep right and bottom exclusive.
    QRect header_rect() const { return header_; }
    QRect preview_rect() const { return preview_; }
    QRect toolbar_rect() const { return toolbar_; }
    QRect ruler_rect() const { return ruler_; }
    QRect video_rect() const { return video_; }
    QRect audio_rect() const { return audio_; }
    QRect scroll_row_rect() const { return scroll_; }
    QRect hint_rect() const { return hint_; }
    QRect toolbar_button(int command) const;
    // The index of the toolbar button under the point, -1 for none.
    int toolbar_hit(QPoint pt) const;
    int hovered_button() const { return hovered_; }
    bool toolbar_button_enabled(EditCommand command) const;
    int time_to_x(double t) const;
    double x_to_time(int x) const;

    // Zoom buttons 0 "−", 1 "+", 2 fit, and the scroll bar's track (empty below 20 DIP).
    QRect zoom_button_rect(int i) const;
    bool zoom_button_enabled(int i) const;
    void zoom_button(int i);
    QRect scrollbar_rect() const;
    // Zooms to `zoom` keeping the time under client x `anchor_x` where it is.
    void zoom_about(double zoom, int anchor_x);
    // The context menu's commands with whether each is enabled now.
    std::vector<std::pair<EditCommand, bool>> context_menu_items() const;

signals:
    void edited(); // the cut list may have changed (queued)
    void close_requested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    bool event(QEvent*) override;

private:
    enum class Mode { none, seek, range, move, trim_in, trim_out, pan, scroll };
    void make_fonts();
    void layout_areas();
    int dip(int n) const;
    int start_label_shift() const;
    int anchor_x_for_playhead() const;
    void scroll_to(int x);
    void paint_preview(QPainter& p);
    void paint_toolbar(QPainter& p);
    void paint_timeline(QPainter& p);
    void paint_scroll_row(QPainter& p);
    void finish_drag();
    void update_cursor(QPoint pt);

    std::unique_ptr<EditPane> pane_;
    std::function<void()> beep_;
    std::function<int(const std::vector<std::pair<EditCommand, bool>>&, QPoint)> popup_;
    int dpi_ = 96;
    QFont font_;
    QFont semibold_;
    QFont mono_;
    QRect header_, preview_, toolbar_, ruler_, video_, audio_, scroll_, hint_;
    int label_left_ = 0;
    int label_right_ = 1;
    int track_left_ = 0;
    int track_right_ = 1;
    std::vector<std::pair<QRect, EditCommand>> buttons_;
    int hovered_ = -1;
    Mode mode_ = Mode::none;
    QPoint press_;
    bool moved_ = false;
    int drag_segment_ = -1;
    int move_target_ = -1;
    double press_seconds_per_pixel_ = 0.0;
    double press_view_start_ = 0.0;
    double range_anchor_ = 0.0;
    bool moved_trim_started_ = false; // the trim drag has pushed its undo step
};

} // namespace vemo::gui
