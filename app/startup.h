// The desktop program's process lifetime: start-up (logging, settings, language, first-run
// wizard, a project named on the command line), the window loop that rebuilds the converter
// window after a language change, and the orderly shutdown. User-interface thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vemo::gui {

// The first argument after the program's name whose extension, lower-cased, is ".vemo" and that
// names an existing regular file; empty when there is none.
std::filesystem::path find_pending_project(const std::vector<std::string>& arguments);

// Runs the program inside an existing QApplication; returns the exit status (0 after a normal
// close or a quit signal, 1 when the main window cannot be created).
int run_desktop(const std::vector<std::string>& arguments);

} // namespace vemo::gui
