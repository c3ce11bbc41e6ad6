#pragma once
// Listens to the tester's Qi packets for the length of a test run without taking them from the
// Qi analyzer: the codec's packet receiver is wrapped (the analyzer's, if any, still gets every
// packet) and the codec's packet output is switched on; detach() puts both back as they were.
//
// The codec has one packet receiver; once the device session announces packets to any number of
// listeners, this wrapper gives way to such a listener.

#include <memory>

#include "controller/quarn_protocol.h"

class Pimlo;

class PacketTap {
public:
    ~PacketTap() { detach(); }

    // Starts listening on `controller` (a controller's codec); a tap attached elsewhere detaches first.
    void attach(const std::shared_ptr<Pimlo>& controller, QuarnProtocol::PacketCallback listener);
    void detach();

private:
    std::shared_ptr<Pimlo> _controller;
    QuarnProtocol::PacketCallback _previous;
    bool _previous_updating = false;
};
