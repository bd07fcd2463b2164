// Reads the desktop program's settings.ini from its data folder and saves it again, as the program
// does at start-up and shutdown, then prints the file's path. Shows what the reader keeps of a
// hand-edited file (unknown keys and malformed values go; the keys come back in their order).
// Exit status: 0 saved, 1 no data folder or the file could not be written, 2 usage.
#include "shell/data_folder.h"
#include "shell/settings.h"

#include <cstdio>
#include <string>

int main(int argc, char**) {
    using namespace vemo::gui;
    if (argc != 1) {
        std::fputs("usage: vemo_settings_rewrite\n", stderr);
        return 2;
    }
    const std::filesystem::path path = settings_path();
    if (path.empty()) {
        std::fputs("error: no data folder can be used (VEMO_DATA_DIR, the local application-data "
                   "folder and the temporary folder all failed).\n",
                   stderr);
        return 1;
    }
    Settings settings;
    read_settings(settings);
    if (!settings.save()) {
        std::fprintf(stderr, "error: %s could not be written.\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
