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
#include <initializer_list>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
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

// A growth chart as it is drawn: its log-log axes, and the span of what is
// on them so far, which the axes' ranges are set to at the end.
struct GrowthCanvas {
    QChart* chart = nullptr;
    QLogValueAxis* xAxis = nullptr;
    QLogValueAxis* yAxis = nullptr;
    QLocale grouped;  // the bounds written out in the output language
    double minX = std::numeric_limits<double>::max(), maxX = 0;
    double minY = std::numeric_limits<double>::max(), maxY = 0;

    void Add(QAbstractSeries* series) const {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
};

GrowthCanvas GrowthAxes() {
    GrowthCanvas canvas;
    canvas.chart = new QChart();
    canvas.chart->setTitle(T("Run time by bound"));
    // The bounds written out in the output language ("1.000", "1.000.000"), not "1e+03".
    canvas.grouped = ChartLocale();
    canvas.grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    canvas.chart->setLocalizeNumbers(true);
    canvas.chart->setLocale(canvas.grouped);
    canvas.xAxis = new QLogValueAxis();
    canvas.xAxis->setTitleText(T("bound"));
    canvas.xAxis->setLabelFormat(QStringLiteral("%.0f"));
    canvas.xAxis->setBase(10);
    canvas.yAxis = new QLogValueAxis();
    canvas.yAxis->setTitleText(T("time (ms)"));
    canvas.yAxis->setLabelFormat(QStringLiteral("%.4g"));
    canvas.yAxis->setBase(10);
    canvas.chart->addAxis(canvas.xAxis, Qt::AlignBottom);
    canvas.chart->addAxis(canvas.yAxis, Qt::AlignLeft);
    return canvas;
}

// The steps in the order the sweep first measured them.
std::vector<const engine::StepDef*> StepsInOrder(const engine::SweepResult& sweep) {
    std::vector<const engine::StepDef*> order;
    for (const engine::SweepPoint& p : sweep.points) {
        if (std::find(order.begin(), order.end(), p.record.step) == order.end())
            order.push_back(p.record.step);
    }
    return order;
}

// The n-th step's colour, the same for its line and its models.
QColor StepColour(std::size_t n) {
    const QColor palette[] = {QColor(0, 0, 128),   QColor(200, 0, 0),   QColor(0, 128, 0),
                              QColor(160, 0, 160), QColor(220, 120, 0), QColor(0, 128, 128),
                              QColor(100, 100, 0), QColor(90, 90, 90),  QColor(0, 80, 200),
                              QColor(128, 64, 0)};
    return palette[n % std::size(palette)];
}

// The step's measured medians as a solid line.
void AddMeasured(GrowthCanvas& canvas, const engine::SweepResult& sweep, const engine::StepDef& step,
                 const QColor& color) {
    auto* series = new QLineSeries();
    series->setPen(QPen(color, 2));
    series->setName(Text(step.caption));
    for (const engine::SweepPoint& p : sweep.points) {
        if (p.record.step != &step || p.record.failure) continue;
        const auto x = static_cast<double>(p.bound);
        const double y = p.record.clock.median;
        if (x <= 0 || y <= 0) continue;  // a log axis cannot show 0
        series->append(x, y);
        canvas.minX = std::min(canvas.minX, x), canvas.maxX = std::max(canvas.maxX, x);
        canvas.minY = std::min(canvas.minY, y), canvas.maxY = std::max(canvas.maxY, y);
    }
    canvas.Add(series);
}

// The power law over the whole range, out to lastX.
void AddPowerLaw(GrowthCanvas& canvas, const engine::GrowthRecord& growth, const QColor& color,
                 double lastX) {
    auto* power = new QLineSeries();
    power->setName(T("%1: power law (dashed)").arg(Text(growth.step->name)));
    power->setPen(QPen(color, 1, Qt::DashLine));
    for (double x = canvas.minX; x < lastX * 1.0001; x *= std::pow(lastX / canvas.minX, 1.0 / 24)) {
        power->append(x, growth.fit.Predict(x));
        canvas.maxY = std::max(canvas.maxY, growth.fit.Predict(x));
    }
    canvas.Add(power);
}

// The model with a constant, through the passes counted at each bound and
// to the predicted bound (lastX).
void AddCostModel(GrowthCanvas& canvas, const engine::SweepResult& sweep, const engine::GrowthRecord& growth,
                  const QColor& color, double lastX) {
    auto* cost = new QLineSeries();
    cost->setName(T("%1: constant + cost per pass (dotted)").arg(Text(growth.step->name)));
    cost->setPen(QPen(color, 1, Qt::DotLine));
    for (const engine::SweepPoint& p : sweep.points) {
        if (p.record.step == growth.step && p.operations && !p.record.failure) {
            const double y = growth.cost->Predict(*p.operations);
            if (y > 0) cost->append(static_cast<double>(p.bound), y);
        }
    }
    if (growth.prediction && growth.prediction->costModelMs) {
        cost->append(lastX, *growth.prediction->costModelMs);
        canvas.maxY = std::max(canvas.maxY, *growth.prediction->costModelMs);
    }
    canvas.Add(cost);
}

// What the step took at the predicted bound, as a marker.
void AddCheck(GrowthCanvas& canvas, const engine::GrowthRecord& growth, const QColor& color, double lastX) {
    auto* measured = new QScatterSeries();
    measured->setName(T("%1: measured at %2")
                          .arg(Text(growth.step->name))
                          .arg(canvas.grouped.toString(growth.prediction->bound)));
    measured->setColor(color);
    measured->setMarkerSize(9);
    measured->append(lastX, *growth.prediction->measuredMs);
    canvas.Add(measured);
    canvas.maxY = std::max(canvas.maxY, *growth.prediction->measuredMs);
}

// The growth models as dashed curves: the power law over the whole range,
// the model with a constant through its counted operations; both out to a
// predicted bound, where a measured point is a marker.
void AddModels(GrowthCanvas& canvas, const engine::SweepResult& sweep, const engine::GrowthRecord& growth,
               const QColor& color) {
    const double lastX = growth.prediction ? static_cast<double>(growth.prediction->bound) : canvas.maxX;
    AddPowerLaw(canvas, growth, color, lastX);
    if (growth.cost) AddCostModel(canvas, sweep, growth, color, lastX);
    if (growth.prediction && growth.prediction->measuredMs) AddCheck(canvas, growth, color, lastX);
    canvas.maxX = std::max(canvas.maxX, lastX);
}

QChart* GrowthChart(const engine::SweepResult& sweep) {
    GrowthCanvas canvas = GrowthAxes();
    const std::vector<const engine::StepDef*> order = StepsInOrder(sweep);
    for (std::size_t n = 0; n < order.size(); ++n) {
        const engine::StepDef* step = order[n];
        const QColor color = StepColour(n);
        AddMeasured(canvas, sweep, *step, color);
        const auto growth = std::find_if(sweep.growth.begin(), sweep.growth.end(),
                                         [&](const engine::GrowthRecord& g) { return g.step == step; });
        if (growth != sweep.growth.end()) AddModels(canvas, sweep, *growth, color);
    }
    if (canvas.maxX > 0) {
        canvas.xAxis->setRange(canvas.minX, canvas.maxX);
        canvas.yAxis->setRange(canvas.minY / 1.5, canvas.maxY * 1.5);
    }
    canvas.chart->legend()->setAlignment(Qt::AlignRight);
    // Each entry shows its line as drawn (solid, dashed, dotted) or its marker.
    canvas.chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    return canvas.chart;
}

// A speedup as the style writes it ("9,41×"), or in the pictures' own figures.
QString SpeedupText(const SpeedupChartStyle& style, double speedup) {
    return style.speedup ? style.speedup(speedup) : Factor(speedup);
}

// The speedup axis's ends. Bars grow from 1× (no change): right for a step
// that is faster, left for one that is slower. The axis spans every bar,
// whisker, marker and the reference line in whole decades, from 1× unless
// something lies below it.
std::pair<double, double> SpeedupSpan(const reports::SpeedupChartData& data, const SpeedupChartStyle& style) {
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
    return {axisLow, axisHigh};
}

QLogValueAxis* SpeedupAxis(double axisLow, double axisHigh) {
    auto* xAxis = new QLogValueAxis();
    xAxis->setTitleText(T("speedup (times, logarithmic)"));
    xAxis->setLabelFormat(QStringLiteral("%.9g×"));  // whole numbers up to 10^9, never "1E+06"
    xAxis->setBase(10);
    xAxis->setMinorTickCount(8);
    // Qt places the ticks at the powers of ten from ceil(ln(min) / ln(10)),
    // which for min = 0.1 comes out a hair above -1: the end's tick and label
    // would be lost. A range a billionth wider keeps both ends' ticks.
    xAxis->setRange(axisLow * (1 - 1e-9), axisHigh * (1 + 1e-9));
    return xAxis;
}

void ScaleLabels(std::initializer_list<QAbstractAxis*> axes, double scale) {
    if (scale == 1) return;
    for (QAbstractAxis* axis : axes) {
        QFont font = axis->labelsFont();
        font.setPointSizeF(font.pointSizeF() * scale);
        axis->setLabelsFont(font);
    }
}

// Where the rows lie: the first bar at the top, bar k at y = bars - 1 - k;
// the style's markers on rows of their own above the bars.
struct SpeedupRows {
    double bars = 0;
    double count = 1;  // rows in all, at least one

    SpeedupRows(const reports::SpeedupChartData& data, const SpeedupChartStyle& style)
        : bars(static_cast<double>(data.bars.size())),
          count(static_cast<double>(std::max<std::size_t>(data.bars.size() + style.markers.size(), 1))) {}
    double Bar(std::size_t k) const { return bars - 1 - static_cast<double>(k); }
    double Marker(std::size_t j) const { return count - 1 - static_cast<double>(j); }
};

// A row's caption, "Schritt 5  (5,82×)": cut before its speedup where the
// style allows less room.
QString RowCaption(const reports::SpeedupBar& bar, const SpeedupChartStyle& style,
                   const QFontMetrics& metrics) {
    const QString pattern = style.speedup ? QStringLiteral("%1  (%2)") : T("%1  (%2×)");
    const QString speedup = SpeedupText(style, bar.speedup.median);
    QString text = Text(bar.caption);
    if (style.labelWidth > 0) {
        const int room = style.labelWidth - metrics.horizontalAdvance(pattern.arg(QString(), speedup));
        text = metrics.elidedText(text, Qt::ElideRight, std::max(0, room));
    }
    return pattern.arg(text, speedup);
}

// The rows' axis, a caption a row.
void AddRowCaptions(QCategoryAxis& yAxis, const reports::SpeedupChartData& data,
                    const SpeedupChartStyle& style, const SpeedupRows& rows) {
    const QFontMetrics metrics(yAxis.labelsFont());
    yAxis.setStartValue(-0.5);
    yAxis.setRange(-0.5, rows.count - 0.5);
    // Categories go in rising order of their end value: the last bar first.
    for (std::size_t k = data.bars.size(); k-- > 0;)
        yAxis.append(RowCaption(data.bars[k], style, metrics), rows.Bar(k) + 0.5);
    for (std::size_t j = style.markers.size(); j-- > 0;)
        yAxis.append(RowCaption(style.markers[j], style, metrics), rows.Marker(j) + 0.5);
    yAxis.setGridLineVisible(false);
}

// Draws the bars, whiskers, markers and reference line on a speedup chart's
// axes. Only the first bar, whisker and marker name their kind in the legend.
class SpeedupSeries {
public:
    SpeedupSeries(QChart& chart, QAbstractAxis& xAxis, QAbstractAxis& yAxis, const SpeedupChartStyle& style)
        : m_chart(chart), m_xAxis(xAxis), m_yAxis(yAxis), m_style(style) {}

    // From 1× to the median, 0.6 high around y.
    void AddBar(const MedianInterval& speedup, double y) {
        auto* upper = new QLineSeries();
        auto* lower = new QLineSeries();
        upper->append(1, y + 0.3);
        upper->append(speedup.median, y + 0.3);
        lower->append(1, y - 0.3);
        lower->append(speedup.median, y - 0.3);
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);  // an area series does not own its edges
        lower->setParent(area);
        area->setBrush(QColor(0, 0, 128));
        area->setPen(QPen(QColor(0, 0, 128)));
        Attach(area);
        Legend(area, m_barNamed, OrDefault(m_style.barName, "median speedup"));
    }

    // The 95 % interval, where there is one.
    void AddWhiskers(const MedianInterval& speedup, double y) {
        if (!speedup.valid) return;
        auto* whisker = new QLineSeries();
        whisker->setPen(QPen(QColor(220, 120, 0), 2));
        for (const QPointF& p :
             {QPointF(speedup.low, y - 0.12), QPointF(speedup.low, y + 0.12), QPointF(speedup.low, y),
              QPointF(speedup.high, y), QPointF(speedup.high, y + 0.12), QPointF(speedup.high, y - 0.12)}) {
            whisker->append(p);
        }
        Attach(whisker);
        Legend(whisker, m_whiskerNamed, OrDefault(m_style.whiskerName, "95 % interval"));
    }

    // The median as a square.
    void AddMarker(const MedianInterval& speedup, double y) {
        auto* point = new QScatterSeries();
        point->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        point->setMarkerSize(11);
        point->setColor(QColor(0, 0, 128));
        point->setBorderColor(QColor(0, 0, 128));
        point->append(speedup.median, y);
        Attach(point);
        Legend(point, m_markerNamed, OrDefault(m_style.markerName, "median, for comparison"));
    }

    // A dashed line at the reference's median across all rows.
    void AddReference(double median, const SpeedupRows& rows) {
        auto* line = new QLineSeries();
        if (!m_style.referenceName.isEmpty()) {
            line->setName(m_style.referenceName.arg(SpeedupText(m_style, median)));
        } else {
            line->setName(T("primesieve (reference): %1×").arg(Factor(median)));
        }
        line->setPen(QPen(QColor(200, 0, 0), 2, Qt::DashLine));
        line->append(median, -0.5);
        line->append(median, rows.count - 0.5);
        Attach(line);
    }

private:
    void Attach(QAbstractSeries* series) {
        m_chart.addSeries(series);
        series->attachAxis(&m_xAxis);
        series->attachAxis(&m_yAxis);
    }
    void Legend(QAbstractSeries* series, bool& named, const QString& name) {
        if (named) {
            m_chart.legend()->markers(series).front()->setVisible(false);
        } else {
            series->setName(name);
            named = true;
        }
    }
    static QString OrDefault(const QString& name, const char* english) {
        return name.isEmpty() ? T(english) : name;
    }

    QChart& m_chart;
    QAbstractAxis& m_xAxis;
    QAbstractAxis& m_yAxis;
    const SpeedupChartStyle& m_style;
    bool m_barNamed = false, m_whiskerNamed = false, m_markerNamed = false;
};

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

    const auto [axisLow, axisHigh] = SpeedupSpan(data, style);
    QLogValueAxis* xAxis = SpeedupAxis(axisLow, axisHigh);
    auto* yAxis = new QCategoryAxis();
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    ScaleLabels({xAxis, yAxis}, style.labelScale);
    const SpeedupRows rows(data, style);
    AddRowCaptions(*yAxis, data, style, rows);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    SpeedupSeries series(*chart, *xAxis, *yAxis, style);
    for (std::size_t k = 0; k < data.bars.size(); ++k) {
        series.AddBar(data.bars[k].speedup, rows.Bar(k));
        series.AddWhiskers(data.bars[k].speedup, rows.Bar(k));
    }
    for (std::size_t j = 0; j < style.markers.size(); ++j) {
        series.AddWhiskers(style.markers[j].speedup, rows.Marker(j));
        series.AddMarker(style.markers[j].speedup, rows.Marker(j));
    }
    if (data.reference) series.AddReference(data.reference->median, rows);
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
