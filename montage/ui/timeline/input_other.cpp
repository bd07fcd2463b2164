// The timeline's right click and context menu, middle-button pan and zoom reset, the wheel, its
// keys, and the Ctrl+A / Delete keys of the six page lists.
#include "montage/model/timeline.h"
#include "montage/ui/controls/control_ids.h"
#include "montage/ui/timeline/input_hits.h"
#include "montage/ui/timeline/menu.h"
#include "montage/ui/timeline/refresh.h"
#include "montage/ui/timeline/room.h"
#include "shell/ui_text.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>

namespace vemo::gui {
namespace {

// The lists whose key presses are filtered; install_page_list_keys looks each one up by its id.
constexpr int kPageListIds[] = {kClipList,       kAudioList, kOverlayList,
                                kTransitionList, kTitleList, kGraphicList};

// Sends the key presses of one page list to the editor before the list sees them.
class PageListKeys : public QObject {
public:
    // The list is passed as parent, so the filter is deleted with it. The object name is how
    // install_page_list_keys finds the filter again.
    PageListKeys(TimelineRoom& window, int id, QObject* parent)
        : QObject(parent), window_(window), id_(id) {
        setObjectName(QStringLiteral("page-list-keys"));
    }

protected:
    // Returning true keeps the key press from the list; other events and unhandled keys go on to
    // it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return window_.page_list_key(id_, key->key(),
                                     key->modifiers().testFlag(Qt::ControlModifier));
    }

private:
    TimelineRoom& window_;
    int id_;
};

// The cast is unchecked, so the widget must be a QMenu. exec blocks until the menu closes and
// gives null when it is dismissed, which becomes 0; an item with id 0 would therefore never run.
int run_menu(QWidget& menu, const QPoint& global) {
    const QAction* chosen = static_cast<QMenu&>(menu).exec(global);
    return chosen ? chosen->data().toInt() : 0;
}

} // namespace

void TimelineRoom::timeline_right_click(int x, const QPoint& global) {
    const double t = TimelineView(*this).time_at(x);
    // The time is stored before the menu opens, since the pointer will have moved by the time an
    // item is chosen.
    context_paste_time =
        clamp_high_first(snap_to_frame(t, editor.project.fps), 0, timeline_total_seconds());
    show_timeline_context_menu(global);
}

void TimelineRoom::show_timeline_context_menu(const QPoint& global) {
    // The popup takes the pointer: a gesture still running ends here, as losing the grab does.
    timeline_lost_capture();
    QMenu menu(editor.timeline ? editor.timeline.data() : host.window());
    menu.setLayoutDirection(ui_layout_direction());
    for (const TimelineMenuItem& item : timeline_context_menu(*this)) {
        if (item.separator_before)
            menu.addSeparator();
        QAction* action = menu.addAction(item.caption());
        action->setData(item.id);
        action->setEnabled(item.enabled);
    }
    focus_timeline(*this);
    // A runner that is set replaces the blocking popup and must follow the same convention: the
    // chosen id, or 0 for none.
    const int id =
        timeline_menu_runner ? timeline_menu_runner(menu, global) : run_menu(menu, global);
    if (id != 0)
        run_timeline_menu_item(*this, id);
}

// Records where the pan began, in pixels and in scroll, and clears pan_moved so that the release
// can tell a click from a drag.
void TimelineRoom::timeline_middle_press(int x) {
    focus_timeline(*this);
    timeline_drag.pan_active = true;
    timeline_drag.pan_moved = false;
    timeline_drag.pan_start_x = x;
    timeline_drag.pan_start_scroll = timeline_scroll;
    grab_timeline(*this);
}

void TimelineRoom::timeline_middle_release() {
    if (!timeline_drag.pan_active)
        return;
    timeline_drag.pan_active = false;
    release_timeline(*this);
    // A middle click that never moved resets the zoom to 1 and the scroll to the start.
    if (!timeline_drag.pan_moved)
        set_timeline_zoom(1, 0, 0);
}

// A horizontal wheel or Shift scrolls through time, in opposite directions for the same n. A plain
// wheel from 108 DIP rightwards zooms around the pointer. With Ctrl, or left of that, it scrolls
// the rows.
void TimelineRoom::timeline_wheel(int x, double n, bool horizontal, bool shift, bool ctrl) {
    double sign = 0;
    if (horizontal) {
        sign = 1;
    } else if (shift) {
        sign = -1;
    } else if (!ctrl && x >= host.dip(108)) {
        // The power makes opposite steps cancel: n = 1 multiplies by 1.25 and n = -1 by 0.8.
        // Fractions zoom in proportion.
        zoom_timeline_at(timeline_zoom * std::pow(1.25, n), x);
        return;
    } else {
        const TimelineView view(*this);
        const TimelineMetrics& m = view.m;
        const int height = timeline_client_size().height();
        // Keeps at least one row's height below tracks_top when the view is too short, so the
        // scroll bound is never computed from a negative track area.
        const int bottom = std::max(height - m.bottom_strip, m.tracks_top + m.row_height);
        TimelineRowState& rows = *timeline_row_state;
        const int bound = timeline_max_vertical_scroll(rows, m.tracks_top, bottom, m.row0_height,
                                                       m.row_height, m.row5_height, m.row_gap);
        // The value stays a double until it is clamped, so a huge n cannot overflow the int. If 36
        // DIP are 36 pixels, n = 0.5 moves the rows by 18.
        const double wanted =
            rows.vertical_scroll - std::round(n * host.dip(36)); // a real: touchpads send fractions
        const int scroll = static_cast<int>(clamp_high_first(wanted, 0, bound));
        if (scroll != rows.vertical_scroll) {
            rows.vertical_scroll = scroll;
            repaint_timeline(*this);
        }
        return;
    }
    if (!(timeline_zoom > 1))
        return;
    // One wheel step moves a tenth of the visible span: with 20 seconds visible, n = 1 and Shift
    // gives -2 seconds.
    const double step = timeline_visible_seconds() * sign * n * 0.1;
    // An infinite or NaN step must not reach timeline_scroll, where a NaN would survive later
    // additions.
    if (!std::isfinite(step))
        return;
    timeline_scroll += step;
    clamp_timeline_view();
    repaint_timeline(*this);
}

// Returns true when the key was used. A Ctrl combination not listed in the switch falls through,
// so Ctrl+Delete still acts as Delete below.
bool TimelineRoom::timeline_key(int key, bool shift, bool ctrl) {
    if (ctrl) {
        switch (key) {
        case Qt::Key_Z:
            host.undo();
            return true;
        case Qt::Key_Y:
            host.redo();
            return true;
        case Qt::Key_A:
            pages.select_all_in_list(host.current_page_list_id());
            return true;
        case Qt::Key_C:
            copy_range();
            return true;
        case Qt::Key_X:
            cut_range(shift);
            return true;
        case Qt::Key_V:
            paste_range(-1);
            return true;
        default:
            break;
        }
    }
    // An active range takes Delete and Backspace before any selected item, and blocks the item
    // deletion below. Without a range, Backspace does nothing here.
    if (range.active) {
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            remove_range(shift);
            return true;
        }
        if (key == Qt::Key_Escape) {
            clear_range();
            return true;
        }
        return false;
    }
    if (key != Qt::Key_Delete)
        return false;
    // A selected keyframe goes first, so Delete removes it and not the item that owns it. This
    // relies on the left press clearing key_kind when it hits no marker.
    if (editor.selection.key_kind != kNoKeyframeOwner)
        pages.delete_selected_keyframe();
    else
        pages.delete_selected_in_list(host.current_page_list_id());
    return true;
}

void TimelineRoom::install_page_list_keys() {
    // Done once every list exists; the lists are made after the timeline view.
    page_list_keys_installed = true;
    // One missing list turns the flag back to false while the others still get their filter. A
    // repeated call is harmless because an existing filter is found by name and reused.
    for (const int id : kPageListIds) {
        QWidget* list = host.page_list(id);
        if (!list) {
            page_list_keys_installed = false;
            continue;
        }
        QObject* keys =
            list->findChild<QObject*>(QStringLiteral("page-list-keys"), Qt::FindDirectChildrenOnly);
        // Installing it again puts it first, before any filter installed since.
        list->installEventFilter(keys ? keys : new PageListKeys(*this, id, list));
    }
}

// Returns false for all other keys so that the list keeps its own handling of them.
bool TimelineRoom::page_list_key(int list_id, int key, bool ctrl) {
    if (ctrl && key == Qt::Key_A) {
        pages.select_all_in_list(list_id);
        return true;
    }
    if (key == Qt::Key_Delete) {
        pages.delete_selected_in_list(list_id);
        return true;
    }
    return false;
}

} // namespace vemo::gui
