/*
 * Calls run_help_window with null settings, which run_setup_wizard never passes on.
 */
#include "app/shortcuts_window.h"

#include "app/help_window.h"

namespace vemo::gui {

void show_help_page(QWidget* owner) {
    run_help_window(owner, nullptr);
}

} // namespace vemo::gui
