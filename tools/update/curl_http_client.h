#pragma once
// HttpClient on libcurl. curl_global_init must have run (the programs do it at
// start-up). One client may serve one transfer at a time; each get makes its
// own easy handle.

#include <chrono>

#include "tools/update/http_client.h"

namespace veltra::update {

// The network's patience. Tests make it short.
struct CurlTimeouts {
    std::chrono::milliseconds connect{20000};
    // Before the one retry of a connection that failed.
    std::chrono::milliseconds connectBackOff{1000};
    int connectRetries = 1;
    // Sending and receiving: a transfer slower than lowSpeedLimit bytes a
    // second for lowSpeedTime (whole seconds, at least 1) has failed.
    long lowSpeedLimit = 1;
    std::chrono::seconds lowSpeedTime{6};
};

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlTimeouts timeouts = {}, std::string userAgent = "veltraconduct");

    FetchOutcome get(const std::string& url, const Sink& sink, const Progress& progress,
                     std::stop_token stop) override;

private:
    CurlTimeouts timeouts_;
    std::string userAgent_;
};

}  // namespace veltra::update
