/*
 * Runs the battery-simulation page: it loads voltage-over-SOC models by name, previews them, and
 * simulates charging a pack from the output's measured energy. Start copies the chosen model and
 * the page values into the _bat_sim_ fields and asks the Output to switch on. The timer starts
 * only when the switch-on callback runs. Each tick takes the energy delivered since the previous
 * tick off the energy still missing, updates the page's SOC and the highlighted point, and
 * switches the output off and stops once the target SOC is reached.
 */
#include "vesk_gui/main_window/battery_simulator.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <utility>

#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/realtime_data.h"

namespace {

// Multiplying the per-cell capacity in Wh by this constant and by the cell count gives the pack
// energy in joules.
constexpr double WH_TO_J = 3600.0;

QList<double> to_list(const std::vector<double>& values) { return QList<double>(values.begin(), values.end()); }

}  // namespace

BatterySimulator::BatterySimulator(const Page& page, Output output, QWidget* window)
    : QObject(window), _page(page), _output(std::move(output)), _window(window) {
    func_bat_sim_timer = new QTimer(this);
    // A precise timer keeps ticks close to the interval derived from the step-rate field.
    func_bat_sim_timer->setTimerType(Qt::PreciseTimer);
    connect(func_bat_sim_timer, &QTimer::timeout, this, &BatterySimulator::func_bat_sim);
    connect(_page.start, &QPushButton::clicked, this, &BatterySimulator::on_btnBatSim_clicked);
    connect(_page.load, &QPushButton::clicked, this, &BatterySimulator::on_btnBatSimLoad_clicked);
    connect(_page.preview, &QPushButton::clicked, this, &BatterySimulator::on_btnBatSimPreview_clicked);
}

void BatterySimulator::load_battery_model(const std::filesystem::path& file) {
    BatteryModel model = read_battery_model(file);
    const QString name = battery_model_name(file);
    // insert replaces any model with the same name, so reloading a file with the same stem
    // overwrites the earlier curve while the combo box keeps a single entry for it.
    _battery_models.insert(name, std::move(model));
    if (_page.curve->findText(name) < 0) _page.curve->addItem(name);
    _page.curve->setCurrentText(name);
    LOG_INFO("Battery model {} loaded from {}", name.toStdString(), file.string());
}

void BatterySimulator::load_example_model(const std::filesystem::path& file) {
    // Only BatteryModelError is caught. An example file's error is just logged, while
    // load_user_model also shows the message to the user.
    try {
        load_battery_model(file);
    } catch (const BatteryModelError& e) {
        LOG_WARNING("The example battery model was not loaded: {}", e.what());
    }
}

void BatterySimulator::load_user_model(const std::filesystem::path& file) {
    try {
        load_battery_model(file);
    } catch (const BatteryModelError& e) {
        LOG_ERROR("Battery model refused: {}", e.what());
        CustomMessageBox(_window, tr("无法加载电池曲线"), e.message());
    }
}

void BatterySimulator::on_btnBatSimLoad_clicked() {
    const QString file = QFileDialog::getOpenFileName(_window, tr("打开"), QDir::currentPath(), tr("CSV文件 (*.csv)"));
    if (file.isEmpty()) return;
    load_user_model(file.toStdString());
}

void BatterySimulator::on_btnBatSimPreview_clicked() {
    const QString name = _page.curve->currentText();
    const auto model = _battery_models.constFind(name);
    // A listed name with no loaded model does nothing; _start behaves the same way.
    if (model == _battery_models.cend()) return;
    _show_model(model->resampled(), tr("%1 电压-SOC (荷电状态) 曲线").arg(name));
}

void BatterySimulator::_show_model(const BatteryModel& points, const QString& title) {
    emit display_data_signal(to_list(points.soc), to_list(points.voltage), "SOC", tr("电压"), "%", "V", title, true);
}

void BatterySimulator::on_btnBatSim_clicked() {
    if (running()) stop();
    else _start();
}

void BatterySimulator::_start() {
    const QString name = _page.curve->currentText();
    const auto model = _battery_models.constFind(name);
    if (model == _battery_models.cend()) return;
    // The model is copied, so the running simulation keeps its curve even if a file with the same
    // name is loaded meanwhile.
    _bat_sim_model = *model;
    _bat_sim_cells = _page.cells->value();
    // For example, 3.2 Wh per cell and 4 cells give 46080 J. Starting at SOC 20 with a target of
    // 80 then gives 36864 J used and a stop at 9216 J.
    _bat_sim_total_energy = _page.capacity->value() * WH_TO_J * _bat_sim_cells;
    // E x (100 - SOC) / 100 rather than (1 - SOC / 100) x E: whole percentages of a whole capacity
    // stay exact, so the target is met by exactly the energy it takes.
    _bat_sim_used_energy = _bat_sim_total_energy * (100 - _page.soc->value()) / 100;
    _bat_sim_stop_energy = _bat_sim_total_energy * (100 - _page.target_soc->value()) / 100;
    _bat_sim_internal_r = _page.resistance->value() / 1000;
    LOG_INFO("Battery simulation of {}: {} cells, E={} J, U={} J, stop at U<={} J", name.toStdString(),
             _bat_sim_cells, _bat_sim_total_energy, _bat_sim_used_energy, _bat_sim_stop_energy);

    _page.charge_time->setText(tr("等待输出电流..."));
    _page.start->setText(tr("点击关闭功能"));
    set_batsim_widget_enabled(false);
    _show_model(*model, tr("%1 电池模拟实时曲线").arg(name));

    // The rate is rounded to whole milliseconds, for example 3 Hz gives 333 ms.
    const int interval = step_interval_ms(_page.step_rate->value());
    // The flag is set before switch_on, so a stop arriving before the callback clears it and the
    // callback then starts nothing.
    _waiting_for_output = true;
    _output.switch_on([this, interval] {
        // Stopped while waiting: nothing is counted.
        if (!std::exchange(_waiting_for_output, false)) return;
        // Energy counts from here: what flowed before the output was confirmed charged nothing.
        _bat_sim_last_e_temp = _output.energy();
        _bat_sim_start_time = monotonic_seconds();
        _page.charge_time->setText(tr("充电时间: ") + charge_time_text(0));
        func_bat_sim_timer->start(interval);
    });
}

void BatterySimulator::stop() {
    // Only the waiting flag and the timer are stopped here; func_bat_sim switches the output off
    // itself before calling stop when the target is reached.
    _waiting_for_output = false;
    func_bat_sim_timer->stop();
    set_batsim_widget_enabled(true);
    _page.start->setText(tr("点击开启功能"));
}

void BatterySimulator::func_bat_sim() {
    const double added = _output.energy() - _bat_sim_last_e_temp;
    // The baseline advances by exactly the amount counted, which leaves it equal to the energy
    // value just read.
    _bat_sim_last_e_temp += added;
    _bat_sim_used_energy -= added;  // energy delivered to the load charges the pack
    // Reaching the stop energy switches off and stops the timer, but this tick still runs to the
    // end, so the final SOC and point are shown.
    if (_bat_sim_used_energy <= _bat_sim_stop_energy) {
        LOG_INFO("Battery simulation reached its target");
        _output.switch_off();
        stop();
    }
    // Clamping the used energy at 0 keeps the SOC at or below 100; for example, E = 46080 J and U
    // = 9216 J give SOC 80.
    if (_bat_sim_used_energy < 0) _bat_sim_used_energy = 0;
    const double soc = (_bat_sim_total_energy - _bat_sim_used_energy) / _bat_sim_total_energy * 100;
    _page.soc->setValue(soc);
    emit highlight_point_signal(soc, _bat_sim_model.voltage_at(soc));
    _page.charge_time->setText(tr("充电时间: ") + charge_time_text(monotonic_seconds() - _bat_sim_start_time));
}

void BatterySimulator::set_batsim_widget_enabled(bool enabled) {
    QScrollArea* area = _page.settings;
    // Every push button in the settings area except preview is toggled, along with the double spin
    // boxes and combo boxes, so the curve can still be previewed during a run.
    for (QPushButton* button : area->findChildren<QPushButton*>())
        if (button != _page.preview) button->setEnabled(enabled);
    for (QDoubleSpinBox* field : area->findChildren<QDoubleSpinBox*>()) field->setEnabled(enabled);
    for (QComboBox* box : area->findChildren<QComboBox*>()) box->setEnabled(enabled);
}

// Converts a rate in Hz to the nearest whole millisecond, for example 7 Hz gives 142.857, which
// rounds to 143.
int BatterySimulator::step_interval_ms(double rate_hz) { return static_cast<int>(std::nearbyint(1000.0 / rate_hz)); }

QString BatterySimulator::charge_time_text(double seconds) {
    // Negative times show as zero and the count wraps every 86400 s, so the hours stay between 0
    // and 23. For example, 3725.9 s floors to 3725 and prints 01:02:05.
    const long long whole = static_cast<long long>(std::floor(std::max(seconds, 0.0))) % 86400;
    return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}
