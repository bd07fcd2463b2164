// A small HTTPS server on 127.0.0.1 for tests of the code that downloads: it answers each
// request with what a handler returns, can stall or trickle on purpose, and records what it got.
// Certificates are made at test time with the openssl tool. The server's members are thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vemo::testing {

struct TestCertificates {
    std::filesystem::path ca;          // the authority that signed the server's certificate
    std::filesystem::path other_ca;    // an authority that signed nothing here
    std::filesystem::path server_cert; // for the host name "localhost" only (not 127.0.0.1)
    std::filesystem::path server_key;
};

// Makes the certificates once per test program into run_folder(); fails the calling test (and
// returns empty paths) when the openssl tool fails.
const TestCertificates& test_certificates();

struct HttpRequestSeen {
    std::string method;
    std::string path;                           // with the query
    std::map<std::string, std::string> headers; // names in lower case
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // After the headers (and body), keep the connection open and silent until the client leaves
    // or the server stops.
    bool hang = false;
    // Announce the body's length; without it the body ends when the connection closes.
    bool content_length = true;
    // Send the body as `trickle_count` copies of it, one every `trickle_interval` (a slow
    // download); 0 sends it once.
    int trickle_count = 0;
    std::chrono::milliseconds trickle_interval{20};
};

class HttpsServer {
public:
    using Handler = std::function<HttpReply(const HttpRequestSeen&)>;

    // Listens on 127.0.0.1 at a free port with the given certificate chain and key; throws
    // std::runtime_error with a sentence when it cannot.
    HttpsServer(const std::filesystem::path& cert, const std::filesystem::path& key,
                Handler handler);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    int port() const { return port_; }
    // "https://<host>:<port><path>".
    std::string url(std::string_view path, std::string_view host = "localhost") const;
    std::vector<HttpRequestSeen> requests() const;
    // Connections that ended because the client went away while the server was still sending
    // or hanging.
    int abandoned_connections() const { return abandoned_.load(); }

private:
    struct Impl;
    void accept_loop();
    void serve(int fd);

    std::unique_ptr<Impl> impl_;
    Handler handler_;
    int port_ = 0;
    std::atomic<int> abandoned_{0};
    mutable std::mutex mutex_;
    std::vector<HttpRequestSeen> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace vemo::testing
