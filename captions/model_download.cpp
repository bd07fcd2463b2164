/*
 * Downloads speech and translation models into the models folder and gives a file its final name
 * only after its length and SHA-256 digest match the catalogue. The two public functions work out
 * folder, repository and sizes, then pass one FileJob per file to fetch_file. That streams the
 * response body through PartFile into a ".part" file, checks it and renames it. The transfer
 * callbacks can only say stop, so they note the reason in local flags that are read once the
 * transfer ends. Failures come back as false plus a sentence from Messages, worded for the kind of
 * model.
 */
#include "captions/model_download.h"

#include "captions/sha256.h"
#include "engine/runtime/text.h"
#include "platform/http_client.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#ifndef VEMO_MODEL_HUB_URL
// A build can define this and the two account macros itself; they must be set when this source
// file is compiled. The URL takes no trailing slash, as file_url adds one.
#define VEMO_MODEL_HUB_URL "https://huggingface.co"
#endif
#ifndef VEMO_SPEECH_MODEL_ACCOUNT
// Used only for a speech model whose row names no repository.
#define VEMO_SPEECH_MODEL_ACCOUNT "ggerganov"
#endif
#ifndef VEMO_TRANSLATION_MODEL_ACCOUNT
// Used only for a translation model whose row names no repository; with neither set, the download
// stops before any request.
#define VEMO_TRANSLATION_MODEL_ACCOUNT ""
#endif

namespace vemo {

std::string ModelDownloadSettings::default_model_hub_url() {
    return VEMO_MODEL_HUB_URL;
}
std::string ModelDownloadSettings::default_speech_model_account() {
    return VEMO_SPEECH_MODEL_ACCOUNT;
}
std::string ModelDownloadSettings::default_translation_model_account() {
    return VEMO_TRANSLATION_MODEL_ACCOUNT;
}

namespace {

namespace fs = std::filesystem;

// One MiB per write, which also sets how often progress is reported. The 77691713-byte tiny model
// takes 74 full writes and a last one of 97089 bytes.
constexpr std::size_t buffer_bytes = 1048576;

// The sentences of one kind of download. Speech messages carry libcurl's result code in the
// "WinHTTP error N" form that users and support already know, followed by libcurl's own words for
// it, since the number alone tells a reader nothing; translation messages carry none.
struct Messages {
    // Picks the wording, and in fetch_file also the way the finished length is measured.
    bool speech = true;
    std::string folder; // the models folder, for the speech messages that name it

    // For code 28 the text ends in "(WinHTTP error 28): " and libcurl's description of that code.
    std::string coded(const char* text, int code) const {
        return std::string(text) + " (WinHTTP error " + std::to_string(code) +
               "): " + curl_easy_strerror(static_cast<CURLcode>(code));
    }
    std::string not_started(int code) const {
        return speech ? coded("the download could not be started", code)
                      : "the translation download could not be started";
    }
    std::string unreachable(int code) const {
        return speech ? coded("the model server could not be reached", code)
                      : "the translation model server could not be reached";
    }
    // Also used when no account is known, before any request exists.
    std::string not_created(int code) const {
        return speech ? coded("the download request could not be created", code)
                      : "the translation model server did not answer";
    }
    std::string no_answer(int code) const {
        return speech ? coded("the model server did not answer", code)
                      : "the translation model server did not answer";
    }
    // Carries the HTTP status instead of a libcurl code, since here the transfer itself worked.
    std::string http_status(long status) const {
        return (speech ? "the model server answered with HTTP "
                       : "the translation model server answered with HTTP ") +
               std::to_string(status);
    }
    std::string part_not_opened() const {
        return speech ? "the model file could not be created in " + folder
                      : "the translation model file could not be created";
    }
    static std::string cancelled() { return "the download was cancelled"; }
    std::string interrupted(int code) const {
        return speech ? coded("the download was interrupted", code)
                      : "the translation model download was interrupted";
    }
    std::string not_written() const {
        return speech ? "the model file could not be written"
                      : "the translation model file could not be written";
    }
    std::string incomplete(std::uint64_t got, std::uint64_t expected) const {
        return speech ? "the download is incomplete (" + std::to_string(got) + " of " +
                            std::to_string(expected) + " bytes)"
                      : "the translation model download is incomplete";
    }
    // The body is cut off once it passes the catalogue's size, so its true length is unknown.
    std::string larger(std::uint64_t expected) const {
        return speech ? "the download is larger than expected (more than " +
                            std::to_string(expected) + " bytes)"
                      : "the translation model download is larger than expected";
    }
    // Call only when the two lengths differ; equal values would read as incomplete.
    std::string wrong_size(std::uint64_t got, std::uint64_t expected) const {
        return got > expected ? larger(expected) : incomplete(got, expected);
    }
    std::string damaged() const {
        return speech ? "the downloaded model is damaged (checksum mismatch)"
                      : "the translation model is damaged (checksum mismatch)";
    }
    std::string not_moved() const {
        return speech ? "the model could not be moved into " + folder
                      : "the translation model could not be moved into place";
    }
};

// The number the download messages show: libcurl's result code where the library failed, else
// the code libcurl gives the same failure (an address refused before any transfer started).
int result_code(const platform::HttpResponse& r) {
    if (r.transport_code != 0)
        return r.transport_code;
    return r.error == platform::HttpError::none ? CURLE_OK : CURLE_URL_MALFORMAT;
}

// A name from a catalogue must stay one plain component inside the models folder.
bool plain_component(std::string_view name) {
    // The explicit length 2 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it and only '/' would be looked for. A NUL matters because system calls
    // would cut the name there.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Percent-encodes everything but unreserved characters (and '/' when `keep_slash`).
std::string url_encoded(std::string_view text, bool keep_slash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Bytes above 127 are negative where char is signed, and would index hex out of range
        // after the shift. As unsigned, the two bytes of "é" become "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        // Plain range checks, so the result does not depend on the locale as isalnum would.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || (keep_slash && c == '/')) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string file_url(const ModelDownloadSettings& settings, const std::string& repository,
                     const std::string& file) {
    // The slash in "account/name" separates two path segments and must survive, while a file name
    // is one segment and has any slash encoded.
    return settings.hub_url + "/" + url_encoded(repository, true) + "/resolve/main/" +
           url_encoded(file, false);
}

// A missing file is no error here, so this can run before a download and after any failure.
void remove_quietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

// Memory from aligned new[] must be released by delete[] with the same alignment, so the 32 here
// and in PartFile::open have to change together.
struct AlignedFree {
    void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{32}); }
};

// The ".part" file and the one buffer the body passes through on its way there.
class PartFile {
public:
    explicit PartFile(fs::path path) : path_(std::move(path)) {}
    ~PartFile() { close_fd(); }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Must succeed before add or flush, as the buffer does not exist until then. O_TRUNC starts
    // the file empty, and O_CLOEXEC keeps the descriptor out of programs this process starts.
    bool open() {
        do
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0)
            return false;
        // Allocated only now, so an answer that brings no file costs no buffer.
        buffer_.reset(new (std::align_val_t{32}) unsigned char[buffer_bytes]);
        std::memset(buffer_.get(), 0, buffer_bytes);
        return true;
    }
    // Takes bytes into the buffer, writing it out each time it fills; `on_written` follows every
    // write. False when a write failed.
    template <class OnWritten> bool add(std::string_view bytes, OnWritten&& on_written) {
        while (!bytes.empty()) {
            // With 1048000 bytes buffered and 1000 arriving, the first pass takes 576 and writes
            // the buffer out, and the second leaves 424 waiting.
            const std::size_t take = std::min(bytes.size(), buffer_bytes - used_);
            std::memcpy(buffer_.get() + used_, bytes.data(), take);
            used_ += take;
            bytes.remove_prefix(take);
            // Flushing as soon as the buffer is full keeps used_ below buffer_bytes between calls,
            // so each pass of the loop has room to take something.
            if (used_ == buffer_bytes) {
                if (!flush())
                    return false;
                on_written(written_);
            }
        }
        return true;
    }
    bool flush() {
        const unsigned char* p = buffer_.get();
        std::size_t left = used_;
        while (left > 0) {
            // write may accept only part of the data, so the loop advances by what was taken and
            // retries after a signal.
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero counts as failure too; otherwise the loop could spin without progress.
            if (n <= 0)
                return false;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        // Counted only after the whole buffer went out, so written_ does not include a block whose
        // write failed.
        written_ += used_;
        used_ = 0;
        return true;
    }
    // False after a body that is empty or an exact multiple of the buffer size, so no second
    // report follows the last full block.
    bool has_pending() const { return used_ > 0; }
    std::uint64_t written() const { return written_; }
    // False when the data may not have reached the file.
    bool close() { return close_fd(); }
    // Closes and deletes; for every failure once the file exists.
    void discard() {
        close_fd();
        remove_quietly(path_);
    }

private:
    // Safe to call repeatedly: after the first call fd_ is -1 and later ones, including the
    // destructor's, do nothing.
    bool close_fd() {
        if (fd_ < 0)
            return true;
        // Not retried on error: Linux releases the descriptor even when close fails, and a second
        // close could hit a file opened by another thread.
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

    fs::path path_;
    int fd_ = -1;
    std::unique_ptr<unsigned char[], AlignedFree> buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

struct FileJob {
    std::string url;
    fs::path final_path;
    // Serves as the limit during the transfer and as the exact length required after it.
    std::uint64_t size = 0;
    std::string sha256;
    std::uint64_t done_before = 0; // bytes of the model finished before this file
    std::uint64_t total = 0;       // bytes of the whole model
};

// Fetches one file into "<final>.part", checks it and renames it over the final name.
bool fetch_file(const FileJob& job, const Messages& say, const ModelDownloadProgress& progress,
                const CancelToken* cancel, const ModelDownloadSettings& settings,
                std::string& error) {
    fs::path part_path = job.final_path;
    // Appends to the whole name, so model.bin becomes model.bin.part in the same folder, which
    // lets the later rename stay within one file system.
    part_path += ".part";
    // Clears what an earlier run left behind; a file is fetched from its start, not resumed.
    remove_quietly(part_path);
    // A file that cannot be verified is never worth its download.
    if (job.sha256.empty()) {
        error = say.damaged();
        return false;
    }

    platform::HttpSettings http;
    http.ca_file = settings.ca_file;
    http.connect_timeout = settings.connect_timeout;
    http.stall_timeout = settings.stall_timeout;
    http.max_redirects = 5;

    // Creates nothing on disk yet; the file is opened when the first body bytes arrive.
    PartFile part(part_path);
    // One flag per reason for stopping, since the client sees the same false for all of them.
    bool open_failed = false, write_failed = false, over_long = false, cancelled = false;
    // Counts bytes as they arrive, including those still in the buffer, whereas part.written()
    // counts only those written out.
    std::uint64_t received = 0;
    const auto report = [&](std::uint64_t written) {
        if (progress)
            progress(job.done_before + written, job.total);
    };

    platform::HttpRequestOptions request;
    // Ignores the client's counts and only checks for cancellation; the caller's progress comes
    // from report, which counts bytes written.
    request.on_progress = [&](std::uint64_t, std::int64_t) {
        if (is_cancelled(cancel, std::memory_order_relaxed)) {
            cancelled = true;
            return false;
        }
        return true;
    };
    // Runs only for a 2xx answer, so the status is known before the first byte lands on disk.
    request.on_body = [&](std::string_view bytes) {
        if (is_cancelled(cancel, std::memory_order_relaxed)) {
            cancelled = true;
            return false;
        }
        if (!part.is_open() && !part.open()) {
            open_failed = true;
            return false;
        }
        received += bytes.size();
        // Stops a body longer than the catalogue says before it can fill the disk.
        if (received > job.size) {
            // Checked before add, so the block that crosses the limit is not stored: for a
            // 189-byte config.json, the 190th byte ends the transfer.
            over_long = true;
            return false;
        }
        if (!part.add(bytes, report)) {
            write_failed = true;
            return false;
        }
        return true;
    };

    platform::HttpResponse response;
    try {
        response = platform::HttpClient(http).get(job.url, request);
    } catch (const std::bad_alloc&) {
        // Works even if the file was never opened, since closing is then a no-op and a missing
        // file is ignored.
        part.discard();
        error = say.not_started(CURLE_FAILED_INIT);
        return false;
    }

    // Returns false so that each check below can clean up, set the error and leave in one
    // statement.
    const auto fail = [&](std::string message) {
        part.discard();
        error = std::move(message);
        return false;
    };
    // The flags come before response.error, because a transfer stopped by a callback would
    // otherwise be described as a network failure.
    if (open_failed)
        return fail(say.part_not_opened());
    if (write_failed)
        return fail(say.not_written());
    if (over_long)
        return fail(say.larger(job.size));
    // The second half covers a cancellation the client reports without either callback having set
    // the flag.
    if (cancelled || (response.error == platform::HttpError::cancelled &&
                      is_cancelled(cancel, std::memory_order_relaxed)))
        return fail(Messages::cancelled());
    switch (response.error) {
    case platform::HttpError::none:
        break;
    case platform::HttpError::bad_request:
        return fail(say.not_created(result_code(response)));
    case platform::HttpError::connect:
    case platform::HttpError::certificate:
        return fail(say.unreachable(result_code(response)));
    case platform::HttpError::redirect:
        return fail(say.no_answer(result_code(response)));
    default:
        // Status 0 means no answer arrived; otherwise the server had answered and the body broke
        // off.
        return fail(response.status == 0 ? say.no_answer(result_code(response))
                                         : say.interrupted(result_code(response)));
    }
    // Stricter than the 2xx test for on_body: a 206 may have put bytes in the file, and fail
    // removes them.
    if (response.status != 200)
        return fail(say.http_status(response.status));
    // An empty body still leaves a file to measure.
    if (!part.is_open() && !part.open())
        return fail(say.part_not_opened());
    // Writes the tail that did not fill the buffer; a file under 1 MiB is written here in full.
    if (part.has_pending()) {
        if (!part.flush())
            return fail(say.not_written());
        report(part.written());
    }
    // Closed before measuring, hashing and renaming, because some file systems report a failed
    // write only at close.
    if (!part.close())
        return fail(say.not_written());

    // Speech files are measured on disk, translation files by the bytes received. Either way the
    // length is checked before the digest, so a short file gets the clearer message and is not
    // hashed.
    if (say.speech) {
        std::error_code ec;
        const std::uintmax_t on_disk = fs::file_size(part_path, ec);
        // When the size cannot be read, file_size returns a huge value, so 0 is reported instead.
        if (ec || on_disk != job.size)
            return fail(say.wrong_size(ec ? 0 : on_disk, job.size));
    } else if (received != job.size) {
        return fail(say.wrong_size(received, job.size));
    }

    std::string digest;
    std::string digest_error;
    if (!file_sha256(part_path, digest, digest_error))
        return fail(digest_error);
    // Compared as text, so catalogue digests must use the same letter case as file_sha256
    // produces.
    if (digest != job.sha256)
        return fail(say.damaged());

    // One rename over the final name: an older file stays until the new one replaces it whole.
    std::error_code ec;
    // On POSIX the rename replaces the target in one step, so a reader finds either the old file
    // or the new one.
    fs::rename(part_path, job.final_path, ec);
    if (ec)
        return fail(say.not_moved());
    return true;
}

// Creates the folder with its parents; true when it is a directory afterwards.
bool make_folder(const fs::path& folder) {
    if (folder.empty())
        return false;
    std::error_code ec;
    // Its result is ignored because it is also false when the folder already exists; the check
    // below decides.
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec) && !ec;
}

// Compares length only, so checking a finished model stays quick. A missing file sets ec and
// counts as not present.
bool has_size(const fs::path& file, std::uint64_t size) {
    std::error_code ec;
    const std::uintmax_t actual = fs::file_size(file, ec);
    return !ec && actual == size;
}

} // namespace

// Fetches the file even if one is already in place, unlike the translation download, which skips
// files of the right length.
bool download_speech_model(const SpeechModelInfo& model, const ModelDownloadProgress& progress,
                           const CancelToken* cancel, std::string& error,
                           const ModelDownloadSettings& settings) {
    error.clear();
    const fs::path folder = settings.folder.empty() ? models_folder() : settings.folder;
    Messages say;
    say.speech = true;
    // Set before the first failure that can quote the folder.
    say.folder = display_path(folder);
    if (!make_folder(folder)) {
        error = "the model folder could not be created in " + say.folder;
        return false;
    }
    if (!plain_component(model.file)) {
        error = say.part_not_opened();
        return false;
    }
    std::string repository = model.repository;
    if (repository.empty()) {
        if (settings.speech_account.empty()) {
            error = say.not_created(CURLE_URL_MALFORMAT);
            return false;
        }
        // The catalogue's own repository wins; only without one is the path built from the account
        // setting.
        repository = settings.speech_account + "/whisper.cpp";
    }
    FileJob job;
    job.url = file_url(settings, repository, model.file);
    job.final_path = speech_model_path(model, folder);
    job.size = model.size;
    job.sha256 = model.sha256;
    // A single file is the whole model, so done_before stays 0 and progress runs from 0 to this
    // size.
    job.total = model.size;
    return fetch_file(job, say, progress, cancel, settings, error);
}

// Only the id of `model` is used; sizes, files and repository come from the catalogue entry it
// matches. A null model or id gives the same error as an unknown one.
bool download_translation_model(const TranslationModelInfo* model,
                                const ModelDownloadProgress& progress, const CancelToken* cancel,
                                std::string& error, const ModelDownloadSettings& settings) {
    error.clear();
    const ModelCatalogue& catalogue =
        settings.catalogue ? *settings.catalogue : builtin_model_catalogue();
    const TranslationModelInfo* entry = nullptr;
    // The search does not stop at the first match, so if an id appeared twice the later row would
    // be used.
    if (model && model->id)
        for (const TranslationModelInfo& row : catalogue.translation)
            if (std::strcmp(row.id, model->id) == 0)
                entry = &row;
    if (!entry) {
        error = "the translation model is not in the catalogue";
        return false;
    }
    const fs::path base = settings.folder.empty() ? models_folder() : settings.folder;
    // An empty base stays empty so that make_folder refuses it, instead of a folder being created
    // relative to the working directory.
    const fs::path folder = base.empty() ? fs::path() : translation_model_folder(*entry, base);
    // The id is checked first, so a bad one creates no folder.
    if (!plain_component(entry->id) || !make_folder(folder)) {
        error = "the translation model folder could not be created";
        return false;
    }
    Messages say;
    say.speech = false;

    std::string repository = entry->repository ? entry->repository : "";
    if (repository.empty()) {
        if (settings.translation_account.empty()) {
            error = say.not_created(CURLE_URL_MALFORMAT);
            return false;
        }
        repository = settings.translation_account + "/" + entry->model_name;
    }

    // Covers files already on disk as well. With only model.bin of opus-en-ar present, the next
    // report is 78424388 of 82020220: its 78424155 bytes plus the 233 of config.json.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < entry->file_count; ++i)
        total += entry->files[i].size;
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < entry->file_count; ++i) {
        const ModelFile& file = entry->files[i];
        if (!plain_component(file.name)) {
            error = say.part_not_opened();
            return false;
        }
        const fs::path final_path = folder / file.name;
        // Lets a repeated call continue after a failure: files finished earlier are skipped and
        // only counted. If all are present, progress is not called at all.
        if (has_size(final_path, file.size)) {
            done += file.size;
            continue;
        }
        FileJob job;
        job.url = file_url(settings, repository, file.name);
        job.final_path = final_path;
        job.size = file.size;
        // A null digest becomes an empty one, which fetch_file refuses before contacting the
        // server.
        job.sha256 = file.sha256 ? file.sha256 : "";
        job.done_before = done;
        job.total = total;
        // Files completed before the failure stay in place for the next call.
        if (!fetch_file(job, say, progress, cancel, settings, error))
            return false;
        done += file.size;
        // Sent once the file has passed its checks and has its final name, whereas the reports
        // from fetch_file come before them.
        if (progress)
            progress(done, total);
    }
    return true;
}

} // namespace vemo
