// What a window says when no program on this computer takes a page, file or folder it hands to
// the desktop: no_program_can_open with the place, isolated so that it reads in its own order in
// every language. Any thread (it only formats).
#pragma once

#include <QString>
#include <QUrl>

namespace vemo::gui {

// Text 574 with the local file's native path, or the address.
QString open_failure_text(const QUrl& url);

} // namespace vemo::gui
