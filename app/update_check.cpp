/*
 * Fetches a small INI file from the web server, compares its version with the running program's
 * and turns the outcome into a message. A detached thread runs fetch_update_info and posts the
 * result to a mailbox; show_update_result then logs it, records the time and prompts the user. The
 * status number links these stages: it starts as 3, failed, and changes only once the server's
 * answer has been understood. The time kept in the user store decides when the next check is due.
 */
#include "app/update_check.h"

#include "engine/runtime/logger.h"
#include "platform/http_client.h"
#include "platform/user_store.h"
#include "shell/ui_text.h"

#include <QMessageBox>

#include <cctype>
#include <ctime>
#include <thread>
#include <utility>

#ifndef VEMO_VERSION_TEXT
#error "VEMO_VERSION_TEXT must name the project version"
#endif
#ifndef VEMO_UPDATE_BASE_URL
#error "VEMO_UPDATE_BASE_URL must name the maker's web server (app/dialogs.cmake)"
#endif

namespace vemo::gui {

namespace {

constexpr const char* kCheckedAtKey = "UpdateCheckedAt";
constexpr std::int64_t kDay = 86400;
constexpr std::uint64_t kMaxVersionFile = 262144;
// Below the cap at which compare_versions stops reading digits, so no two well-formed versions
// compare equal by mistake.
constexpr int kMaxVersionDigits = 9;
constexpr std::size_t kMaxVersionLength = 64;

// The result is a view into the caller's text, so it must not outlive that text. Text made of
// blanks alone gives an empty view.
std::string_view trim(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// One dotted component at a time; an exhausted text yields zeros.
class VersionCursor {
public:
    explicit VersionCursor(std::string_view text) : text_(text) {
        if (!text_.empty() && (text_.front() == 'v' || text_.front() == 'V'))
            text_.remove_prefix(1);
    }
    bool exhausted() const { return position_ >= text_.size(); }
    // Characters other than digits are skipped rather than ending the number, so "2rc3" reads as
    // 23. Once the value reaches 1,000,000,000, further digits are consumed but not added, which
    // keeps it far from overflow.
    std::uint64_t next() {
        std::uint64_t value = 0;
        while (position_ < text_.size() && text_[position_] != '.') {
            const char c = text_[position_++];
            if (c >= '0' && c <= '9' && value < 1000000000)
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // Stepping over the dot makes the next call start at the following component, and it
        // guarantees progress even when a component is empty.
        if (position_ < text_.size())
            ++position_; // the "."
        return value;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// Copies the six text values only. Status, the manual flag and the failure text of the target keep
// what they hold, which parse_update_ini relies on when it clears a result.
void copy_strings(const UpdateResult& from, UpdateResult& to) {
    to.version = from.version;
    to.date = from.date;
    to.installer = from.installer;
    to.sha256 = from.sha256;
    to.notes_en = from.notes_en;
    to.notes_ar = from.notes_ar;
}

} // namespace

const char* program_version() {
    return VEMO_VERSION_TEXT;
}

std::string update_base_url() {
    std::string base = VEMO_UPDATE_BASE_URL;
    // Paths are appended with their own leading slash, so one left here would be doubled.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

int compare_versions(std::string_view a, std::string_view b) {
    VersionCursor left(a), right(b);
    // Exhaustion is judged before a component is taken, so the last components still count.
    while (!(left.exhausted() && right.exhausted())) {
        const auto x = left.next();
        const auto y = right.next();
        // The first difference decides: "1.10" beats "1.9" because 10 is compared with 9 as a
        // number. For "1.1" against "1.1.0" the third round compares 0 with 0 and the loop ends
        // equal.
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool is_well_formed_version(std::string_view version) {
    if (!version.empty() && (version.front() == 'v' || version.front() == 'V'))
        version.remove_prefix(1);
    // The length is measured after the optional "v" has been removed, so the prefix does not count
    // towards the 64 characters.
    if (version.empty() || version.size() > kMaxVersionLength)
        return false;
    while (true) {
        const std::size_t dot = version.find('.');
        const std::string_view component = version.substr(0, dot);
        // The empty test also refuses a trailing dot: after "1." the remaining text is empty, and
        // the next round finds an empty component.
        if (component.empty() || !std::isdigit(static_cast<unsigned char>(component.front())))
            return false;
        int digits = 0;
        for (const char c : component) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                return false;
            // Digits are counted across the whole component, not per run, because VersionCursor
            // joins them into one number.
            if (std::isdigit(static_cast<unsigned char>(c)) && ++digits > kMaxVersionDigits)
                return false;
        }
        if (dot == std::string_view::npos)
            return true;
        version.remove_prefix(dot + 1);
    }
}

std::string unquote_ini_value(std::string_view value) {
    // The size test keeps a single quote character from serving as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    const std::string_view inner = value.substr(1, value.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // A backslash that is the last character has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == inner.size()) {
            out += c;
            continue;
        }
        const char escaped = inner[++i];
        switch (escaped) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            break;
        default:
            // An unknown escape keeps its backslash, so \d stays two characters.
            out += '\\';
            out += escaped;
        }
    }
    return out;
}

bool parse_update_ini(std::string_view text, UpdateResult& result) {
    // Clearing first means that a version left from an earlier parse cannot make this one look
    // successful.
    copy_strings(UpdateResult{}, result);
    // A UTF-8 byte order mark would otherwise stick to the first line and keep "[update]" from
    // being recognised there.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    bool in_update = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed; the rest of the text is then consumed whole, which
        // ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = trim(line, " \t\r");
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // The header must match exactly, including case. Any other section header switches
            // reading off again until the next "[update]".
            in_update = line == "[update]";
            continue;
        }
        // Only the first equals sign separates key and value, so a value may contain more of them.
        const auto equals = line.find('=');
        if (!in_update || equals == std::string_view::npos)
            continue;
        const std::string_view key = trim(line.substr(0, equals), " \t\r");
        // Blanks are trimmed before the quotes are removed, so the quotes are found at the ends
        // and blanks inside them survive.
        const std::string value = unquote_ini_value(trim(line.substr(equals + 1), " \t\r"));
        // A repeated key replaces the earlier value, and unknown keys are ignored.
        if (key == "version")
            result.version = value;
        else if (key == "notes_en")
            result.notes_en = value;
        else if (key == "notes_ar")
            result.notes_ar = value;
        else if (key == "date")
            result.date = value;
        else if (key == "installer")
            result.installer = value;
        else if (key == "sha256")
            result.sha256 = value;
    }
    return !result.version.empty();
}

UpdateResult fetch_update_info(std::string_view current_version, const UpdateSource& source,
                               const CancelToken* cancel) {
    // The status is 3 from the start, so the failure paths below only add the reason and return.
    UpdateResult result;
    platform::HttpSettings settings;
    settings.ca_file = source.ca_file;
    settings.connect_timeout = std::chrono::seconds(20);
    settings.stall_timeout = std::chrono::seconds(15);
    const platform::HttpClient client(std::move(settings));

    platform::HttpRequestOptions options;
    // Asks any cache on the way not to answer with a stored copy before checking it with the
    // server.
    options.headers = {"Cache-Control: no-cache"};
    options.max_body_bytes = kMaxVersionFile;
    options.cancel = cancel;
    const std::string url = source.base_url + "/version.ini";
    const platform::HttpResponse response = client.get(url, options);
    if (!response.ok()) {
        result.failure = response.message;
        return result;
    }
    // A missing file is an answer, not a failure: it gets its own status, and show_update_result
    // records the check as done.
    if (response.status == 404) {
        result.status = 2;
        return result;
    }
    if (response.status != 200) {
        result.failure =
            url + " answered with HTTP status " + std::to_string(response.status) + ".";
        return result;
    }
    if (!parse_update_ini(response.body, result)) {
        result.failure = url + " holds no version in its [update] section.";
        return result;
    }
    // A garbled file must not announce a version that does not exist.
    if (!is_well_formed_version(result.version)) {
        result.failure = url + " holds a malformed version '" + result.version + "'.";
        return result;
    }
    // Only a strictly newer version counts; a server that offers an equal or older one gives 0.
    result.status = compare_versions(result.version, current_version) > 0 ? 1 : 0;
    return result;
}

bool update_check_due(const platform::UserStore& store, std::int64_t now) {
    const auto checked = store.get_int(kCheckedAtKey);
    if (!checked || now < *checked)
        return true;
    // With a check recorded at 1000, the next is due from 87400 on.
    return now - *checked >= kDay;
}

bool update_check_due(std::int64_t now) {
    return update_check_due(platform::UserStore(), now);
}

void record_update_check(platform::UserStore& store, std::int64_t now) {
    store.set_int(kCheckedAtKey, now);
}

void record_update_check(std::int64_t now) {
    platform::UserStore store;
    record_update_check(store, now);
}

void start_update_check(platform::Mailbox target, bool manual, UpdateSource source) {
    // The thread owns its mailbox, flag and source, because the caller's variables may be gone
    // before the transfer ends.
    std::thread([target = std::move(target), manual, source = std::move(source)] {
        UpdateResult result = fetch_update_info(program_version(), source);
        result.manual = manual;
        target.post(kUpdateResultEvent, std::move(result));
    }).detach();
}

// A newer version is announced whether or not the user asked. Every other outcome is silent unless
// the check was manual; statuses 0 and 2 then share the final message, while 3 gets a warning.
UpdateNotice update_notice(const UpdateResult& result) {
    UpdateNotice notice;
    notice.caption = ui_text(TextId::vemo_updates);
    const QString current = QString::fromUtf8(program_version());
    if (result.status == 1) {
        notice.show = true;
        notice.ask_download = true;
        notice.text = format_ui_text(TextId::new_version_available,
                                     {QString::fromStdString(result.version), current});
        // Arabic notes need both a right-to-left interface and a non-empty text. Otherwise the
        // English notes are taken, and if those are empty the paragraph is left out.
        const std::string& notes =
            ui_is_rtl() && !result.notes_ar.empty() ? result.notes_ar : result.notes_en;
        if (!notes.empty())
            notice.text += QStringLiteral("\n\n") + QString::fromStdString(notes);
        notice.text += QStringLiteral("\n\n") + ui_text(TextId::download_new_version_question);
        return notice;
    }
    if (!result.manual)
        return notice;
    notice.show = true;
    if (result.status == 3) {
        notice.icon = QMessageBox::Warning;
        notice.text = ui_text(TextId::update_check_failed);
        return notice;
    }
    notice.text = format_ui_text(TextId::latest_version_installed, {current});
    return notice;
}

QUrl installer_page_url(const std::string& base_url) {
    return QUrl(QString::fromStdString(base_url) + QStringLiteral("/updates/latest/installer"));
}

namespace {

// Blocks in a modal loop until the user answers and returns the button pressed.
int run_box(QWidget* owner, const UpdateNotice& notice) {
    QMessageBox box(notice.icon, notice.caption, notice.text,
                    notice.ask_download ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    owner);
    // The server's notes are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setLayoutDirection(ui_layout_direction());
    return box.exec();
}

} // namespace

void show_update_result(QWidget* owner, const UpdateResult& result, const UpdatePrompts& prompts) {
    // Logged here rather than on the worker, which may still run while the process ends.
    if (result.status == 3)
        Logger::instance().log(LogLevel::warning, "gui", "update check failed: " + result.failure);
    else
        Logger::instance().log(LogLevel::info, "gui",
                               "update check: status=" + std::to_string(result.status) +
                                   " version='" + result.version + "'");
    // A failed check leaves the stored time alone, so it stays due. The time is written before any
    // box opens, so it does not depend on the user's answer.
    if (result.status != 3)
        record_update_check(static_cast<std::int64_t>(std::time(nullptr)));
    const UpdateNotice notice = update_notice(result);
    if (!notice.show)
        return;
    if (!notice.ask_download) {
        if (prompts.tell)
            prompts.tell(owner, notice.text, notice.caption, notice.icon);
        else
            run_box(owner, notice);
        return;
    }
    const bool yes = prompts.ask_yes_no ? prompts.ask_yes_no(owner, notice.text, notice.caption)
                                        : run_box(owner, notice) == QMessageBox::Yes;
    // The page address comes from the build's base URL, not from the version file's installer
    // value or the source the check used.
    if (yes)
        open_url(owner, prompts.open_url, installer_page_url(), prompts.tell);
}

} // namespace vemo::gui
