// The start-up step every program and tool takes once its Qt application object exists. Qt's
// application constructor sets the C library's locale from the environment, and under a comma
// locale (LC_NUMERIC=de_DE.UTF-8) printf and strtod then write and read "0,5": filter-graph
// texts, project files and FFmpeg options break. Header only, so that tools which link no Qt
// module library of the project can use it too.
#pragma once

#include <clocale>

namespace vemo::gui {

// Call right after constructing the QCoreApplication, QGuiApplication or QApplication.
inline void use_c_number_format() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace vemo::gui
