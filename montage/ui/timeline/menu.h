// The timeline's context menu as data: its five items with their captions, shortcuts and enabled
// rule, and running the one chosen. The popup itself belongs to the timeline view.
// User-interface thread only.
#pragma once

#include "shell/text_id.h"

#include <QString>

#include <vector>

namespace vemo::gui {

class TimelineRoom;

struct TimelineMenuItem {
    int id = 0;      // 1 Cut, 2 Copy, 3 Paste, 4 Delete selection, 5 Delete and close gap
    TextId text_id{}; // interface text of the caption
    const char* shortcut = "";
    bool enabled = false;
    bool separator_before = false;

    // The text, a tab and the shortcut's name.
    QString caption() const;
};

// The items in menu order: Cut, Copy, Delete and Delete and close gap need a range, Paste a
// filled range clipboard.
std::vector<TimelineMenuItem> timeline_context_menu(const TimelineRoom& window);

// Runs item `id` as the menu would: Paste inserts at context_paste_time. False, nothing done,
// for an unknown or disabled item (a popup returns neither).
bool run_timeline_menu_item(TimelineRoom& window, int id);

} // namespace vemo::gui
