#pragma once
// A small HTTP/1.1 server on loopback for the download tests: each path answers with a fixed
// status and body, optionally without Content-Length, cut off after N body bytes (the connection
// closes), or stalled after N body bytes (the connection stays open, silent, until the server
// stops). Unknown paths get 404. Every request is recorded.
//
//     HttpTestServer server;
//     server.route("/fw.bin", {.body = image});
//     downloader.firmware_url = server.url("/fw.bin");

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class HttpTestServer {
public:
    struct Response {
        int status = 200;
        std::string reason = "OK";
        std::string body = {};
        bool content_length = true;
        std::optional<std::size_t> cut_after = std::nullopt;
        std::optional<std::size_t> stall_after = std::nullopt;
    };
    struct Request {
        std::string path;
        std::string user_agent;
    };

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    void route(const std::string& path, Response response);
    int port() const { return _port; }
    std::string base_url() const;
    std::string url(const std::string& path) const { return base_url() + path; }
    std::vector<Request> requests() const;
    int count(const std::string& path) const;

    // A loopback port on which nothing listens (connections are refused).
    static int closed_port();

private:
    void accept_loop();
    void serve(int fd);
    bool stopping() const { return _stopping.load(); }

    int _listen = -1;
    int _wake[2] = {-1, -1};
    int _port = 0;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _mutex;
    std::condition_variable _stop_cv;
    std::map<std::string, std::shared_ptr<const Response>> _routes;
    std::vector<Request> _requests;
    std::vector<std::thread> _connections;
    std::thread _acceptor;
};
