/*
 * Serves HTTP on the loopback interface for tests. The constructor binds a kernel-chosen port and
 * starts a thread in serve, which waits in poll on the listener and on the read end of a pipe,
 * accepts one connection at a time and hands it to answer. answer reads the request line through
 * readRequest, logs the path and copies its Reply from routes_ under mutex_, which it shares with
 * route and requests on the test's thread. A byte written into the pipe wakes every poll and ends
 * the thread.
 */
#include "tests/support/local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace veltra::testing {

namespace {

// Codes other than the four listed get the word "Status", so a Reply of 500 still forms a
// well-shaped "HTTP/1.1 500 Status" line.
const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        default: return "Status";
    }
}

// Loops because send may take fewer bytes than asked; MSG_NOSIGNAL keeps a client that already
// left from raising SIGPIPE, and an error or zero return abandons the rest.
void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick any free port; getsockname below reads back the chosen one so
    // url can name it.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Any step that fails throws before the thread is started.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("local HTTP server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once port_ and wake_ are set, because serve and readRequest read
    // both.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // Nothing ever reads this byte, so the pipe stays readable; that ends serve's poll and any
    // readRequest still waiting on a client, which lets join return.
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
    // Connections held by silent replies are closed only here, once the thread that owns held_ has
    // stopped.
    for (int fd : held_) ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void LocalHttpServer::route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::uint16_t LocalHttpServer::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);  // bound, never listened on: nothing answers there
    return ntohs(address.sin_port);
}

void LocalHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake pipe is checked first, so a stop wins even when a client is waiting to be
        // accepted.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        // Answered inline on this thread, so a slow request holds off the next accept until it
        // completes, its client leaves or the server stops.
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) answer(connection);
    }
}

// Reads up to the end of the request's headers; false when the server is
// stopped or the client went away first.
bool LocalHttpServer::readRequest(int connection, std::string& path) {
    std::string request;
    // Headers may arrive over several recv calls; anything after the blank line is ignored.
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return false;
        char buffer[4096];
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const std::size_t start = request.find(' ') + 1;
    // For "GET /v.json HTTP/1.1", start is 4, the next space is at 11, and the path is the 7 bytes
    // "/v.json".
    path = request.substr(start, request.find(' ', start) - start);
    return true;
}

void LocalHttpServer::answer(int connection) {
    std::string path;
    // An unfinished request is closed without being logged.
    if (!readRequest(connection, path)) {
        ::close(connection);
        return;
    }
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        // Every path is logged, routed or not, so requests also shows those that got 404.
        requests_.push_back(path);
        const auto found = routes_.find(path);
        if (found != routes_.end()) {
            // Copied under the lock, so a later route call cannot change the reply being sent.
            reply = found->second;
        } else {
            reply.status = 404;
            reply.body = "not here";
        }
    }
    // Kept open so the client waits until its own time-out or until the destructor closes it.
    if (reply.silent) {
        held_.push_back(connection);
        return;
    }
    // Content-Length always gives the whole body's size, even when cutAfter trims what is sent.
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                       "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    // The default cutAfter is the largest size_t, so substr keeps the whole body; with cutAfter 10
    // and a 100-byte body, 10 bytes follow "Content-Length: 100".
    sendAll(connection, head + "\r\n" + reply.body.substr(0, reply.cutAfter));
    ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
}

}  // namespace veltra::testing
