#pragma once
// The one thing the update check asks of the network: fetch a URL with GET and
// hand its body over piece by piece. The real client is libcurl
// (curl_http_client.h); tests use it against a server of their own.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace veltra::update {

enum class FetchOutcome {
    Done,           // status 200, the whole body handed over
    CannotSplit,    // no server, port and path in the URL, or not http/https
    NoConnection,   // no connection, or a network error before the whole body came
    RequestFailed,  // the request could not be set up
    NotAccepted,    // a final status other than 200; nothing was handed over
    SinkFailed,     // the sink refused a piece
    Cancelled,      // stop was requested
};

class HttpClient {
public:
    // Takes a piece of the body; false ends the transfer (the piece could not be kept).
    using Sink = std::function<bool(std::string_view)>;
    // Bytes of the body received so far, and in all (0 while unknown).
    using Progress = std::function<void(std::uint64_t received, std::uint64_t total)>;

    virtual ~HttpClient() = default;

    // Only the body of a status-200 answer reaches the sink. A stop request
    // ends the transfer soon (within about a second) with Cancelled.
    virtual FetchOutcome get(const std::string& url, const Sink& sink, const Progress& progress,
                             std::stop_token stop) = 0;
};

}  // namespace veltra::update
