#include "charts/Charts.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "charts/ChartObjects.h"
#include "zandrel/Language.h"

namespace zandrel::charts {

namespace {

using stats::MedianInterval;

// A headless program has no use for Qt's own remarks about its environment
// (a missing XDG_RUNTIME_DIR, fonts); a chart that cannot be drawn says so
// through its result.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Qt draws with worker threads and waits for them; where none can start
// (address space or process limits) it would wait for ever. So first see
// whether as many threads as Qt would use can start.
bool ThreadsStart(std::string& error) {
    std::vector<std::thread> threads;
    bool started = true;
    try {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back([] {});
    } catch (const std::system_error& e) {
        error =
            std::string(Tr("the chart cannot be drawn: no thread can be started")) + " (" + e.what() + ")";
        started = false;
    }
    for (std::thread& t : threads) t.join();
    return started;
}

// Charts are drawn offscreen: no window is ever shown.
std::unique_ptr<QApplication> EnsureApplication() {
    if (QApplication::instance() != nullptr) return nullptr;
    qInstallMessageHandler(Quiet);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "zandrel-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// Drawn into memory (SVG, or PNG), so the file is written with every write
// checked: a painter or image writer that fails on a full disk does not
// always say so.
std::optional<QByteArray> Render(QChartView& view, bool svgFormat) {
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(1000, 600);
    view.grab();  // lays the chart out at the view's size before it is drawn
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = false;
    if (svgFormat) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(view.size());
        svg.setViewBox(QRect(QPoint(0, 0), view.size()));
        svg.setTitle(view.chart()->title());
        QPainter painter;
        drawn = painter.begin(&svg);
        if (drawn) {
            view.render(&painter);
            drawn = painter.end();
        }
    } else {
        drawn = view.grab().save(&buffer, "PNG");
    }
    if (!drawn) return std::nullopt;
    return bytes;
}

std::optional<std::string> Draw(QChart* chart, ImageFormat format, std::string& error) {
    QChartView view(chart);  // takes ownership of the chart
    const auto bytes = Render(view, format == ImageFormat::Svg);
    if (!bytes) {
        error = Tr("the chart could not be drawn");
        return std::nullopt;
    }
    return bytes->toStdString();
}

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A text of the chart in the output language.
QString T(const char* english) { return QString::fromUtf8(Tr(english)); }

// Numbers on the chart in the output language, without group separators:
// "0,5", "9850" in German, "0.5" in English.
QLocale ChartLocale() {
    QLocale locale = OutputLanguage() == Language::German ? QLocale(QLocale::German, QLocale::Germany)
                                                          : QLocale(QLocale::English, QLocale::UnitedStates);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// A speedup: "5,82", "247", "9850".
QString Factor(double value) {
    const QLocale locale = ChartLocale();
    if (value >= 100) return locale.toString(value, 'f', 0);
    return locale.toString(value, 'g', 3);
}

QChart* GrowthChart(const engine::SweepResult& sweep) {
    auto* chart = new QChart();
    chart->setTitle(T("Run time by bound"));
    // The bounds written out in the output language ("1.000", "1.000.000"), not "1e+03".
    QLocale grouped = ChartLocale();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    chart->setLocalizeNumbers(true);
    chart->setLocale(grouped);
    auto* xAxis = new QLogValueAxis();
    xAxis->setTitleText(T("bound"));
    xAxis->setLabelFormat(QStringLiteral("%.0f"));
    xAxis->setBase(10);
    auto* yAxis = new QLogValueAxis();
    yAxis->setTitleText(T("time (ms)"));
    yAxis->setLabelFormat(QStringLiteral("%.4g"));
    yAxis->setBase(10);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    double minX = std::numeric_limits<double>::max(), maxX = 0;
    double minY = std::numeric_limits<double>::max(), maxY = 0;
    std::vector<const engine::StepDef*> order;
    for (const engine::SweepPoint& p : sweep.points) {
        if (std::find(order.begin(), order.end(), p.record.step) == order.end())
            order.push_back(p.record.step);
    }
    const QColor palette[] = {QColor(0, 0, 128),   QColor(200, 0, 0),   QColor(0, 128, 0),
                              QColor(160, 0, 160), QColor(220, 120, 0), QColor(0, 128, 128),
                              QColor(100, 100, 0), QColor(90, 90, 90),  QColor(0, 80, 200),
                              QColor(128, 64, 0)};
    std::size_t colour = 0;
    auto addLine = [&](QLineSeries* series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    };
    for (const engine::StepDef* step : order) {
        const QColor color = palette[colour++ % std::size(palette)];
        auto* series = new QLineSeries();
        series->setPen(QPen(color, 2));
        series->setName(Text(step->caption));
        for (const engine::SweepPoint& p : sweep.points) {
            if (p.record.step != step || p.record.failure) continue;
            const auto x = static_cast<double>(p.bound);
            const double y = p.record.clock.median;
            if (x <= 0 || y <= 0) continue;  // a log axis cannot show 0
            series->append(x, y);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        addLine(series);

        // The growth models as dashed curves: the power law over the whole
        // range, the model with a constant through its counted operations;
        // both out to a predicted bound, where a measured point is a marker.
        const auto growth = std::find_if(sweep.growth.begin(), sweep.growth.end(),
                                         [&](const engine::GrowthRecord& g) { return g.step == step; });
        if (growth == sweep.growth.end()) continue;
        const double lastX = growth->prediction ? static_cast<double>(growth->prediction->bound) : maxX;
        auto* power = new QLineSeries();
        power->setName(T("%1: power law (dashed)").arg(Text(step->name)));
        power->setPen(QPen(color, 1, Qt::DashLine));
        for (double x = minX; x < lastX * 1.0001; x *= std::pow(lastX / minX, 1.0 / 24)) {
            power->append(x, growth->fit.Predict(x));
            maxY = std::max(maxY, growth->fit.Predict(x));
        }
        addLine(power);
        if (growth->cost) {
            auto* cost = new QLineSeries();
            cost->setName(T("%1: constant + cost per pass (dotted)").arg(Text(step->name)));
            cost->setPen(QPen(color, 1, Qt::DotLine));
            for (const engine::SweepPoint& p : sweep.points) {
                if (p.record.step == step && p.operations && !p.record.failure) {
                    const double y = growth->cost->Predict(*p.operations);
                    if (y > 0) cost->append(static_cast<double>(p.bound), y);
                }
            }
            if (growth->prediction && growth->prediction->costModelMs) {
                cost->append(lastX, *growth->prediction->costModelMs);
                maxY = std::max(maxY, *growth->prediction->costModelMs);
            }
            addLine(cost);
        }
        if (growth->prediction && growth->prediction->measuredMs) {
            auto* measured = new QScatterSeries();
            measured->setName(T("%1: measured at %2")
                                  .arg(Text(step->name))
                                  .arg(grouped.toString(growth->prediction->bound)));
            measured->setColor(color);
            measured->setMarkerSize(9);
            measured->append(lastX, *growth->prediction->measuredMs);
            chart->addSeries(measured);
            measured->attachAxis(xAxis);
            measured->attachAxis(yAxis);
            maxY = std::max(maxY, *growth->prediction->measuredMs);
        }
        maxX = std::max(maxX, lastX);
    }
    if (maxX > 0) {
        xAxis->setRange(minX, maxX);
        yAxis->setRange(minY / 1.5, maxY * 1.5);
    }
    chart->legend()->setAlignment(Qt::AlignRight);
    // Each entry shows its line as drawn (solid, dashed, dotted) or its marker.
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    return chart;
}

}  // namespace

int SpeedupLabelWidth(int chartWidth) { return std::max(60, chartWidth * 36 / 100 - 24); }

std::unique_ptr<QChart> BuildSpeedupChart(const reports::SpeedupChartData& data,
                                          const SpeedupChartStyle& style) {
    auto chart = std::make_unique<QChart>();
    chart->setTitle(!style.title.isEmpty()
                        ? style.title
                        : T("What each step buys: speedup over \u201c%1\u201d (95 % interval)")
                              .arg(QString::fromUtf8(Tr(data.baseCaption.c_str()))));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setLocalizeNumbers(true);
    chart->setLocale(ChartLocale());

    // Bars grow from 1× (no change): right for a step that is faster, left
    // for one that is slower. The axis spans every bar, whisker, marker and
    // the reference line in whole decades, from 1× unless something lies below it.
    double low = 1, high = 1;
    auto widen = [&](const MedianInterval& m) {
        low = std::min({low, m.median, m.valid ? m.low : m.median});
        high = std::max({high, m.median, m.valid ? m.high : m.median});
    };
    for (const reports::SpeedupBar& bar : data.bars) widen(bar.speedup);
    for (const reports::SpeedupBar& marker : style.markers) widen(marker.speedup);
    // The reference is drawn as a line at its median, without its interval.
    if (data.reference) widen({data.reference->median, 0, 0, false});
    const double axisLow = low >= 1 ? 1 : std::pow(10.0, std::floor(std::log10(low * 0.95)));
    const double axisHigh = std::pow(10.0, std::ceil(std::log10(high * 1.05)));

    auto* xAxis = new QLogValueAxis();
    xAxis->setTitleText(T("speedup (times, logarithmic)"));
    xAxis->setLabelFormat(QStringLiteral("%.9g×"));  // whole numbers up to 10^9, never "1E+06"
    xAxis->setBase(10);
    xAxis->setMinorTickCount(8);
    // Qt places the ticks at the powers of ten from ceil(ln(min) / ln(10)),
    // which for min = 0.1 comes out a hair above -1: the end's tick and label
    // would be lost. A range a billionth wider keeps both ends' ticks.
    xAxis->setRange(axisLow * (1 - 1e-9), axisHigh * (1 + 1e-9));
    auto* yAxis = new QCategoryAxis();
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    if (style.labelScale != 1) {
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(xAxis), static_cast<QAbstractAxis*>(yAxis)}) {
            QFont font = axis->labelsFont();
            font.setPointSizeF(font.pointSizeF() * style.labelScale);
            axis->setLabelsFont(font);
        }
    }
    const QFontMetrics metrics(yAxis->labelsFont());
    const auto caption = [&](const reports::SpeedupBar& bar) {
        const QString pattern = style.speedup ? QStringLiteral("%1  (%2)") : T("%1  (%2×)");
        const QString speedup =
            style.speedup ? style.speedup(bar.speedup.median) : Factor(bar.speedup.median);
        QString text = Text(bar.caption);
        if (style.labelWidth > 0) {
            const int room = style.labelWidth - metrics.horizontalAdvance(pattern.arg(QString(), speedup));
            text = metrics.elidedText(text, Qt::ElideRight, std::max(0, room));
        }
        return pattern.arg(text, speedup);
    };
    const auto bars = static_cast<double>(data.bars.size());
    const auto count = static_cast<double>(std::max<std::size_t>(data.bars.size() + style.markers.size(), 1));
    yAxis->setStartValue(-0.5);
    yAxis->setRange(-0.5, count - 0.5);
    // Categories go in rising order of their end value: the last bar first.
    for (std::size_t k = data.bars.size(); k-- > 0;)
        yAxis->append(caption(data.bars[k]), bars - 1 - static_cast<double>(k) + 0.5);
    for (std::size_t j = style.markers.size(); j-- > 0;)
        yAxis->append(caption(style.markers[j]), count - 1 - static_cast<double>(j) + 0.5);
    yAxis->setGridLineVisible(false);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    auto attach = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    };
    // Only the first bar, whisker and marker name their kind in the legend.
    bool barNamed = false, whiskerNamed = false, markerNamed = false;
    auto legend = [&](QAbstractSeries* series, bool& named, const QString& name) {
        if (named) {
            chart->legend()->markers(series).front()->setVisible(false);
        } else {
            series->setName(name);
            named = true;
        }
    };
    const auto orDefault = [](const QString& name, const char* english) {
        return name.isEmpty() ? T(english) : name;
    };
    auto whiskers = [&](const MedianInterval& speedup, double y) {
        if (!speedup.valid) return;
        auto* whisker = new QLineSeries();
        whisker->setPen(QPen(QColor(220, 120, 0), 2));
        for (const QPointF& p :
             {QPointF(speedup.low, y - 0.12), QPointF(speedup.low, y + 0.12), QPointF(speedup.low, y),
              QPointF(speedup.high, y), QPointF(speedup.high, y + 0.12), QPointF(speedup.high, y - 0.12)}) {
            whisker->append(p);
        }
        attach(whisker);
        legend(whisker, whiskerNamed, orDefault(style.whiskerName, "95 % interval"));
    };
    // The first step at the top: bar k sits at y = bars - 1 - k.
    for (std::size_t k = 0; k < data.bars.size(); ++k) {
        const reports::SpeedupBar& bar = data.bars[k];
        const double y = bars - 1 - static_cast<double>(k);
        auto* upper = new QLineSeries();
        auto* lower = new QLineSeries();
        upper->append(1, y + 0.3);
        upper->append(bar.speedup.median, y + 0.3);
        lower->append(1, y - 0.3);
        lower->append(bar.speedup.median, y - 0.3);
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);  // an area series does not own its edges
        lower->setParent(area);
        area->setBrush(QColor(0, 0, 128));
        area->setPen(QPen(QColor(0, 0, 128)));
        attach(area);
        legend(area, barNamed, orDefault(style.barName, "median speedup"));
        whiskers(bar.speedup, y);
    }
    for (std::size_t j = 0; j < style.markers.size(); ++j) {
        const reports::SpeedupBar& marker = style.markers[j];
        const double y = count - 1 - static_cast<double>(j);
        whiskers(marker.speedup, y);
        auto* point = new QScatterSeries();
        point->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        point->setMarkerSize(11);
        point->setColor(QColor(0, 0, 128));
        point->setBorderColor(QColor(0, 0, 128));
        point->append(marker.speedup.median, y);
        attach(point);
        legend(point, markerNamed, orDefault(style.markerName, "median, for comparison"));
    }
    if (data.reference) {
        auto* line = new QLineSeries();
        if (!style.referenceName.isEmpty()) {
            line->setName(style.referenceName.arg(style.speedup ? style.speedup(data.reference->median)
                                                                : Factor(data.reference->median)));
        } else {
            line->setName(T("primesieve (reference): %1×").arg(Factor(data.reference->median)));
        }
        line->setPen(QPen(QColor(200, 0, 0), 2, Qt::DashLine));
        line->append(data.reference->median, -0.5);
        line->append(data.reference->median, count - 0.5);
        attach(line);
    }
    return chart;
}

std::optional<std::string> GrowthPlot(const engine::SweepResult& sweep, ImageFormat format,
                                      std::string& error) {
    if (!ThreadsStart(error)) return std::nullopt;
    const auto app = EnsureApplication();
    return Draw(GrowthChart(sweep), format, error);
}

std::optional<std::string> SpeedupChart(const reports::SpeedupChartData& data, ImageFormat format,
                                        std::string& error) {
    if (!ThreadsStart(error)) return std::nullopt;
    const auto app = EnsureApplication();
    return Draw(BuildSpeedupChart(data).release(), format, error);
}

}  // namespace zandrel::charts
