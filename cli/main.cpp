// vemo: the console converter. Arguments are taken as the system gives them (UTF-8 on Linux).
#include "cli/console_run.h"
#include "cli/stop_signals.h"

#include <clocale>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // The locale's character set decides how subtitle files that are not UTF-8 are read; numbers
    // stay in the "C" format.
    std::setlocale(LC_CTYPE, "");
    // Ctrl-C and SIGTERM cancel the run instead of leaving temporaries and no summary.
    std::unique_ptr<vemo::StopSignals> signals;
    try {
        signals = std::make_unique<vemo::StopSignals>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vemo: Ctrl-C will not clean up: %s\n", e.what());
    }
    const int status = vemo::run_guarded(argc, argv, signals.get());
    const int caught = signals ? signals->caught() : 0;
    signals.reset();
    if (caught != 0)
        vemo::end_as_signalled(caught);
    return status;
}
