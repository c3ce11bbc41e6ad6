#pragma once
// The display and measurement-processing settings dialog: theme, number-field stepping, chart and
// readout refresh rates, recorded and displayed points, OpenGL and anti-aliasing, readout digits,
// zero thresholds and the linear calibration. Every change is live at once; OK writes the file.

#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"

namespace Ui {
class DialogGraphics;
}

class VeskGraphics : public FramelessDialog {
    Q_OBJECT
public:
    explicit VeskGraphics(QWidget* parent = nullptr);
    ~VeskGraphics() override;

    Ui::DialogGraphics* ui;
    CustomTitleBar* title_bar;

    // Loads the settings into the widgets; every widget whose value changes runs its slot, so the
    // main window hears the current rates and interpolation again.
    void initValues();

signals:
    void set_max_fps_sig(double fps);
    void state_fps_sig(double fps);
    void set_data_len_sig(long long points);
    void set_interp_sig(int index);
    void packet_lane_sig(bool shown);

public slots:
    // initValues, then shows the dialog centred. Deliberately hides QWidget::show: the main
    // window's button opens the dialog through this slot.
    void show();

    void on_comboInput_currentIndexChanged(int index);
    void on_comboTheme_currentIndexChanged(int index);
    void on_checkBoxAntialias_stateChanged(int state);
    void on_checkBoxOpenGL_stateChanged(int state);
    void on_checkBoxPacketLane_toggled(bool checked);
    void on_spinMaxFps_valueChanged(double value);
    void on_spinStateFps_valueChanged(double value);
    void on_spinDataLength_editingFinished();
    void on_spinDisplayLength_editingFinished();
    void on_comboInterp_currentIndexChanged(int index);
    void on_spinStateVThres_valueChanged(double value);
    void on_spinStateIThres_valueChanged(double value);
    void on_spinCaliVk_valueChanged(double value);
    void on_spinCaliVb_valueChanged(double value);
    void on_spinCaliIk_valueChanged(double value);
    void on_spinCaliIb_valueChanged(double value);
    void on_checkBoxUseCali_stateChanged(int state);
    void on_btnClose_clicked();
};
