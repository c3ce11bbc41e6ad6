/*
 * Serves canned HTTP answers from a QTcpServer that lives on a thread of its own, so requests are
 * answered while the test's thread blocks. The constructor starts the thread and blocks on a
 * promise until the server listens or has failed. Each connection's request head is peeked until
 * it is complete; its path goes through response_for, which records it and looks up the route
 * under the owner's mutex. The answer is then written whole, one byte per tick, as endless chunks,
 * or never.
 */
#include "support/loopback_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <future>
#include <stdexcept>

namespace {

// Codes without a phrase here get a generic word, so the status line still has three parts.
QByteArray reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

class LoopbackHttpServer::Thread : public QThread {
public:
    // Keeps a reference to the owner; the owner's destructor stops and joins this thread, so the
    // reference never outlives it.
    Thread(LoopbackHttpServer& owner, unsigned short port) : _owner(owner), _wanted_port(port) {}

    unsigned short wait_listening() {
        // Blocks until run() sets the promise; -1 means listen failed.
        const int port = _listening.get_future().get();
        if (port < 0) throw std::runtime_error("Loopback HTTP server cannot listen on port " + std::to_string(_wanted_port));
        return static_cast<unsigned short>(port);
    }

protected:
    void run() override {
        // Created inside run(), so the server and every socket it hands out belong to this
        // thread's event loop.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, _wanted_port)) {
            _listening.set_value(-1);
            return;
        }
        // One newConnection signal may stand for several pending clients, so the handler drains
        // them all.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) serve(socket);
        });
        // With port 0 asked for, serverPort() gives the port the system chose.
        _listening.set_value(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // readyRead can fire again after the answer, or while the head is still incomplete;
            // each connection is answered once.
            if (socket->property("answered").toBool()) return;
            // Peek leaves the bytes buffered, so a head split over several reads is seen whole
            // once the blank line arrives.
            const QByteArray request = socket->peek(socket->bytesAvailable());
            if (!request.contains("\r\n\r\n")) return;
            socket->setProperty("answered", true);
            // The path is the request line's second word: "GET /version HTTP/1.1" gives
            // "/version"; a line without one falls back to "/".
            const QList<QByteArray> first_line = request.left(request.indexOf("\r\n")).split(' ');
            const std::string path = first_line.size() > 1 ? first_line[1].toStdString() : "/";
            const Response response = _owner.response_for(path);
            // A hanging route writes nothing and leaves the connection open.
            if (response.hang) return;
            const QByteArray status_line =
                "HTTP/1.1 " + QByteArray::number(response.status) + " " + reason(response.status) + "\r\n";
            const QByteArray common = "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
            if (response.endless) {
                socket->write(status_line + "Transfer-Encoding: chunked\r\n" + common);
                send_endless(socket, response.body);
                return;
            }
            // The full Content-Length goes out first, so a trickled body announces its size at
            // once.
            socket->write(status_line + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n" + common);
            if (response.trickle_ms > 0) {
                trickle(socket, response.body, response.trickle_ms);
                return;
            }
            socket->write(response.body);
            socket->disconnectFromHost();
        });
    }

    // Keeps a few chunks queued until the client goes away.
    static void send_endless(QTcpSocket* socket, const QByteArray& piece) {
        // Chunked framing: a 10-byte piece becomes "a\r\n" + piece + "\r\n".
        const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, chunk] {
            // At most about four chunks are queued, so the write buffer stays bounded and sending
            // follows the reader's pace.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size())
                socket->write(chunk);
        });
        timer->start(1);
    }

    static void trickle(QTcpSocket* socket, const QByteArray& body, int interval_ms) {
        auto* timer = new QTimer(socket);
        // `sent` lives in the mutable lambda: a 3-byte body at 100 ms sends bytes at 100, 200 and
        // 300 ms and disconnects at 400 ms.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent = qsizetype(0)]() mutable {
            if (sent == body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(sent++, 1));
        });
        timer->start(interval_ms);
    }

    LoopbackHttpServer& _owner;
    unsigned short _wanted_port;
    std::promise<int> _listening;
};

// On failure run() has already returned; wait() joins it before rethrowing, so no running QThread
// is destroyed.
LoopbackHttpServer::LoopbackHttpServer(unsigned short port) : _thread(std::make_unique<Thread>(*this, port)) {
    _thread->start();
    try {
        _port = _thread->wait_listening();
    } catch (...) {
        _thread->wait();
        throw;
    }
}

// Quitting and joining before the members go away keeps the server thread from touching the routes
// or mutex after they are destroyed.
LoopbackHttpServer::~LoopbackHttpServer() {
    _thread->quit();
    _thread->wait();
}

std::string LoopbackHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(_port); }

void LoopbackHttpServer::route(const std::string& path, Response response) {
    std::lock_guard lock(_mutex);
    _routes[path] = std::move(response);
}

std::vector<std::string> LoopbackHttpServer::requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

// Every request is logged, routed or not; an unknown path gets 404 with body "not found".
LoopbackHttpServer::Response LoopbackHttpServer::response_for(const std::string& path) {
    std::lock_guard lock(_mutex);
    _requests.push_back(path);
    const auto found = _routes.find(path);
    if (found == _routes.end()) return {404, "not found", false};
    return found->second;
}
