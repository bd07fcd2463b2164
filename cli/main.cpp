// vemo: the console converter. Arguments are taken as the system gives them (UTF-8 on Linux).
#include "cli/console_run.h"

#include <clocale>

int main(int argc, char** argv) {
    // The locale's character set decides how subtitle files that are not UTF-8 are read; numbers
    // stay in the "C" format.
    std::setlocale(LC_CTYPE, "");
    return vemo::run_guarded(argc, argv);
}
