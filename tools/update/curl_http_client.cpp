/*
 * Fetches one URL with libcurl, driving the easy handle through a private multi handle so that a
 * stop request can cut the wait for the network short. get checks the URL with splitUrl, sets up
 * the handle, then runs perform once per attempt. During a transfer, onBody and onProgress reach
 * the caller's sink, progress and stop token through one Transfer that lives on get's stack. get
 * then maps curl's result, the final status and the sink's refusal to a FetchOutcome, retrying
 * only a connection that was never made.
 */
#include "tools/update/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>

namespace veltra::update {

namespace {

// Each deleter hands a curl object to its own cleanup function, so every early return in splitUrl,
// perform and get releases what was made.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Text from curl_url_get must go back through curl_free, not delete.
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using Text = std::unique_ptr<char, TextDeleter>;

// Shared by both callbacks through curl's user pointer; it sits on get's stack and so outlives
// every perform call, and it only refers to the caller's sink and progress.
struct Transfer {
    CURL* curl;
    const HttpClient::Sink& sink;
    const HttpClient::Progress& progress;
    std::stop_token stop;
    // Set by onBody so get can tell a refused piece from other transfer errors that end the same
    // way.
    bool sinkFailed = false;
};

// Gets size * count bytes. Returning the full count without calling the sink lets curl read past
// the body of a non-200 answer, so a redirect goes on to its target.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    long status = 0;
    // Read for every piece, so after a redirect it is the code of the response now arriving, not
    // of the first one.
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // The body of a redirect or of a refusal is not the file.
    if (status != 200) return bytes;
    if (!t.sink(std::string_view(data, bytes))) {
        t.sinkFailed = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    return bytes;
}

// The two upload figures are ignored; downloadTotal is 0 while the size is unknown, matching the
// Progress contract.
int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
               curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.stop.stop_requested()) return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
    if (t.progress) {
        t.progress(static_cast<std::uint64_t>(downloaded),
                   static_cast<std::uint64_t>(downloadTotal));
    }
    return 0;
}

// Only a connection that could not be made is tried again: once a server
// answered, a second request could duplicate what it already did.
bool connectionNotMade(CURLcode result, CURL* curl) {
    if (result == CURLE_COULDNT_CONNECT) return true;
    if (result != CURLE_OPERATION_TIMEDOUT) return false;
    // A time-out counts as no connection only when the connect time is still 0. A time-out during
    // connecting gives 0 and may be retried; a slow body after connecting gives a nonzero time and
    // is not retried.
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    return connectTime == 0;
}

// False when stop was requested before the time was up.
bool waitFor(std::chrono::milliseconds time, std::stop_token stop) {
    // The predicate is always false, so the wait ends only when the time is up or stop is
    // requested.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, time, [] { return false; });
    // Decided by the token, not by how the wait ended.
    return !stop.stop_requested();
}

// One attempt of the transfer. A stop request wakes the wait for the network
// at once, so a cancelled transfer ends without waiting for curl's next
// progress call.
CURLcode perform(CURL* curl, std::stop_token stop) {
    // A new multi handle for each attempt; the easy handle is added here and removed before
    // returning, so get can run it again on a retry.
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    // Stays as the result when the loop breaks on a stop request, which get reports as Cancelled.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
        // Runs at once if stop was already requested; curl_multi_wakeup makes a pending
        // curl_multi_poll return early. The block ends the callback's registration before the easy
        // handle is removed.
        const std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            // No transfer left running: the real result comes from the DONE message, and stays
            // CURLE_FAILED_INIT if none arrives.
            if (running == 0) {
                result = CURLE_FAILED_INIT;  // until curl tells how it ended
                int left = 0;
                while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                    if (message->msg == CURLMSG_DONE) result = message->data.result;
                }
                break;
            }
            if (stop.stop_requested()) break;
            // Returns early for curl's own timers (time-outs) and for a wake-up.
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), curl);
    return result;
}

// The URL as curl splits it into scheme, server, port and path; null when it
// cannot be split or is not http or https.
std::unique_ptr<CURLU, UrlDeleter> splitUrl(const std::string& url) {
    // Kept only if curl can parse the text as a URL, its scheme is http or https, and its host is
    // not empty.
    std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    char* raw = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) return nullptr;
    const Text scheme(raw);
    const std::string_view name(scheme.get());
    if (name != "http" && name != "https") return nullptr;
    raw = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK) return nullptr;
    const Text host(raw);
    if (host.get()[0] == '\0') return nullptr;
    return parts;
}

}  // namespace

CurlHttpClient::CurlHttpClient(CurlTimeouts timeouts, std::string userAgent)
    : timeouts_(timeouts), userAgent_(std::move(userAgent)) {}

FetchOutcome CurlHttpClient::get(const std::string& url, const Sink& sink, const Progress& progress,
                                 std::stop_token stop) {
    // Declared before the easy handle so it is destroyed after it: curl reads it through
    // CURLOPT_CURLU for the whole transfer.
    const std::unique_ptr<CURLU, UrlDeleter> parts = splitUrl(url);
    if (!parts) return FetchOutcome::CannotSplit;
    const std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) return FetchOutcome::RequestFailed;
    CURL* curl = handle.get();
    Transfer transfer{curl, sink, progress, stop};

    // Whole seconds, at least 1: a lowSpeedTime of 0 s becomes 1 s.
    const long lowSpeedTime = std::max<long>(1, static_cast<long>(timeouts_.lowSpeedTime.count()));
    bool set = true;
    // Once one setopt fails, set stays false; the later calls still run, but get stops with
    // RequestFailed before any transfer.
    const auto option = [&set](CURLcode result) { set = set && result == CURLE_OK; };
    option(curl_easy_setopt(curl, CURLOPT_CURLU, parts.get()));
    // This line limits the first request to http and https, and the next one does the same for
    // every redirect.
    option(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    option(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    option(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
    option(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L));
    option(curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent_.c_str()));
    // Keeps curl from using signals for its time-outs, since get may run on a worker thread.
    option(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    option(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                            static_cast<long>(timeouts_.connect.count())));
    option(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, timeouts_.lowSpeedLimit));
    option(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedTime));
    option(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody));
    option(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer));
    // Progress calls must be on for onProgress to run, and with them the stop check inside a
    // transfer.
    option(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
    option(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress));
    option(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer));
    if (!set) return FetchOutcome::RequestFailed;

    for (int attempt = 0;; ++attempt) {
        const CURLcode result = perform(curl, stop);
        // Checked first, so a stop that comes with any other error still reads as Cancelled.
        if (stop.stop_requested() || result == CURLE_ABORTED_BY_CALLBACK) {
            return FetchOutcome::Cancelled;
        }
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            // A transfer that ended well but with another final status handed nothing to the sink,
            // since onBody skips every non-200 body.
            return status == 200 ? FetchOutcome::Done : FetchOutcome::NotAccepted;
        }
        // Before the other codes, since the sink's refusal ends curl with a write error that would
        // otherwise read as NoConnection.
        if (transfer.sinkFailed) return FetchOutcome::SinkFailed;
        if (result == CURLE_FAILED_INIT) return FetchOutcome::RequestFailed;
        // With connectRetries = 1, attempt 0 may wait connectBackOff and try again and attempt 1
        // may not: at most two attempts on the same easy handle.
        if (attempt < timeouts_.connectRetries && connectionNotMade(result, curl)) {
            if (!waitFor(timeouts_.connectBackOff, stop)) return FetchOutcome::Cancelled;
            continue;
        }
        // Any other error, including a time-out after the connection was made and a retry that
        // failed again.
        return FetchOutcome::NoConnection;
    }
}

}  // namespace veltra::update
