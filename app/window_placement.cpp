/*
 * Saves a window's frame as "x,y,width,height" text beside a maximised flag, reads it back with
 * range checks, and fits a frame to the current screen.
 */
#include "app/window_placement.h"

#include "platform/user_store.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vemo::gui {

namespace {

constexpr const char* kFrameKey = "ConverterWindow";
constexpr const char* kMaximizedKey = "ConverterWindowMaximized";
// Larger than any screen: a stored size beyond it is damage, not a window.
constexpr int kLargestSide = 32768;

} // namespace

std::optional<WindowPlacement> read_window_placement(const platform::UserStore& store) {
    const std::optional<std::string> text = store.get(kFrameKey);
    if (!text)
        return std::nullopt;
    int x = 0, y = 0, w = 0, h = 0;
    char rest = 0;
    // The extra %c detects trailing text: "10,20,800,600" converts four fields, "10,20,800,600x"
    // five, and only four is accepted.
    if (std::sscanf(text->c_str(), "%d,%d,%d,%d%c", &x, &y, &w, &h, &rest) != 4)
        return std::nullopt;
    if (w < 1 || h < 1 || w > kLargestSide || h > kLargestSide || x < -kLargestSide ||
        x > kLargestSide || y < -kLargestSide || y > kLargestSide)
        return std::nullopt;
    WindowPlacement placement;
    placement.frame = QRect(x, y, w, h);
    // A missing flag reads as not maximised, so the frame alone is enough.
    placement.maximized = store.get_int(kMaximizedKey).value_or(0) == 1;
    return placement;
}

void remember_window_placement(platform::UserStore& store, const WindowPlacement& placement) {
    const QRect& f = placement.frame;
    // An empty frame is not stored, which leaves the previous placement in place.
    if (f.width() < 1 || f.height() < 1)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", f.x(), f.y(), f.width(), f.height());
    store.set(kFrameKey, text);
    store.set_int(kMaximizedKey, placement.maximized ? 1 : 0);
}

QRect fit_to_work_area(const QRect& frame, const QRect& work, const QSize& minimum) {
    if (work.isEmpty())
        return frame;
    // Taking the smaller of minimum and work size keeps the lower bound from exceeding the upper,
    // which std::clamp requires.
    const int w = std::clamp(frame.width(), std::min(minimum.width(), work.width()), work.width());
    const int h =
        std::clamp(frame.height(), std::min(minimum.height(), work.height()), work.height());
    // In a work area from 0 to 1920, a window 800 wide at x = 1500 moves to 1120.
    const int x = std::clamp(frame.x(), work.left(), work.left() + work.width() - w);
    const int y = std::clamp(frame.y(), work.top(), work.top() + work.height() - h);
    return {x, y, w, h};
}

} // namespace vemo::gui
