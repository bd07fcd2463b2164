#include "app/startup.h"

#include "app/main_window.h"
#include "app/quit_signals.h"
#include "captions/caption_job.h"
#include "engine/ff/ffmpeg_log.h"
#include "engine/runtime/logger.h"
#include "montage/graphics/run_folder.h"
#include "montage/ui/dialogs/dialog_memory.h"
#include "montage/ui/timeline/geometry.h"
#include "montage/ui/window/session.h"
#include "preview/edit_pane.h"
#include "shell/data_folder.h"
#include "shell/palette.h"
#include "shell/qt_translations.h"
#include "shell/settings.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>
#include <optional>
#include <system_error>

namespace vemo::gui {

namespace fs = std::filesystem;

fs::path find_pending_project(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const fs::path path(arguments[i]);
        std::string ext = path.extension().string();
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        std::error_code ec;
        if (ext == ".vemo" && fs::is_regular_file(path, ec))
            return path;
    }
    return {};
}

int run_desktop(const std::vector<std::string>& arguments) {
    // Windows are rebuilt on a language change; closing the old one or the wizard must not end
    // the application.
    QApplication::setQuitOnLastWindowClosed(false);
    apply_dark_style();
    install_quit_signals();

    Logger& logger = Logger::instance();
    logger.min_level = static_cast<int>(LogLevel::info);
    ff::init_ffmpeg_logging(LogLevel::warning);

    Settings settings;
    // Cut-list material copied in one pane pastes into any later one, across window rebuilds.
    EditClipboard clipboard;
    // Timeline row heights a user set in one montage editor hold in the next one.
    TimelineRowState timeline_rows;
    // Slide and artist settings and the colour dialogs' custom colours, likewise.
    DialogMemory dialog_memory;
    const fs::path settings_file = settings_path();
    std::error_code ec;
    const bool exists = !settings_file.empty() && fs::exists(settings_file, ec) && !ec;
    read_settings(settings);
    if (!exists)
        settings.language = system_ui_language();
    if (settings.outdir.empty())
        settings.outdir = default_output_folder();
    if (!settings_file.empty()) {
        fs::create_directories(settings_file.parent_path(), ec);
        const fs::path log_file = settings_file.parent_path() / "gui.log";
        if (logger.open_file(log_file.string()) && logger.enabled(LogLevel::info))
            logger.log(LogLevel::info, "gui",
                       fmt::format("start: settings='{}' exists={} language={}",
                                   settings_file.string(), exists ? "true" : "false",
                                   settings.language));
    }

    // Folders of title texts, frames and speech audio that killed or crashed runs left behind.
    montage::remove_stale_prerender_run_folders();
    remove_stale_caption_job_folders();

    // Qt's own buttons and dialogs speak the interface language too.
    QtTranslations qt_translations;
    if (!qEnvironmentVariableIsSet("VEMO_SKIP_SETUP_WIZARD") && !settings.setup_done) {
        set_ui_language(settings.language);
        qt_translations.apply(settings.language);
        QGuiApplication::setLayoutDirection(ui_layout_direction());
        default_window_services().setup_wizard(nullptr, &settings);
        settings.setup_done = true;
        settings.save();
    }

    fs::path pending = find_pending_project(arguments);
    bool automatic_check_started = false;
    int status = 0;
    std::optional<MainWindow> window;
    // The editor's document while the windows are rebuilt in another language.
    std::unique_ptr<EditorSession> carried;
    while (!quit_requested()) {
        set_ui_language(settings.language);
        if (!qt_translations.apply(settings.language))
            log_warning("gui", "Qt's texts for language {} are not installed", settings.language);
        QGuiApplication::setLayoutDirection(ui_layout_direction());
        window.emplace(&settings, default_window_services(), &clipboard);
        window->share_timeline_rows(&timeline_rows);
        window->share_dialog_memory(&dialog_memory);
        if (!window->create()) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Vemo Media Studio"),
                            QStringLiteral("Failed to create the main window."), QMessageBox::Ok);
            box.exec();
            status = 1;
            break;
        }
        window->show_window(automatic_check_started);
        if (!pending.empty()) {
            window->open_project_file(pending);
            pending.clear();
        }
        window->bring_back_editor(std::move(carried));
        status = window->run();
        if (quit_requested())
            window->save_editor_recovery();
        if (!window->restart())
            break;
        carried = window->take_carried_editor();
        window.reset();
    }
    window.reset();
    settings.save();
    logger.flush();
    return quit_requested() ? 0 : status;
}

} // namespace vemo::gui
