#pragma once
// A firmware update's hold on the session's tester. Taking it ends everything that reads the
// port, as stopping the timers does (the session says flash_started: the windows stop their
// refresh, end and save a running recording, stop a battery simulation), and lends the
// controller's port and codec (Pimlo::FlashLease). Giving it back (destruction) resumes
// measurement when the tester is still where it was; when it left (the flash moved the port to
// the bootloader, or the tester vanished), the session is disconnected rather than left showing
// a connection that no longer reads anything. A session that took another handle meanwhile (the
// update reconnected the restarted tester) is left as it is.

#include <QPointer>

#include <future>
#include <memory>
#include <string>

#include "controller/device_handle.h"
#include "controller/tester_identity.h"

class DeviceSession;

class DeviceLease {
public:
    // Requires a handle in the session.
    explicit DeviceLease(DeviceSession& session);
    ~DeviceLease();
    DeviceLease(const DeviceLease&) = delete;
    DeviceLease& operator=(const DeviceLease&) = delete;

    // What a flash works on: the port object (re-opened by the flash on the bootloader's port)
    // and the codec (null for a tester already in its bootloader).
    std::shared_ptr<SerialPort> port() const;
    std::shared_ptr<QuarnProtocol> codec() const;
    // The lent tester, told apart from every other tester attached when it was lent. Listing the
    // ports is slow, so it runs on a thread of its own from the lending on; this waits for it.
    const TesterIdentity& tester() const { return _tester.get(); }

private:
    QPointer<DeviceSession> _session;
    DeviceHandle _handle;
    std::unique_ptr<Pimlo::FlashLease> _controller_lease;
    std::string _port;  // where the tester was when lent
    std::shared_future<TesterIdentity> _tester;
};
