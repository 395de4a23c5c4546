/*
 * Draws a report's step timings as a log-log line chart with Qt Charts and writes it as an SVG or
 * PNG file. WritePlot first makes sure a Qt application exists, then builds one series per
 * distinct step, in the order the steps first appear in the report. The chart view is rendered
 * into an in-memory buffer, and only when drawing succeeded are the bytes handed to WriteFile,
 * whose result and error message become WritePlot's own.
 */
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <algorithm>
#include <limits>
#include <memory>

#include "Output.h"
#include "Plot.h"

namespace zandrel::cli {

bool WritePlot(const Report& report, const std::string& path, std::string& error) {
    // A platform the user set in QT_QPA_PLATFORM is kept; offscreen is chosen only when the
    // variable is unset or empty, so drawing works without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // no window is ever shown
    }
    // QApplication keeps references to argc and argv, so they are declared before app and are
    // destroyed after it.
    int argc = 1;
    char name[] = "zandrel-cli";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    // An application that already exists is reused; one created here is owned by app and ends when
    // the function returns.
    if (QApplication::instance() == nullptr) {
        app = std::make_unique<QApplication>(argc, argv);
    }

    auto* chart = new QChart();
    chart->setTitle(QStringLiteral("Laufzeit nach Schranke"));
    auto* xAxis = new QLogValueAxis();
    xAxis->setTitleText(QStringLiteral("Schranke"));
    xAxis->setLabelFormat(QStringLiteral("%.0g"));
    xAxis->setBase(10);
    auto* yAxis = new QLogValueAxis();
    yAxis->setTitleText(QStringLiteral("Zeit (ms)"));
    yAxis->setLabelFormat(QStringLiteral("%g"));
    yAxis->setBase(10);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    // The minima start at the largest double and the maxima at 0, so maxX is still 0 when no point
    // was plotted, which the range step below tests.
    double minX = std::numeric_limits<double>::max(), maxX = 0;
    double minY = std::numeric_limits<double>::max(), maxY = 0;
    std::vector<std::string> order;
    // Steps are taken in order of first appearance: records for steps A, B, A give series A, then
    // B.
    for (const StepRecord& r : report.steps) {
        if (std::find(order.begin(), order.end(), r.step) == order.end()) order.push_back(r.step);
    }
    for (const std::string& step : order) {
        auto* series = new QLineSeries();
        for (const StepRecord& r : report.steps) {
            // The bound text is read by std::stod, so "1e6" gives 1000000.
            const double x = std::stod(r.bound);
            const double y = r.clock.median;
            // A step whose every point is skipped still gets a series, but an empty and unnamed
            // one.
            if (r.step != step || x <= 0 || y <= 0) continue;  // a log axis cannot show 0
            // Every matching record sets the name again, so the caption of the step's last plotted
            // record is the one the legend shows.
            series->setName(QString::fromUtf8(r.caption.c_str()));
            series->append(x, y);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    if (maxX > 0) {
        xAxis->setRange(minX, maxX);
        // The time axis is padded by a factor of 1.5 each way: medians from 2 to 40 ms give a
        // range from about 1.33 to 60.
        yAxis->setRange(minY / 1.5, maxY * 1.5);
    }
    chart->legend()->setAlignment(Qt::AlignRight);

    QChartView view(chart);  // takes ownership of the chart
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(1000, 600);

    // Drawn into memory, then written with every write checked: a painter
    // or image writer that fails on a full disk does not always say so.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = false;
    // The format follows the extension: ".svg" gives SVG text, and any other path gives PNG.
    if (path.ends_with(".svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(view.size());
        // A view box the size of the view maps its 1000 x 600 pixels one to one.
        svg.setViewBox(QRect(QPoint(0, 0), view.size()));
        svg.setTitle(chart->title());
        QPainter painter;
        drawn = painter.begin(&svg);
        if (drawn) {
            view.render(&painter);
            // The result of painter.end() is what counts, so a failure while painting is caught as
            // well.
            drawn = painter.end();
        }
    } else {
        // The view is grabbed as a pixmap and encoded as PNG into the buffer.
        drawn = view.grab().save(&buffer, "PNG");
    }
    if (!drawn) {
        error = "the plot could not be drawn";
        return false;
    }
    return WriteFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                     error);
}

}  // namespace zandrel::cli
