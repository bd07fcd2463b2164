// What the converter-window tests share: a private data folder for settings.ini, services that
// never open a modal box, and a built converter window.
#pragma once

#include "app/main_window.h"
#include "shell/ui_text.h"
#include "testing/gui/scratch_data.h"

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vemo::gui::testing {

using vemo::testing::ScratchData;

// Records every question and message instead of showing it; questions get `answer`.
struct RecordedServices {
    bool answer = false;
    std::vector<QString> asked;
    std::vector<QString> told;
    int wizard_runs = 0;
    int shortcut_runs = 0;
    std::vector<std::filesystem::path> opened_folders;
    bool folders_open = true; // what the desktop answers when a folder is handed to it

    WindowServices services() {
        WindowServices s;
        s.ask_yes_no = [this](QWidget*, const QString& text, const QString&) {
            asked.push_back(text);
            return answer;
        };
        s.tell = [this](QWidget*, const QString& text, const QString&, QMessageBox::Icon) {
            told.push_back(text);
        };
        s.setup_wizard = [this](QWidget*, Settings*) {
            ++wizard_runs;
            return false;
        };
        s.shortcuts_window = [this](QWidget*) { ++shortcut_runs; };
        s.about_window = [](QWidget*) { return 0; };
        s.user_guide = [](QWidget*, int) {};
        s.open_folder = [this](const std::filesystem::path& folder) {
            opened_folders.push_back(folder);
            return folders_open;
        };
        return s;
    }
};

// A converter window in `language`, created and shown at 1306 x 668.
inline std::unique_ptr<MainWindow> make_window(Settings& settings, RecordedServices& recorded,
                                               int language = 0) {
    set_ui_language(language);
    QGuiApplication::setLayoutDirection(ui_layout_direction());
    settings.language = language;
    auto window = std::make_unique<MainWindow>(&settings, recorded.services());
    if (!window->create())
        return nullptr;
    window->resize(1306, 668);
    window->show();
    QApplication::processEvents();
    return window;
}

} // namespace vemo::gui::testing
