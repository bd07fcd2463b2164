// The keyboard-shortcuts window of the montage editor, opened from the Help menu and by F1.
// User-interface thread only.
#pragma once

class QWidget;

namespace vemo::gui {

// Shows the key table modally until Close, Esc or the close box. The owner may be null.
void show_help_page(QWidget* owner);

} // namespace vemo::gui
