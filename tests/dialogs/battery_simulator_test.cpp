/*
 * Tests the battery simulation page: reading voltage-over-SOC model files, listing models by name,
 * previewing a model, and a charging run that turns measured energy into a state of charge.
 * BatteryTest builds the main window's form and hands its battery widgets to a BatterySimulator.
 * It replaces the power output with counters and a settable energy value, so tests call
 * func_bat_sim step by step instead of waiting for its timer. Model files go into a per-process
 * temporary directory that is removed on tear-down.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "support/event_loop.h"
#include "ui_mainwindow.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/main_window/battery_model.h"
#include "vesk_gui/main_window/battery_simulator.h"

namespace {

class BatteryTest : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = std::filesystem::temp_directory_path() / ("quarn-battery-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir);
        ui.setupUi(&window);
        BatterySimulator::Output output;
        output.energy = [this] { return energy; };
        // when_stable is called at once, so the run starts within the click that requests it.
        output.switch_on = [this](std::function<void()> when_stable) {
            ++switched_on;
            when_stable();
        };
        output.switch_off = [this] { ++switched_off; };
        // The battery page of the main window's form, as the window hands it over.
        const BatterySimulator::Page page{ui.scrollAreaBatSim, ui.comboBatSimCurve, ui.spinBoxBatSimCurrent,
                                          ui.spinBoxBatSimStop, ui.spinBoxBatSimLoopFreq, ui.spinBoxBatSimCap,
                                          ui.spinBoxBatSimRes, ui.spinBoxBatSimCells, ui.btnBatSim,
                                          ui.btnBatSimLoad, ui.btnBatSimPreview, ui.labelBatSimTime};
        simulator = std::make_unique<BatterySimulator>(page, output, &window);
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }

    std::filesystem::path write(const std::string& name, const std::string& text) {
        const auto path = _dir / name;
        std::ofstream(path) << text;
        return path;
    }

    QMainWindow window;
    Ui_MainWindow ui;
    std::unique_ptr<BatterySimulator> simulator;
    double energy = 1000.0;  // the counter never starts at 0 in a running application
    int switched_on = 0;
    int switched_off = 0;
    std::filesystem::path _dir;
};

}  // namespace

TEST_F(BatteryTest, ModelFilesFollowTheirFormatRules) {
    // The first row is a header. Lines starting with #, blank lines and a trailing # note are
    // ignored, and fields are trimmed. Rows must have as many columns as the header, and only the
    // first two columns are kept.
    const auto good = read_battery_model(write("Good.csv", "SOC,V,extra\n# comment line\n0, 3.0 ,1\n\n50,3.7,2 # note\n100,4.2,3\n"));
    EXPECT_EQ(good.soc, std::vector<double>({0, 50, 100}));
    EXPECT_EQ(good.voltage, std::vector<double>({3.0, 3.7, 4.2}));
    // CR LF line ends are read like LF.
    EXPECT_EQ(read_battery_model(write("crlf.csv", "h\r\n0,3\r\n100,4\r\n")).voltage, std::vector<double>({3, 4}));

    // Each bad file must be refused with a message that contains the file name and the given text.
    // The cases cover a non-number, a single data row, a column count that differs from the
    // header, one column, falling and repeated SOC, nan, and an empty field.
    const struct {
        const char* text;
        const char* needle;  // part of the message the user sees
    } bad[] = {
        {"SOC,V\n0,3.0\n50,abc\n", "第 3 行"},
        {"SOC,V\n0,3.0\n", "至少需要两行数据"},
        {"SOC,V\n0,3.0\n50,3.5,1\n", "有 3 列"},
        {"SOC,V\n0\n50\n", "至少需要两列"},
        {"SOC,V\n50,3.0\n40,3.5\n", "SOC 必须递增"},
        {"SOC,V\n0,3.0\n0,3.5\n", "SOC 必须递增"},
        {"SOC,V\n0,3.0\n50,nan\n", "nan"},
        {"SOC,V\n0,3.0\n50,\n", "第 3 行"},
    };
    for (const auto& c : bad) {
        try {
            read_battery_model(write("bad.csv", c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const BatteryModelError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.needle))) << e.what();
            EXPECT_TRUE(e.message().contains("bad.csv")) << e.what();
        }
    }
    // A file that does not exist raises the same error type.
    EXPECT_THROW(read_battery_model(_dir / "missing.csv"), BatteryModelError);
}

TEST(BatteryModel, ExampleIsALithiumIonCurve) {
    // voltage_at interpolates on the model; these checks fix its ends at 3.0 and 4.2 V and require
    // strictly rising voltages.
    const BatteryModel model = read_battery_model(QUARN_SOURCE_DIR "/resources/Li-ion.csv");
    EXPECT_DOUBLE_EQ(model.voltage_at(0), 3.0);
    EXPECT_DOUBLE_EQ(model.voltage_at(100), 4.2);
    for (std::size_t i = 1; i < model.voltage.size(); ++i) EXPECT_GT(model.voltage[i], model.voltage[i - 1]);
    // The plateau: 20 % to 60 % spans less than 0.2 V, the steep ends far more per percent.
    EXPECT_LT(model.voltage_at(60) - model.voltage_at(20), 0.2);
    EXPECT_GT(model.voltage_at(5) - model.voltage_at(0), 0.3);
}

TEST_F(BatteryTest, LoadingListsOneEntryPerNameAndRefusedFilesChangeNothing) {
    simulator->load_battery_model(write("Pack.csv", "h\n0,3\n100,4\n"));
    simulator->load_battery_model(write("Other.csv", "h\n0,3\n100,4\n"));
    const auto replaced = _dir / "again";
    std::filesystem::create_directories(replaced);
    std::ofstream(replaced / "Pack.csv") << "h\n0,2\n100,5\n";
    // Models are keyed by file name without .csv, so a second Pack.csv from another folder
    // replaces the first one's data instead of adding an entry.
    simulator->load_battery_model(replaced / "Pack.csv");
    EXPECT_EQ(ui.comboBatSimCurve->count(), 2);
    EXPECT_EQ(ui.comboBatSimCurve->currentText(), "Pack");
    EXPECT_EQ(simulator->_battery_models["Pack"].voltage, std::vector<double>({2, 5}));

    QString shown;
    // Answers the error box the user would see and keeps its text.
    on_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<CustomMessageBox*>(modal);
        shown = box->messageLabel->text();
        box->accept();
    });
    // A refused file is reported in a message box and leaves the list and the model map unchanged.
    simulator->load_user_model(write("Broken.csv", "h\n0,3\n"));
    EXPECT_TRUE(shown.contains("Broken.csv"));
    EXPECT_EQ(ui.comboBatSimCurve->count(), 2);
    EXPECT_FALSE(simulator->_battery_models.contains("Broken"));

    // The example model at start-up fails quietly.
    simulator->load_example_model(_dir / "Li-ion.csv");
    EXPECT_EQ(ui.comboBatSimCurve->count(), 2);
}

// The preview resamples SOC 0 to 100 in 0.1 steps, 1001 points, interpolating between model points
// and holding the end voltages outside the model's range. The signal also carries axis names,
// units, a title and a flag.
TEST_F(BatteryTest, PreviewResamplesAndHoldsTheEndsFlat) {
    simulator->load_battery_model(write("Mid.csv", "h\n10,3.2\n50,3.7\n90,4.1\n"));
    QSignalSpy shown(simulator.get(), &BatterySimulator::display_data_signal);
    ui.btnBatSimPreview->click();
    ASSERT_EQ(shown.count(), 1);
    const auto x = shown[0][0].value<QList<double>>();
    const auto y = shown[0][1].value<QList<double>>();
    ASSERT_EQ(x.size(), 1001);
    EXPECT_DOUBLE_EQ(x[0], 0);
    EXPECT_DOUBLE_EQ(x[1], 0.1);
    EXPECT_DOUBLE_EQ(x[1000], 100);
    EXPECT_DOUBLE_EQ(y[0], 3.2);     // below the model: its first voltage
    EXPECT_DOUBLE_EQ(y[50], 3.2);    // SOC 5
    EXPECT_DOUBLE_EQ(y[300], 3.45);  // SOC 30, halfway between 10 % and 50 %
    EXPECT_DOUBLE_EQ(y[950], 4.1);   // above the model: its last voltage
    EXPECT_EQ(shown[0][2].toString(), "SOC");
    EXPECT_EQ(shown[0][3].toString(), "电压");
    EXPECT_EQ(shown[0][4].toString(), "%");
    EXPECT_EQ(shown[0][5].toString(), "V");
    EXPECT_EQ(shown[0][6].toString(), "Mid 电压-SOC (荷电状态) 曲线");
    EXPECT_TRUE(shown[0][7].toBool());
}

// With 2 cells and capacity 10 the run totals 72000. Used and stop energy are 80 % and 20 % of
// that, so charging from 20 % to 80 % takes 60 %, 43200 J. Energy is counted from the counter's
// value at start, 1000.
TEST_F(BatteryTest, PackChargesByMeasuredEnergyAndStopsAtTheTarget) {
    simulator->load_battery_model(write("Li.csv", "h\n0,3.0\n100,4.2\n"));
    ui.spinBoxBatSimCells->setValue(2);
    ui.spinBoxBatSimCap->setValue(10);
    ui.spinBoxBatSimCurrent->setValue(20);
    ui.spinBoxBatSimStop->setValue(80);
    ui.spinBoxBatSimLoopFreq->setValue(80);
    QSignalSpy shown(simulator.get(), &BatterySimulator::display_data_signal);
    QSignalSpy marked(simulator.get(), &BatterySimulator::highlight_point_signal);

    ui.btnBatSim->click();
    EXPECT_EQ(switched_on, 1);
    EXPECT_TRUE(simulator->running());
    EXPECT_EQ(simulator->func_bat_sim_timer->interval(), 12);  // 12.5 ms, halves to even
    EXPECT_DOUBLE_EQ(simulator->_bat_sim_total_energy, 72000);
    EXPECT_DOUBLE_EQ(simulator->_bat_sim_used_energy, 57600);
    EXPECT_DOUBLE_EQ(simulator->_bat_sim_stop_energy, 14400);
    EXPECT_EQ(ui.btnBatSim->text(), "点击关闭功能");
    EXPECT_EQ(ui.labelBatSimTime->text(), "充电时间: 00:00:00");
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].value<QList<double>>().size(), 2);  // the model's own points
    EXPECT_EQ(shown[0][6].toString(), "Li 电池模拟实时曲线");
    // Fields locked while running, except preview, start button and the integer cell count.
    EXPECT_FALSE(ui.spinBoxBatSimCap->isEnabled());
    EXPECT_FALSE(ui.comboBatSimCurve->isEnabled());
    EXPECT_FALSE(ui.btnBatSimLoad->isEnabled());
    EXPECT_TRUE(ui.btnBatSimPreview->isEnabled());
    EXPECT_TRUE(ui.spinBoxBatSimCells->isEnabled());
    EXPECT_TRUE(ui.btnBatSim->isEnabled());

    // No energy: the SOC stays.
    simulator->func_bat_sim();
    // spinBoxBatSimCurrent shows the running SOC, still 20 while no energy has been delivered.
    EXPECT_DOUBLE_EQ(ui.spinBoxBatSimCurrent->value(), 20.0);
    // 21600 J of 43200 delivered: 50 % and 3.6 V on the model.
    energy += 21600;
    // 21600 of 72000 is 30 %, so 20 % + 30 % = 50 %, and the linear 3.0 to 4.2 V model gives 3.6 V
    // there.
    simulator->func_bat_sim();
    EXPECT_DOUBLE_EQ(ui.spinBoxBatSimCurrent->value(), 50.0);
    EXPECT_DOUBLE_EQ(marked.last()[0].toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(marked.last()[1].toDouble(), 3.6);
    // One joule short of 43200 keeps the run going and the output on.
    energy += 21599;
    simulator->func_bat_sim();
    EXPECT_TRUE(simulator->running());
    EXPECT_EQ(switched_off, 0);
    energy += 1;  // 43200 J in all: the target
    simulator->func_bat_sim();
    EXPECT_FALSE(simulator->running());
    EXPECT_EQ(switched_off, 1);
    EXPECT_DOUBLE_EQ(ui.spinBoxBatSimCurrent->value(), 80.0);
    EXPECT_EQ(ui.btnBatSim->text(), "点击开启功能");
    EXPECT_TRUE(ui.spinBoxBatSimCap->isEnabled());
}

// With the stop SOC equal to the start SOC, the very first step reaches the target and switches
// the output off.
TEST_F(BatteryTest, TargetNotAboveStartStopsAtTheFirstStep) {
    simulator->load_battery_model(write("Li.csv", "h\n0,3.0\n100,4.2\n"));
    ui.spinBoxBatSimCurrent->setValue(50);
    ui.spinBoxBatSimStop->setValue(50);
    ui.btnBatSim->click();
    simulator->func_bat_sim();
    EXPECT_FALSE(simulator->running());
    EXPECT_EQ(switched_off, 1);

    // Without a model nothing starts.
    ui.comboBatSimCurve->clear();
    ui.btnBatSim->click();
    EXPECT_FALSE(simulator->running());
    EXPECT_EQ(switched_on, 1);
}

// The step interval is 1000 divided by the rate, rounded half to even: 33.3 gives 33, 12.5 gives
// 12. Charge time is whole seconds as HH:MM:SS with the fraction dropped (3725.9 gives 01:02:05),
// and hours wrap at 24, so 25 h shows 01:00:00.
TEST(BatterySimulator, StepIntervalAndChargeTimeText) {
    EXPECT_EQ(BatterySimulator::step_interval_ms(30), 33);
    EXPECT_EQ(BatterySimulator::step_interval_ms(80), 12);
    EXPECT_EQ(BatterySimulator::step_interval_ms(1), 1000);
    EXPECT_EQ(BatterySimulator::charge_time_text(0), "00:00:00");
    EXPECT_EQ(BatterySimulator::charge_time_text(3725.9), "01:02:05");
    EXPECT_EQ(BatterySimulator::charge_time_text(25 * 3600), "01:00:00");
}
