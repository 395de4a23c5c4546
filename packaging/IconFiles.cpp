// Writes the programs' icon as installed files: PNG at 16, 32 and 48 pixels
// and a scalable SVG, all painted by the same code as the window icon.
// Usage: zandrel-icon-files OUTDIR
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "AppIcon.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // a build step: no display
    }
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zandrel-icon-files OUTDIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        zandrel::qt::PaintIcon(painter, size);
        painter.end();
        const QString path = QStringLiteral("%1/zandrel-%2.png").arg(dir).arg(size);
        if (!image.save(path)) {
            std::fprintf(stderr, "zandrel-icon-files: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    QSvgGenerator svg;
    svg.setFileName(dir + QStringLiteral("/zandrel.svg"));
    svg.setSize(QSize(48, 48));
    svg.setViewBox(QRect(0, 0, 48, 48));
    svg.setTitle(QStringLiteral("zandrel"));
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "zandrel-icon-files: cannot write the SVG icon\n");
        return 1;
    }
    zandrel::qt::PaintIcon(painter, 48);
    return painter.end() ? 0 : 1;
}
