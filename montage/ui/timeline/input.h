// The timeline view's input: mouse presses, hover cursors, drag gestures with their release
// steps, a lost grab, right/middle clicks, the wheel and keys, all turned into edits of the
// window's model. User-interface thread only.
#pragma once

class QEvent;

namespace vemo::gui {

class TimelineRoom;
class TimelineWidget;

// Offers one event of the timeline view to the input handler. Returns true when the event was
// consumed (the widget then does no default processing); never throws.
bool timeline_input_event(TimelineRoom& window, TimelineWidget& widget, QEvent* event);

} // namespace vemo::gui
