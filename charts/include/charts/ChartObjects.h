#pragma once

// Qt only (target zandrel::charts_qt): the chart objects the pictures are
// drawn from, for a window that shows them live. The image functions in
// Charts.h draw the very same objects.

#include <QtCharts/QChart>
#include <memory>

#include "reports/CompareReport.h"

namespace zandrel::charts {

/// Each step's speedup over the first step as a horizontal bar on a
/// logarithmic axis, starting at 1× (a slower step's bar goes left of it),
/// its 95 % interval as whiskers, the reference as a vertical dashed line;
/// the axis spans whole decades, ticked and labelled at both ends. Bar k
/// (0 first) lies at y = bars - 1 - k, from y - 0.3 to y + 0.3. Needs a
/// QApplication; put it in a QChartView (which takes it) to show or draw it.
std::unique_ptr<QChart> BuildSpeedupChart(const reports::SpeedupChartData& data);

}  // namespace zandrel::charts
