// How files reach the converter window's job list: the desktop's file and folder pickers, the
// conversion of the program's "Name|*.a;*.b|..." filter texts into Qt's form, and the folder walk
// that collects a task's inputs. User-interface thread for the pickers; the rest is pure.
#pragma once

#include "app/main_window.h"
#include "engine/batch/options.h"

#include <filesystem>
#include <vector>

namespace vemo::gui {

// "Name|*.a;*.b|All (*.*)|*.*" as "Name (*.a *.b *.A *.B);;All (*.*) (*)": Linux matches names
// by case, so every pattern gains its upper-case twin, and "*.*" becomes "*".
QString qt_file_filter(const QString& filter);

// Fills the pickers and the folder opener of `services` with the desktop's own.
void add_desktop_pickers(WindowServices& services);

// The regular files under `folder` (every depth, links to folders not followed, unreadable
// subfolders skipped) that are inputs of `task`. A folder that cannot be read is logged once
// ("cannot read '{}': {}") and gives what was found before the error.
std::vector<std::filesystem::path> task_inputs_under(const std::filesystem::path& folder,
                                                     TaskKind task);

} // namespace vemo::gui
