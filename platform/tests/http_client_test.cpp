/*
 * Checks an HTTPS client against a local server that uses test certificates. The path of a request
 * picks what answer() sends back: a plain reply, a redirect, a body at or just over the size
 * limit, or one that stalls or trickles. Each fixture test starts its own server and reaches it
 * through trusting(), whose clients accept the test authority; clients made without it provoke the
 * certificate errors. The fetch tool runs against the same server as a child process, and the last
 * test needs no server at all.
 */
#include "platform/http_client.h"

#include "testing/fixtures.h"
#include "testing/gui/https_server.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace vemo::platform {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequestSeen;
using testing::HttpsServer;

// /exact sends just this many bytes and /big one more, so the limit is tested on both sides.
constexpr std::uint64_t update_file_cap = 262144;

// A redirect chain comes through here once for each step. The port is needed only for the absolute
// address in /to-http; the other redirects give a path, which the client resolves against the
// current address.
HttpReply answer(const HttpRequestSeen& request, int port) {
    const std::string& path = request.path;
    auto redirect = [](std::string location) {
        HttpReply r;
        r.status = 302;
        r.headers.emplace_back("Location", std::move(location));
        return r;
    };
    if (path == "/ok")
        return {200, {}, "hello"};
    if (path == "/echo") {
        // Names are looked up in lower case, and "-" stands for a header that was not sent.
        auto header = [&](const char* name) {
            auto it = request.headers.find(name);
            return it == request.headers.end() ? std::string("-") : it->second;
        };
        return {200, {}, header("user-agent") + "|" + header("cache-control")};
    }
    if (path == "/to-http")
        return redirect("http://localhost:" + std::to_string(port) + "/ok");
    if (path == "/loop")
        return redirect("/loop");
    // The number counts the redirects still to come: /hop/2 leads to /hop/1 and then to /hop/0,
    // which answers "arrived".
    if (path.rfind("/hop/", 0) == 0) {
        const int left = std::stoi(path.substr(5));
        return left == 0 ? HttpReply{200, {}, "arrived"}
                         : redirect("/hop/" + std::to_string(left - 1));
    }
    if (path == "/exact")
        return {200, {}, std::string(update_file_cap, 'x')};
    if (path == "/big")
        return {200, {}, std::string(update_file_cap + 1, 'x')};
    if (path == "/big-unannounced") {
        // The same size as /big but with no length announced, so the client can notice the excess
        // only by counting as it reads.
        HttpReply r{200, {}, std::string(update_file_cap + 1, 'x')};
        r.content_length = false;
        return r;
    }
    if (path == "/stall") {
        HttpReply r{200, {}, ""};
        r.hang = true;
        return r;
    }
    if (path == "/slow") {
        HttpReply r{200, {}, std::string(1024, 's')};
        // 1000 pieces of 1024 bytes, 20 ms apart, come to 1,024,000 bytes over some twenty
        // seconds.
        r.trickle_count = 1000;
        r.trickle_interval = 20ms;
        return r;
    }
    return {404, {}, "no such file"};
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& certs = testing::test_certificates();
        ASSERT_FALSE(certs.ca.empty());
        // The handler asks for the port when a request comes and not now: server_ is still null
        // while the server is being built.
        server_ = std::make_unique<HttpsServer>(
            certs.server_cert, certs.server_key,
            [this](const HttpRequestSeen& r) { return answer(r, server_->port()); });
    }

    // Takes the settings by value and replaces only the authority file, so a test can vary the
    // rest.
    HttpClient trusting(HttpSettings settings = {}) {
        settings.ca_file = testing::test_certificates().ca;
        return HttpClient(settings);
    }

    std::unique_ptr<HttpsServer> server_;
};

TEST_F(HttpClientTest, TrustedServerAnswersWithStatusBodyAndOurHeaders) {
    const HttpResponse ok = trusting().get(server_->url("/ok"));
    ASSERT_TRUE(ok.ok()) << ok.message;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "hello");
    EXPECT_EQ(ok.body_bytes, 5u);
    EXPECT_EQ(ok.final_url, server_->url("/ok"));

    // The default user agent is the program's one text.
    HttpRequestOptions options;
    options.headers = {"Cache-Control: no-cache"};
    const HttpResponse echo = trusting().get(server_->url("/echo"), options);
    ASSERT_TRUE(echo.ok()) << echo.message;
    EXPECT_EQ(echo.body, "Vemo/1.0 (Windows)|no-cache");

    // A missing file is an answer, not a failure; its body stays out of any stream.
    bool streamed = false;
    HttpRequestOptions streaming;
    // The assignment is also the return value: true lets a transfer go on.
    streaming.on_body = [&](std::string_view) { return streamed = true; };
    const HttpResponse missing = trusting().get(server_->url("/missing"), streaming);
    ASSERT_TRUE(missing.ok()) << missing.message;
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "no such file");
    EXPECT_FALSE(streamed);
}

TEST_F(HttpClientTest, RefusesWhatItCannotVerifyOrWhatIsNotHttps) {
    const auto& certs = testing::test_certificates();
    HttpSettings untrusted;
    untrusted.ca_file = certs.other_ca;
    struct Case {
        const char* name;
        HttpClient client;
        std::string url;
        HttpError error;
    };
    // The first two clients do not know the test authority; the third does, but uses an address
    // the certificate does not cover. /hop/6 needs one redirect more than the five allowed, and
    // the last three are refused for the address they were given.
    const Case cases[] = {
        {"untrusted authority", HttpClient(untrusted), server_->url("/ok"), HttpError::certificate},
        {"system store only", HttpClient(), server_->url("/ok"), HttpError::certificate},
        {"wrong host", trusting(), server_->url("/ok", "127.0.0.1"), HttpError::certificate},
        {"redirect to http", trusting(), server_->url("/to-http"), HttpError::redirect},
        {"redirect loop", trusting(), server_->url("/loop"), HttpError::redirect},
        {"six redirects", trusting(), server_->url("/hop/6"), HttpError::redirect},
        {"plain http", trusting(), "http://localhost:" + std::to_string(server_->port()) + "/ok",
         HttpError::bad_request},
        {"other scheme", trusting(), "file:///etc/passwd", HttpError::bad_request},
        {"not an address", trusting(), "https://local host/ok", HttpError::bad_request},
    };
    for (const Case& c : cases) {
        const HttpResponse r = c.client.get(c.url);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.message;
        EXPECT_FALSE(r.message.empty()) << c.name;
        EXPECT_EQ(r.message.back(), '.') << c.name << ": " << r.message;
        EXPECT_TRUE(r.body.empty()) << c.name;
    }
    // Nothing that failed verification got as far as a request.
    for (const HttpRequestSeen& seen : server_->requests())
        EXPECT_NE(seen.path, "/ok") << "a request reached the server over an unverified link";

    HttpRequestOptions injected;
    // One entry that holds a line break would go out as two headers, so the client must refuse it.
    injected.headers = {"X-A: 1\r\nX-B: 2"};
    EXPECT_EQ(trusting().get(server_->url("/ok"), injected).error, HttpError::bad_request);
}

TEST_F(HttpClientTest, FollowsAtMostFiveRedirects) {
    const HttpResponse five = trusting().get(server_->url("/hop/5"));
    ASSERT_TRUE(five.ok()) << five.message;
    EXPECT_EQ(five.body, "arrived");
    EXPECT_EQ(five.final_url, server_->url("/hop/0"));

    // Five is a ceiling: a setting of 50 does not lift it, while a lower one holds, and 0 turns
    // the first redirect into an error.
    HttpSettings asks_more;
    asks_more.max_redirects = 50;
    EXPECT_EQ(trusting(asks_more).get(server_->url("/hop/6")).error, HttpError::redirect);
    HttpSettings none;
    none.max_redirects = 0;
    EXPECT_EQ(trusting(none).get(server_->url("/hop/1")).error, HttpError::redirect);
}

TEST_F(HttpClientTest, BodyLimitHoldsWithAndWithoutAnnouncedLength) {
    HttpRequestOptions capped;
    capped.max_body_bytes = update_file_cap;
    const HttpResponse exact = trusting().get(server_->url("/exact"), capped);
    ASSERT_TRUE(exact.ok()) << exact.message;
    EXPECT_EQ(exact.body.size(), update_file_cap);
    for (const char* path : {"/big", "/big-unannounced"}) {
        const HttpResponse big = trusting().get(server_->url(path), capped);
        EXPECT_EQ(big.error, HttpError::too_large) << path << ": " << big.message;
        // Part of the body may be kept beside this error, but not more than the limit.
        EXPECT_LE(big.body.size(), update_file_cap) << path;
    }

    // Streamed, the chunks add up to the body and nothing is collected.
    std::uint64_t streamed = 0;
    HttpRequestOptions streaming;
    streaming.on_body = [&](std::string_view chunk) {
        streamed += chunk.size();
        return true;
    };
    const HttpResponse whole = trusting().get(server_->url("/big-unannounced"), streaming);
    ASSERT_TRUE(whole.ok()) << whole.message;
    EXPECT_EQ(streamed, update_file_cap + 1);
    EXPECT_EQ(whole.body_bytes, update_file_cap + 1);
    EXPECT_TRUE(whole.body.empty());

    // A callback that returns false ends the transfer, which is reported as cancelled.
    streaming.on_body = [](std::string_view) { return false; };
    EXPECT_EQ(trusting().get(server_->url("/big"), streaming).error, HttpError::cancelled);
}

TEST_F(HttpClientTest, StalledServerFailsAfterTheStallTime) {
    HttpSettings settings;
    settings.stall_timeout = 1s;
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse r = trusting(settings).get(server_->url("/stall"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.error, HttpError::stalled) << r.message;
    // The status had arrived before the silence, so it is kept beside the error.
    EXPECT_EQ(r.status, 200);
    EXPECT_GE(took, 1s);
    // Fails instead of waiting on the stalled server for ever; the room is for a busy machine.
    EXPECT_LT(took, 30s);
}

TEST_F(HttpClientTest, ProgressAndTokenCancelATrickle) {
    std::uint64_t last_seen = 0;
    std::int64_t announced = 0;
    HttpRequestOptions by_progress;
    // Lets the transfer run while fewer than 8192 bytes are in; the first call that sees that many
    // returns false, so last_seen ends at or above it.
    by_progress.on_progress = [&](std::uint64_t received, std::int64_t total) {
        last_seen = received;
        announced = total;
        return received < 8 * 1024;
    };
    const HttpResponse stopped = trusting().get(server_->url("/slow"), by_progress);
    EXPECT_EQ(stopped.error, HttpError::cancelled) << stopped.message;
    EXPECT_GE(last_seen, 8u * 1024);
    EXPECT_EQ(announced, 1000 * 1024);

    // Declared before the request and the thread that both use it, and cancelled from that thread
    // while get() blocks this one.
    CancelToken token;
    HttpRequestOptions by_token;
    by_token.cancel = &token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse cancelled = trusting().get(server_->url("/slow"), by_token);
    canceller.join();
    EXPECT_EQ(cancelled.error, HttpError::cancelled) << cancelled.message;
    // The token ends the trickle (twenty seconds long) well before its end, even on a busy
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(HttpClientTest, FetchToolWritesTheFileOnlyWhenItArrived) {
    const auto folder = testing::scratch_folder("fetch");
    const std::string ca = testing::test_certificates().ca.string();
    const auto out = folder / "version.ini";
    std::string stdout_text, stderr_text;
    ASSERT_EQ(testing::run_program({VEMO_FETCH_TOOL, server_->url("/ok"), out.string(), "--ca", ca},
                                   &stdout_text, &stderr_text),
              0)
        << stderr_text;
    EXPECT_EQ(stdout_text, "200\n");
    EXPECT_EQ(std::filesystem::file_size(out), 5u);

    const auto missing = folder / "missing.ini";
    // A 404 is an answer to the client but a failure to the tool, which prints the status, exits
    // with 1 and writes no file.
    EXPECT_EQ(testing::run_program(
                  {VEMO_FETCH_TOOL, server_->url("/missing"), missing.string(), "--ca", ca},
                  &stdout_text),
              1);
    EXPECT_EQ(stdout_text, "404\n");

    // Without --ca the test authority is unknown, so the connection fails before there is a status
    // to print.
    EXPECT_EQ(testing::run_program({VEMO_FETCH_TOOL, server_->url("/ok"), missing.string()},
                                   &stdout_text, &stderr_text),
              1);
    EXPECT_TRUE(stdout_text.empty());
    EXPECT_EQ(stderr_text.rfind("error: The secure connection to localhost failed: ", 0), 0u)
        << stderr_text;
    // Counts what the folder holds, so a leftover under another name than missing.ini would show
    // too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "only the fetched file, no partial or failed one";

    EXPECT_EQ(testing::run_program({VEMO_FETCH_TOOL, server_->url("/ok")}), 2);
    EXPECT_EQ(testing::run_program({VEMO_FETCH_TOOL, "a", "b", "--cert", "c"}), 2);
}

TEST(HttpClient, NobodyListeningIsAConnectFailure) {
    // A port that was free a moment ago: bound, read back, closed.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero-filled, so the port is 0 and the system picks a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Reads back the port that was picked. Nothing listened on it, so after the close a connection
    // is refused unless another program takes the port in between.
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(fd);
    const HttpResponse r =
        HttpClient().get("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    EXPECT_EQ(r.error, HttpError::connect) << r.message;
    EXPECT_EQ(r.status, 0);
}

} // namespace
} // namespace vemo::platform
