/*
 * Creates throwaway certificates by running the openssl tool, then serves HTTPS on loopback with
 * blocking sockets and threads. The constructor binds the socket and starts the acceptor thread,
 * which gives each connection a thread of its own; that thread parses one request, records it,
 * calls the handler and sends the reply. The request log and the thread list are shared under
 * mutex_, while the stop flag and the abandoned count are atomics. Handlers run on connection
 * threads, possibly several at once, so what they share needs its own locking.
 */
#include "testing/gui/https_server.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cctype>
#include <csignal>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vemo::testing {
namespace {

namespace fs = std::filesystem;

// ADD_FAILURE marks the test as failed but neither throws nor returns, so callers must act on the
// false result.
bool openssl_ok(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    if (run_program(argv, nullptr, &err) == 0)
        return true;
    ADD_FAILURE() << "openssl failed: " << err;
    return false;
}

// Writes a self-signed <name>.pem and its <name>.key. "-nodes" leaves the key unencrypted, so
// nothing prompts for a passphrase; the CA and keyCertSign extensions let clients accept it as an
// issuer.
bool make_authority(const fs::path& folder, const std::string& name, const std::string& cn) {
    return openssl_ok({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", (folder / (name + ".key")).string(), "-out",
                       (folder / (name + ".pem")).string(), "-days", "3", "-subj", "/CN=" + cn,
                       "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign"});
}

TestCertificates make_certificates() {
    const fs::path folder = scratch_folder("tls");
    TestCertificates certs;
    write_file(folder / "server.ext", "subjectAltName=DNS:localhost\n"
                                      "basicConstraints=CA:FALSE\n"
                                      "extendedKeyUsage=serverAuth\n");
    // The order matters: signing the server's request needs ca.pem and ca.key on disk, and the
    // first failing step skips the rest. The extensions come from server.ext at the signing step,
    // not from the request.
    const bool ok =
        make_authority(folder, "ca", "vemo test authority") &&
        make_authority(folder, "other_ca", "vemo unrelated authority") &&
        openssl_ok({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", (folder / "server.key").string(), "-out",
                    (folder / "server.csr").string(), "-subj", "/CN=localhost"}) &&
        openssl_ok({"x509", "-req", "-in", (folder / "server.csr").string(), "-CA",
                    (folder / "ca.pem").string(), "-CAkey", (folder / "ca.key").string(),
                    "-CAcreateserial", "-days", "3", "-extfile", (folder / "server.ext").string(),
                    "-out", (folder / "server.pem").string()});
    if (!ok)
        return certs;
    certs.ca = folder / "ca.pem";
    certs.other_ca = folder / "other_ca.pem";
    certs.server_cert = folder / "server.pem";
    certs.server_key = folder / "server.key";
    return certs;
}

// Statuses not listed still get a non-empty text, so a handler may return any number.
const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

struct SslDeleter {
    void operator()(SSL* s) const { SSL_free(s); }
};

} // namespace

const TestCertificates& test_certificates() {
    static std::mutex mutex;
    static TestCertificates certs;
    std::lock_guard lock(mutex);
    // An empty path doubles as "not made yet": after a failure the next caller tries again and
    // gets its own test failure. Once set, the paths no longer change, so the returned reference
    // can be read without the lock.
    if (certs.ca.empty())
        certs = make_certificates();
    return certs;
}

struct HttpsServer::Impl {
    SSL_CTX* ctx = nullptr;
    int listen_fd = -1;
    int stop_fd = -1; // an eventfd that every wait also watches
    std::atomic<bool> stopping{false};

    // Also cleans up when the HttpsServer constructor throws: ~HttpsServer does not run then, but
    // the finished impl_ member is destroyed. The -1 and null defaults mark what was never opened.
    ~Impl() {
        if (listen_fd >= 0)
            close(listen_fd);
        if (stop_fd >= 0)
            close(stop_fd);
        if (ctx)
            SSL_CTX_free(ctx);
    }

    // Waits until fd is readable (true) or the server stops or the time runs out (false).
    bool wait_readable(int fd, int timeout_ms) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        const int n = poll(fds, 2, timeout_ms);
        // A stop wins over a readable fd. A poll error also gives false, so callers check
        // `stopping` themselves to tell a stop from a timeout.
        return n > 0 && (fds[1].revents & POLLIN) == 0 &&
               (fds[0].revents & (POLLIN | POLLHUP)) != 0;
    }
};

HttpsServer::HttpsServer(const fs::path& cert, const fs::path& key, Handler handler)
    : impl_(std::make_unique<Impl>()), handler_(std::move(handler)) {
    // A client that hangs up mid-answer must not kill the test program.
    std::signal(SIGPIPE, SIG_IGN);
    impl_->ctx = SSL_CTX_new(TLS_server_method());
    if (!impl_->ctx || SSL_CTX_use_certificate_chain_file(impl_->ctx, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(impl_->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("The test server could not load its certificate " + cert.string() +
                                 ".");
    impl_->stop_fd = eventfd(0, EFD_CLOEXEC);
    impl_->listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which asks the kernel for a free one; getsockname below reads back
    // which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (impl_->stop_fd < 0 || impl_->listen_fd < 0 ||
        bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(impl_->listen_fd, 16) != 0 ||
        getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("The test server could not listen on 127.0.0.1.");
    port_ = ntohs(address.sin_port);
    // Started last: if a later step threw, destroying the still joinable thread would end the
    // program. Clients that connect before the first accept wait in the listen queue.
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsServer::~HttpsServer() {
    // Set before the eventfd is written, so a thread woken by it already sees the flag. Nobody
    // reads the eventfd, so it stays readable and wakes every waiting thread, not just one.
    impl_->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(impl_->stop_fd, &one, sizeof one);
    // After this join no connection can be added. The list is then swapped out and joined without
    // the lock, because a connection thread takes mutex_ to record its request and would otherwise
    // deadlock with the join.
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& t : connections)
        t.join();
}

std::string HttpsServer::url(std::string_view path, std::string_view host) const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequestSeen> HttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpsServer::accept_loop() {
    while (!impl_->stopping) {
        if (!impl_->wait_readable(impl_->listen_fd, 1000))
            continue;
        const int fd = accept4(impl_->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        // Finished threads stay in the list until the destructor joins them. The socket is closed
        // here, after serve() has freed its SSL object, which does not own the descriptor.
        connections_.emplace_back([this, fd] {
            serve(fd);
            close(fd);
        });
    }
}

void HttpsServer::serve(int fd) {
    // Blocking reads give up after a while, so a silent client cannot hold the server forever.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(impl_->ctx));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) {
        ERR_clear_error();
        return; // a client that refused the certificate ends here
    }
    std::string head;
    char buffer[4096];
    // Reads to the blank line that ends the head, or until the size limit; a request body is not
    // parsed.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    HttpRequestSeen request;
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = request_line.substr(0, first_space);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters from
    // 4: "/a?b=1".
    request.path = request_line.substr(first_space + 1, second_space - first_space - 1);
    for (std::size_t pos = line_end + 2; pos < head.size();) {
        const std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos || end == pos)
            break;
        const std::string line = head.substr(pos, end - pos);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string value = line.substr(colon + 1);
            // A value of blanks only gives npos here, which erases it all. When a header name
            // repeats, the last value stays.
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
        }
        pos = end + 2;
    }
    {
        // Recorded before the reply goes out, so a test that has its answer finds the request in
        // requests(). The lock is released before the handler runs, so a handler may call
        // requests() too.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const HttpReply reply = handler_(request);
    const std::size_t copies =
        reply.trickle_count > 0 ? static_cast<std::size_t>(reply.trickle_count) : 1;
    std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                         "\r\nConnection: close\r\n";
    // The length covers all copies: a 10-byte body with trickle_count 3 announces 30. A hanging
    // reply announces none.
    if (!reply.hang && reply.content_length)
        answer += "Content-Length: " + std::to_string(reply.body.size() * copies) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        answer += name + ": " + value + "\r\n";
    answer += "\r\n";
    auto send = [&](std::string_view bytes) {
        while (!bytes.empty()) {
            const int n = SSL_write(ssl.get(), bytes.data(), static_cast<int>(bytes.size()));
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };
    if (!send(answer))
        return;
    for (std::size_t i = 0; i < copies; ++i) {
        // The wait is also the pacing: a timeout means the client is still there and the next copy
        // is due. Three copies wait twice, as the first goes out at once. A stop also gives false,
        // hence the check below.
        if (i > 0 && impl_->wait_readable(fd, static_cast<int>(reply.trickle_interval.count()))) {
            ++abandoned_; // the client closed (or sent something) mid-trickle
            return;
        }
        if (impl_->stopping)
            return;
        if (!send(reply.body)) {
            ++abandoned_;
            return;
        }
    }
    if (reply.hang) {
        while (!impl_->stopping) {
            if (impl_->wait_readable(fd, 100)) {
                ++abandoned_;
                return;
            }
        }
        return;
    }
    // Sends the TLS close notice, which lets a client tell a complete body without Content-Length
    // from a cut connection.
    SSL_shutdown(ssl.get());
}

} // namespace vemo::testing
