// The update check: the version file on the maker's web server, fetched over HTTPS by a detached
// worker that posts its result to the main window, the daily rhythm kept in the user store, and
// the messages that tell the user. The parsing and comparing functions are pure and thread-safe;
// fetch_update_info runs on any thread; show_update_result belongs to the user-interface thread.
#pragma once

#include "app/user_guide.h"
#include "engine/runtime/cancel.h"
#include "platform/mailbox.h"

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace vemo::platform {
class UserStore;
}

namespace vemo::gui {

// The version both programs report.
const char* program_version();
// The maker's web server, "https://host[:port]" without a trailing slash (a setting of the build).
std::string update_base_url();

struct UpdateResult {
    // 0 the server's version is not newer, 1 a newer one is available, 2 the server has no version
    // file (HTTP 404), 3 the check failed.
    int status = 3;
    // UTF-8 values of the version file; empty when absent.
    std::string version, date, installer, sha256, notes_en, notes_ar;
    bool manual = false;
    // Why the check failed (status 3), for the log; never shown to the user.
    std::string failure;
};

// The private event (QEvent::User + 30) that carries an UpdateResult to the main window.
inline constexpr int kUpdateResultEvent = 30;

// Where the version file is fetched from; tests name a loopback server and its authority.
struct UpdateSource {
    std::string base_url = update_base_url();
    std::filesystem::path ca_file; // empty: the system's trusted certificates
};

// -1, 0 or 1: dotted components compared as numbers (digits only, capped at 1,000,000,000), one
// leading "v" ignored, missing components read as 0 ("1.1" equals "1.1.0").
int compare_versions(std::string_view a, std::string_view b);
// Whether a server's version reads as one: an optional leading "v", then dotted components that
// each start with a digit and hold only ASCII letters and digits, with at most nine digits in
// each ("1.2rc3" is well formed; "-1.-2.9999999999", "1..2" and "" are not).
bool is_well_formed_version(std::string_view version);
// A value of two or more characters in double quotes loses them and has \" \\ \n \t decoded and
// \r dropped; any other value is returned as it is.
std::string unquote_ini_value(std::string_view value);
// Clears the six strings of `result`, reads the "[update]" section of the text into them and
// returns whether a non-empty version was found.
bool parse_update_ini(std::string_view text, UpdateResult& result);

// GET <base>/version.ini and its evaluation against current_version. Never throws for network or
// server failures: they give status 3 with `failure` set. The cancel token (may be null) stops the
// transfer early, also status 3.
UpdateResult fetch_update_info(std::string_view current_version, const UpdateSource& source = {},
                               const CancelToken* cancel = nullptr);

// Whether a daily check is due: true when UpdateCheckedAt is missing or unreadable, lies after
// `now` (the clock was set back) or is 86,400 s or more before it. `now` in seconds since 1970.
bool update_check_due(std::int64_t now);
bool update_check_due(const platform::UserStore& store, std::int64_t now);
// Writes UpdateCheckedAt; a failure is ignored (the check is then due again next time).
void record_update_check(std::int64_t now);
void record_update_check(platform::UserStore& store, std::int64_t now);

// Starts a detached worker that fetches the version file and posts PayloadEvent<UpdateResult>
// (kUpdateResultEvent) to `target`; when the target is gone the result is dropped. The worker
// touches no window and no process-wide state, so quitting while it runs is immediate.
void start_update_check(platform::Mailbox target, bool manual, UpdateSource source = {});

// What a result tells the user: nothing (show false) for an automatic check that found no newer
// version or failed. Texts in the current interface language.
struct UpdateNotice {
    bool show = false;
    bool ask_download = false; // Yes/No question; else one OK button
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption;
    QString text;
};
UpdateNotice update_notice(const UpdateResult& result);
// <base>/updates/latest/installer.
QUrl installer_page_url(const std::string& base_url = update_base_url());

// The desktop services show_update_result uses; empty members use real message boxes (plain
// text, mirrored for a right-to-left interface) and the desktop's browser.
struct UpdatePrompts {
    std::function<bool(QWidget* owner, const QString& text, const QString& caption)> ask_yes_no;
    std::function<void(QWidget* owner, const QString& text, const QString& caption,
                       QMessageBox::Icon icon)>
        tell;
    UrlOpener open_url;
};

// Handles a finished check on the user-interface thread: records the time of a check that reached
// the server (status 0 to 2), tells the user as update_notice says, and opens the installer page
// when the user answers Yes.
void show_update_result(QWidget* owner, const UpdateResult& result,
                        const UpdatePrompts& prompts = {});

} // namespace vemo::gui
