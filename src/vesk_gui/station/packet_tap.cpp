/*
 * Wraps a controller codec's packet receiver so that the listener sees each line first and the
 * earlier receiver second, and restores the codec on detach.
 */
#include "vesk_gui/station/packet_tap.h"

#include "controller/pimlo.h"

void PacketTap::attach(const std::shared_ptr<Pimlo>& controller, Listener listener) {
    detach();
    // The tap is detached before this check, so a failed attach leaves it detached with the
    // previous codec's state put back.
    if (!controller || !controller->codec()) return;
    _controller = controller;
    QuarnProtocol& codec = *controller->codec();
    _previous = codec.output();
    _previous_updating = codec.updating();
    // The analyzer's receiver only when the analyzer had switched the output on itself.
    codec.set_output_callback([previous = _previous_updating ? _previous : QuarnProtocol::OutputCallback{},
                               listener = std::move(listener)](const std::string& line) {
        listener(line);
        if (previous) previous(line);
    });
    codec.set_updating(true);
}

void PacketTap::detach() {
    if (!_controller) return;
    // With the codec gone, only the controller is dropped.
    if (const auto& codec = _controller->codec()) {
        codec->set_output_callback(_previous);
        codec->set_updating(_previous_updating);
    }
    _controller.reset();
}
