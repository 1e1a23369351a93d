// A small HTTP server on 127.0.0.1 for network tests: serves one body, with
// byte ranges, optionally behind Basic authentication, or stalls every
// request. Every socket wait is bounded and the destructor ends all threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

class TLoopbackHttpServer {
public:
    struct TOptions {
        std::string Body;
        std::string User;  // with Password: demand Basic authentication
        std::string Password;
        bool Stall = false;  // read requests, never answer
    };
    explicit TLoopbackHttpServer(TOptions options);
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/clip.asf") const;
    int Requests() const { return requests_.load(); }
    // Waits at most 20 s until n requests have arrived.
    bool WaitForRequests(int n);
    int Refused() const { return refused_.load(); }  // answered with 401
    // Every request head received, for checks on what the client sent.
    std::vector<std::string> Heads() const;

private:
    void Accept();
    void Serve(int fd);
    TOptions options_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> refused_{0};
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<int> open_;
    std::vector<std::string> heads_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace kvtest
