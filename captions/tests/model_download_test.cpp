/*
 * Drives the speech and translation downloaders against a loopback HTTPS server and checks the
 * files they leave, the progress they report and the error sentence they return. The DownloadTest
 * fixture owns the server and a table of canned replies: a test fills the table with serve(),
 * calls the downloader with settings_ pointing at that server, then inspects folder_ and the
 * request log. TranslationDownloadTest puts a small catalogue on top and serves its files the same
 * way. The last test, built when VEMO_MODEL_FETCH_TOOL is defined, runs the command-line tool as a
 * separate process against a server of its own.
 */
#include "captions/model_download.h"

#include "testing/caption_models.h"
#include "testing/fixtures.h"
#include "testing/gui/https_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vemo {
namespace {

namespace fs = std::filesystem;
using testing::HttpReply;
using testing::HttpRequestSeen;
using namespace std::chrono_literals;

// The generator gets a fixed seed, so the same size and seed give the same bytes on each run and a
// failure can be repeated. Each byte is the low eight bits of one generator result.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& ch : out)
        ch = static_cast<char>(random());
    return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so comparing with a non-empty body also proves that the file exists.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes go through a scratch file because the testing helper hashes files. Taking the expected
// digest from that helper keeps it independent of the hashing done by the downloader under test.
std::string digest_of(const std::string& bytes) {
    const fs::path file = testing::write_file(testing::scratch_folder("digest") / "f", bytes);
    return testing::sha256_of_file(file);
}

HttpReply status_reply(int status) {
    HttpReply reply;
    reply.status = status;
    return reply;
}

// The address the downloader must build from the entry made by speech_model(): the repository,
// then "/resolve/main/", then the file name. It has to change together with that entry, or the
// server answers 404.
constexpr const char* speech_path = "/test/whisper.cpp/resolve/main/ggml-tiny.bin";

// A loopback hub whose answers each test sets per request path; anything else is a 404.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& certs = testing::test_certificates();
        // The download call blocks the test, so this handler runs on another thread while the test
        // thread may be using the same table. It looks replies up at request time, which lets a
        // test change them after the server has started.
        server_ = std::make_unique<testing::HttpsServer>(certs.server_cert, certs.server_key,
                                                         [this](const HttpRequestSeen& r) {
                                                             std::lock_guard lock(mutex_);
                                                             const auto it = replies_.find(r.path);
                                                             if (it == replies_.end()) {
                                                                 HttpReply missing;
                                                                 missing.status = 404;
                                                                 missing.body = "not here";
                                                                 return missing;
                                                             }
                                                             // Returns a copy, so the reply stays intact after
                                                             // the lock is released even if serve() replaces the
                                                             // entry.
                                                             return it->second;
                                                         });
        folder_ = testing::scratch_folder("models");
        // The empty path yields the bare address of the server, to which the downloader appends
        // its own paths.
        settings_.hub_url = server_->url("");
        // The server's certificate is issued for these tests, so the client has to be given the
        // matching authority. Swapping this file for other_ca is how the certificate failures are
        // provoked.
        settings_.ca_file = certs.ca;
        settings_.folder = folder_;
        // Short, because the stalled cases wait for this timeout to run out before they can
        // finish.
        settings_.stall_timeout = 1s;
    }

    // A second call for the same path replaces the earlier reply. The failure tables depend on
    // this to put the good answer back before each case.
    void serve(const std::string& path, HttpReply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    // Leaves the status and the other fields at the defaults of HttpReply and sets just the body.
    void serve(const std::string& path, const std::string& body) {
        HttpReply reply;
        reply.body = body;
        serve(path, reply);
    }
    // Keeps the order of the server's log and any repeated paths, so a test can compare sequences
    // of requests and not just sets.
    std::vector<std::string> paths_requested() const {
        std::vector<std::string> paths;
        for (const HttpRequestSeen& r : server_->requests())
            paths.push_back(r.path);
        return paths;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // server goes before the table and the mutex that its handler uses. Moving server_ above them
    // would let a late request touch destroyed objects.
    std::mutex mutex_;
    std::map<std::string, HttpReply> replies_;
    std::unique_ptr<testing::HttpsServer> server_;
    fs::path folder_;
    ModelDownloadSettings settings_;
};

// Size and digest are computed from the given body, so the entry is correct exactly when the same
// body is served. Tests that want a mismatch pass one body here and serve another.
SpeechModelInfo speech_model(const std::string& body) {
    return {"tiny", "ggml-tiny.bin", body.size(), digest_of(body), "test/whisper.cpp"};
}

TEST_F(DownloadTest, SpeechModelStreamsVerifiesAndTakesItsName) {
    // 2 MiB plus 4321 bytes, 2101473 in all, so that the body ends in a part smaller than 1 MiB
    // and the final progress call can be told from the regular ones.
    const std::string body = random_bytes(2 * 1048576 + 4321, 1);
    serve(speech_path, body);
    const SpeechModelInfo model = speech_model(body);
    // A left-over from an earlier run is thrown away, not resumed.
    testing::write_file(folder_ / "ggml-tiny.bin.part", "left over from before");

    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    // Starts with text in it to prove that a successful download clears the string.
    std::string error = "stale";
    ASSERT_TRUE(download_speech_model(
        model, [&](std::uint64_t d, std::uint64_t t) { calls.emplace_back(d, t); }, nullptr, error,
        settings_))
        << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(read_all(folder_ / "ggml-tiny.bin"), body);
    EXPECT_FALSE(fs::exists(folder_ / "ggml-tiny.bin.part"));
    // One call per 1 MiB written and one for the rest.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {1048576, body.size()}, {2097152, body.size()}, {body.size(), body.size()}};
    EXPECT_EQ(calls, expected);
    const auto requests = server_->requests();
    // A single request also shows that the left-over ".part" led to no extra or partial fetch.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, speech_path);
    EXPECT_EQ(requests[0].method, "GET");
    // The key is lower case because that is how the server's log stores header names; at() throws,
    // and so fails the test, when the header is missing.
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Vemo/1.0 (Windows)");
}

TEST_F(DownloadTest, SpeechModelFollowsHttpsRedirects) {
    const std::string body = random_bytes(5000, 2);
    HttpReply moved;
    moved.status = 302;
    // The target path has a different last part. The body must still land in "ggml-tiny.bin",
    // since the name on disk comes from the model entry and not from the address that finally
    // answered.
    moved.headers = {{"Location", server_->url("/cdn/blob")}};
    serve(speech_path, moved);
    serve("/cdn/blob", body);
    std::string error;
    ASSERT_TRUE(download_speech_model(speech_model(body), {}, nullptr, error, settings_)) << error;
    EXPECT_EQ(read_all(folder_ / "ggml-tiny.bin"), body);
}

// Every failure keeps the older model as it was and leaves no ".part" behind.
TEST_F(DownloadTest, SpeechFailuresKeepTheOldModelAndLeaveNoPart) {
    const std::string body = random_bytes(3 * 1048576, 3);
    const auto& certs = testing::test_certificates();
    struct Case {
        const char* what;
        // Each case receives its own model, settings and token to spoil, and may also replace the
        // served reply through the fixture.
        std::function<void(SpeechModelInfo&, ModelDownloadSettings&, CancelToken&)> setup;
        std::string message; // the whole sentence, or its start when it ends in '('
    };
    // Each case breaks one thing in a setup that would otherwise succeed. In "one byte short" the
    // entry claims 3145729 bytes while 3145728 are served, and the sentence must give both
    // numbers. An entry whose digest was cleared must fail like a wrong digest; a missing digest
    // does not switch the check off.
    const std::vector<Case> cases = {
        {"not found",
         [&](SpeechModelInfo&, auto&, auto&) { serve(speech_path, status_reply(404)); },
         "the model server answered with HTTP 404"},
        {"one byte short", [&](SpeechModelInfo& m, auto&, auto&) { m.size = body.size() + 1; },
         "the download is incomplete (" + std::to_string(body.size()) + " of " +
             std::to_string(body.size() + 1) + " bytes)"},
        {"damaged", [&](SpeechModelInfo& m, auto&, auto&) { m.sha256 = digest_of("other"); },
         "the downloaded model is damaged (checksum mismatch)"},
        {"no digest known", [&](SpeechModelInfo& m, auto&, auto&) { m.sha256.clear(); },
         "the downloaded model is damaged (checksum mismatch)"},
        {"cancelled before", [&](auto&, auto&, CancelToken& c) { c.cancel(); },
         "the download was cancelled"},
        {"untrusted certificate",
         [&](auto&, ModelDownloadSettings& s, auto&) { s.ca_file = certs.other_ca; },
         "the model server could not be reached (WinHTTP error 60): SSL peer certificate or SSH "
         "remote key was not OK"},
        {"no account to ask",
         [&](SpeechModelInfo& m, ModelDownloadSettings& s, auto&) {
             // Both the repository of the entry and the account in the settings are emptied, so
             // neither can supply that part of the address and the request cannot be formed.
             m.repository.clear();
             s.speech_account.clear();
         },
         "the download request could not be created (WinHTTP error 3): URL using bad/illegal "
         "format or missing URL"},
        {"nobody listening",
         [&](auto&, ModelDownloadSettings& s, auto&) { s.hub_url = "https://127.0.0.1:1"; },
         "the model server could not be reached (WinHTTP error 7): Couldn't connect to server"},
        {"redirected to plain http",
         [&](auto&, auto&, auto&) {
             HttpReply r = status_reply(302);
             // Host and port are those of the running server and just the scheme differs, so the
             // refusal must come from the scheme and not from an unknown host.
             r.headers = {
                 {"Location", "http://localhost:" + std::to_string(server_->port()) + "/plain"}};
             serve(speech_path, r);
         },
         "the model server did not answer (WinHTTP error 1): Unsupported protocol"},
        {"redirected in a loop",
         [&](auto&, auto&, auto&) {
             HttpReply r = status_reply(302);
             // A location without a host resolves against the current server, so each follow-up
             // gets the same 302 again until the redirect limit ends it.
             r.headers = {{"Location", speech_path}};
             serve(speech_path, r);
         },
         "the model server did not answer (WinHTTP error 47): Number of redirects hit maximum "
         "amount"},
        {"stalled",
         [&](auto&, auto&, auto&) {
             HttpReply r;
             r.body = body.substr(0, 1000);
             // After 1000 of the 3145728 bytes the server goes quiet without finishing, which
             // leaves the one-second stall timeout to end the transfer.
             r.hang = true;
             serve(speech_path, r);
         },
         "the download was interrupted (WinHTTP error 42): Operation was aborted by an application "
         "callback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good reply, the entry, the settings and the token are made afresh in each round, and
        // only then does the case spoil them. Without this a cancelled token or a 302 from one
        // case would decide the result of the next.
        serve(speech_path, body);
        SpeechModelInfo model = speech_model(body);
        ModelDownloadSettings settings = settings_;
        CancelToken cancel;
        c.setup(model, settings, cancel);
        // Written again for each case, so the check below compares with a known older model
        // whatever the previous round did.
        testing::write_file(folder_ / "ggml-tiny.bin", "the old model");
        std::string error;
        EXPECT_FALSE(download_speech_model(model, {}, &cancel, error, settings));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(read_all(folder_ / "ggml-tiny.bin"), "the old model");
        EXPECT_FALSE(fs::exists(folder_ / "ggml-tiny.bin.part"));
    }
}

TEST_F(DownloadTest, SpeechBodyLongerThanTheCatalogueStopsAtItsSize) {
    const std::string body = random_bytes(8 * 1048576, 4);
    serve(speech_path, body);
    // The entry describes just the first 1048581 bytes of the 8 MiB that are served. Its digest
    // fits that prefix, so a downloader that silently cut the body at the expected size would
    // succeed, which the test forbids.
    SpeechModelInfo model = speech_model(body.substr(0, 1048576 + 5));
    std::string error;
    EXPECT_FALSE(download_speech_model(model, {}, nullptr, error, settings_));
    EXPECT_EQ(error, "the download is larger than expected (more than " +
                         std::to_string(model.size) + " bytes)");
    EXPECT_FALSE(fs::exists(folder_ / "ggml-tiny.bin.part"));
    // There was no older model here, so nothing at all may appear under the final name.
    EXPECT_FALSE(fs::exists(folder_ / "ggml-tiny.bin"));
}

TEST_F(DownloadTest, CancelDuringTheBodyStopsWithinABuffer) {
    HttpReply slow;
    slow.body = random_bytes(262144, 5);
    // The server sends the 256 KiB body 40 times, 10485760 bytes in all, so plenty is still to
    // come when the cancel arrives.
    slow.trickle_count = 40;
    serve(speech_path, slow);
    // Size and digest must describe all 40 repeats; otherwise a size or checksum failure could
    // hide a cancel that did not work.
    std::string whole;
    for (int i = 0; i < 40; ++i)
        whole += slow.body;
    CancelToken cancel;
    std::uint64_t last = 0;
    std::string error;
    EXPECT_FALSE(download_speech_model(
        speech_model(whole),
        [&](std::uint64_t done, std::uint64_t) {
            // The first progress call comes after 1 MiB, which is four of the repeated pieces, and
            // cancels from inside the callback. If the transfer went on for another MiB, last
            // would be overwritten with a larger number.
            last = done;
            cancel.cancel();
        },
        &cancel, error, settings_));
    EXPECT_EQ(error, "the download was cancelled");
    EXPECT_EQ(last, 1048576u);
    EXPECT_FALSE(fs::exists(folder_ / "ggml-tiny.bin.part"));
}

TEST_F(DownloadTest, FinalPathThatIsAFolderGivesTheMoveMessage) {
    const std::string body = random_bytes(1000, 6);
    serve(speech_path, body);
    // A folder with a file inside cannot be replaced by renaming a file over it, so the download
    // itself succeeds and just the final move fails.
    fs::create_directories(folder_ / "ggml-tiny.bin");
    testing::write_file(folder_ / "ggml-tiny.bin" / "inside", "keep me");
    std::string error;
    EXPECT_FALSE(download_speech_model(speech_model(body), {}, nullptr, error, settings_));
    EXPECT_EQ(error, "the model could not be moved into " + folder_.string());
    EXPECT_EQ(read_all(folder_ / "ggml-tiny.bin" / "inside"), "keep me");
    EXPECT_FALSE(fs::exists(folder_ / "ggml-tiny.bin.part"));
}

TEST_F(DownloadTest, SpeechFolderThatCannotBeMade) {
    testing::write_file(folder_ / "file", "x");
    // A regular file stands where a parent folder would be needed, so creating the folder must
    // fail.
    settings_.folder = folder_ / "file" / "models";
    std::string error;
    EXPECT_FALSE(download_speech_model(speech_model("x"), {}, nullptr, error, settings_));
    EXPECT_EQ(error, "the model folder could not be created in " + settings_.folder.string());
    // The folder is made before the server is contacted, so a bad location costs no traffic.
    EXPECT_TRUE(server_->requests().empty());
}

// A three-file translation model in a catalogue of its own.
class TranslationDownloadTest : public DownloadTest {
protected:
    // The base set-up has to run first, because serve() and the paths below need its table, folder
    // and settings. The three bodies are 1048586, 25 and 3000 bytes: the first passes 1 MiB and
    // gives a progress call in mid-file, the others do not.
    void SetUp() override {
        DownloadTest::SetUp();
        bodies_ = {random_bytes(1048576 + 10, 7), R"({"add_source_bos": false})",
                   random_bytes(3000, 8)};
        catalogue_.add_translation("opus-en-de", "de", TranslationModelKind::dedicated,
                                   "test/opus-en-de", 3);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            catalogue_.add_translation_file("opus-en-de", names_[i], bodies_[i].size(),
                                            digest_of(bodies_[i]));
            serve(path(i), bodies_[i]);
        }
        // The settings keep a pointer, so the catalogue must stay alive and in place for as long
        // as downloads run; being a member of the fixture ensures that.
        settings_.catalogue = &catalogue_;
        // Taken after the model and its files have been added, so that building the catalogue
        // cannot leave this pointer behind.
        model_ = &catalogue_.translation[0];
        dir_ = folder_ / "translate" / "opus-en-de";
    }
    std::string path(std::size_t i) const { return "/test/opus-en-de/resolve/main/" + names_[i]; }
    // The progress total of a translation download covers all files together: 1048586 + 25 + 3000
    // = 1051611.
    std::uint64_t total() const {
        return bodies_[0].size() + bodies_[1].size() + bodies_[2].size();
    }

    // The order is the order of download. The failure tests rely on it when they spoil one index
    // and expect the files before it to be kept.
    const std::vector<std::string> names_ = {"model.bin", "config.json", "target.spm"};
    std::vector<std::string> bodies_;
    ModelCatalogue catalogue_;
    const TranslationModelInfo* model_ = nullptr;
    fs::path dir_;
};

TEST_F(TranslationDownloadTest, FetchesEveryFileThenSkipsWhatIsPresent) {
    std::vector<std::uint64_t> done;
    std::string error;
    const auto record = [&](std::uint64_t d, std::uint64_t t) {
        // The second argument is the sum over the whole model in each call and never the size of
        // the current file.
        EXPECT_EQ(t, total());
        done.push_back(d);
    };
    ASSERT_TRUE(download_translation_model(model_, record, nullptr, error, settings_)) << error;
    for (std::size_t i = 0; i < names_.size(); ++i)
        EXPECT_EQ(read_all(dir_ / names_[i]), bodies_[i]) << names_[i];
    EXPECT_TRUE(translation_model_installed(model_, folder_, catalogue_));
    const std::uint64_t a = bodies_[0].size(), b = bodies_[1].size();
    // After each 1 MiB written, after each file's rest, and after each file.
    const std::vector<std::uint64_t> expected = {1048576, a, a, a + b, a + b, total(), total()};
    EXPECT_EQ(done, expected);

    // Everything present: no request and no progress.
    const std::size_t requests = server_->requests().size();
    done.clear();
    ASSERT_TRUE(download_translation_model(model_, record, nullptr, error, settings_)) << error;
    EXPECT_EQ(server_->requests().size(), requests);
    EXPECT_TRUE(done.empty());
}

TEST_F(TranslationDownloadTest, AFailedFileKeepsTheEarlierOnesForTheNextAttempt) {
    // The second of three files fails, which tests both sides: the first must stay on disk and the
    // third must not appear.
    serve(path(1), status_reply(404));
    std::string error;
    EXPECT_FALSE(download_translation_model(model_, {}, nullptr, error, settings_));
    EXPECT_EQ(error, "the translation model server answered with HTTP 404");
    EXPECT_EQ(read_all(dir_ / "model.bin"), bodies_[0]);
    EXPECT_FALSE(fs::exists(dir_ / "config.json"));
    EXPECT_FALSE(fs::exists(dir_ / "config.json.part"));
    EXPECT_FALSE(fs::exists(dir_ / "target.spm"));

    serve(path(1), bodies_[1]);
    // Marks the end of the log so far, so that just the requests of the second attempt are
    // compared.
    const std::size_t before = server_->requests().size();
    std::vector<std::uint64_t> done;
    ASSERT_TRUE(download_translation_model(
        model_, [&](std::uint64_t d, std::uint64_t) { done.push_back(d); }, nullptr, error,
        settings_))
        << error;
    const std::vector<std::string> all = paths_requested();
    EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()),
              (std::vector<std::string>{path(1), path(2)}));
    ASSERT_FALSE(done.empty());
    // The file kept from the first attempt counts as done without a call of its own: the first
    // report is already 1048586 + 25 = 1048611.
    EXPECT_EQ(done.front(), bodies_[0].size() + bodies_[1].size());
}

TEST_F(TranslationDownloadTest, Failures) {
    struct Case {
        const char* what;
        // No arguments, since these cases change the fixture's own replies and settings; the loop
        // below has to undo that.
        std::function<void()> setup;
        const char* message;
    };
    const auto& certs = testing::test_certificates();
    // The third file is spoiled in three ways: 2999 bytes, 3001 bytes, and 3000 wrong bytes. The
    // last has the right size, so just the checksum can catch it.
    const std::vector<Case> cases = {
        {"short", [&] { serve(path(2), bodies_[2].substr(1)); },
         "the translation model download is incomplete"},
        {"long", [&] { serve(path(2), bodies_[2] + "x"); },
         "the translation model download is larger than expected"},
        {"damaged", [&] { serve(path(2), random_bytes(3000, 99)); },
         "the translation model is damaged (checksum mismatch)"},
        {"untrusted", [&] { settings_.ca_file = certs.other_ca; },
         "the translation model server could not be reached"},
        {"stalled",
         [&] {
             HttpReply r;
             r.body = "x";
             // Hangs on the first file after a single byte, so the failure comes before anything
             // has been completed.
             r.hang = true;
             serve(path(0), r);
         },
         "the translation model download was interrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files completed in one round would be skipped in the next. A "model.bin" left behind,
        // for example, would keep the stalled case from ever asking for path(0).
        fs::remove_all(dir_);
        for (std::size_t i = 0; i < names_.size(); ++i)
            serve(path(i), bodies_[i]);
        // The certificate case changes settings_ itself, so the good authority is put back before
        // each setup.
        settings_.ca_file = certs.ca;
        c.setup();
        std::string error;
        EXPECT_FALSE(download_translation_model(model_, {}, nullptr, error, settings_));
        EXPECT_EQ(error, c.message);
        for (const std::string& name : names_)
            EXPECT_FALSE(fs::exists(dir_ / (name + ".part"))) << name;
    }

    std::string error = "stale";
    EXPECT_FALSE(download_translation_model(nullptr, {}, nullptr, error, settings_));
    EXPECT_EQ(error, "the translation model is not in the catalogue");
    // The copy has the files of a listed model and differs just in its id, so the refusal must
    // come from looking the id up in the catalogue.
    TranslationModelInfo stranger = *model_;
    stranger.id = "opus-en-xx";
    EXPECT_FALSE(download_translation_model(&stranger, {}, nullptr, error, settings_));
    EXPECT_EQ(error, "the translation model is not in the catalogue");
}

#ifdef VEMO_MODEL_FETCH_TOOL
// Runs the real program and checks its exit codes, its error stream and the place where it stores
// the model.
TEST(ModelFetchTool, FetchesFromATestHubIntoTheDataFolder) {
    const fs::path dir = testing::scratch_folder("fetchhub");
    std::string error;
    ASSERT_TRUE(testing::make_caption_models(dir, error)) << error;
    const auto& certs = testing::test_certificates();
    testing::HttpsServer server(certs.server_cert, certs.server_key, [&](const HttpRequestSeen& r) {
        HttpReply reply;
        // The leading slash is cut off because joining an absolute path would replace the folder
        // on the left instead of extending it.
        const fs::path file = dir / "hub" / r.path.substr(1);
        // The check for ".." comes first, so such a path is answered with 404 without looking at
        // the disk.
        if (r.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
            reply.status = 404;
            return reply;
        }
        reply.body = read_all(file);
        return reply;
    });
    const fs::path data = testing::scratch_folder("xdg");
    // Starting through "env" sets XDG_DATA_HOME for the child process alone, so the model lands in
    // the scratch folder and the environment of the test program stays unchanged.
    const std::vector<std::string> base = {"env",
                                           "XDG_DATA_HOME=" + data.string(),
                                           VEMO_MODEL_FETCH_TOOL,
                                           "--hub",
                                           server.url(""),
                                           "--ca",
                                           certs.ca.string(),
                                           "--catalogue",
                                           (dir / "catalogue.tsv").string()};
    // Works on a copy of the common arguments, so the tail of one call does not show up in the
    // next.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> argv = base;
        argv.insert(argv.end(), tail.begin(), tail.end());
        return argv;
    };
    std::string err;
    ASSERT_EQ(testing::run_program(with({"speech", "tiny"}), nullptr, &err), 0) << err;
    const fs::path model = data / "vemo" / "models" / "ggml-tiny.bin";
    const std::uint64_t size =
        fs::file_size(dir / "hub/test/whisper.cpp/resolve/main/ggml-tiny.bin");
    EXPECT_EQ(fs::file_size(model), size);
    // The finished download is reported on the error stream with both numbers equal to the full
    // size. The text is searched for, since other progress lines may stand before it.
    EXPECT_NE(err.find("progress " + std::to_string(size) + " " + std::to_string(size) + "\n"),
              std::string::npos)
        << err;

    // Exit code 1 means that the command was understood but failed. The exact comparison also
    // shows that nothing else, such as progress, was printed.
    EXPECT_EQ(testing::run_program(with({"speech", "huge"}), nullptr, &err), 1);
    EXPECT_EQ(err, "the speech model is not in the catalogue\n");
    EXPECT_EQ(testing::run_program(with({"translation", "nope"}), nullptr, &err), 1);
    EXPECT_EQ(err, "the translation model is not in the catalogue\n");
    // Exit code 2 is for an incomplete command line: no command at all, or "speech" without a
    // model name.
    EXPECT_EQ(testing::run_program(with({}), nullptr, &err), 2);
    EXPECT_EQ(testing::run_program(with({"speech"}), nullptr, &err), 2);
}
#endif

} // namespace
} // namespace vemo
