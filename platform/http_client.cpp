/*
 * Fetches https addresses with libcurl and turns the outcome into an HttpResponse. HttpClient::get
 * checks the address and headers, sets up a handle and blocks while the transfer runs; curl
 * meanwhile calls write_body and report_progress on the same thread, and they share one Transfer
 * with get. A callback that wants to stop sets a flag and refuses to go on, and classify then
 * reads the flags and curl's code to choose the error and its sentence. A status such as 404 is
 * not a transport failure and is left in the response's status.
 */
#include "platform/http_client.h"

#include "engine/runtime/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace vemo::platform {
namespace {

// A body collected into memory is bounded even when the caller set no limit.
constexpr std::uint64_t collected_body_cap = std::uint64_t{64} << 20;
// Settings can lower the number of redirects but not raise it above this.
constexpr int redirect_ceiling = 5;

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// curl's global setup has to come before its handles are used, and call_once keeps clients made on
// several threads from running it twice.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// Lives on get's stack for one transfer and refers to the caller's options and get's response. The
// callbacks run inside curl_easy_perform on that same thread, so it needs no lock.
struct Transfer {
    const HttpRequestOptions& options;
    HttpResponse& response;
    CURL* curl = nullptr;
    std::uint64_t body_limit = 0;      // 0: none
    std::uint64_t collected_limit = 0; // for what goes into response.body
    std::chrono::milliseconds stall{0};
    // Starts with the transfer, so a server that never sends a first byte also counts as stalled.
    Clock::time_point last_arrival = Clock::now();
    curl_off_t last_received = 0;
    // These flags record why a callback stopped the transfer, since curl itself reports only a
    // write error or an aborted callback.
    bool too_large = false;
    bool cancelled = false;
    bool stalled = false;
};

bool token_cancelled(const Transfer& t) {
    return is_cancelled(t.options.cancel, std::memory_order_relaxed);
}

// Returning fewer bytes than were offered makes curl abort, so each refusal sets its flag and
// returns 0.
size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (token_cancelled(t)) {
        t.cancelled = true;
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // Only a 2xx body goes to the caller's on_body; an error page is collected in response.body
    // instead, so it cannot end up in a download.
    const bool streamed = t.options.on_body && status >= 200 && status < 300;
    const std::uint64_t limit = streamed ? t.body_limit : t.collected_limit;
    // Checked before the chunk is counted or passed on: with a limit of 100 and 90 received, a
    // chunk of 20 is refused whole and the count stays 90.
    if (limit != 0 && t.response.body_bytes + length > limit) {
        t.too_large = true;
        return 0;
    }
    t.response.body_bytes += length;
    t.last_arrival = Clock::now();
    if (streamed) {
        // A false from the caller's function is reported as a cancellation.
        if (!t.options.on_body(std::string_view(data, length))) {
            t.cancelled = true;
            return 0;
        }
        return length;
    }
    t.response.body.append(data, length);
    return length;
}

// curl calls this even while no data moves, which is what lets a silent connection be cancelled or
// found stalled. A nonzero return aborts the transfer.
int report_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (token_cancelled(t)) {
        t.cancelled = true;
        return 1;
    }
    const auto now = Clock::now();
    if (received != t.last_received) {
        t.last_received = received;
        // A stall time of zero turns this check off.
        t.last_arrival = now;
    } else if (t.stall.count() > 0 && now - t.last_arrival > t.stall) {
        t.stalled = true;
        return 1;
    }
    // curl gives a total of 0 when the size is unknown, which is passed on as -1.
    if (t.options.on_progress &&
        !t.options.on_progress(static_cast<std::uint64_t>(received), total > 0 ? total : -1)) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

HttpResponse failure(HttpError error, std::string message) {
    HttpResponse response;
    response.error = error;
    response.message = std::move(message);
    return response;
}

// The host of an address already known to parse, for messages.
std::string host_of(CURLU* url) {
    char* host = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr)
        return "the server";
    std::string copy = host;
    // curl allocated the string, so curl must free it, once it has been copied.
    curl_free(host);
    return copy;
}

std::string seconds_text(std::chrono::milliseconds ms) {
    // Rounds to the nearest tenth: 1250 ms gives 13 and so "1.3", while 30000 ms gives 300 and so
    // "30".
    const auto tenths = (ms.count() + 50) / 100;
    return tenths % 10 == 0 ? std::to_string(tenths / 10)
                            : std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The flags are tested before the general codes, because a transfer stopped by a callback would
// otherwise end in the last branch as a plain failure.
void classify(CURLcode code, const Transfer& t, const HttpSettings& settings,
              const std::string& host, const char* detail, HttpResponse& response) {
    // curl may leave the detail buffer empty, and then its general text for the code is used.
    const std::string why = detail[0] != '\0' ? detail : curl_easy_strerror(code);
    if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        response.error = HttpError::too_large;
        response.message = "The answer from " + host + " is larger than " +
                           std::to_string(t.body_limit ? t.body_limit : t.collected_limit) +
                           " bytes.";
    } else if (t.cancelled) {
        response.error = HttpError::cancelled;
        response.message = "The transfer from " + host + " was cancelled.";
    } else if (t.stalled) {
        response.error = HttpError::stalled;
        response.message =
            "Nothing arrived from " + host + " for " + seconds_text(settings.stall_timeout) + " s.";
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
        response.error = HttpError::redirect;
        response.message = "The server at " + host + " redirected more than " +
                           std::to_string(std::clamp(settings.max_redirects, 0, redirect_ceiling)) +
                           " times.";
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        // The first address was checked to be https, so this is where a redirect led.
        response.error = HttpError::redirect;
        response.message = "The server at " + host + " redirected to an address that is not https.";
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
               code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM ||
               code == CURLE_SSL_ISSUER_ERROR || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
               code == CURLE_SSL_CIPHER || code == CURLE_SSL_ENGINE_INITFAILED) {
        response.error = HttpError::certificate;
        response.message = "The secure connection to " + host + " failed: " + why + ".";
    } else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT ||
               code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_OPERATION_TIMEDOUT) {
        // A timeout belongs here because the only time limit given to curl is the one for
        // connecting.
        response.error = HttpError::connect;
        response.message = "Could not connect to " + host + ": " + why + ".";
    } else {
        response.error = HttpError::transfer;
        response.message = "The request to " + host + " failed: " + why + ".";
    }
}

} // namespace

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)) {
    init_curl_once();
}

HttpResponse HttpClient::get(std::string_view url_text, const HttpRequestOptions& options) const {
    const std::string url_string(url_text);
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        throw std::bad_alloc();
    char* scheme = nullptr;
    // The search for a null character comes first, because c_str() would end there and curl would
    // check a shorter address than the one given.
    const bool parsed =
        url_string.find('\0') == std::string::npos &&
        curl_url_set(url.get(), CURLUPART_URL, url_string.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
    const bool https = parsed && scheme != nullptr && std::string_view(scheme) == "https";
    // Does nothing on null, so it is right whether or not the parsing got this far.
    curl_free(scheme);
    if (!https)
        return failure(HttpError::bad_request, "Only https addresses can be fetched, not \"" +
                                                   display_text(url_string) + "\".");
    const std::string host = host_of(url.get());

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : options.headers) {
        // A line break would let one entry add further headers, and a null character would cut it
        // short.
        if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos)
            return failure(HttpError::bad_request,
                           "A request header may not hold a line break: \"" + display_text(line) +
                               "\".");
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr)
            throw std::bad_alloc();
        // The grown list normally keeps the same head, so reset() without release() would free the
        // list just extended.
        headers.release();
        headers.reset(grown);
    }

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        throw std::bad_alloc();
    HttpResponse response;
    Transfer transfer{options, response};
    transfer.curl = curl.get();
    transfer.body_limit = options.max_body_bytes;
    // With a limit of 100 MiB, a streamed body may reach 100 MiB but a collected one stops at 64
    // MiB. With no limit, only the collected one is bounded.
    transfer.collected_limit = options.max_body_bytes
                                   ? std::min(options.max_body_bytes, collected_body_cap)
                                   : collected_body_cap;
    transfer.stall = settings_.stall_timeout;
    char detail[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    // Hands over the address already parsed and checked, so it is not parsed again from text. The
    // URL object must outlive the transfer.
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Makes a redirect to plain http fail with the code that classify reports as a redirect error.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // The lower bound matters: curl takes -1 as no limit at all.
    curl_easy_setopt(c, CURLOPT_MAXREDIRS,
                     static_cast<long>(std::clamp(settings_.max_redirects, 0, redirect_ceiling)));
    // Verification is not a setting: a download that cannot prove its origin is refused.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!settings_.ca_file.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, settings_.ca_file.c_str());
    // At least 1, because curl reads 0 as its own default timeout.
    curl_easy_setopt(
        c, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::max<std::int64_t>(1, settings_.connect_timeout.count())));
    // Keeps curl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // A proxy from the environment still applies, but never to this machine itself.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // Lets curl refuse an answer by its announced size; write_body still counts the bytes for
    // answers that announce none.
    if (options.max_body_bytes != 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.max_body_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, report_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // curl skips the progress function unless this is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl_easy_perform(c);
    // Read after failures too, so a status that arrived before the break is kept.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // The text belongs to the handle, so it is copied before the handle is freed.
    char* final_url = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url)
        response.final_url = final_url;
    if (code != CURLE_OK) {
        response.transport_code = static_cast<int>(code);
        classify(code, transfer, settings_, host, detail, response);
    }
    return response;
}

} // namespace vemo::platform
