// The window's side of playback: what part of the timeline a playback frame repaints.
// User-interface thread only.
#pragma once

#include <QRegion>

namespace vemo::gui {

class MontageWindow;

// The part of the timeline (client coordinates) a playback frame changes once the playhead moved
// from `old_playhead` to the window's playhead, with the level envelope and meter as they now are.
QRegion playback_timeline_dirty(MontageWindow& w, double old_playhead);

} // namespace vemo::gui
