/*
 * Edits the display and measurement settings held in the global `setting` object through the
 * DialogGraphics form. show loads every stored value into the widgets with initValues. After that,
 * each widget's slot writes its value straight into `setting`; the chart rate, readout rate, data
 * length, interpolation and packet lane slots also emit a signal so listeners apply the change at
 * once. A new data length is checked with RealtimeData::capacity_problem before it is accepted.
 * The close button copies every widget into `setting` once more and writes the settings file,
 * which reports a failure instead of throwing.
 */
#include "vesk_gui/dialogs/vesk_graphics.h"

#include <QCoreApplication>

#include "logging/log.h"
#include "ui_graphics.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/plot_options.h"
#include "vesk_gui/shell/settings_save.h"
#include "vesk_gui/shell/theme.h"
#include "vesk_gui/shell/unavailable_controls.h"
#include "vesk_gui/shell/window_helpers.h"

namespace {

// The dialog's own texts share the form's context with the texts of its .ui file.
struct FormText {
    Q_DECLARE_TR_FUNCTIONS(DialogGraphics)
};

// These are the combo indices of the two built-in themes. The constructor appends custom palette
// names after them, so any index of 2 or more names a custom theme by its text.
constexpr int THEME_DARK = 0;
constexpr int THEME_LIGHT = 1;

}  // namespace

VeskGraphics::VeskGraphics(QWidget* parent) : FramelessDialog(parent), ui(new Ui::DialogGraphics) {
    ui->setupUi(this);
    title_bar = install_dialog_title_bar(this, FormText::tr("图形设置"));

    // Without OpenGL support the box is disabled and cleared here, so the user cannot tick it.
    if (!setting.opengl_available) {
        ui->checkBoxOpenGL->setEnabled(false);
        ui->checkBoxOpenGL->setChecked(false);
    }
    mark_unavailable({ui->spinDisplayLength}, FormText::tr("实时图表按时间窗口显示, 不使用此值"));
    mark_unavailable({ui->comboInput}, FormText::tr("本程序的数字字段不使用此选项"));
    mark_unavailable({ui->spinCaliVk_2, ui->spinCaliVb_2, ui->spinCaliIk_2, ui->spinCaliIb_2},
                     FormText::tr("预留的校准参数, 不参与计算"));
    // Custom names follow the two built-in entries in the order custom_theme_names returns them;
    // on_comboTheme_currentIndexChanged applies any of them by its text.
    for (const std::string& name : setting.custom_theme_names())
        ui->comboTheme->addItem(QString::fromStdString(name));
}

VeskGraphics::~VeskGraphics() { delete ui; }

void VeskGraphics::show() {
    // The values are loaded before the dialog appears, so it opens showing the current settings.
    // title_bar is raised last so it stays above the form's own widgets.
    initValues();
    center_window(this);
    FramelessDialog::show();
    title_bar->raise();
}

void VeskGraphics::initValues() {
    ui->spinMaxFps->setValue(setting.graph_max_fps);
    ui->spinStateFps->setValue(setting.state_fps);
    // data_pts is a long long and the box holds an int, so the value is clamped to the box's
    // maximum before the cast. For example, a stored 5,000,000 with a maximum of 2,000,000 shows
    // as 2,000,000.
    ui->spinDataLength->setValue(static_cast<int>(std::min<long long>(setting.data_pts, ui->spinDataLength->maximum())));
    // The display length may not exceed the recorded length. Its maximum is therefore set from the
    // data box first, and the display value is clamped against it next; in the other order it
    // would be clamped against the old maximum.
    ui->spinDisplayLength->setMaximum(ui->spinDataLength->value());
    ui->spinDisplayLength->setValue(static_cast<int>(std::min<long long>(setting.display_pts, ui->spinDisplayLength->maximum())));
    ui->comboInterp->setCurrentIndex(setting.interp);
    ui->spinStateVThres->setValue(setting.v_threshold);
    ui->spinStateIThres->setValue(setting.i_threshold);
    ui->checkBoxUseCali->setChecked(setting.use_cali);
    ui->spinCaliVk->setValue(setting.v_cali_k);
    ui->spinCaliVb->setValue(setting.v_cali_b);
    ui->spinCaliIk->setValue(setting.i_cali_k);
    ui->spinCaliIb->setValue(setting.i_cali_b);
    ui->checkBoxAntialias->setChecked(setting.antialias);
    ui->checkBoxOpenGL->setChecked(setting.opengl);
    ui->checkBoxPacketLane->setChecked(setting.packet_lane);
    // Dark and light use the fixed indices. Any other name is looked up among the custom entries,
    // and std::max turns findText's -1 for a missing name into 0, so the box shows dark.
    int theme = THEME_DARK;
    if (setting.theme == Setting::LIGHT) theme = THEME_LIGHT;
    else if (setting.theme != Setting::DARK)
        // A palette that is gone from the file was applied with the dark look; the box says so.
        theme = std::max(THEME_DARK, ui->comboTheme->findText(QString::fromStdString(setting.theme)));
    ui->comboTheme->setCurrentIndex(theme);
    // Index 0 means bitadjust on and index 1 means off; on_comboInput_currentIndexChanged and
    // on_btnClose_clicked use the same mapping.
    ui->comboInput->setCurrentIndex(setting.bitadjust ? 0 : 1);
}

void VeskGraphics::on_comboInput_currentIndexChanged(int index) { setting.bitadjust = index == 0; }

void VeskGraphics::on_comboTheme_currentIndexChanged(int index) {
    // A negative index arrives while the box is empty or being cleared, and no theme is set for
    // it.
    if (index < 0) return;
    if (index == THEME_DARK) set_theme(Setting::DARK);
    else if (index == THEME_LIGHT) set_theme(Setting::LIGHT);
    else set_theme(ui->comboTheme->itemText(index));
}

void VeskGraphics::on_checkBoxAntialias_stateChanged(int state) {
    setting.antialias = state == Qt::Checked;
    // The flag is written first, so update_plot_setting runs after the new value is in `setting`.
    update_plot_setting();
}

void VeskGraphics::on_checkBoxOpenGL_stateChanged(int state) {
    setting.opengl = state == Qt::Checked;
    update_plot_setting();
}

void VeskGraphics::on_checkBoxPacketLane_toggled(bool checked) {
    setting.packet_lane = checked;
    emit packet_lane_sig(checked);
}

void VeskGraphics::on_spinMaxFps_valueChanged(double value) {
    setting.graph_max_fps = value;
    emit set_max_fps_sig(value);
}

void VeskGraphics::on_spinStateFps_valueChanged(double value) {
    setting.state_fps = value;
    emit state_fps_sig(value);
}

// This runs on editingFinished rather than on every value change, so the capacity check and
// set_data_len_sig happen once per edit. An unchanged value returns without emitting anything.
void VeskGraphics::on_spinDataLength_editingFinished() {
    const long long points = ui->spinDataLength->value();
    if (points == setting.data_pts) return;
    // A length the machine cannot hold is refused here, before anything changes.
    if (const auto problem = RealtimeData::capacity_problem(points)) {
        // On refusal the box is put back to the stored data_pts, no signal is emitted, and the
        // returned reason is shown to the user.
        LOG_WARNING("Data length {} refused: {}", points, *problem);
        ui->spinDataLength->setValue(static_cast<int>(setting.data_pts));
        CustomMessageBox(this, FormText::tr("记录点数"), QString::fromStdString(*problem));
        return;
    }
    setting.data_pts = points;
    emit set_data_len_sig(points);
    // Once a length is accepted, the display-length maximum follows it, which keeps the displayed
    // length within the recorded length.
    ui->spinDisplayLength->setMaximum(static_cast<int>(points));
}

// The display length is taken only when editing ends, and no signal is emitted for it.
void VeskGraphics::on_spinDisplayLength_editingFinished() { setting.display_pts = ui->spinDisplayLength->value(); }

void VeskGraphics::on_comboInterp_currentIndexChanged(int index) {
    setting.interp = index;
    emit set_interp_sig(index);
}

// Thresholds and calibration values are only stored in `setting`; no signal announces them.
void VeskGraphics::on_spinStateVThres_valueChanged(double value) { setting.v_threshold = value; }
void VeskGraphics::on_spinStateIThres_valueChanged(double value) { setting.i_threshold = value; }
void VeskGraphics::on_spinCaliVk_valueChanged(double value) { setting.v_cali_k = value; }
void VeskGraphics::on_spinCaliVb_valueChanged(double value) { setting.v_cali_b = value; }
void VeskGraphics::on_spinCaliIk_valueChanged(double value) { setting.i_cali_k = value; }
void VeskGraphics::on_spinCaliIb_valueChanged(double value) { setting.i_cali_b = value; }

void VeskGraphics::on_checkBoxUseCali_stateChanged(int state) { setting.use_cali = state == Qt::Checked; }

void VeskGraphics::on_btnClose_clicked() {
    // Every widget is copied into `setting` again, including the ones the slots already wrote, so
    // the saved file holds exactly what the form shows.
    setting.graph_max_fps = ui->spinMaxFps->value();
    setting.state_fps = ui->spinStateFps->value();
    setting.data_pts = ui->spinDataLength->value();
    setting.display_pts = ui->spinDisplayLength->value();
    setting.interp = ui->comboInterp->currentIndex();
    setting.v_threshold = ui->spinStateVThres->value();
    setting.i_threshold = ui->spinStateIThres->value();
    setting.use_cali = ui->checkBoxUseCali->isChecked();
    setting.v_cali_k = ui->spinCaliVk->value();
    setting.v_cali_b = ui->spinCaliVb->value();
    setting.i_cali_k = ui->spinCaliIk->value();
    setting.i_cali_b = ui->spinCaliIb->value();
    setting.antialias = ui->checkBoxAntialias->isChecked();
    setting.opengl = ui->checkBoxOpenGL->isChecked();
    setting.packet_lane = ui->checkBoxPacketLane->isChecked();
    setting.bitadjust = ui->comboInput->currentIndex() == 0;
    save_settings_or_report(this);
    close();
}
