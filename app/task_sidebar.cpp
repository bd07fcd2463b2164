/*
 * Paints and drives a list of tasks grouped under headings. A fixed table is turned by
 * layout_items() into rectangles in client pixels with the scroll offset already subtracted;
 * painting, hit testing and keyboard scrolling all read those rectangles. Whatever changes the
 * width or scroll_ therefore has to lay the items out again before they are used. Mouse presses
 * and keys change selected_, ask for a repaint and then emit selection_changed(), while select()
 * changes it silently. The enabled flag is the sidebar's own, so the widget goes on receiving
 * events while it is false, and each handler decides what to do with them.
 */
#include "app/task_sidebar.h"

#include "app/ui_fonts.h"
#include "shell/draw.h"
#include "shell/icons.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace vemo::gui {

namespace {

// A task's number is its index here, so reordering the table changes what selection() means. Rows
// of one group must stay together, because layout_items() adds a heading each time the group
// differs from the row before.
constexpr std::array<TaskRow, kTaskRowCount> kTaskRows{{
    {0, TextId::transcode_video, 0xE714},   {0, TextId::compress_video, 0xE74B},
    {0, TextId::trim_video, 0xE8C6},        {0, TextId::resize_video, 0xE740},
    {0, TextId::merge_videos, 0xE8C8},      {0, TextId::rotate_flip, 0xE7AD},
    {1, TextId::extract_audio, 0xE8D6},     {1, TextId::convert_audio, 0xE90B},
    {1, TextId::adjust_volume, 0xE767},     {1, TextId::trim_audio, 0xE8C6},
    {1, TextId::merge_audio, 0xE8C8},       {2, TextId::convert_images, 0xE91B},
    {2, TextId::compress_images, 0xE896},   {2, TextId::resize_images, 0xE740},
    {2, TextId::extract_frames, 0xE7B8},    {3, TextId::extract_subtitles, 0xE7F0},
    {3, TextId::burn_in_subtitles, 0xE7F0}, {3, TextId::sync_subtitles, 0xE7F0},
    {4, TextId::strip_metadata, 0xE74D},
}};

// Each row takes a 34-pixel slot. With 5 headings and 19 rows the content is 8 + 5 * 28 + 19 * 34
// + 8 = 802 pixels high.
constexpr int kRowHeight = 34, kHeadingHeight = 28, kPadding = 8;
// The fourth number is the alpha, 70 of 255, so the sidebar's gradient shows through the selected
// row.
constexpr QColor kSelectionTint{47, 129, 247, 70};

// Adds a rounded rectangle built from four quarter circles. The diameter is capped at the shorter
// side: a row 32 high with radius 8 gets d = 16, and an empty rectangle falls back to addRect().
void add_round_rect_path(QPainterPath& path, const QRectF& r, qreal radius) {
    const qreal d = std::min({r.width(), r.height(), 2 * radius});
    if (d <= 0) {
        path.addRect(r);
        return;
    }
    // Qt measures arc angles counter-clockwise from three o'clock. Starting at 180 with sweeps of
    // -90 goes clockwise from the left edge, and arcTo() draws the straight sides by joining one
    // corner to the next.
    path.arcMoveTo(QRectF(r.left(), r.top(), d, d), 180);
    path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
    path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
    path.closeSubpath();
}

} // namespace

const std::array<TaskRow, kTaskRowCount>& task_rows() {
    return kTaskRows;
}

// Headings are found by their distance from TextId::video, so their ids have to follow it in group
// order. A group outside 0..4 gets the nearest heading.
TextId task_group_text_id(int group) {
    return text_id_after(TextId::video, std::clamp(group, 0, 4));
}

TaskSidebar::TaskSidebar(QWidget* parent, int control_id)
    : QWidget(parent), control_id_(control_id) {
    setObjectName(QStringLiteral("VEMO_TaskSidebar"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports movement only while a button is held, and hovering would not
    // light a row.
    setMouseTracking(true);
    // Qt no longer clears the background first, so paintEvent() has to cover the whole widget; its
    // gradient fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    layout_items();
}

// Leaves the scroll offset alone, so a task selected from code may lie outside the visible part.
void TaskSidebar::select(int task) {
    task = std::clamp(task, 0, kTaskRowCount - 1);
    if (task == selected_)
        return;
    selected_ = task;
    update();
}

void TaskSidebar::set_enabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // Movement is ignored while disabled, so a kept hover could light a row the pointer has since
    // left once the sidebar is enabled again.
    if (!enabled_)
        hovered_ = -1;
    setCursor(Qt::ArrowCursor);
    update();
}

void TaskSidebar::refresh() {
    layout_items();
    update();
}

void TaskSidebar::layout_items() {
    items_.clear();
    const int w = width();
    int y = kPadding - scroll_;
    int previous_group = -1;
    for (int i = 0; i < kTaskRowCount; ++i) {
        const int group = kTaskRows[i].group;
        if (group != previous_group) {
            items_.push_back({rect_ltrb(kPadding, y, w - kPadding, y + kHeadingHeight), group, -1});
            y += kHeadingHeight;
            previous_group = group;
        }
        // The rectangle is one pixel short of its slot at top and bottom. Two neighbouring rows
        // are thus 2 pixels apart, and a point in that gap hits neither.
        items_.push_back({rect_ltrb(kPadding, y + 1, w - kPadding, y + kRowHeight - 1), -1, i});
        y += kRowHeight;
    }
    // y began at kPadding - scroll_, so adding scroll_ back gives a height that does not depend on
    // the scrolling.
    content_height_ = y + scroll_ + kPadding;
}

int TaskSidebar::hit_test(QPoint point) const {
    for (const Item& item : items_) {
        const QRect& r = item.rect;
        if (item.row >= 0 && point.x() >= r.left() && point.x() < r.left() + r.width() &&
            point.y() >= r.top() && point.y() < r.top() + r.height())
            return item.row;
    }
    return -1;
}

// Only changes scroll_, so the rectangles must be fresh before the call and laid out again after
// it. A margin of 10 pixels is left: in a height of 400, a row ending at 430 adds 40 and then ends
// at 390; a row at -20 with scroll_ 100 gives 70 and then starts at 10.
void TaskSidebar::scroll_into_view() {
    for (const Item& item : items_) {
        if (item.row != selected_)
            continue;
        const int top = item.rect.top();
        const int bottom = item.rect.top() + item.rect.height();
        if (top < 0)
            scroll_ = std::max(0, top + scroll_ - 10);
        else if (bottom > height())
            scroll_ += 10 + bottom - height();
        return;
    }
}

void TaskSidebar::resizeEvent(QResizeEvent*) {
    layout_items();
    update();
}

void TaskSidebar::keyPressEvent(QKeyEvent* event) {
    if (!enabled_) {
        // Accepting the key keeps it from travelling on to the parent widget.
        event->accept();
        return;
    }
    int target = selected_;
    switch (event->key()) {
    case Qt::Key_PageUp:
        target -= 5;
        break;
    case Qt::Key_PageDown:
        target += 5;
        break;
    case Qt::Key_End:
        target = kTaskRowCount - 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_Up:
        target -= 1;
        break;
    case Qt::Key_Down:
        target += 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Steps past either end stop there: Page Down from 16 aims at 21 and lands on 18. From 18 it
    // changes nothing, so no signal is sent.
    target = std::clamp(target, 0, kTaskRowCount - 1);
    if (target == selected_)
        return;
    selected_ = target;
    // The first layout gives scroll_into_view() current rectangles, the second applies the offset
    // it chose.
    layout_items();
    scroll_into_view();
    layout_items();
    update();
    // Emitted last, so a slot that reads the selection or the items finds them settled.
    emit selection_changed();
}

void TaskSidebar::mousePressEvent(QMouseEvent* event) {
    if (!enabled_ || event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const int row = hit_test(event->position().toPoint());
    if (row < 0 || row >= kTaskRowCount || row == selected_)
        return;
    selected_ = row;
    update();
    emit selection_changed();
}

void TaskSidebar::mouseMoveEvent(QMouseEvent* event) {
    if (!enabled_)
        return;
    const int row = hit_test(event->position().toPoint());
    if (row != hovered_) {
        hovered_ = row;
        update();
    }
}

void TaskSidebar::leaveEvent(QEvent*) {
    if (hovered_ != -1) {
        hovered_ = -1;
        update();
    }
}

void TaskSidebar::wheelEvent(QWheelEvent* event) {
    // Accepted even when everything fits, so that the wheel does not scroll a parent instead.
    event->accept();
    const int m = content_height_ - height();
    if (m <= 0)
        return;
    // One ordinary wheel notch is 120 units and moves the list 48 pixels. Turning the wheel away
    // from the user gives a positive delta and lowers scroll_.
    const int step = mul_div(event->angleDelta().y(), 48, 120);
    scroll_ = std::clamp(scroll_ - step, 0, m);
    layout_items();
    update();
}

void TaskSidebar::paintEvent(QPaintEvent*) {
    const int w = width(), h = height();
    if (w < 1 || h < 1)
        return;
    const bool rtl = ui_is_rtl();
    QPainter p(this);
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, kSidebarTop);
    gradient.setColorAt(1, kSidebarBottom);
    p.fillRect(rect(), gradient);

    // AlignAbsolute stops Qt from swapping left and right under a right-to-left painter, which
    // would undo the choice made here.
    const Qt::Alignment text_align =
        Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QFont heading_font = interface_font(10, 700);
    const QFont name_font = interface_font(13, 400);
    const QFont selected_font = interface_font(13, 700);

    for (const Item& item : items_) {
        const QRect& r = item.rect;
        if (r.top() + r.height() < 0 || r.top() > h)
            continue;
        if (item.row < 0) {
            p.setFont(heading_font);
            p.setPen(enabled_ ? kSidebarGroupHeading : kMutedText);
            const QRect text_rect(r.left() + 8, r.top(), std::max(1, r.width() - 8), r.height());
            const QString text = p.fontMetrics().elidedText(ui_text(task_group_text_id(item.group)),
                                                            Qt::ElideRight, text_rect.width());
            p.drawText(text_rect, text_align, text);
            continue;
        }
        const QRectF rf(r);
        const bool selected = item.row == selected_;
        // The selected row stays marked while the sidebar is disabled; the hover mark does not.
        if (selected || (enabled_ && item.row == hovered_)) {
            QPainterPath path;
            add_round_rect_path(path, rf, 8);
            p.fillPath(path, selected ? kSelectionTint : kSidebarHover);
        }
        if (selected) {
            const qreal x = rtl ? rf.right() - 3 : rf.left();
            p.fillRect(QRectF(x, rf.top() + 7, 3, rf.height() - 14), kAccent);
        }
        QColor name_colour = selected ? kWhite : kSidebarRowText;
        QColor icon_colour = selected ? kAccentLight : kSidebarRowIcon;
        if (!enabled_)
            name_colour = icon_colour = kMutedText;
        QRect icon_box, name_box;
        if (rtl) {
            // Mirrors the other branch: the icon ends 10 pixels from the right edge. For a row 204
            // wide starting at 8, the icon spans 176 to 202 and the name 16 to 170.
            icon_box = QRect(r.left() + r.width() - 36, r.top(), 26, r.height());
            name_box = QRect(r.left() + 8, r.top(), std::max(1, r.width() - 8 - 42), r.height());
        } else {
            icon_box = QRect(r.left() + 10, r.top(), 26, r.height());
            name_box = QRect(r.left() + 42, r.top(), std::max(1, r.width() - 42 - 8), r.height());
        }
        draw_icon(p, kTaskRows[item.row].icon, icon_box, icon_colour, 15);
        p.setFont(selected ? selected_font : name_font);
        p.setPen(name_colour);
        const QString name = p.fontMetrics().elidedText(ui_text(kTaskRows[item.row].text_id),
                                                        Qt::ElideRight, name_box.width());
        p.drawText(name_box, text_align, name);
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    if (content_height_ > h) {
        fill_rect(p, QRect(w - 4, 4, 2, h - 8), kSidebarScrollTrack);
        // The thumb takes the visible share of the height, at least 24 pixels. With h = 600 and
        // 802 of content it is 360000 / 802 = 448; the product is formed in 64 bits so that it
        // cannot overflow int.
        const int thumb_h =
            std::max(24, static_cast<int>(static_cast<long long>(h) * h / content_height_));
        const int range = std::max(1, content_height_ - h);
        const int offset = std::clamp(scroll_, 0, range);
        // The thumb travels inside the track's 4-pixel margins. In the same example the range is
        // 202 and the free way 144, so y runs from 4 to 148, where the thumb ends at 596 like the
        // track.
        const int y =
            4 + static_cast<int>(static_cast<long long>(h - thumb_h - 8) * offset / range);
        fill_rect(p, QRect(w - 4, y, 2, thumb_h), kSidebarScrollThumb);
    }
    // The one-pixel border lies on the inner side, which is the left edge in a right-to-left
    // layout.
    fill_rect(p, QRect(rtl ? 0 : w - 1, 0, 1, h), kBorder);
}

} // namespace vemo::gui
