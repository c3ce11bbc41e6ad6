#pragma once
// A raw pseudo-terminal pair: the slave side is what the application opens as a serial port,
// the master side plays the tester. Closing the master is an unplug.

#include <chrono>
#include <string>
#include <vector>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slave_name() const { return _slave_name; }

    // Writes bytes as the tester would send them.
    void write(const std::vector<unsigned char>& bytes);
    // Reads what the application wrote, waiting at most `timeout` for the first byte and
    // then collecting whatever follows within a few milliseconds.
    std::vector<unsigned char> read(std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    // Unplugs the simulated device.
    void close_master();

private:
    int _master = -1;
    int _slave = -1;  // kept open so that the master never sees a hang-up before the test opens the slave
    std::string _slave_name;
};
