// HTTPS GET requests over libcurl for the update check and the model downloads: https only (a
// redirect too, at most five of them), the server's certificate and host name always verified.
// A client is immutable after construction; get() may run on several threads at once.
#pragma once

#include "engine/runtime/cancel.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::platform {

// The one user agent every request of the program sends, whatever system it runs on: servers
// see the same program from every copy.
inline constexpr std::string_view kUserAgent = "Vemo/1.0 (Windows)";

struct HttpSettings {
    std::string user_agent{kUserAgent};
    // Trusted certificates in PEM; empty: the system's store. Tests name their own authority.
    std::filesystem::path ca_file;
    // Name resolution, TCP and TLS handshake together.
    std::chrono::milliseconds connect_timeout{10000};
    // The longest time without a byte received once connected (checked about once a second).
    std::chrono::milliseconds stall_timeout{15000};
    // Redirects followed; more than five are never followed.
    int max_redirects = 5;
};

struct HttpRequestOptions {
    // Extra header lines "Name: value"; a line holding a line break is refused.
    std::vector<std::string> headers;
    // The largest body accepted; a longer one fails the request with too_large. 0: no limit for
    // a body streamed to on_body; a body collected in memory is capped at 64 MiB in any case.
    std::uint64_t max_body_bytes = 0;
    // Receives the body of a 2xx answer chunk by chunk instead of HttpResponse::body; returning
    // false stops the transfer (cancelled). Runs on the calling thread.
    std::function<bool(std::string_view)> on_body;
    // Bytes received so far and the announced total (-1 when unknown); false cancels.
    std::function<bool(std::uint64_t received, std::int64_t total)> on_progress;
    const CancelToken* cancel = nullptr;
};

enum class HttpError {
    none,
    bad_request, // not an https address, a header with a line break
    connect,     // name resolution or connection failed, or the connect time ran out
    certificate, // the certificate is not trusted or not for this host, or the TLS handshake failed
    redirect,    // a redirect to an address that is not https, or too many redirects
    too_large,   // the body is larger than allowed
    stalled,     // nothing arrived for stall_timeout
    cancelled,   // the cancel token, on_progress or on_body stopped it
    transfer,    // any other failure while talking to the server
};

struct HttpResponse {
    HttpError error = HttpError::none;
    // A sentence when error is not none.
    std::string message;
    // The final HTTP status (after redirects); 0 when no answer arrived.
    long status = 0;
    // The body, unless on_body took it. For answers other than 2xx the body is always here.
    std::string body;
    std::uint64_t body_bytes = 0;
    std::string final_url;
    // libcurl's own result code of a transfer that failed inside the library; 0 when it did not
    // run or did not fail (a refused address, a clean answer).
    int transport_code = 0;

    bool ok() const { return error == HttpError::none; }
};

class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {});

    const HttpSettings& settings() const { return settings_; }

    // Performs the request. Never throws for network or server failures: they come back as an
    // HttpResponse with error and message set; only std::bad_alloc escapes. Any status (404
    // included) is a completed request with error none.
    HttpResponse get(std::string_view url, const HttpRequestOptions& options = {}) const;

private:
    HttpSettings settings_;
};

} // namespace vemo::platform
