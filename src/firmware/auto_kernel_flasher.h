#pragma once
// The kernel update: an AutoFirmwareFlasher that downloads the kernel image and enters the
// bootloader with the enter-bootloader-RX command (4) in a single pass, with no reconnection and
// no clean-up of the protocol port. The image goes under the same header name as the system's.

#include "firmware/auto_firmware_flasher.h"

class AutoKernelFlasher : public AutoFirmwareFlasher {
public:
    AutoKernelFlasher(std::shared_ptr<SerialPort> serial_port, std::shared_ptr<QuarnProtocol> quarn_protocol,
                      WaitClock clock = system_wait_clock());

    // One pass; `max_retries` is not used (the kernel entry has its own three sends).
    bool _enter_bootloader(int max_retries = 3) override;
    bool _connect_to_existing_bootloader(const std::string& port);
    bool _wait_for_new_bootloader_device(bool command_sent);

private:
    // Closes and re-opens the port, then empties both buffers.
    void _reopen_port();
};
