// Vemo Media Studio: the desktop program's entry point.
#include "app/startup.h"

#include <QApplication>

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt took the C library's number format from the environment; files and FFmpeg options need
    // the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vemo Media Studio"));
    std::vector<std::string> arguments(argv, argv + argc);
    return vemo::gui::run_desktop(arguments);
}
