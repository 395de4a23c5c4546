#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QTest>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "charts/ChartObjects.h"
#include "reports/CompareReport.h"
#include "saved/Saved.h"
#include "zandrel/Language.h"

using zandrel::reports::SpeedupBar;
using zandrel::reports::SpeedupChartData;
using zandrel::stats::MedianInterval;

Q_DECLARE_METATYPE(SpeedupChartData)

namespace {

MedianInterval Around(double median) { return {median, median * 0.95, median * 1.05, true}; }

SpeedupChartData Ladder(const QList<double>& speedups, std::optional<double> reference = std::nullopt) {
    SpeedupChartData data;
    data.baseCaption = "Berechnen Zandrel";
    data.bars.push_back({"1 Berechnen Zandrel", {1, 1, 1, false}});
    int name = 2;
    for (double s : speedups) data.bars.push_back({std::to_string(name++) + " Schritt", Around(s)});
    if (reference) data.reference = Around(*reference);
    return data;
}

// The chart laid out at the size the pictures have.
struct Shown {
    explicit Shown(const SpeedupChartData& data) : chart(zandrel::charts::BuildSpeedupChart(data).release()) {
        view.setChart(chart);
        view.resize(1000, 600);
        image = view.grab().toImage();
    }
    // Where a value lies in the view's pixels.
    QPointF Pixel(QPointF value, QAbstractSeries* series) const {
        return view.mapFromScene(chart->mapToScene(chart->mapToPosition(value, series)));
    }
    QStringList VisibleTexts() const {
        QStringList texts;
        for (QGraphicsItem* item : view.scene()->items()) {
            if (!item->isVisible()) continue;
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) texts << text->toPlainText();
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item)) texts << text->text();
        }
        return texts;
    }

    QChartView view;
    QChart* chart;  // owned by the view
    QImage image;
};

QList<QAreaSeries*> Bars(QChart& chart) {
    QList<QAreaSeries*> bars;
    for (QAbstractSeries* s : chart.series()) {
        if (auto* area = qobject_cast<QAreaSeries*>(s)) bars << area;
    }
    return bars;
}

bool Navy(QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) > 100; }

}  // namespace

class SpeedupChartTest : public QObject {
    Q_OBJECT

private slots:
    // The window that shows this chart speaks German; so does the chart here.
    void initTestCase() { zandrel::SetOutputLanguage(zandrel::Language::German); }

    // Every bar starts at 1×, whichever side of it its speedup lies: in the
    // chart's coordinates and in the drawn pixels.
    void barsStartAtOneTimes_data() {
        QTest::addColumn<double>("speedup");
        QTest::addRow("slower, 0.5×") << 0.5;
        QTest::addRow("slightly slower, 0.9×") << 0.9;
        QTest::addRow("faster, 3×") << 3.0;
        QTest::addRow("much faster, 2300×") << 2300.0;
    }
    void barsStartAtOneTimes() {
        QFETCH(double, speedup);
        Shown shown(Ladder({speedup, 9.4}));
        const QList<QAreaSeries*> bars = Bars(*shown.chart);
        QCOMPARE(bars.size(), 3);
        QAreaSeries* bar = bars.at(1);  // the step under test, in the middle row
        const double y = 1;
        const QList<QPointF> edge = bar->upperSeries()->points();
        QCOMPARE(edge.size(), 2);
        QCOMPARE(edge.at(0).x(), 1.0);
        QCOMPARE(edge.at(1).x(), speedup);

        const QPointF one = shown.Pixel({1, y}, bar);
        const QPointF end = shown.Pixel({speedup, y}, bar);
        QVERIFY2(speedup < 1 ? end.x() < one.x() - 2 : end.x() > one.x() + 2, "the bar's end is on its side");
        // Drawn between 1× and its end, nothing just beyond 1× on the other
        // side; looked at above the whisker, which crosses the bar's middle.
        const int row = qRound(shown.Pixel({1, y + 0.2}, bar).y());
        const int inside = qRound((one.x() + end.x()) / 2);
        const int beyond = qRound(one.x()) + (speedup < 1 ? 4 : -4);
        QVERIFY(Navy(shown.image.pixel(inside, row)));
        QVERIFY(!Navy(shown.image.pixel(beyond, row)));
    }

    // The axis spans whole decades and shows the tick and label at each end.
    void bothEndsOfTheAxisAreLabelled_data() {
        QTest::addColumn<SpeedupChartData>("data");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addRow("all faster: from 1×") << Ladder({9.4, 55}) << "1×"
                                             << "100×";
        QTest::addRow("one slower: a decade below") << Ladder({0.5, 3}) << "0,1×"
                                                    << "10×";
        QTest::addRow("the reference far out") << Ladder({2300}, 90377.0) << "1×"
                                               << "100000×";
        QTest::addRow("far below") << Ladder({0.04, 2}) << "0,01×"
                                   << "10×";
    }
    void bothEndsOfTheAxisAreLabelled() {
        QFETCH(SpeedupChartData, data);
        QFETCH(QString, left);
        QFETCH(QString, right);
        Shown shown(data);
        const QStringList texts = shown.VisibleTexts();
        QVERIFY2(texts.contains(left), qPrintable(texts.join(QStringLiteral(" | "))));
        QVERIFY2(texts.contains(right), qPrintable(texts.join(QStringLiteral(" | "))));
        // And nothing beyond them: the ends are the decades around the data.
        auto* axis = qobject_cast<QLogValueAxis*>(shown.chart->axes(Qt::Horizontal).front());
        QVERIFY(axis != nullptr);
        QCOMPARE(axis->tickCount(), qRound(std::log10(axis->max() / axis->min())) + 1);
    }

    // With a label width, a long caption is cut with "…" before its speedup,
    // which stays; Qt Charts, which cuts at about 40 % of the width with
    // "..." and loses the number, then leaves the label whole.
    void longCaptionsAreCutBeforeTheSpeedup_data() {
        QTest::addColumn<int>("width");
        QTest::addRow("narrow, 400") << 400;
        QTest::addRow("half a small screen, 560") << 560;
        QTest::addRow("the pictures', 1000") << 1000;
    }
    void longCaptionsAreCutBeforeTheSpeedup() {
        QFETCH(int, width);
        SpeedupChartData data = Ladder({9.4, 55, 2300});
        for (SpeedupBar& bar : data.bars) bar.caption = "8 Berechnen mit mathematischem Grundsatz";
        zandrel::charts::SpeedupChartStyle style;
        style.labelWidth = zandrel::charts::SpeedupLabelWidth(width);
        style.labelScale = 0.85;
        style.speedup = [](double v) { return QStringLiteral("%1×").arg(v); };
        QChartView view;
        QChart* chart = zandrel::charts::BuildSpeedupChart(data, style).release();
        view.setChart(chart);
        view.resize(width, 300);
        view.grab();
        int rows = 0;
        for (QGraphicsItem* item : view.scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text == nullptr || !item->isVisible() || !text->toPlainText().startsWith(QLatin1Char('8')))
                continue;
            ++rows;
            QVERIFY2(text->toPlainText().endsWith(QStringLiteral("×)")), qPrintable(text->toPlainText()));
        }
        QCOMPARE(rows, 4);
    }

    // A marker stands on a row of its own above the bars, a point with its
    // whiskers and no bar, and the axis reaches it.
    void aMarkerIsNoBar() {
        zandrel::charts::SpeedupChartStyle style;
        style.markers = {{"Dialog: Berechen in C++", Around(2000)}};
        auto chart = zandrel::charts::BuildSpeedupChart(Ladder({9.4}), style);
        QCOMPARE(Bars(*chart).size(), 2);
        QList<QPointF> points;
        for (QAbstractSeries* s : chart->series()) {
            if (auto* scatter = qobject_cast<QScatterSeries*>(s)) points << scatter->points();
        }
        QCOMPARE(points, QList<QPointF>{QPointF(2000, 2)});  // above bars 0 and 1 at y = 1 and 0
        auto* axis = qobject_cast<QLogValueAxis*>(chart->axes(Qt::Horizontal).front());
        QVERIFY(axis->max() >= 2000 * 1.05);
        const QStringList labels =
            qobject_cast<QCategoryAxis*>(chart->axes(Qt::Vertical).front())->categoriesLabels();
        QVERIFY2(labels.last().startsWith(QStringLiteral("Dialog: Berechen in C++")),
                 qPrintable(labels.last()));
    }

    // The reference is a vertical line at its speedup, across every row.
    void theReferenceIsAVerticalLine() {
        Shown shown(Ladder({9.4}, 500.0));
        QLineSeries* line = nullptr;
        for (QAbstractSeries* s : shown.chart->series()) {
            if (s->name().startsWith(QStringLiteral("primesieve"))) line = qobject_cast<QLineSeries*>(s);
        }
        QVERIFY(line != nullptr);
        QCOMPARE(line->points().size(), 2);
        QCOMPARE(line->points().at(0).x(), 500.0);
        QCOMPARE(line->points().at(1).x(), 500.0);
        QVERIFY(line->name().contains(QStringLiteral("500fach")));
    }

    // A comparison saved by zandrel-cli (tests/fixtures) drawn as measured:
    // a bar a step at its speedup over the first, the reference as its line.
    void aSavedComparisonIsDrawnAsMeasured() {
        std::string error;
        const auto saved = zandrel::saved::Load(std::string(ZANDREL_FIXTURES) + "/compare-1000.json", error);
        QVERIFY2(saved.has_value(), error.c_str());
        const auto result = zandrel::saved::CompareOf(*saved, error);
        QVERIFY2(result.has_value(), error.c_str());
        const SpeedupChartData data = zandrel::reports::ChartData(*result);
        QCOMPARE(data.bars.size(), std::size_t{3});  // steps 5, 6 and 8
        for (std::size_t i = 1; i < data.bars.size(); ++i) {
            QCOMPARE(data.bars[i].speedup.median, result->steps[i].overFirst->median);
        }
        QVERIFY(data.reference.has_value());
        QCOMPARE(data.reference->median, result->steps[3].overFirst->median);
        Shown shown(data);
        const QList<QAreaSeries*> bars = Bars(*shown.chart);
        QCOMPARE(bars.size(), 3);
        for (qsizetype i = 0; i < bars.size(); ++i) {
            const QList<QPointF> edge = bars.at(i)->upperSeries()->points();
            QCOMPARE(edge.at(1).x(), data.bars[static_cast<std::size_t>(i)].speedup.median);
        }
        bool line = false;
        for (QAbstractSeries* s : shown.chart->series()) {
            if (auto* l = qobject_cast<QLineSeries*>(s); l != nullptr && s->name().startsWith(QStringLiteral("primesieve"))) {
                line = true;
                QCOMPARE(l->points().at(0).x(), data.reference->median);
            }
        }
        QVERIFY(line);
    }
};

QTEST_MAIN(SpeedupChartTest)
#include "SpeedupChartTest.moc"
