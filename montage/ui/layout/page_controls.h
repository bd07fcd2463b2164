// What the page layouts read of the editor: its DPI, the current page, the Titles and Shapes
// forms' tabs, its controls by id and the Export page's two texts that have no id. The editor
// fills it for each layout pass. User-interface thread only.
#pragma once

#include "montage/ui/controls/child_control.h"

#include <functional>

class QWidget;

namespace vemo::gui {

struct PageControls {
    int dpi = 96;
    int page = 0;
    int title_tab = 0;
    int graphic_tab = 0;
    // The record of the control with that id; null when it was not made (or id is 0).
    std::function<const ChildControl*(int id)> find;
    QWidget* export_stage_label = nullptr;
    QWidget* export_remaining_label = nullptr;

    QWidget* control(int id) const {
        const ChildControl* record = find ? find(id) : nullptr;
        return record ? record->widget.data() : nullptr;
    }
};

} // namespace vemo::gui
