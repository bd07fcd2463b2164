// What the drawn controls read of the editor while they paint and refresh: its DPI, the project,
// the selected title and graphic, the playhead and the frame they sit in. References to the
// editor's own state, which outlives every control. User-interface thread only.
#pragma once

#include "montage/model/montage_project.h"
#include "montage/ui/controls/editor_selection.h"

#include <functional>

class QWidget;

namespace vemo::gui {

struct EditorView {
    const int& dpi;
    const MontageProject& project;
    const EditorSelection& selection;
    const double& playhead;
    // The editor's frame; null before it is made.
    std::function<QWidget*()> frame;
};

} // namespace vemo::gui
