#pragma once
// Drains an open serial port without ever waiting: each read() queues what the port holds at that
// moment as one or more chunks (raw bytes, in arrival order). It does no framing: the codec
// reassembles frames from the chunks.
//
// Transient port errors are logged (thinned) and give 0; SerialDeviceGone (an unplug) passes
// through to the caller, which must notice a lost tester.

#include <memory>

#include "controller/blocking_queue.h"
#include "controller/serial_port.h"

class SerialReader {
public:
    // Bit set returned by read().
    static constexpr int TEXT_REPLY_QUEUED = 1;  // never produced by this reader
    static constexpr int CHUNK_QUEUED = 2;

    // Discards whatever is already waiting on the port (stale bytes of an earlier session).
    // Port failures while draining reach the caller.
    explicit SerialReader(std::shared_ptr<SerialPort> port);

    int read();
    // Resets the partial-line buffer; the queues and the port are not touched.
    void clear() { _line_buffer.clear(); }
    void close();

    std::shared_ptr<SerialPort> _ser;
    BlockingQueue<Bytes> binary_queue;  // one item per chunk read from the port
    BlockingQueue<Bytes> ascii_queue;   // reply lines of the text command set
    long long _serial_read_count = 0;

private:
    Bytes _line_buffer;
};
