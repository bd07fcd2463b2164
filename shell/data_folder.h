// Where the desktop program keeps its per-user state: the data folder with settings.ini, gui.log
// and the "recovery" and "slides" folders, and the default output folder of conversions.
// Thread-safe; the environment is read on every call, so tests may change it between calls.
#pragma once

#include <filesystem>

namespace vemo::gui {

// "vemo" under the first usable base: $VEMO_DATA_DIR when it is set and not empty; else the local
// application-data folder; else the private per-user temporary folder <temp>/vemo-<uid> (made with
// mode 0700 when missing, used only when it is a real folder owned by this user). Empty when no
// base is usable. Creates nothing but that private temporary folder.
std::filesystem::path data_folder();

// data_folder() / "settings.ini"; empty when there is no data folder.
std::filesystem::path settings_path();

// "Vemo" in the user's Videos folder; "Vemo Output" in the current folder when there is none.
std::filesystem::path default_output_folder();

} // namespace vemo::gui
