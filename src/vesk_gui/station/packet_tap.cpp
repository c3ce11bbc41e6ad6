#include "vesk_gui/station/packet_tap.h"

#include "controller/pimlo.h"

void PacketTap::attach(const std::shared_ptr<Pimlo>& controller, QuarnProtocol::PacketCallback listener) {
    detach();
    if (!controller || !controller->quarn_protocol) return;
    _controller = controller;
    QuarnProtocol& codec = *controller->quarn_protocol;
    _previous = codec.packet_callback;
    _previous_updating = codec.is_updating;
    // The analyzer's receiver only when the analyzer had switched the output on itself.
    codec.set_packet_callback([previous = _previous_updating ? _previous : QuarnProtocol::PacketCallback{},
                               listener = std::move(listener)](const qi::CapturedPacket& packet) {
        listener(packet);
        if (previous) previous(packet);
    });
    codec.is_updating = true;
}

void PacketTap::detach() {
    if (!_controller) return;
    if (_controller->quarn_protocol) {
        _controller->quarn_protocol->set_packet_callback(_previous);
        _controller->quarn_protocol->is_updating = _previous_updating;
    }
    _controller.reset();
}
