#pragma once
// The one owner of the live measurement: the device handle, the acquisition worker, the live
// buffers, the rate counter, the running recording and the tester's Qi packet stream; connecting,
// reconnecting, disconnecting and the loss of the tester. Windows observe it through its signals and never reach into each
// other's members. Qt Core only: everything here runs on the GUI thread.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controller/device_handle.h"
#include "vesk_gui/core/device_lease.h"
#include "vesk_gui/core/live_packets.h"
#include "vesk_gui/core/output_tracker.h"
#include "controller/quarn_protocol.h"
#include "qi/qi_packet.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/sample_ingest.h"
#include "vesk_gui/core/vesk_thread.h"

class DeviceSession : public QObject {
    Q_OBJECT

public:
    enum class State { Disconnected, Connected, Bootloader, Lost };
    Q_ENUM(State)

    // Creates the live buffers with `data_length` entries and starts the worker's thread.
    explicit DeviceSession(long long data_length, QObject* parent = nullptr);
    ~DeviceSession() override;

    // The connected tester: a controller, a bootloader handle, or nothing.
    const DeviceHandle& api() const { return _api; }
    State state() const { return _state; }
    // Port of the handle, empty without one.
    std::string port() const;

    RealtimeData& data() { return _data; }
    const RealtimeData& data() const { return _data; }
    FPSCounter& fps_counter() { return _fps_counter; }
    VeskThread* vesk_thread() const { return _vesk_thread; }
    // Joules since start-up, never reset (energy consumed over any stretch is a difference of it).
    double continuous_energy_counter() const { return _continuous_energy_counter; }

    // Acquisition period in milliseconds (20 at start).
    double data_ms() const { return _data_ms; }
    // Stores the period; while connected the tester is asked for it and polling is re-timed.
    void set_data_ms(double period_ms);

    // Connects to a tester in normal mode (the one attached tester when no port is given) and
    // starts acquisition: the shared connect sequence, then the set-point query, the start of
    // polling at data_ms and a cleared history. A handle held before is closed first. Throws with a
    // text for the user; a failure leaves no handle and nothing polling.
    void connect_normal(const std::optional<std::string>& port);
    // connect_normal with the connection's waits as timer steps, so that the GUI thread stays
    // free (the reconnection after a firmware update). `done` gets an empty text once connected,
    // or the failure's text; a failure leaves no handle and nothing polling.
    using ConnectDone = std::function<void(const std::string& error)>;
    void connect_normal_stepwise(const std::string& port, ConnectDone done);
    // Opens a tester in bootloader mode (no acquisition). Throws like connect_normal.
    void connect_bootloader(const std::string& port);
    // Stops acquisition, drops and closes the handle. Failures of closing are logged.
    void disconnect_tester();

    // Restarts the time axis and the energy integral and tells the worker to poll at data_ms.
    void start_acquisition();
    // Tells the tester to stop streaming and the worker to stop polling; the handle stays.
    void stop_acquisition();

    // Lends the tester to a firmware flash (see DeviceLease); requires a handle.
    std::unique_ptr<DeviceLease> lend_for_flash() { return std::make_unique<DeviceLease>(*this); }
    // The tester's serial number as it answered after the connection; empty before or without.
    std::string serial_number() const;
    // The lease's give-back when the tester stayed: polling restarts and flash_ended follows.
    void resume_after_flash();

    // The sample path: calibration and thresholds, the running recording, the live buffers, the
    // energy integrals and the rate counter; then sample_added. Only the worker's samples, one
    // per measurement frame, arrive here.
    void add_sample(const Sample& sample);
    // Whether measurement frames are arriving (false after the worker reported "no data" until
    // frames come again; true while not connected).
    bool receiving() const { return _receiving; }
    // Frames the tester sent since the connection that never arrived.
    std::uint64_t dropped_frames() const { return _dropped_frames; }
    // The recording fed by add_sample, or null for none. Not owned; keep it alive while set.
    void set_record(RecordData* record) { _record = record; }
    RecordData* record() const { return _record; }

    // The tester's Qi packet stream, for any number of listeners (packet_captured, packet_line).
    // Starting it asks the tester for its packets and switches the codec's packet output on;
    // stopping sends nothing (the tester keeps sending, the codec drops the packets). A loss or a
    // disconnection ends it: a new connection starts with the stream off.
    enum class PacketStreamStart { Started, NoTester, NoPacketStream };
    // NoPacketStream: a tester in its bootloader. Throws when the command cannot be sent.
    PacketStreamStart start_packet_stream();
    void stop_packet_stream();
    bool packet_stream_on() const { return _packet_stream_on; }
    // The stream's packets on the chart's time axis, as far back as the live buffers reach; valid
    // until the next packet or sample comes.
    PacketSpan packets();
    // Switches the tester's output: the one path every switch of the application takes. Does
    // nothing without a tester in normal mode.
    void set_output(bool on);
    // The output as the frames report it, or the command not yet confirmed by a frame.
    OutputTracker::Shown output() const { return _output.shown(); }

signals:
    // The handle was replaced or cleared (connection, disconnection, loss, reconnection).
    void handle_changed();
    void connection_state_changed(DeviceSession::State state);
    // The tester stopped answering; the worker's reconnection attempt follows at once.
    void connection_lost();
    // The worker's reconnection took a tester at another port than the lost one.
    void tester_replaced(const QString& port);
    // A firmware flash took the tester: everything that reads or records it stops now.
    void flash_started();
    // The flash gave the tester back unchanged and measurement runs again.
    void flash_ended();
    // One sample as stored (calibrated, thresholds applied), after it reached every store.
    void sample_added(const Sample& sample);
    // Frames stopped arriving for a while (false) or arrive again (true); not a loss.
    void data_flow_changed(bool receiving);
    // One Qi packet from the tester, stamped on the samples' monotonic clock, while the stream is on.
    void packet_captured(const qi::CapturedPacket& packet);
    // The same packet as the codec's log line ("<time>-> <bytes>" or "<time><- <bytes>").
    void packet_line(const std::string& line);
    // The packet stream started or ended (by a call, a loss or a disconnection).
    void packet_stream_changed(bool on);
    // What output() says changed.
    void output_changed();

private:
    // The connect sequence after the controller is open and started; throws like connect_normal.
    void _adopt_controller(const std::shared_ptr<Pimlo>& controller);
    void _set_handle(DeviceHandle handle);
    void _set_state(State state);
    void _apply_packet_stream();
    void _on_packet(const qi::CapturedPacket& packet);
    void _follow_history();
    void _set_packet_stream(bool on);
    void _on_worker_handle(const std::shared_ptr<Pimlo>& controller);
    void _on_worker_connection(bool connected);
    void _on_data_flow(bool receiving);
    void _close_handle();
    // Applies `change` to the output tracker and says so when what it shows changed.
    template <class Change>
    void _change_output(Change change);

    DeviceHandle _api;
    State _state = State::Disconnected;
    std::string _connected_port;  // the port the user connected to, to tell a replacement apart
    std::string _lost_serial;     // the serial number of the tester lost last, to know it again
    RealtimeData _data;
    FPSCounter _fps_counter;
    VeskThread* _vesk_thread;
    SampleIngest _sample_ingest;
    RecordData* _record = nullptr;
    double _continuous_energy_counter = 0;
    bool _receiving = true;
    std::uint64_t _dropped_frames = 0;
    double _data_ms = 20.0;
    bool _packet_stream_on = false;
    LivePackets _packets;
    OutputTracker _output;
};
