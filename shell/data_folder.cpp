/*
 * Picks per-user paths by trying bases in turn. An empty path means that nothing was found, and it
 * passes up to the caller unchanged.
 */
#include "shell/data_folder.h"

#include "platform/folders.h"

#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <system_error>

namespace vemo::gui {

std::filesystem::path data_folder() {
    std::filesystem::path base;
    if (const char* value = std::getenv("VEMO_DATA_DIR"); value != nullptr && value[0] != '\0')
        base = value;
    if (base.empty())
        base = platform::local_app_data_folder();
    if (base.empty())
        base = platform::user_temp_folder();
    if (base.empty())
        return {};
    return base / "vemo";
}

std::filesystem::path settings_path() {
    std::filesystem::path folder = data_folder();
    // Joining onto an empty folder would give the relative path settings.ini, which lands in the
    // current folder.
    if (folder.empty())
        return {};
    return folder / "settings.ini";
}

std::filesystem::path default_output_folder() {
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Only an absolute path counts, so the videos folder does not depend on the current one.
    if (!videos.isEmpty() && videos.startsWith(QLatin1Char('/'))) {
        const QByteArray bytes = QFile::encodeName(videos);
        return std::filesystem::path(std::string(bytes.constData(), bytes.size())) / "Vemo";
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // The error_code overload does not throw; on failure the relative name remains.
    return error ? std::filesystem::path("Vemo Output") : current / "Vemo Output";
}

} // namespace vemo::gui
