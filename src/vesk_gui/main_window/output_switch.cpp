/*
 * Builds a state label and a button in one row and keeps both in step with the device session.
 * _show runs once at construction and again on every output, handle or connection-state change. A
 * click asks the given callback for the opposite of the output state that the session currently
 * shows.
 */
#include "vesk_gui/main_window/output_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/window_helpers.h"

OutputSwitch::OutputSwitch(DeviceSession& session, std::function<void(bool)> switch_output, QWidget* parent)
    : QWidget(parent), _session(session), _switch_output(std::move(switch_output)) {
    setObjectName("outputSwitch");
    _state = new QLabel(this);
    _state->setObjectName("labelOutputState");
    _button = new QPushButton(this);
    _button->setObjectName("btnOutput");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_state, 1);
    row->addWidget(_button, 1);
    connect(_button, &QPushButton::clicked, this, [this] {
        const auto shown = _session.output();
        // An unknown state counts as off, so the click asks to switch the output on.
        _switch_output(!shown.on.value_or(false));
    });
    connect(&_session, &DeviceSession::output_changed, this, &OutputSwitch::_show);
    connect(&_session, &DeviceSession::handle_changed, this, &OutputSwitch::_show);
    connect(&_session, &DeviceSession::connection_state_changed, this, &OutputSwitch::_show);
    _show();
}

void OutputSwitch::_show() {
    const auto shown = _session.output();
    // No known state shows a dash; otherwise the text shows on or off.
    QString text = tr("输出：") + (!shown.on ? QStringLiteral("—") : *shown.on ? tr("开") : tr("关"));
    // The pending note is added only when a state is known but the tester has not yet confirmed
    // it.
    if (shown.on && !shown.confirmed) text += tr("（已发送，待确认）");
    _state->setText(text);
    _state->setToolTip(shown.confirmed ? tr("测试仪随每帧数据报告的输出状态") : tr("最后发送的命令，测试仪尚未报告"));
    const bool confirmed_on = shown.on.value_or(false) && shown.confirmed;
    // Green only for a confirmed on; an on that was sent but not yet confirmed stays uncoloured.
    set_color(_state, confirmed_on ? setting.get_color("general_green") : std::nullopt);

    // Enabled only while the session's api reports pimlo() and the state is Connected.
    const bool live = _session.api().pimlo() && _session.state() == DeviceSession::State::Connected;
    _button->setEnabled(live);
    // The button's text follows the shown state, including one that is still unconfirmed.
    _button->setText(shown.on.value_or(false) ? tr("关闭输出") : tr("打开输出"));
    _button->setToolTip(live ? QString() : tr("请先连接测试仪 (正常模式)"));
}
