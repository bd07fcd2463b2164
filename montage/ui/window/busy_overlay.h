// The montage editor's busy overlay: a frameless tool window over the frame (its transient
// parent) with a centred text line, a progress bar and an optional Cancel button (control 623).
// Created on first use and kept for the frame's life in MontageWindow's busy_* members; shown
// without taking the activation; a close request never closes it but presses an enabled Cancel.
// User-interface thread only.
#pragma once

#include <QString>

#include <functional>

namespace vemo::gui {

class MontageWindow;

// Creates what is missing, installs `on_cancel` (empty: no Cancel; it replaces any earlier
// action), shows `text`, starts the marquee, lays the overlay out and shows it with the wait
// cursor on it and on the frame. Without a frame it only drops the action.
void show_busy_overlay(MontageWindow& window, const QString& text, std::function<void()> on_cancel);
// Hides the overlay (when it exists), stops the marquee, hides and disables Cancel, empties the
// action and gives the frame its normal cursor back.
void hide_busy_overlay(MontageWindow& window);
// A close request on the overlay (what Alt+F4 sends): clicks Cancel when it is visible and
// enabled; the overlay itself stays. True when Cancel was clicked.
bool request_busy_overlay_close(MontageWindow& window);
// Lays the overlay out over the frame's client area: 120 DIP tall, 170 DIP with a Cancel action,
// the client width clamped to 160 pixels .. 520 DIP, centred, never above the client top.
void position_busy_overlay(MontageWindow& window);

} // namespace vemo::gui
