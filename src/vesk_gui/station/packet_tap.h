#pragma once
// Listens to the tester's packet lines for the length of a test run without taking them from the
// Qi analyzer: the codec's line receiver is wrapped (the analyzer's, if any, still gets every line)
// and the codec's packet output is switched on; detach() puts both back as they were.
//
// The codec has one line receiver; once it announces decoded packets to any number of listeners,
// this wrapper gives way to such a listener.

#include <functional>
#include <memory>
#include <string>

#include "controller/quarn_protocol.h"

class Pimlo;

class PacketTap {
public:
    using Listener = std::function<void(const std::string& line)>;

    ~PacketTap() { detach(); }

    // Starts listening on `controller` (a controller's codec); a tap attached elsewhere detaches first.
    void attach(const std::shared_ptr<Pimlo>& controller, Listener listener);
    void detach();

private:
    std::shared_ptr<Pimlo> _controller;
    QuarnProtocol::OutputCallback _previous;
    bool _previous_updating = false;
};
