/*
 * Runs a throwaway PostgreSQL cluster for tests by calling the server's own tools through run().
 * The constructor picks a loopback port, writes the password file, creates the cluster with initdb
 * and starts it. start() and stop() switch the server with pg_ctl and track it in _running, so the
 * destructor can call stop() whether or not a test already did. When the process is root, the
 * folder is handed to the postgres user and every tool but chown runs as that user through
 * runuser.
 */
#include "postgres_server.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace {

// Listening on port 0 makes the system pick an unused port; the probe closes when it leaves scope,
// so the server can bind that port next.
int free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

// Takes the first versioned folder whose bin holds pg_ctl. The error_code overload makes a missing
// /usr/lib/postgresql end the loop quietly instead of throwing. Directory order is unspecified, so
// with several versions installed any one of them may be picked.
std::optional<std::string> PostgresServer::bin_dir(std::string& why_not) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
        if (std::filesystem::exists(entry.path() / "bin" / "pg_ctl")) return (entry.path() / "bin").string();
    why_not = "PostgreSQL is not installed (Debian package postgresql; scripts/install-deps installs it)";
    return std::nullopt;
}

PostgresServer::PostgresServer(const std::string& bin_dir) : _bin_dir(bin_dir), _port(free_port()) {
    if (!_dir.isValid()) throw std::runtime_error("cannot make a temporary folder for PostgreSQL");
    const QString root = _dir.path();
    QFile password(root + "/password");
    if (!password.open(QIODevice::WriteOnly) || password.write(PASSWORD) < 0)
        throw std::runtime_error("cannot write the password file");
    password.close();
    if (geteuid() == 0) {
        // The server refuses to run as root: its folder belongs to its own user.
        run("chown", {"-R", "postgres:postgres", root});
    }
    // Creates the cluster under data with USER as superuser and scram password login, reading the
    // password from the file written above; --no-sync skips flushing to disk.
    run(_bin_dir + "/initdb", {"-D", root + "/data", "-U", USER, "--auth=scram-sha-256", "--pwfile", root + "/password",
                               "--no-sync", "-E", "UTF8"});
    start();
}

PostgresServer::~PostgresServer() {
    try {
        stop();
    } catch (const std::exception&) {
        // The temporary folder goes anyway; a server left behind dies with its data folder.
    }
}

void PostgresServer::start() {
    const QString root = _dir.path();
    // -w waits until the server accepts connections. -k puts the Unix socket in the temporary
    // folder, listening is limited to loopback, and fsync is off because the data is thrown away.
    run(_bin_dir + "/pg_ctl", {"-D", root + "/data", "-l", root + "/server.log", "-w", "-o",
                               QString("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(_port).arg(root),
                               "start"});
    _running = true;
}

void PostgresServer::stop() {
    // Keeps the destructor from running pg_ctl a second time after a test already stopped the
    // server.
    if (!_running) return;
    // Fast mode ends client sessions instead of waiting for them, so a test still holding a
    // connection does not block the stop.
    run(_bin_dir + "/pg_ctl", {"-D", _dir.path() + "/data", "-m", "fast", "-w", "stop"});
    _running = false;
}

std::string PostgresServer::url() const { return "postgresql://" + std::string(USER) + "@127.0.0.1:" + std::to_string(_port) + "/postgres"; }

void PostgresServer::run(const std::string& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // chown is excluded because changing the owner to postgres needs root.
    if (geteuid() == 0 && program != "chown")
        process.start("runuser", QStringList{"-u", "postgres", "--", QString::fromStdString(program)} + arguments);
    else
        process.start(QString::fromStdString(program), arguments);
    // A timeout after 60 s, a failed start, a crash or a non-zero exit all throw, carrying the
    // tool's merged stdout and stderr.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program + " failed: " + process.readAll().toStdString());
}
