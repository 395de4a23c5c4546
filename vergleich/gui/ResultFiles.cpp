#include "ResultFiles.h"

#include <QSaveFile>
#include <optional>

#include "charts/Charts.h"
#include "reports/Html.h"
#include "saved/Saved.h"

namespace zandrel::vergleich {

namespace {

// QSaveFile writes a temporary file beside the target and renames it into
// place only when every write and the close succeeded.
QString Write(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
               static_cast<qint64>(bytes.size())) {
        error = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        error = file.errorString();
    }
    if (error.isEmpty()) return {};
    return QStringLiteral("„%1“ konnte nicht geschrieben werden: %2").arg(path, error);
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
