#pragma once

// Qt only (target zandrel::charts_qt): the chart objects the pictures are
// drawn from, for a window that shows them live. The image functions in
// Charts.h draw the very same objects.

#include <QString>
#include <QtCharts/QChart>
#include <functional>
#include <memory>
#include <vector>

#include "reports/CompareReport.h"

namespace zandrel::charts {

/// What a window changes in the speedup chart; the defaults draw the pictures.
struct SpeedupChartStyle {
    /// Writes a speedup in the captions and the reference's name ("9,41×",
    /// "2217× langsamer"); empty: the pictures' own words.
    std::function<QString(double)> speedup = {};
    /// Steps drawn as a point with whiskers on rows of their own above the
    /// bars, not as bars from 1×: a step shown for where it stands (the
    /// dialog) rather than as a rung of the ladder, so it neither sets the
    /// ladder's 1× nor draws a bar pointing left.
    std::vector<reports::SpeedupBar> markers = {};
    /// The widest a row's label may be, its speedup included, in pixels of
    /// the axis font: a longer caption ends in "…" before the speedup (0:
    /// whole, as in the pictures). Qt Charts gives the captions about 40 % of
    /// the chart's width and cuts them itself beyond that, without a trace.
    int labelWidth = 0;
    /// The legend's words for the bars, whiskers, markers and the reference
    /// line (with %1 for its speedup); empty: the pictures' own.
    QString barName = {}, whiskerName = {}, markerName = {}, referenceName = {};
    /// The axis captions' size against the pictures' (a window has less room).
    double labelScale = 1;
    /// The title; empty: the pictures' own.
    QString title = {};
};

/// The widest a row's label can be in a speedup chart this wide (pixels)
/// without Qt Charts cutting it: a little less than the share of the width
/// it gives the axis.
int SpeedupLabelWidth(int chartWidth);

/// Each step's speedup over the first step as a horizontal bar on a
/// logarithmic axis, starting at 1× (a slower step's bar goes left of it),
/// its 95 % interval as whiskers, the reference as a vertical dashed line;
/// the axis spans whole decades, ticked and labelled at both ends. Bar k
/// (0 first) lies at y = bars - 1 - k, from y - 0.3 to y + 0.3; marker j of
/// the style at y = markers + bars - 1 - j. Needs a QApplication; put it in
/// a QChartView (which takes it) to show or draw it.
std::unique_ptr<QChart> BuildSpeedupChart(const reports::SpeedupChartData& data,
                                          const SpeedupChartStyle& style = {});

}  // namespace zandrel::charts
