#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update check's tests: answers
// GET requests from a table of paths, on a thread of its own, one connection
// at a time, each closed after its answer. A path not in the table gets 404.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltra::testing {

class LocalHttpServer {
public:
    struct Reply {
        Reply(int status = 200, std::string body = {}, std::string location = {},
              bool silent = false, std::size_t cutAfter = static_cast<std::size_t>(-1))
            : status(status),
              body(std::move(body)),
              location(std::move(location)),
              silent(silent),
              cutAfter(cutAfter) {}

        int status;
        std::string body;
        // Sent as the Location header when not empty (redirects).
        std::string location;
        // Accepts the request and never answers (the connection stays open
        // until the server stops).
        bool silent;
        // Announces the whole body but closes the connection after this many
        // of its bytes (a transfer cut short).
        std::size_t cutAfter;
    };

    // Listens on an unused port of 127.0.0.1.
    LocalHttpServer();
    // Stops and joins the server's thread.
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void route(const std::string& path, Reply reply);
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string url(const std::string& path = "/") const;
    // The paths asked for, in order.
    std::vector<std::string> requests() const;

    // A port on 127.0.0.1 where nothing listens (connections are refused).
    static std::uint16_t closedPort();

private:
    void serve();
    void answer(int connection);
    bool readRequest(int connection, std::string& path);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;  // guarded by mutex_
    std::vector<std::string> requests_;    // guarded by mutex_
    std::vector<int> held_;                // silent connections; server thread only
    std::thread thread_;
};

}  // namespace veltra::testing
