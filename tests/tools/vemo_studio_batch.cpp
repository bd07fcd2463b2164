// Runs one batch in the converter window offscreen, as a user would: the inputs arrive as a drop,
// the task is picked in the sidebar, Start is pressed (and Esc after a delay), and the rows, the
// status line, the log pane and the longest gap between two 100 ms timer ticks are printed.
//   vemo_studio_batch [--task <word>] [--jobs N] [--set key=value]... [--cancel-after <ms>]
//                     <outdir> <input>...
// Exit 0 when every row is done, 1 when one failed or was cancelled, 3 when a start check
// refused (its message is printed), 2 for a usage error.
#include "app/control_ids.h"
#include "app/job_list_view.h"
#include "app/main_window.h"
#include "app/task_sidebar.h"
#include "engine/batch/options.h"
#include "engine/ff/ffmpeg_log.h"
#include "engine/runtime/logger.h"
#include "platform/folders.h"
#include "shell/data_folder.h"
#include "shell/number_format.h"
#include "shell/settings.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vemo;
using namespace vemo::gui;

namespace {

int usage() {
    std::fputs("usage: vemo_studio_batch [--task <word>] [--jobs N] [--set key=value]... "
               "[--cancel-after <ms>] <outdir> <input>...\n",
               stderr);
    return 2;
}

bool read_number(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= 0;
}

} // namespace

int main(int argc, char** argv) {
    int task = 0;
    long jobs = -1;
    long cancel_after = -1;
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--task" && has_value) {
            task = task_from_word(argv[++i]);
            if (task < 0)
                return usage();
        } else if (arg == "--jobs" && has_value) {
            if (!read_number(argv[++i], jobs) || jobs < 1)
                return usage();
        } else if (arg == "--cancel-after" && has_value) {
            if (!read_number(argv[++i], cancel_after))
                return usage();
        } else if (arg == "--set" && has_value) {
            const std::string pair = argv[++i];
            const auto eq = pair.find('=');
            if (eq == std::string::npos || eq == 0)
                return usage();
            sets.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 2)
        return usage();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VEMO_SKIP_SETUP_WIZARD", "1");
    std::optional<platform::TempFolder> private_data;
    if (qEnvironmentVariableIsEmpty("VEMO_DATA_DIR")) {
        private_data.emplace("vemo-studio-batch-");
        qputenv("VEMO_DATA_DIR", QByteArray::fromStdString(private_data->path().string()));
    }
    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    QApplication::setQuitOnLastWindowClosed(false);
    Logger::instance().min_level = static_cast<int>(LogLevel::info);
    ff::init_ffmpeg_logging(LogLevel::warning);

    // The settings file as start-up would find it, with the requested keys written into it.
    Settings settings;
    read_settings(settings);
    for (const auto& [key, value] : sets)
        apply_setting(key, value, settings);
    if (jobs > 0)
        settings.jobs = static_cast<int>(jobs);
    settings.outdir = positional[0];
    settings.setup_done = true;
    settings.save();

    std::vector<QString> told;
    WindowServices services = default_window_services();
    services.tell = [&](QWidget*, const QString& text, const QString&, QMessageBox::Icon) {
        told.push_back(text);
    };
    services.ask_yes_no = [](QWidget*, const QString&, const QString&) { return true; };
    services.open_folder = [](const fs::path&) { return true; };

    set_ui_language(settings.language);
    QGuiApplication::setLayoutDirection(ui_layout_direction());
    auto window = std::make_unique<MainWindow>(&settings, services);
    if (!window->create()) {
        std::fputs("cannot create the converter window\n", stderr);
        return 1;
    }
    window->show();
    QApplication::processEvents();

    // The inputs arrive as one drop on the window.
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (std::size_t i = 1; i < positional.size(); ++i)
        urls << QUrl::fromLocalFile(QString::fromStdString(fs::absolute(positional[i]).string()));
    mime->setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    delete mime;

    window->sidebar()->select(task);
    emit window->sidebar()->selection_changed();

    QElapsedTimer clock;
    clock.start();
    qint64 last_tick = 0, longest_gap = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest_gap = std::max(longest_gap, now - last_tick);
        last_tick = now;
    });
    ticks.start(100);
    last_tick = clock.elapsed();

    window->run_command(vemo::gui::kStartButton);
    if (!window->busy()) {
        std::printf("message: %s\n", told.empty() ? "" : told.back().toStdString().c_str());
        return 3;
    }
    if (cancel_after >= 0)
        QTimer::singleShot(static_cast<int>(cancel_after), window.get(), [&] {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &esc);
        });
    // processEvents with a time limit drops WaitForMoreEvents and would spin a whole core.
    if (window->busy()) {
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
            if (!window->busy())
                wait.quit();
        });
        poll.start(20);
        wait.exec();
    }
    // The time since the last tick counts too, so that a batch shorter than one tick is not 0.
    longest_gap = std::max(longest_gap, clock.elapsed() - last_tick);
    Logger::instance().flush();
    QApplication::processEvents();
    window->drain_log();

    bool all_done = true;
    for (const JobListRow& row : settings.job_rows) {
        all_done = all_done && row.status == JobListRow::kDone;
        std::printf("%s\t%s\t%s\n",
                    ui_text(text_id_after(TextId::waiting, std::clamp(row.status, 0, 4)))
                        .toStdString()
                        .c_str(),
                    row.path.string().c_str(), row.output.string().c_str());
    }
    std::printf("status: %s\n", window->status_line()->text().toStdString().c_str());
    for (const QString& line : window->log_pane()->toPlainText().split(QLatin1Char('\n')))
        if (!line.isEmpty())
            std::printf("log: %s\n", line.toStdString().c_str());
    std::printf("ticks: longest gap %lld ms\n", static_cast<long long>(longest_gap));
    window.reset();
    return all_done ? 0 : 1;
}
