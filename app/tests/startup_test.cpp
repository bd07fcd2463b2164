// Start-up from outside: the built program on the offscreen platform with a private data folder,
// ended by SIGTERM, SIGINT or SIGHUP as a session or a terminal would end it; and the project
// argument rule.
#include "app/startup.h"
#include "platform/folders.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vemo::gui {
namespace {

namespace fs = std::filesystem;

TEST(PendingProject, FirstExistingVemoFileAfterTheProgramName) {
    platform::TempFolder folder("vemo-startup-");
    const fs::path a = folder.path() / "a.vemo", b = folder.path() / "B.VEMO";
    const fs::path dir = folder.path() / "folder.vemo";
    std::ofstream(a) << "x";
    std::ofstream(b) << "x";
    fs::create_directory(dir);
    const std::string missing = (folder.path() / "missing.vemo").string();
    struct Case {
        std::vector<std::string> args;
        fs::path expected;
    };
    const Case cases[] = {
        {{a.string(), b.string()}, b},                      // the program's own name is skipped
        {{"studio", a.string(), b.string()}, a},            // two projects: the first
        {{"studio", b.string()}, b},                        // upper-case extension counts
        {{"studio", dir.string(), missing, a.string()}, a}, // a folder and a missing file do not
        {{"studio", (folder.path() / ".vemo").string()}, {}},
        {{"studio"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_pending_project(c.args), c.expected) << c.args.back();
}

struct ProgramRun {
    int status = -1;
    std::string first_log_line;
    Settings settings;
    int settings_lines = 0;
};

// Starts the program, waits until its log shows it started (and `settle` more), sends SIGTERM
// and waits for it to end.
ProgramRun run_program(const std::vector<std::pair<std::string, const char*>>& env,
                       std::chrono::milliseconds settle, int signal = SIGTERM) {
    platform::TempFolder data("vemo-studio-run-");
    const fs::path log = data.path() / "vemo" / "gui.log";
    // The daily update check is not due, so no run asks a real server.
    fs::create_directories(data.path() / "config" / "vemo");
    std::ofstream(data.path() / "config" / "vemo" / "state.ini")
        << "UpdateCheckedAt="
        << std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count()
        << "\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("VEMO_DATA_DIR", data.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (data.path() / "config").c_str(), 1);
        ::unsetenv("LANGUAGE");
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::unsetenv("LANG");
        ::unsetenv("VEMO_SKIP_SETUP_WIZARD");
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value, 1);
        ::execl(VEMO_STUDIO_PROGRAM, VEMO_STUDIO_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(log);
        if (std::getline(in, run.first_log_line) && !run.first_log_line.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(settle);
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const fs::path ini = data.path() / "vemo" / "settings.ini";
    read_settings_file(ini, run.settings);
    std::ifstream in(ini);
    for (std::string line; std::getline(in, line);)
        ++run.settings_lines;
    return run;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(StartupProgram, StartsLogsAndEndsCleanlyOnSigterm) {
    const ProgramRun run =
        run_program({{"VEMO_SKIP_SETUP_WIZARD", ""}}, std::chrono::milliseconds(300));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.first_log_line.find("gui: start: settings='"), std::string::npos)
        << run.first_log_line;
    EXPECT_TRUE(ends_with(run.first_log_line, "/vemo/settings.ini' exists=false language=0"))
        << run.first_log_line;
    EXPECT_EQ(run.settings_lines, 29);
    EXPECT_FALSE(run.settings.setup_done);
    EXPECT_FALSE(run.settings.outdir.empty());
}

TEST(StartupProgram, AClosedTerminalEndsItAsCleanlyAsSigterm) {
    const ProgramRun run =
        run_program({{"VEMO_SKIP_SETUP_WIZARD", ""}}, std::chrono::milliseconds(300), SIGHUP);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.settings_lines, 29); // the settings were saved on the way out
}

TEST(StartupProgram, GermanSystemGivesGermanAndTheClosedWizardStillCountsAsDone) {
    // SIGINT this time, while the wizard is open: it closes, and shutdown still saves.
    const ProgramRun run =
        run_program({{"LANG", "de_DE.UTF-8"}}, std::chrono::milliseconds(500), SIGINT);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(ends_with(run.first_log_line, "exists=false language=3")) << run.first_log_line;
    EXPECT_EQ(run.settings.language, 3);
    EXPECT_TRUE(run.settings.setup_done);
    EXPECT_EQ(run.settings_lines, 29);
}

} // namespace
} // namespace vemo::gui
