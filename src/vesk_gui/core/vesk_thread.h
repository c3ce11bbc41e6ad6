#pragma once
// The acquisition worker: drains the tester's port every acquisition period and emits one live
// sample per measurement frame read, in order, stamped with the time its bytes were read (see
// FrameStamper). A poll that finds no frame emits nothing; when no frame has come for
// max(3 periods, 0.5 s) it says so (data_flow_signal), without calling it a loss, and polls at most
// ten times a second until frames come again. Its timer
// belongs to the GUI thread, so polling and every signal happen there; the worker's own thread
// only runs an empty event loop.

#include <QThread>
#include <QTimer>

#include <memory>

#include "controller/pimlo.h"
#include "vesk_gui/core/sample.h"

class VeskThread : public QThread {
    Q_OBJECT

public:
    explicit VeskThread(QObject* parent = nullptr);
    ~VeskThread() override;

    // The controller being polled; empty means idle.
    std::shared_ptr<Pimlo> api;
    // Fires data_callback every acquisition period; a child of this object, on the GUI thread.
    QTimer* data_timer;
    // Polling is driven by data_timer (the update centre reads this).
    const bool _use_timer_mode = true;

    // One reconnection attempt: closes and drops the current handle, then tries the lost tester's
    // own port, the other attached testers (by their USB identifiers) and the stored `comport`, in
    // that order. Returns true when a controller is polling again.
    bool _attempt_auto_reconnect();

public slots:
    // Takes a handle (or none); stops polling until the next set_data_freq.
    void set_api(std::shared_ptr<Pimlo> api);
    // Requests the streaming interval from the tester and re-times polling; 0 stops it.
    void set_data_freq(double period_ms);
    void set_output(bool on);
    void get_state();
    void data_callback();

signals:
    // One measurement frame, as read (not calibrated).
    void data_signal(const Sample& sample);
    // false: no frame for the silence limit while polling; true: frames again.
    void data_flow_signal(bool receiving);
    void state_signal(double set_voltage, double set_current);
    void connection_changed_signal(bool connected);
    // The worker itself replaced or cleared its handle (the reconnection attempt); emitted before
    // connection_changed_signal(true).
    void api_changed_signal(std::shared_ptr<Pimlo> api);

protected:
    void run() override;

private:
    void _replace_api(std::shared_ptr<Pimlo> api);
    // One set-point question of get_state; its answer (after the reply time-out) asks the next.
    void _ask_set_point(const std::shared_ptr<Pimlo>& controller, Pimlo::SetPoint which, double volts);
    // Emits a sample per frame read by this poll; false when the poll read none.
    bool _emit_frames(Pimlo& polled);
    // Follows the stream: no frame since the silence limit is "no data", a frame ends it.
    void _track_data_flow(bool frames_read, double now);
    double _silence_limit_s() const;
    // The streaming interval, or a slower one while no frame comes.
    int _poll_interval_ms() const;
    void _set_receiving(bool receiving);

    int _failure_count = 0;
    long long _poll_count = 0;
    bool _first_data_logged = false;
    int _interval_ms = 0;  // the streaming interval last requested, 0 when stopped
    FrameStamper _stamper;
    double _last_frame_at = 0;  // monotonic seconds of the last poll that read a frame (or of the start)
    bool _receiving = true;      // false while "no data" has been signalled
};
