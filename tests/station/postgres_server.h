#pragma once
// A private PostgreSQL server for the tests: a cluster made in a temporary folder, run by the
// unprivileged "postgres" user when the tests run as root, listening on a free port of 127.0.0.1
// with password login, and stopped with the object.

#include <QTemporaryDir>

#include <optional>
#include <string>

class PostgresServer {
public:
    static constexpr const char* USER = "station";
    static constexpr const char* PASSWORD = "line-7-secret";

    // The server's programs, or empty with the reason when they are not installed.
    static std::optional<std::string> bin_dir(std::string& why_not);

    // Makes the cluster; throws std::runtime_error with the tool's output on failure.
    explicit PostgresServer(const std::string& bin_dir);
    ~PostgresServer();

    void start();
    void stop();
    int port() const { return _port; }
    // postgresql://station@127.0.0.1:PORT/postgres
    std::string url() const;

private:
    void run(const std::string& program, const QStringList& arguments);

    std::string _bin_dir;
    QTemporaryDir _dir;
    int _port = 0;
    bool _running = false;
};
