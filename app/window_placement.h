// Where the converter window stood when it was last closed or rebuilt: its restored frame and
// whether it was maximised, kept in the user store so that a restart or a language change opens
// it as the user left it. Pure helpers and user-store calls; user-interface thread.
#pragma once

#include <QRect>

#include <optional>

namespace vemo::platform {
class UserStore;
}

namespace vemo::gui {

struct WindowPlacement {
    QRect frame; // the restored (not maximised) geometry, in screen coordinates
    bool maximized = false;
};

// The remembered placement, or nullopt when none is stored or it does not read as one.
std::optional<WindowPlacement> read_window_placement(const platform::UserStore& store);
// Stores the placement; a failure is ignored (the next start then opens at the default frame).
void remember_window_placement(platform::UserStore& store, const WindowPlacement& placement);

// The remembered frame made to fit the work area: no larger than it and at least `minimum`, moved
// inside it when part of it lies off the screen (a monitor that is gone, a smaller display).
QRect fit_to_work_area(const QRect& frame, const QRect& work_area, const QSize& minimum);

} // namespace vemo::gui
