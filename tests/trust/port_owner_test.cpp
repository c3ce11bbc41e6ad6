// One owner per serial port: a second program that opens a port in use is refused with the
// owner's PID (quarn-cli exits with status 2), the lock goes with the port's close, and a lock
// left by a crashed program does not keep the port.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <string>

#include "controller/pimlo.h"
#include "controller/port_lock.h"
#include "controller/serial_port.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"

namespace {

const QString CLI = QString::fromStdString((std::filesystem::path(QUARN_SIM_PATH).parent_path() / "quarn-cli").string());

std::filesystem::path lock_of(const std::string& port) { return PortLock::lock_file(port, *PortLock::lock_folder()); }

// A PID that belonged to a process which has ended.
pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

TEST(PortOwner, ASecondProgramIsRefusedWithTheOwnersPid) {
    ASSERT_TRUE(PortLock::lock_folder()) << "no lock folder on this machine";
    SimProcess sim({"--profile", "constant"});

    // This process holds the port: quarn-cli is refused and says by whom.
    {
        Pimlo owner(sim.port(), 921600, true);
        EXPECT_TRUE(std::filesystem::exists(lock_of(sim.port())));
        QProcess cli;
        cli.start(CLI, {"info", "--port", QString::fromStdString(sim.port())});
        ASSERT_TRUE(cli.waitForFinished(15000));
        EXPECT_EQ(cli.exitCode(), 2);
        const std::string err = cli.readAllStandardError().toStdString();
        EXPECT_NE(err.find("port busy: used by PID " + std::to_string(::getpid())), std::string::npos) << err;
        EXPECT_TRUE(sim.texts().empty()) << "the refused program wrote to the port";
    }
    EXPECT_FALSE(std::filesystem::exists(lock_of(sim.port()))) << "the lock outlived the port";

    // quarn-cli holds it: this process is refused.
    QProcess stream;
    stream.start(CLI, {"stream", "--port", QString::fromStdString(sim.port()), "--period", "20"});
    ASSERT_TRUE(stream.waitForReadyRead(10000));
    try {
        SerialPort second(sim.port(), 921600);
        ADD_FAILURE() << "opened a port another program streams from";
    } catch (const SerialPortBusy& e) {
        EXPECT_EQ(std::string(e.what()), "port busy: used by PID " + std::to_string(stream.processId()));
    }
    stream.terminate();
    ASSERT_TRUE(stream.waitForFinished(10000));
    EXPECT_NO_THROW(SerialPort(sim.port(), 921600)) << "the port stays locked after its owner ended";
}

TEST(PortOwner, ALockLeftByACrashedProgramIsTakenOver) {
    ASSERT_TRUE(PortLock::lock_folder()) << "no lock folder on this machine";
    PtyPair pty;
    const auto lock = lock_of(pty.slave_name());
    const struct {
        const char* name;
        std::string content;
    } stale[] = {
        {"dead PID", std::to_string(dead_pid())},
        {"not a PID", "garbage"},
        {"empty", ""},
    };
    for (const auto& c : stale) {
        SCOPED_TRACE(c.name);
        std::ofstream(lock) << c.content << "\n";
        {
            SerialPort port(pty.slave_name(), 921600);
            std::ifstream in(lock);
            std::string pid;
            in >> pid;
            EXPECT_EQ(pid, std::to_string(::getpid()));
        }
        EXPECT_FALSE(std::filesystem::exists(lock));
    }
}
