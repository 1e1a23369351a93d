#include "tests/support/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kvtest {

namespace {

std::string Base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 |
                           (unsigned char)in[i + 2];
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool SendAll(int fd, const char* p, size_t n, const std::atomic<bool>& stop) {
    while (n && !stop.load()) {
        pollfd pfd{fd, POLLOUT, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return n == 0;
}

}  // namespace

TLoopbackHttpServer::TLoopbackHttpServer(TOptions options) : options_(std::move(options)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listen_ < 0) throw std::runtime_error("socket");
    const int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        listen(listen_, 16) < 0) {
        close(listen_);
        throw std::runtime_error("bind");
    }
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
    stop_.store(true);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : workers_) t.join();
    close(listen_);
}

std::string TLoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool TLoopbackHttpServer::WaitForRequests(int n) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.load() >= n; });
}

std::vector<std::string> TLoopbackHttpServer::Heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

void TLoopbackHttpServer::Accept() {
    while (!stop_.load()) {
        pollfd pfd{listen_, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) continue;
        const int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        open_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void TLoopbackHttpServer::Serve(int fd) {
    for (;;) {  // requests on one connection, while the client keeps it
        std::string head;
        // A client that sends no complete request head within a second (one
        // that speaks another protocol) is hung up on.
        for (int waits = 0; head.find("\r\n\r\n") == std::string::npos && !stop_.load();) {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 100) <= 0) {
                if (++waits >= 10) break;
                continue;
            }
            char buf[1024];
            const ssize_t r = recv(fd, buf, sizeof buf, 0);
            if (r <= 0) break;
            head.append(buf, size_t(r));
            if (head.size() > 65536) break;
        }
        if (head.find("\r\n\r\n") == std::string::npos || stop_.load()) break;
        {
            std::lock_guard lock(mutex_);
            ++requests_;
            heads_.push_back(head);
        }
        arrived_.notify_all();
        if (options_.Stall) {
            while (!stop_.load()) {
                pollfd pfd{fd, POLLIN, 0};
                poll(&pfd, 1, 50);
                if (pfd.revents & (POLLHUP | POLLERR)) break;
                if (pfd.revents & POLLIN) {
                    char buf[256];
                    if (recv(fd, buf, sizeof buf, 0) <= 0) break;
                }
            }
            break;
        }
        const std::string lower = Lower(head);
        if (!options_.User.empty()) {
            const std::string want =
                "authorization: basic " + Lower(Base64(options_.User + ":" + options_.Password));
            // Base64 is case-sensitive: compare the exact header value too.
            const size_t at = lower.find("authorization: basic ");
            const bool ok = at != std::string::npos && lower.compare(at, want.size(), want) == 0 &&
                            head.compare(at + 21, want.size() - 21,
                                         Base64(options_.User + ":" + options_.Password)) == 0;
            if (!ok) {
                ++refused_;
                static const char* reply =
                    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"kv\"\r\n"
                    "Content-Length: 0\r\n\r\n";
                if (!SendAll(fd, reply, std::strlen(reply), stop_)) break;
                continue;
            }
        }
        const size_t total = options_.Body.size();
        size_t from = 0;
        const size_t range = lower.find("range: bytes=");
        if (range != std::string::npos) from = std::strtoull(lower.c_str() + range + 13, nullptr, 10);
        if (from > total) from = total;
        std::string reply;
        if (range != std::string::npos) {
            reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                    "-" + std::to_string(total ? total - 1 : 0) + "/" + std::to_string(total) +
                    "\r\n";
        } else {
            reply = "HTTP/1.1 200 OK\r\n";
        }
        reply += "Content-Type: video/x-ms-asf\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                 std::to_string(total - from) + "\r\n\r\n";
        if (!SendAll(fd, reply.data(), reply.size(), stop_)) break;
        if (!SendAll(fd, options_.Body.data() + from, total - from, stop_)) break;
    }
    std::lock_guard lock(mutex_);
    close(fd);
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
}

}  // namespace kvtest
