// The setup wizard: interface language, default output folder and the montage editor's keys, run
// modally at first start and from the Help menu. User-interface thread only.
#pragma once

#include "app/help_window.h"
#include "shell/settings.h"

class QWidget;

namespace vemo::gui {

// Runs the wizard from its first page. It writes `language` into the settings on every accepted
// choice (and switches the interface language) and `outdir` whenever the page changes, Browse is
// used or the window closes; it saves nothing. True when the user finished it with "Get started",
// false when it was closed otherwise, the application quit, or `settings` is null. The owner may
// be null.
bool run_setup_wizard(QWidget* owner, Settings* settings, const FolderPicker& pick = {});

} // namespace vemo::gui
