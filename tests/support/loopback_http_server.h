#pragma once
// A real HTTP server on 127.0.0.1 for tests of the update server's clients: answers GET requests
// from a table of paths, on a thread of its own so that it answers while the test's GUI thread
// waits or blocks. Unknown paths get 404; a route may also hang (accept and never answer), trickle
// its body slowly or send it without end.
//
//     LoopbackHttpServer server(5000);
//     server.route("/version", {200, R"({"version": "0.1.1"})"});

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool hang = false;  // accept the request and never answer
        int trickle_ms = 0;  // > 0: the body one byte per this many milliseconds
        bool endless = false;  // the body repeated for ever, chunked, as fast as it is taken
    };

    // Listens on `port` (0: any free port); throws std::runtime_error when it cannot.
    explicit LoopbackHttpServer(unsigned short port = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    unsigned short port() const { return _port; }
    // "http://127.0.0.1:PORT"
    std::string base_url() const;
    void route(const std::string& path, Response response);
    // Paths requested so far, in order.
    std::vector<std::string> requests() const;

    // Used by the server thread.
    Response response_for(const std::string& path);

private:
    class Thread;
    std::unique_ptr<Thread> _thread;
    unsigned short _port = 0;
    mutable std::mutex _mutex;
    std::map<std::string, Response> _routes;
    std::vector<std::string> _requests;
};
