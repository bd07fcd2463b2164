// The update check: version comparison, the version file format, the daily rhythm in the user
// store, the fetch against a real HTTPS server on loopback, the worker's event, the messages and
// the command-line tool.
#include "app/update_check.h"
#include "platform/user_store.h"
#include "shell/ui_text.h"
#include "testing/fixtures.h"
#include "testing/gui/https_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>

namespace vemo::gui {
namespace {

using testing::HttpReply;
using testing::HttpRequestSeen;
using testing::HttpsServer;

// Each row pins a parsing rule through the sign of the result. Digits of a part run together
// across letters, so "1.2rc3" gives parts 1 and 23 and equals "1.23", and a leading v or V changes
// nothing. Missing or empty parts count as 0, so "1..1" equals "1.0.1" and an empty string equals
// "0.0". Parts compare as numbers, not text, which puts "2" below "10". Huge parts stop at a
// common ceiling, so eleven nines and ten nines come out equal instead of overflowing.
TEST(UpdateVersions, CompareAsDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.0.10", "1.0.9", 1},
        {"1.1", "1.1.0", 0},
        {"V2", "1.9.9", 1},
        {"1.2rc3", "1.23", 0},
        {"1.0.8", "1.0.8", 0},
        {"1.0.8.1", "1.0.8", 1},
        {"1.0.7", "1.0.8", -1},
        {"v1.0.8", "1.0.8", 0},
        {"", "", 0},
        {"", "0.0", 0},
        {"99999999999", "9999999999", 0},
        {"1.", "1.0", 0},
        {"1..1", "1.0.1", 0},
        {"2", "10", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// This check is stricter than the comparison above: "1..2", "1." and the empty string can be
// compared but are refused here. A part has to start with a digit and may hold nine digits but not
// ten, so 999999999 passes and 1234567890 fails. Letters after a digit are accepted, while a space
// or a trailing line feed is not.
TEST(UpdateVersions, OnlyWellFormedVersionsCount) {
    for (const char* good : {"1.0.8", "v2", "V1.2rc3", "999999999.0"})
        EXPECT_TRUE(is_well_formed_version(good)) << good;
    for (const char* bad : {"", "v", "-1.-2.9999999999", "1..2", "1.", ".1", "1.0 beta", "1.x",
                            "1234567890", "1.0.8\n"})
        EXPECT_FALSE(is_well_formed_version(bad)) << bad;
}

TEST(UpdateVersionFile, UnquotesEscapes) {
    EXPECT_EQ(unquote_ini_value(R"("a\nb\tc\"d\\e\rf")"), "a\nb\tc\"d\\ef");
    EXPECT_EQ(unquote_ini_value(R"("a\qb\")"), "a\\qb\\");
    // Without surrounding quotes nothing is decoded. A lone quote mark, as in the next line, is
    // too short to be a pair and stays as it is.
    EXPECT_EQ(unquote_ini_value(R"(plain\n)"), "plain\\n");
    EXPECT_EQ(unquote_ini_value("\""), "\"");
    EXPECT_EQ(unquote_ini_value("\"\""), "");
}

TEST(UpdateVersionFile, ParsesTheUpdateSectionOnly) {
    UpdateResult r;
    // A value left from an earlier parse has to be cleared: the only notes_ar in the file stands
    // in a later section, so it must come back empty and neither "stale" nor "x".
    r.notes_ar = "stale";
    // The file opens with a byte order mark and uses CRLF line ends, both of which must not reach
    // a key or value. Within the section the last version wins, 1.2.0 over 1.1.0, and spaces
    // around key and value are trimmed. A line without an equals sign and an unknown key are
    // passed over without failing the parse.
    const std::string file = "\xEF\xBB\xBF# comment\r\n; another\r\n[other]\r\nversion=9.9\r\n"
                             "[update]\r\n  version = 1.1.0 \r\nversion=1.2.0\r\nnoequals\r\n"
                             "notes_en=\"First\\nSecond\"\r\ndate=2026-01-02\r\nunknown=x\r\n"
                             "installer=vemo-setup.exe\r\nsha256=ab12\r\n[later]\r\nnotes_ar=x\r\n";
    ASSERT_TRUE(parse_update_ini(file, r));
    EXPECT_EQ(r.version, "1.2.0");
    EXPECT_EQ(r.notes_en, "First\nSecond");
    EXPECT_EQ(r.notes_ar, "");
    EXPECT_EQ(r.date, "2026-01-02");
    EXPECT_EQ(r.installer, "vemo-setup.exe");
    EXPECT_EQ(r.sha256, "ab12");

    // Section names are case-sensitive, so [Update] does not match, and a version ahead of any
    // section does not count. With no version found the parse fails.
    EXPECT_FALSE(parse_update_ini("version=2.0\n[Update]\nversion=2.0\n", r));
    EXPECT_FALSE(parse_update_ini("[update]\nversion=\n", r));
    EXPECT_FALSE(parse_update_ini("[update] \nversion=\"\"\n", r)); // header trimmed, value empty
    EXPECT_TRUE(parse_update_ini("[update]\nversion=3", r));        // no final line feed
    EXPECT_EQ(r.version, "3");
}

TEST(UpdateRhythm, DueDailyAndWhenTheClockWentBack) {
    const auto file = testing::scratch_folder("store") / "state.ini";
    platform::UserStore store(file);
    EXPECT_TRUE(update_check_due(store, 1000000)); // never checked
    record_update_check(store, 1000000);
    EXPECT_EQ(store.get_int("UpdateCheckedAt"), 1000000);
    EXPECT_FALSE(update_check_due(store, 1000000));
    // The interval is 86400 seconds: one second short is not due, the exact day is. Both sides are
    // tested because the boundary itself belongs to "due".
    EXPECT_FALSE(update_check_due(store, 1000000 + 86399));
    EXPECT_TRUE(update_check_due(store, 1000000 + 86400));
    // Without this rule a clock once set far ahead would silence the check until real time caught
    // up with the stored value.
    EXPECT_TRUE(update_check_due(store, 1000000 - 100)); // stored time in the future
    // A stored value that is not a number is treated like no value, so a damaged entry leads to a
    // new check and not to a permanent stop.
    ASSERT_TRUE(store.set("UpdateCheckedAt", "soon"));
    EXPECT_TRUE(update_check_due(store, 1000000));
}

// A loopback server whose version file each test sets.
struct UpdateServerFixture : ::testing::Test {
    void SetUp() override {
        set_ui_language(0);
        const auto& certs = testing::test_certificates();
        // The handler reads the reply member at each request, so a test can assign a new reply
        // between fetches without restarting the server. A request for any path but /version.ini
        // gets a 404, which the check reports as status 2, so a wrong path shows up in every test
        // expecting another status.
        server = std::make_unique<HttpsServer>(certs.server_cert, certs.server_key,
                                               [this](const HttpRequestSeen& seen) {
                                                   if (seen.path != "/version.ini")
                                                       return HttpReply{404, {}, "no"};
                                                   return reply;
                                               });
        source.base_url = server->url("");
        // The server's certificate is checked against this file, so the fetch succeeds only while
        // it names the authority that the server certificate belongs to.
        source.ca_file = certs.ca;
    }
    static HttpReply file(std::string body) { return HttpReply{200, {}, std::move(body)}; }

    HttpReply reply;
    UpdateSource source;
    // Declared last so that it is destroyed first: its handler captures the fixture and reads
    // reply, which must still exist while the server shuts down.
    std::unique_ptr<HttpsServer> server;
};

TEST_F(UpdateServerFixture, FetchEvaluatesTheServersAnswer) {
    struct Case {
        const char* name;
        HttpReply reply;
        int status;
        const char* version;
    };
    // Status 1 means newer, 0 not newer, 2 no version file (404) and 3 a failed check. A 500 fails
    // even with a valid body, and a malformed version fails yet stays in the result. The text
    // before the padding is 22 bytes (9 + 12 + 1), so "at the cap" is exactly 262144 bytes and is
    // accepted, while "oversize" is 262166 bytes and leaves no version behind.
    const Case cases[] = {
        {"newer", file("[update]\nversion=1.0.8.1\n"), 1, "1.0.8.1"},
        {"same", file("[update]\nversion=1.0.8\n"), 0, "1.0.8"},
        {"older", file("[update]\nversion=1.0.7\n"), 0, "1.0.7"},
        {"missing", HttpReply{404, {}, "not here"}, 2, ""},
        {"server error", HttpReply{500, {}, "[update]\nversion=9\n"}, 3, ""},
        {"no version", file("[update]\nnotes_en=hi\n"), 3, ""},
        {"malformed", file("[update]\nversion=-1.-2.99999999999999\n"), 3, "-1.-2.99999999999999"},
        {"at the cap", file("[update]\nversion=2.0\n#" + std::string(262144 - 22, 'x')), 1, "2.0"},
        {"oversize", file("[update]\nversion=2.0\n#" + std::string(262144, 'x')), 3, ""},
    };
    for (const Case& c : cases) {
        reply = c.reply;
        const UpdateResult r = fetch_update_info("1.0.8", source);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.failure;
        EXPECT_EQ(r.version, c.version) << c.name;
        // A failure text comes with status 3 and with no other status; the 404 of status 2 counts
        // as an answer, not as an error.
        EXPECT_EQ(r.failure.empty(), c.status != 3) << c.name;
    }
    const auto seen = server->requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().method, "GET");
    EXPECT_EQ(seen.back().headers.at("user-agent"), "Vemo/1.0 (Windows)");
    EXPECT_EQ(seen.back().headers.at("cache-control"), "no-cache");
}

TEST_F(UpdateServerFixture, UntrustedCertificateFails) {
    reply = file("[update]\nversion=9.0\n");
    source.ca_file = testing::test_certificates().other_ca;
    const UpdateResult r = fetch_update_info("1.0.8", source);
    EXPECT_EQ(r.status, 3);
    // The certificate is refused during the TLS handshake, before an HTTP request is sent, so the
    // handler has seen nothing.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(UpdateServerFixture, WorkerPostsItsResultToTheWindowAndNothingOnceItIsGone) {
    reply = file("[update]\nversion=1.0.9\nnotes_en=\"Faster\"\n");
    struct Window : QObject {
        std::optional<UpdateResult> got;
        bool event(QEvent* e) override {
            // The cast below is valid only for this event type, so everything else goes to the
            // base class first. The payload is copied out because Qt deletes a posted event once
            // it has been delivered.
            if (e->type() != platform::private_event_type(kUpdateResultEvent))
                return QObject::event(e);
            got = static_cast<platform::PayloadEvent<UpdateResult>*>(e)->payload;
            return true;
        }
    } window;
    start_update_check(platform::Mailbox(&window), true, source);
    // Posted events arrive only while an event loop runs, so the test spins one. The poll ends it
    // within about 10 ms of the result, and the single shot ends it after 10 seconds so that a
    // lost event fails the assertion below instead of blocking the run.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window.got)
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(window.got);
    EXPECT_EQ(window.got->status, 1);
    EXPECT_TRUE(window.got->manual);
    EXPECT_EQ(window.got->notes_en, "Faster");

    // A window gone before the answer: the post is dropped without harm.
    auto* gone = new QObject;
    platform::Mailbox mailbox(gone);
    // The target is deleted before the check starts, so the worker is certain to find it gone and
    // the outcome does not depend on timing. Passing means that nothing crashes.
    delete gone;
    start_update_check(mailbox, false, source);
}

TEST_F(UpdateServerFixture, QuittingWhileACheckHangsExitsAtOnceAndCleanly) {
    reply = file("[update]\nversion=2.0\n");
    reply.hang = true;
    reply.content_length = false;
    // A fresh process of its own: a forked one would share, and at exit remove, this run's files.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test again from its start, so it has its own server and
    // unanswered reply. The pause gives the worker time to get into the request before exit. A
    // crash during exit would end the child by a signal and not with code 0, and a wait for the
    // worker would hold it up. The empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            start_update_check(platform::Mailbox(), false, source);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

UpdateResult result_of(int status, bool manual) {
    UpdateResult r;
    r.status = status;
    r.manual = manual;
    // Only the message for a newer version names the version found; the others name the running
    // one, so theirs can stay empty.
    r.version = status == 1 ? "1.1.0" : "";
    return r;
}

TEST(UpdateMessages, WhatEachResultTellsTheUser) {
    set_ui_language(0);
    struct Case {
        int status;
        bool manual;
        bool show;
        bool ask;
        QMessageBox::Icon icon;
        const char* text;
    };
    // An automatic check speaks up only for a newer version; statuses 0, 2 and 3 stay silent
    // unless the user asked. A manual check that finds no version file gives the same answer as
    // one that finds nothing newer. The icon and text in the silent rows are fillers, since the
    // loop skips them.
    const Case cases[] = {
        {1, false, true, true, QMessageBox::Information,
         "Vemo 1.1.0 is available. You have version 1.0.8.\n\nDownload the new version now?"},
        {0, false, false, false, QMessageBox::Information, ""},
        {2, false, false, false, QMessageBox::Information, ""},
        {3, false, false, false, QMessageBox::Information, ""},
        {0, true, true, false, QMessageBox::Information, "You have the latest version (1.0.8)."},
        {2, true, true, false, QMessageBox::Information, "You have the latest version (1.0.8)."},
        {3, true, true, false, QMessageBox::Warning,
         "Could not check for updates. Check the internet connection and try again."},
    };
    for (const Case& c : cases) {
        const UpdateNotice n = update_notice(result_of(c.status, c.manual));
        EXPECT_EQ(n.show, c.show) << c.status << c.manual;
        if (!c.show)
            continue;
        EXPECT_EQ(n.ask_download, c.ask) << c.status;
        EXPECT_EQ(n.icon, c.icon) << c.status;
        EXPECT_EQ(n.text.toStdString(), c.text) << c.status;
        EXPECT_EQ(n.caption, QStringLiteral("Vemo updates"));
    }
}

TEST(UpdateMessages, NotesFollowTheInterfaceDirection) {
    UpdateResult r = result_of(1, false);
    r.notes_en = "<b>Line one</b>\nLine two";
    r.notes_ar = "ملاحظات";
    set_ui_language(0);
    // The notes stand between blank lines, and their tags come through as literal characters.
    EXPECT_TRUE(update_notice(r).text.contains("\n\n<b>Line one</b>\nLine two\n\n"));
    set_ui_language(kArabicLanguage);
    EXPECT_TRUE(update_notice(r).text.contains(QString::fromUtf8("ملاحظات")));
    // With no Arabic notes the English ones are shown, so a release with notes in one language
    // still tells an Arabic user something.
    r.notes_ar.clear();
    EXPECT_TRUE(update_notice(r).text.contains("Line two"));
    // The interface language is shared by the whole process, so a test that changes it has to put
    // it back for the ones that follow.
    set_ui_language(0);
}

// show_update_result writes the real store: point the configuration folder at a scratch one.
struct ConfigFolderFixture : ::testing::Test {
    void SetUp() override {
        set_ui_language(0);
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // after setenv. An unset variable is remembered as empty, and TearDown turns empty back
        // into unset.
        old_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        const auto folder = testing::scratch_folder("config");
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        if (old_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    }
    std::string old_;
};

TEST_F(ConfigFolderFixture, ResultRecordsReachedChecksAndOpensTheInstallerOnYes) {
    std::vector<QString> told;
    std::vector<QUrl> opened;
    bool answer = false;
    UpdatePrompts prompts;
    prompts.tell = [&](QWidget*, const QString& text, const QString&, QMessageBox::Icon) {
        told.push_back(text);
    };
    prompts.ask_yes_no = [&](QWidget*, const QString& text, const QString&) {
        // Questions and plain messages go into one list, so its size counts everything the user
        // was shown.
        told.push_back(text);
        return answer;
    };
    prompts.open_url = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };

    show_update_result(nullptr, result_of(3, true), prompts);
    // A check that failed is not recorded, so the next one stays due and is not put off for a day.
    // The user still hears of it because this one was manual.
    EXPECT_FALSE(platform::UserStore().get_int("UpdateCheckedAt"));
    ASSERT_EQ(told.size(), 1u);

    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    show_update_result(nullptr, result_of(2, true), prompts);
    const auto stored = platform::UserStore().get_int("UpdateCheckedAt");
    ASSERT_TRUE(stored);
    // The time is taken from the clock inside the call, so the test can only bound it from below.
    // Status 2 counts as having reached the server and is therefore recorded.
    EXPECT_GE(*stored, before);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back(), QStringLiteral("You have the latest version (1.0.8)."));

    show_update_result(nullptr, result_of(0, false), prompts); // automatic, nothing newer
    EXPECT_EQ(told.size(), 2u);

    show_update_result(nullptr, result_of(1, false), prompts);
    // The question was asked and answered no, so nothing may open; the same result with the answer
    // yes opens exactly one address.
    EXPECT_TRUE(opened.empty());
    answer = true;
    show_update_result(nullptr, result_of(1, false), prompts);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], installer_page_url());
    EXPECT_TRUE(opened[0].toString().endsWith("/updates/latest/installer"));
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
}

#ifdef VEMO_UPDATE_CHECK_TOOL
TEST_F(UpdateServerFixture, ToolPrintsWhatAManualCheckShows) {
    struct Case {
        const char* name;
        HttpReply reply;
        bool trusted;
        const char* expected;
    };
    // The text has to match in full, line ends included. The tool reports as a manual check would,
    // so failures print a message too. The oversize body is 19 + 300000 bytes, above the 262144
    // limit, and its version line is not printed although it comes first.
    const Case cases[] = {
        {"newer", file("[update]\nversion=1.2\nnotes_en=\"Quicker\"\n"), true,
         "status=1\nversion=1.2\nmessage: Vemo 1.2 is available. You have version 1.0.8.\n\n"
         "Quicker\n\nDownload the new version now?\n"},
        {"same", file("[update]\nversion=1.0.8\n"), true,
         "status=0\nversion=1.0.8\nmessage: You have the latest version (1.0.8).\n"},
        {"404", HttpReply{404, {}, ""}, true,
         "status=2\nversion=\nmessage: You have the latest version (1.0.8).\n"},
        {"oversize", file("[update]\nversion=2\n" + std::string(300000, '#')), true,
         "status=3\nversion=\nmessage: Could not check for updates. Check the internet "
         "connection and try again.\n"},
        {"untrusted", file("[update]\nversion=2\n"), false,
         "status=3\nversion=\nmessage: Could not check for updates. Check the internet "
         "connection and try again.\n"},
    };
    const auto& certs = testing::test_certificates();
    for (const Case& c : cases) {
        reply = c.reply;
        std::string out;
        const int rc = testing::run_program({VEMO_UPDATE_CHECK_TOOL, source.base_url, "--ca",
                                             (c.trusted ? certs.ca : certs.other_ca).string()},
                                            &out);
        // A check that fails still exits with 0; the outcome is told by the status line. Nonzero
        // codes are kept for calls that could not run, as below.
        EXPECT_EQ(rc, 0) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // Code 2 stands for wrong arguments: no address, --ca without its value, or an unknown option.
    // A well-formed call whose certificate file does not exist gives 1.
    EXPECT_EQ(testing::run_program({VEMO_UPDATE_CHECK_TOOL}), 2);
    EXPECT_EQ(testing::run_program({VEMO_UPDATE_CHECK_TOOL, source.base_url, "--ca"}), 2);
    EXPECT_EQ(testing::run_program({VEMO_UPDATE_CHECK_TOOL, source.base_url, "--bogus"}), 2);
    EXPECT_EQ(testing::run_program(
                  {VEMO_UPDATE_CHECK_TOOL, source.base_url, "--ca", "/nonexistent/ca.pem"}),
              1);
}
#endif

} // namespace
} // namespace vemo::gui
