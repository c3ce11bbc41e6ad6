/*
 * Fills the identity and frame-value labels from the session and its tester. A change of
 * connection state clears every label and, once connected, sends the serial number and version
 * queries. Each sample arms a single-shot 250 ms timer whose refresh reads the answers and the
 * codec's transfer data, so the labels change at most four times a second while samples arrive. A
 * flash or a stop of the data flow blanks the frame values.
 */
#include "vesk_gui/main_window/device_identity_panel.h"

#include <QLabel>

#include <exception>

#include "logging/log.h"
#include "vesk_gui/core/device_session.h"

namespace {

const QString UNKNOWN = QStringLiteral("—");

// A label's new text re-runs the window's layout: an unchanged value is not set again.
void show(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// An empty string means the tester has not answered yet, and the label shows the dash.
QString known_or_dash(const std::string& text) { return text.empty() ? UNKNOWN : QString::fromStdString(text); }

}  // namespace

DeviceIdentityPanel::DeviceIdentityPanel(const Labels& labels, DeviceSession& session, QObject* parent)
    : QObject(parent), _labels(labels), _session(session) {
    // Only _clear_identity sets these three rows, always to the dash; the tooltip is their only
    // other content.
    for (QLabel* label : {_labels.protocol, _labels.negotiated_power, _labels.potential_power})
        label->setToolTip(tr("测试仪不报告此项"));
    _clear_identity();
    // Armed by the samples: the frames' fields change only with frames, and a stopped stream then
    // costs no tick at all.
    _refresh_timer.setInterval(REFRESH_MS);
    _refresh_timer.setSingleShot(true);
    connect(&_refresh_timer, &QTimer::timeout, this, &DeviceIdentityPanel::_refresh);
    connect(&_session, &DeviceSession::sample_added, this, [this] {
        // Starting an active timer would restart it, and a steady stream would then postpone the
        // refresh indefinitely; the check leaves it to run out.
        if (!_refresh_timer.isActive()) _refresh_timer.start();
    });
    connect(&_session, &DeviceSession::connection_state_changed, this, &DeviceIdentityPanel::_follow_state);
    // A flash lends the codec to another thread: nothing reads it meanwhile.
    connect(&_session, &DeviceSession::flash_started, this, [this] {
        _refresh_timer.stop();
        _clear_frame_values();
    });
    connect(&_session, &DeviceSession::data_flow_changed, this, [this](bool receiving) {
        if (!receiving) _clear_frame_values();
    });
}

void DeviceIdentityPanel::_follow_state() {
    // Identity is cleared on every state change, a reconnect included, so that answers from an
    // earlier tester never stay in view.
    _clear_identity();
    const auto tester = _session.api().pimlo();
    // Any state but Connected, or no tester, cancels a pending refresh.
    if (_session.state() != DeviceSession::State::Connected || !tester) {
        _refresh_timer.stop();
        return;
    }
    try {
        // Answers arrive with the stream; a tester the worker found again is asked afresh.
        tester->quarn_check_sn();
        tester->quarn_check_version();
    } catch (const std::exception& e) {
        LOG_WARNING("Identity query not sent: {}", e.what());
    }
}

void DeviceIdentityPanel::_refresh() {
    const auto tester = _session.api().pimlo();
    // Without a codec nothing is read, and the labels keep what they show.
    if (!tester || !tester->codec()) return;
    show(_labels.serial_number, known_or_dash(_session.serial_number()));
    // Until a version answer arrives, both version rows read the dash.
    const auto version = tester->quarn_get_version_info();
    show(_labels.firmware, known_or_dash(version ? version->software_version : std::string()));
    show(_labels.hardware, known_or_dash(version ? version->hardware_version : std::string()));
    const QuarnTransferData transfer = tester->codec()->get_transfer_data();
    // Frame values are blanked when the frame carries no measurement or the stream has stopped;
    // the identity rows already set stay as they are.
    if (!transfer.measured || !_session.receiving()) {
        _clear_frame_values();
        return;
    }
    show(_labels.control_error, QString::number(transfer.control_error));
    show(_labels.received_power, QString::number(transfer.received_power));
    show(_labels.frequency, QString::number(transfer.frequency) + " kHz");
}

void DeviceIdentityPanel::_clear_identity() {
    for (QLabel* label : {_labels.protocol, _labels.negotiated_power, _labels.potential_power, _labels.firmware,
                          _labels.hardware, _labels.serial_number})
        show(label, UNKNOWN);
    _clear_frame_values();
}

void DeviceIdentityPanel::_clear_frame_values() {
    for (QLabel* label : {_labels.frequency, _labels.control_error, _labels.received_power}) show(label, UNKNOWN);
}
