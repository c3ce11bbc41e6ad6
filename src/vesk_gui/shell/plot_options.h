#pragma once
// The drawing options of every plot (anti-aliased curves, OpenGL) from the settings. QCustomPlot
// keeps these per plot, so "global" means: each plot takes them when it is created, and a change
// reaches every plot that exists.

class QCPAxis;
class QCustomPlot;

// Gives one plot the options of `setting.plot_config`; a plot's owner calls it on creation.
void apply_plot_options(QCustomPlot* plot);

// Takes `setting.antialias` and `setting.opengl` into the plot configuration and gives it to every
// plot of the application, redrawing each. Called at start-up and whenever either setting changes.
void update_plot_setting();

// Lets the window's background show through the plot. The style is set on the plot alone: a tool
// tip shown over the plot is its child and would inherit a transparent background, drawn black.
void make_plot_transparent(QCustomPlot* plot);

// Draws the plot's axes, ticks, labels and grid in the theme's text colour (the grid faint and
// dotted), for a plot that stands on the window's background. Called again when the theme changes.
void apply_theme_axes(QCustomPlot* plot);

// An axis without ticks, tick labels or grid lines (a hidden axis, or one drawn as a plain edge).
// The plot computes the ticks of every axis that has any of them at each redraw, shown or not.
void hide_ticks(QCPAxis* axis);
