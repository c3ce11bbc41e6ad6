/*
 * Asks the tester for its serial number through the session's handle and waits for the reply by
 * polling it every POLL_MS. The constructor wires three things: the button to ask(), the timer to
 * _check_reply(), and the session's handle changes to _follow_session(), which enables the button
 * only while pimlo() has a codec. ask() clears the codec's stored number, sends the query and
 * starts the countdown. _check_reply() stops the timer on the first non-empty number, or when the
 * countdown reaches zero.
 */
#include "vesk_gui/main_window/serial_number_query.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <exception>

#include "logging/log.h"
#include "vesk_gui/core/device_session.h"

namespace {

// With REPLY_WAIT_MS at 1500, this gives 1500 / 50 = 30 checks before the query counts as
// unanswered.
constexpr int POLL_MS = 50;

}  // namespace

SerialNumberQuery::SerialNumberQuery(QAbstractButton* button, QLineEdit* field, DeviceSession& session, QObject* parent)
    : QObject(parent), _button(button), _field(field), _session(session) {
    // The field only displays output: the answer or a status text, never user input.
    _field->setReadOnly(true);
    _poll.setInterval(POLL_MS);
    connect(&_poll, &QTimer::timeout, this, &SerialNumberQuery::_check_reply);
    connect(_button, &QAbstractButton::clicked, this, &SerialNumberQuery::ask);
    connect(&_session, &DeviceSession::handle_changed, this, &SerialNumberQuery::_follow_session);
    // Run once here so the button starts in the right state when the session already holds a
    // handle.
    _follow_session();
}

void SerialNumberQuery::_follow_session() {
    const auto tester = _session.api().pimlo();
    const bool can_ask = tester && tester->codec();
    _button->setEnabled(can_ask);
    _button->setToolTip(can_ask ? tr("向测试仪查询序列号") : tr("请先连接测试仪 (正常模式)"));
    // A running poll stops with the handle, so an old countdown cannot later write its timeout
    // text into the field that was just cleared.
    if (!can_ask) {
        _poll.stop();
        _field->clear();
    }
}

void SerialNumberQuery::ask() {
    const auto tester = _session.api().pimlo();
    // ask() is public, so the check behind the button's enabled state is repeated here.
    if (!tester || !tester->codec()) return;
    // The reply lands in the codec while acquisition reads the port; an old number must not pass
    // for the answer.
    tester->codec()->clear_sn_data();
    try {
        tester->quarn_check_sn();
    } catch (const std::exception& e) {
        LOG_ERROR("Serial-number query not sent: {}", e.what());
        _field->setText(tr("查询未能发送"));
        return;
    }
    _field->setText(tr("查询中..."));
    // Integer division: 1500 / 50 = 30 polls, and the count restarts with each ask().
    _polls_left = REPLY_WAIT_MS / POLL_MS;
    _poll.start();
}

void SerialNumberQuery::_check_reply() {
    const auto tester = _session.api().pimlo();
    // A handle lost between polls reads as no answer, so the countdown still ends the wait.
    const auto answered = tester ? tester->quarn_get_sn_info() : std::nullopt;
    const std::string sn = answered ? answered->sn : std::string();
    if (!sn.empty()) {
        _poll.stop();
        _field->setText(QString::fromStdString(sn));
        LOG_INFO("Tester serial number: {}", sn);
    } else if (--_polls_left <= 0) {
        _poll.stop();
        _field->setText(tr("测试仪未应答"));
        LOG_WARNING("The tester did not answer the serial-number query within {} ms", REPLY_WAIT_MS);
    }
}
