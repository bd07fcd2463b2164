/*
 * Builds the context menu from the room's range state and runs a chosen item on that same room.
 * Running an item builds the list again first, so the enabled rules are written once and are
 * checked as they stand at the call.
 */
#include "montage/ui/timeline/menu.h"

#include "montage/ui/timeline/room.h"
#include "shell/ui_text.h"

#include <algorithm>

namespace vemo::gui {

QString TimelineMenuItem::caption() const {
    return ui_text(text_id) + QLatin1Char('\t') + QString::fromLatin1(shortcut);
}

std::vector<TimelineMenuItem> timeline_context_menu(const TimelineRoom& w) {
    return {
        {1, TextId::cut, "Ctrl+X", w.range.active, false},
        {2, TextId::copy, "Ctrl+C", w.range.active, false},
        {3, TextId::paste, "Ctrl+V", w.range.clip_valid, false},
        {4, TextId::delete_selection, "Delete", w.range.active, true},
        {5, TextId::delete_and_close_gap, "Shift+Delete", w.range.active, false},
    };
}

bool run_timeline_menu_item(TimelineRoom& w, int id) {
    const std::vector<TimelineMenuItem> items = timeline_context_menu(w);
    const auto item = std::find_if(items.begin(), items.end(),
                                   [id](const TimelineMenuItem& i) { return i.id == id; });
    if (item == items.end() || !item->enabled)
        return false;
    switch (id) {
    case 1:
        w.cut_range(false);
        break;
    case 2:
        w.copy_range();
        break;
    case 3:
        w.paste_range(w.context_paste_time);
        break;
    case 4:
        w.remove_range(false);
        break;
    // Only item 5 arrives here, as the lookup has turned away ids not in the list. It differs from
    // item 4 just in the flag that closes the gap.
    default:
        w.remove_range(true);
        break;
    }
    return true;
}

} // namespace vemo::gui
