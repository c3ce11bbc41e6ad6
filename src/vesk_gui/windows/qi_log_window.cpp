#include "vesk_gui/windows/qi_log_window.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "controller/quarn_protocol.h"
#include "storage/replace_file.h"
#include "vesk_gui/shell/device_text_translator.h"
#include "vesk_gui/shell/window_helpers.h"

namespace {

// The codec writes "<time stamp>-> <bytes>" for ASK and "<time stamp><- <bytes>" for FSK. Splits at
// the first `arrow` (the blank after it is optional); false when the line has none.
bool split_packet_line(const QString& line, QLatin1String arrow, QString& stamp, QString& packet) {
    const qsizetype at = line.indexOf(arrow);
    if (at < 0) return false;
    stamp = line.left(at);
    packet = line.mid(at + arrow.size());
    if (packet.startsWith(' ')) packet.remove(0, 1);
    return true;
}

}  // namespace

QiLogWindow::QiLogWindow(DeviceSource device, QWidget* parent) : FramelessWindow(parent), _device(std::move(device)) {
    setWindowTitle(tr("Qi协议分析仪日志"));
    title_bar = new CustomTitleBar(this, tr("Qi协议分析仪日志"));
    title_bar->set_double_click_maximize_enabled(false);
    setTitleBar(title_bar);

    auto* layout = new QVBoxLayout(this);
    auto* title_space = new QLabel(this);  // keeps the content clear of the title bar
    title_space->setFixedHeight(25);
    layout->addWidget(title_space);

    auto* tools = new QHBoxLayout;
    btn_clear = new QPushButton(tr("清空日志"), this);
    btn_save = new QPushButton(tr("保存日志"), this);
    checkbox_auto_scroll = new QCheckBox(tr("自动滚动"), this);
    checkbox_auto_scroll->setChecked(true);
    btn_start_protocol = new QPushButton(tr("开启协议分析"), this);
    tools->addWidget(btn_clear);
    tools->addWidget(btn_save);
    tools->addWidget(checkbox_auto_scroll);
    tools->addWidget(btn_start_protocol);
    tools->addStretch();
    layout->addLayout(tools);

    log_text = new QiLogView(this);
    log_text->setObjectName("log_text");
    log_text->setAccessibleName(tr("协议日志"));
    log_text->setStyleSheet("QAbstractScrollArea#log_text { background-color: #1e1e1e; color: #ffffff;"
                            " border: 1px solid #3c3c3c; }");
    layout->addWidget(log_text, 1);

    auto* status = new QHBoxLayout;
    status_label = new QLabel(tr("准备就绪"), this);
    line_count_label = new QLabel(tr("行数: ") + "0", this);
    status->addWidget(status_label);
    status->addStretch();
    status->addWidget(line_count_label);
    layout->addLayout(status);

    connect(btn_clear, &QPushButton::clicked, this, &QiLogWindow::clear_log);
    connect(btn_save, &QPushButton::clicked, this, &QiLogWindow::save_log);
    connect(btn_start_protocol, &QPushButton::clicked, this, &QiLogWindow::toggle_protocol_analysis);
    connect(checkbox_auto_scroll, &QCheckBox::toggled, log_text, &QiLogView::set_auto_scroll);
    // The counter follows the view's batches: one label update per screen refresh.
    connect(log_text, &QiLogView::lines_shown, this,
            [this] { line_count_label->setText(tr("行数: ") + QString::number(log_lines)); });

    add_log(tr("Qi协议分析仪日志启动"));
}

void QiLogWindow::show_log_window() {
    if (isVisible()) {
        activateWindow();
        raise();
        return;
    }
    show();
    center_window(this, 800, 600);
    add_log(tr("Qi协议分析仪启动"));
    add_log(tr("点击'开启协议分析'按钮开始实时分析"));
}

void QiLogWindow::add_log(const QString& message, const QString& level) {
    _add_log_with_timestamp(message, level, QString::fromStdString(packet_timestamp()));
}

void QiLogWindow::_add_log_with_timestamp(const QString& message, const QString& level, const QString& timestamp) {
    log_text->append(timestamp, level, message);
    ++log_lines;
}

void QiLogWindow::on_protocol_data(const std::string& line) {
    try {
        const QString text = QString::fromStdString(line);
        QString stamp, packet;
        if (split_packet_line(text, QLatin1String("->"), stamp, packet)) {
            _add_log_with_timestamp("RX-> TX: " + packet, "ASK", stamp);
        } else if (split_packet_line(text, QLatin1String("<-"), stamp, packet)) {
            // A packet too short to show comes as the codec's own note in place of its bytes.
            _add_log_with_timestamp("TX-> RX: " + DeviceTextTranslator::translate(packet), "FSK", stamp);
        } else {
            add_log(tr("协议数据: ") + text, "DEBUG");
        }
    } catch (const std::exception& e) {
        add_log(tr("处理协议数据失败: ") + QString::fromUtf8(e.what()), "ERROR");
    }
}

void QiLogWindow::clear_log() {
    log_text->clear();
    log_lines = 0;
    line_count_label->setText(tr("行数: ") + "0");
    add_log(tr("日志已清空"));
}

QString QiLogWindow::proposed_file_name() {
    return "quarn_qi_protocol_log_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss") + ".txt";
}

void QiLogWindow::save_log() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("保存日志"), proposed_file_name(), tr("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty()) return;
    try {
        replace_file_contents(path.toStdString(), log_text->plain_text(TEXT_EOL));
        add_log(tr("日志已保存到: ") + path, "SUCCESS");
        status_label->setText(tr("日志已保存: ") + QFileInfo(path).fileName());
    } catch (const std::exception& e) {
        add_log(tr("保存日志失败: ") + QString::fromUtf8(e.what()), "ERROR");
        status_label->setText(tr("保存失败"));
    }
}

void QiLogWindow::toggle_protocol_analysis() {
    if (protocol_analysis_active) {
        stop_protocol_analysis();
    } else {
        start_protocol_analysis();
    }
}

void QiLogWindow::start_protocol_analysis() {
    try {
        const DeviceHandle device = _device();
        if (!device) {
            add_log(tr("错误: 设备未连接"), "ERROR");
            return;
        }
        add_log(tr("正在开启协议分析..."));
        const std::shared_ptr<Pimlo> controller = device.pimlo();
        if (!controller) {
            // A tester in its bootloader has no packet stream to start.
            add_log(tr("错误: 未找到协议启动方法"), "ERROR");
            return;
        }
        // Callback and flag before the command, so the first packets after it are shown. The
        // controller may outlive the window (process end): the callback checks that it is there.
        controller->quarn_set_output_callback([window = QPointer<QiLogWindow>(this)](const std::string& line) {
            if (window) window->on_protocol_data(line);
        });
        add_log(tr("协议输出回调已设置"), "SUCCESS");
        if (controller->quarn_protocol) {
            controller->quarn_set_updating(true);
            add_log(tr("协议数据更新已启用"), "SUCCESS");
        }
        controller->quarn_start_protocol();
        add_log(tr("协议分析启动命令已发送"), "SUCCESS");
        protocol_analysis_active = true;
        btn_start_protocol->setText(tr("停止协议分析"));
    } catch (const std::exception& e) {
        add_log(tr("启动协议分析失败: ") + QString::fromUtf8(e.what()), "ERROR");
    }
}

void QiLogWindow::stop_protocol_analysis() {
    try {
        const DeviceHandle device = _device();
        if (!device) {
            add_log(tr("错误: 设备未连接"), "ERROR");
            return;
        }
        add_log(tr("正在停止协议分析..."));
        // Nothing goes to the tester: it keeps sending, and the codec drops the packets.
        if (const std::shared_ptr<Pimlo> controller = device.pimlo()) {
            controller->quarn_set_updating(false);
            controller->quarn_set_output_callback(nullptr);
        }
        protocol_analysis_active = false;
        btn_start_protocol->setText(tr("开启协议分析"));
        add_log(tr("协议分析已停止"), "SUCCESS");
    } catch (const std::exception& e) {
        add_log(tr("停止协议分析失败: ") + QString::fromUtf8(e.what()), "ERROR");
    }
}
