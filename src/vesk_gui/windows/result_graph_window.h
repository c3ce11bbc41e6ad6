#pragma once
// Shows one X-Y data set as a curve, optionally with a least-squares polynomial fit of order 1 to 8
// and its error, and marks one point with a cross-hair. The battery simulator shows its charge
// model here and marks the simulated operating point.

#include <QLabel>
#include <QList>
#include <QPen>
#include <QPushButton>
#include <QSpinBox>
#include <QString>

#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"

class QCustomPlot;
class QCPCurve;
class QCPItemStraightLine;

class ResultGraphWindow : public FramelessDialog {
    Q_OBJECT
public:
    static constexpr int MAX_FIT_ORDER = 8;

    explicit ResultGraphWindow(QWidget* parent = nullptr);

    QList<double> x_data;
    QList<double> y_data;
    QString x_label, y_label, x_unit, y_unit, title;
    QPen pen;
    QPen fit_pen;
    QCustomPlot* plot;
    QCPCurve* curve;
    QCPCurve* curve_fit;
    QCPItemStraightLine* vLine = nullptr;
    QCPItemStraightLine* hLine = nullptr;
    QSpinBox* spinBoxFit;
    QLabel* labelFitResult;
    QPushButton* btnXYSwap;
    CustomTitleBar* title_bar;

public slots:
    void showData(const QList<double>& x, const QList<double>& y, const QString& x_label, const QString& y_label,
                  const QString& x_unit, const QString& y_unit, const QString& title, bool no_swap);
    void swapXY();
    void highlightPoint(double x, double y);
    void update_fit_result();

private:
    void _remove_crosshair();
    // Pens and axis colours for the active theme.
    void _apply_colors();
};
