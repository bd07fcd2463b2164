// SIGTERM, SIGINT and SIGHUP as a request to quit the user-interface thread: the handler only
// writes to a pipe; the UI thread then closes every modal window and ends every event loop, so
// start-up writes the editor's recovery files, shuts down in order and the process exits with
// status 0. Install on the UI thread after the application object exists.
#pragma once

namespace vemo::gui {

// Installs the handlers once; false when the pipe or the handlers cannot be set up.
bool install_quit_signals();

// True once a quit signal has been handled on the UI thread.
bool quit_requested();

// What a quit signal does on the UI thread (also callable directly): marks the quit, hides the
// modal windows and exits every running event loop.
void request_quit();

} // namespace vemo::gui
