#include "ResultFiles.h"

#include <QFile>
#include <optional>

#include "charts/Charts.h"
#include "reports/Html.h"
#include "saved/Saved.h"
#include "zandrel/FileWriter.h"

namespace zandrel::vergleich {

namespace {

// The runner's writer: a link's target is written and the link kept, an
// existing file keeps its mode, a read-only file is refused, and a regular
// file is written into a temporary file renamed into place once whole.
QString Write(const QString& path, const std::string& bytes) {
    std::string error;
    if (WriteFileWhole(QFile::encodeName(path).toStdString(), bytes, error)) return {};
    return QStringLiteral("„%1“ konnte nicht geschrieben werden: %2")
        .arg(path, QString::fromStdString(error));
}

}  // namespace

ResultFileNames::ResultFileNames(QString base) {
    for (const QString& ending : {QStringLiteral(".json"), QStringLiteral(".html"), QStringLiteral(".svg")}) {
        if (base.endsWith(ending, Qt::CaseInsensitive)) {
            base.chop(ending.size());
            break;
        }
    }
    json = base + QStringLiteral(".json");
    html = base + QStringLiteral(".html");
    svg = base + QStringLiteral(".svg");
}

QStringList WriteResultFiles(const ResultFileNames& files, const reports::CompareReport& report,
                             const std::vector<std::string>& commandLine) {
    QStringList failures;
    const auto fail = [&failures](const QString& failure) {
        if (!failure.isEmpty()) failures << failure;
    };
    fail(Write(files.json, saved::Save(saved::FromCompare(report.result, commandLine))));
    std::string error;
    const std::optional<std::string> svg =
        charts::SpeedupChart(reports::ChartData(report.result), charts::ImageFormat::Svg, error);
    fail(Write(files.html, reports::CompareHtml(report, svg)));
    if (svg) {
        fail(Write(files.svg, *svg));
    } else {
        failures << QStringLiteral("„%1“ konnte nicht gezeichnet werden: %2")
                        .arg(files.svg, QString::fromStdString(error));
    }
    return failures;
}

}  // namespace zandrel::vergleich
