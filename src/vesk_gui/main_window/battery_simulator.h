#pragma once
// The battery page of the main window: the energy the tester measures charges a virtual pack of
// given capacity and cell count from a start state of charge towards a target; at the target the
// output is switched off. The pack's voltage curve comes from a charge model file and is shown in
// the result graph window with the present operating point marked.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "vesk_gui/main_window/battery_model.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QWidget;

class BatterySimulator : public QObject {
    Q_OBJECT
public:
    // How the simulator meets the tester: the energy delivered so far, and the output switch.
    struct Output {
        std::function<double()> energy;                          // joules since start-up, never reset
        std::function<void(std::function<void()>)> switch_on;   // output on; the action once it is stable
        std::function<void()> switch_off;
    };

    // The battery page's widgets that the simulator reads and drives.
    struct Page {
        QScrollArea* settings;  // its buttons, fields and lists are locked while a simulation runs
        QComboBox* curve;
        QDoubleSpinBox* soc;  // start state of charge, then the running one, %
        QDoubleSpinBox* target_soc;
        QDoubleSpinBox* step_rate;  // Hz
        QDoubleSpinBox* capacity;   // Wh per cell
        QDoubleSpinBox* resistance;  // mΩ per cell
        QSpinBox* cells;
        QPushButton* start;
        QPushButton* load;
        QPushButton* preview;
        QLabel* charge_time;
    };

    // `window` parents the file dialog and message boxes.
    BatterySimulator(const Page& page, Output output, QWidget* window);

    // Reads a model file and lists it under its name, replacing a model of the same name, and
    // selects it. Throws BatteryModelError; nothing is stored then.
    void load_battery_model(const std::filesystem::path& file);
    // The example model beside the program: a missing or broken one is logged and skipped.
    void load_example_model(const std::filesystem::path& file);
    // The same as load_battery_model, telling the user why a file was refused.
    void load_user_model(const std::filesystem::path& file);

    void set_batsim_widget_enabled(bool enabled);
    // Counting, or waiting for the output's current before it counts.
    bool running() const { return _waiting_for_output || func_bat_sim_timer->isActive(); }
    // Stops a simulation as its button does; the output is left as it is.
    void stop();

    // Step timer period for a step rate: 1000 / rate milliseconds, halves rounded to even.
    static int step_interval_ms(double rate_hz);
    // Elapsed seconds as a time of day, "HH:MM:SS" (25 hours read 01:00:00).
    static QString charge_time_text(double seconds);

    QMap<QString, BatteryModel> _battery_models;
    BatteryModel _bat_sim_model;  // the model in use (SOC and voltage arrays)
    int _bat_sim_cells = 1;
    double _bat_sim_total_energy = 0;  // E, J
    double _bat_sim_used_energy = 0;   // U: energy missing from a full pack, J
    double _bat_sim_stop_energy = 0;   // S: U at the target, J
    double _bat_sim_internal_r = 0.0;  // Ω per cell, as entered
    double _bat_sim_last_e_temp = 0;   // energy counter at the last step, J
    double _bat_sim_start_time = 0;    // monotonic seconds
    QTimer* func_bat_sim_timer;

signals:
    void display_data_signal(const QList<double>& x, const QList<double>& y, const QString& x_label,
                             const QString& y_label, const QString& x_unit, const QString& y_unit,
                             const QString& title, bool no_swap);
    void highlight_point_signal(double x, double y);

public slots:
    void on_btnBatSimLoad_clicked();
    void on_btnBatSimPreview_clicked();
    void on_btnBatSim_clicked();
    void func_bat_sim();

private:
    void _start();
    void _show_model(const BatteryModel& points, const QString& title);

    Page _page;
    Output _output;
    bool _waiting_for_output = false;
    QWidget* _window;
};
