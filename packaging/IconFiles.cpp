// Writes the window programs' icons as installed files: PNG at 16, 32 and 48
// pixels and a scalable SVG each, painted by the same code as the window icons.
// Usage: zandrel-icon-files OUTDIR PROGRAM...
// writes OUTDIR/PROGRAM-16.png, -32.png, -48.png and OUTDIR/PROGRAM.svg.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "AppIcon.h"

namespace {

bool WriteIcons(const QString& dir, const QString& name, zandrel::qt::Program program) {
    for (const int size : {16, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        zandrel::qt::PaintIcon(painter, size, program);
        painter.end();
        const QString path = QStringLiteral("%1/%2-%3.png").arg(dir, name).arg(size);
        if (!image.save(path)) {
            std::fprintf(stderr, "zandrel-icon-files: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    QSvgGenerator svg;
    svg.setFileName(QStringLiteral("%1/%2.svg").arg(dir, name));
    svg.setSize(QSize(48, 48));
    svg.setViewBox(QRect(0, 0, 48, 48));
    svg.setTitle(name);
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "zandrel-icon-files: cannot write the SVG icon of %s\n", qPrintable(name));
        return false;
    }
    zandrel::qt::PaintIcon(painter, 48, program);
    return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // a build step: no display
    }
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: zandrel-icon-files OUTDIR PROGRAM...\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const auto program = zandrel::qt::ProgramNamed(name);
        if (!program) {
            std::fprintf(stderr, "zandrel-icon-files: %s is no window program with an icon\n", argv[i]);
            return 2;
        }
        if (!WriteIcons(dir, name, *program)) return 1;
    }
    return 0;
}
