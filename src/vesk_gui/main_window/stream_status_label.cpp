/*
 * Keeps the label's text and colour in step with the session. It refreshes on changes of
 * connection state and data flow, and on a sample only when that sample follows dropped frames.
 * _refresh() rebuilds everything from the session's current state, so the order in which these
 * signals arrive does not matter.
 */
#include "vesk_gui/main_window/stream_status_label.h"

#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/window_helpers.h"

StreamStatusLabel::StreamStatusLabel(DeviceSession& session, QWidget* parent) : QLabel(parent), _session(session) {
    setAlignment(Qt::AlignCenter);
    setToolTip(tr("测试仪数据流状态：无数据时显示“无数据”，链路上丢失的数据帧显示为“丢帧”"));
    connect(&session, &DeviceSession::connection_state_changed, this, &StreamStatusLabel::_refresh);
    connect(&session, &DeviceSession::data_flow_changed, this, &StreamStatusLabel::_refresh);
    connect(&session, &DeviceSession::sample_added, this, [this](const Sample& sample) {
        // Only a sample after a loss changes the count: the text is not rebuilt for every sample.
        if (sample.dropped_before) _refresh();
    });
    _refresh();
}

void StreamStatusLabel::_refresh() {
    QString text;
    std::optional<QString> colour;
    // Any state other than Connected leaves the text empty and the colour unset, which blanks the
    // label.
    if (_session.state() == DeviceSession::State::Connected) {
        // The no-data case is checked first: while no frames come, a loss count is not shown even
        // if one exists.
        if (!_session.receiving()) {
            text = tr("无数据");
            colour = setting.get_color("general_red");
        } else if (_session.dropped_frames() > 0) {
            text = tr("丢帧 %1").arg(_session.dropped_frames());
        }
    }
    // Setting the same text again is skipped; the colour is applied on every refresh.
    if (this->text() != text) setText(text);
    set_color(this, colour);
}
