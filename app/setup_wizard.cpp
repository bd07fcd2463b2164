/*
 * Refuses a null settings record, then leaves the whole run to run_help_window.
 */
#include "app/setup_wizard.h"

namespace vemo::gui {

bool run_setup_wizard(QWidget* owner, Settings* settings, const FolderPicker& pick) {
    if (!settings)
        return false;
    return run_help_window(owner, settings, pick);
}

} // namespace vemo::gui
