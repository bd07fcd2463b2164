// vemo_studio_shots [--size <W>x<H>] [--video <file>] <out-dir>: saves pictures of the desktop
// program's windows as a person would see them (the converter window in English, Arabic and
// Japanese at W x H, by default 1306 x 668, the first frame on a 1366 x 728 work area; the setup
// wizard's pages, the keyboard-shortcuts and About windows in English, the first wizard page, the
// shortcuts and About windows also in Arabic and Japanese), for looking at after a change to the
// painting. With a video, the converter also with that video selected and its preview open, and
// in the Trim task with its edit pane, in English, Arabic and German
// ("converter-<code>-video.png", "converter-<code>-trim-video.png").
// Exit status: 0 done, 1 a picture could not be written, 2 usage.
#include "app/about_window.h"
#include "app/help_window.h"
#include "app/job_list_view.h"
#include "app/main_window.h"
#include "platform/folders.h"
#include "shell/number_format.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QApplication>
#include <QThread>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vemo::gui;

bool save(QWidget& widget, const fs::path& file) {
    widget.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const bool ok = widget.grab().save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
    return ok;
}

Settings sample_settings(int language, int task, const fs::path& video = {}) {
    Settings s;
    s.language = language;
    s.task = task;
    s.outdir = "/home/user/Videos/Vemo";
    s.size_preset = 6;
    s.width = "1280";
    s.height = "720";
    s.job_rows = {
        {"/home/user/Videos/holiday in the mountains 2024.mp4", "", JobListRow::kDone, 1.0},
        {"/home/user/Videos/interview.mov", "", JobListRow::kRunning, 0.42},
        {"/home/user/Videos/broken.avi", "", JobListRow::kFailed, 0.18,
         "open input '/home/user/Videos/broken.avi': Invalid data found when processing input "
         "(code -1094995529)"},
        {"/home/user/Videos/clip.mkv", "", JobListRow::kWaiting, 0.0},
    };
    if (!video.empty())
        s.job_rows.insert(s.job_rows.begin(), {video, "", JobListRow::kWaiting, 0.0});
    s.log_lines = {"12:00:01 [I] [1] batch: 4 jobs, 2 workers",
                   "12:00:03 [E] [2] job: /home/user/Videos/broken.avi: invalid data"};
    return s;
}

constexpr int kGerman = 3;
constexpr int kJapanese = 8;

bool converter(const fs::path& out, int language, int task, const std::string& name, QSize size,
               const fs::path& video = {}) {
    set_ui_language(language);
    QGuiApplication::setLayoutDirection(ui_layout_direction());
    Settings settings = sample_settings(language, task, video);
    // The sample rows name files that do not exist: the preview that cannot open them must not
    // wait on a message box nobody can close offscreen.
    WindowServices services = default_window_services();
    services.tell = [](QWidget*, const QString&, const QString&, QMessageBox::Icon) {};
    MainWindow window(&settings, services);
    if (!window.create())
        return false;
    // The frame at the asked size, whatever the display is.
    window.setMinimumSize(converter_minimum_size(size));
    window.resize(size);
    if (!video.empty()) {
        // The first row holds the video: selecting it opens its pane, whose first picture is
        // decoded on a thread of its own.
        window.show();
        window.job_list()->item(0)->setSelected(true);
        for (int i = 0; i < 40; ++i) {
            QApplication::processEvents();
            QThread::msleep(25);
        }
    }
    return save(window, out / name);
}

} // namespace

// "<W>x<H>" with both at least 1.
bool parse_size(const std::string& text, QSize& size) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 1 || h < 1)
        return false;
    size = QSize(w, h);
    return true;
}

// The shortcuts and About windows in `language`, named with its code.
bool language_windows(const fs::path& out, int language) {
    set_ui_language(language);
    QGuiApplication::setLayoutDirection(ui_layout_direction());
    const std::string code = ui_language_code(language);
    HelpWindow shortcuts(nullptr, nullptr, 2);
    bool ok = save(shortcuts, out / ("shortcuts-" + code + ".png"));
    AboutWindow about(nullptr);
    ok = save(about, out / ("about-" + code + ".png")) && ok;
    set_ui_language(0);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return ok;
}

int main(int argc, char** argv) {
    QSize size(1306, 668);
    fs::path video;
    int arg = 1;
    bool usage_ok = true;
    for (; arg + 1 < argc; arg += 2) {
        const std::string option = argv[arg];
        if (option == "--size")
            usage_ok = usage_ok && parse_size(argv[arg + 1], size);
        else if (option == "--video")
            video = argv[arg + 1];
        else
            usage_ok = false;
    }
    if (!usage_ok || arg != argc - 1) {
        std::fprintf(stderr, "usage: vemo_studio_shots [--size <W>x<H>] [--video <file>] "
                             "<out-dir>\n");
        return 2;
    }
    QApplication app(argc, argv);
    vemo::gui::use_c_number_format();
    QApplication::setQuitOnLastWindowClosed(false);
    apply_dark_style();
    // Nothing the windows might save reaches the user's own settings.
    vemo::platform::TempFolder scratch("vemo-shots-");
    ::setenv("VEMO_DATA_DIR", scratch.path().c_str(), 1);

    const fs::path out = argv[argc - 1];
    std::error_code ec;
    fs::create_directories(out, ec);
    bool ok = converter(out, 0, 0, "converter-en.png", size);
    ok = converter(out, kArabicLanguage, 16, "converter-ar.png", size) && ok;
    ok = converter(out, kJapanese, 14, "converter-ja.png", size) && ok;
    ok = converter(out, 0, 2, "converter-en-trim.png", size) && ok;
    if (!video.empty())
        for (const int language : {0, kArabicLanguage, kGerman}) {
            const std::string code = ui_language_code(language);
            ok = converter(out, language, 0, "converter-" + code + "-video.png", size, video) && ok;
            ok =
                converter(out, language, 2, "converter-" + code + "-trim-video.png", size, video) &&
                ok;
        }

    set_ui_language(0);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    for (int page = 0; page < 3; ++page) {
        Settings settings = sample_settings(0, 0);
        HelpWindow wizard(nullptr, &settings, page);
        ok = save(wizard, out / ("wizard-page" + std::to_string(page + 1) + ".png")) && ok;
    }
    {
        HelpWindow shortcuts(nullptr, nullptr, 2);
        ok = save(shortcuts, out / "shortcuts.png") && ok;
    }
    {
        set_ui_language(kArabicLanguage);
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Settings settings = sample_settings(kArabicLanguage, 0);
        HelpWindow wizard(nullptr, &settings, 0);
        ok = save(wizard, out / "wizard-page1-ar.png") && ok;
        set_ui_language(0);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    {
        AboutWindow about(nullptr);
        ok = save(about, out / "about.png") && ok;
    }
    ok = language_windows(out, kArabicLanguage) && ok;
    ok = language_windows(out, kJapanese) && ok;
    return ok ? 0 : 1;
}
