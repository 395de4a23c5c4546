#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "reports/CompareReport.h"

namespace zandrel::vergleich {

/// The files a saved comparison is made of, from a base name: base.json
/// (the saved result, as --save writes it), base.html (the report, --html)
/// and base.svg (the speedup chart, --chart). A base given with one of
/// these endings loses it.
struct ResultFileNames {
    explicit ResultFileNames(QString base);
    QString json, html, svg;
};

/// Writes the three files as zandrel-cli compare --save --html --chart
/// does, through the same writer (zandrel/FileWriter.h): each into a
/// temporary file renamed into place once it is whole, so a failed write
/// leaves an older file as it was; a link's target is written, a file's
/// mode kept. Returns what failed, one German line per file; empty when all
/// three were written.
QStringList WriteResultFiles(const ResultFileNames& files, const reports::CompareReport& report,
                             const std::vector<std::string>& commandLine);

}  // namespace zandrel::vergleich
