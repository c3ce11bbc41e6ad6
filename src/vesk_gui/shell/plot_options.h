#pragma once
// The drawing options of every plot (anti-aliased curves, OpenGL) from the settings. QCustomPlot
// keeps these per plot, so "global" means: each plot takes them when it is created, and a change
// reaches every plot that exists.

class QCustomPlot;

// Gives one plot the options of `setting.plot_config`; a plot's owner calls it on creation.
void apply_plot_options(QCustomPlot* plot);

// Takes `setting.antialias` and `setting.opengl` into the plot configuration and gives it to every
// plot of the application, redrawing each. Called at start-up and whenever either setting changes.
void update_plot_setting();
