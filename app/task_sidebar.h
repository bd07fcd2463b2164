// The task sidebar of the converter window: the 19 conversion tasks under five headings, painted
// by hand, scrolled with the wheel, driven by mouse and keys, telling its parent about every
// choice the user makes. User-interface thread only.
#pragma once

#include "app/control_ids.h"
#include "shell/text_id.h"

#include <QWidget>

#include <array>
#include <vector>

namespace vemo::gui {

inline constexpr int kTaskRowCount = 19;

struct TaskRow {
    int group;     // 0 video, 1 audio, 2 images, 3 subtitles, 4 metadata
    TextId text_id; // the task's name
    char32_t icon; // the design's icon code point
};
const std::array<TaskRow, kTaskRowCount>& task_rows();
// The heading text of group 0..4.
TextId task_group_text_id(int group);

class TaskSidebar : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QRect rect; // client pixels, right and bottom exclusive as QRect's width/height say
        int group;  // heading: its group; row: -1
        int row;    // row: its task; heading: -1
    };

    explicit TaskSidebar(QWidget* parent, int control_id = kTaskSidebarId);

    int control_id() const { return control_id_; }
    int selection() const { return selected_; }
    // Clamps to 0..18 and repaints; tells nobody.
    void select(int task);
    // A disabled sidebar ignores buttons, movement and keys (the wheel still scrolls) and paints
    // every text muted. Not QWidget::setEnabled, which would swallow the wheel as well.
    void set_enabled(bool enabled);
    bool sidebar_enabled() const { return enabled_; }
    // Lays the items out again after a language change.
    void refresh();

    int hovered_row() const { return hovered_; }
    int scroll_offset() const { return scroll_; }
    int content_height() const { return content_height_; }
    const std::vector<Item>& items() const { return items_; }
    // The row under a client point, -1 for a heading, the padding or nothing.
    int hit_test(QPoint point) const;

signals:
    // The user chose another task with the mouse or the keyboard; read selection().
    void selection_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void layout_items();
    void scroll_into_view();

    int control_id_;
    int selected_ = 0;
    int hovered_ = -1;
    int scroll_ = 0;
    int content_height_ = 0;
    bool enabled_ = true;
    std::vector<Item> items_;
};

} // namespace vemo::gui
