// Takes the screenshots in docs/: each window after searches at a small bound
// (1000) and after runs that take over a second, the information box, and
// the comparison window during and after a comparison at 20,000; with
// "--screen FILE" the comparison window filling a small screen.
// Run under Xvfb and a German locale by scripts/screenshots.sh.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "CompareWindow.h"
#include "Form1.h"
#include "Translations.h"
#include "engine/Session.h"
#include "zandrel/Language.h"
#include "zandrelDlg.h"

namespace {

// In 256 colours, where the full ones would make a big file (a screen at
// twice the scale): the windows have few colours but their antialiased text.
bool Save(QWidget& window, const QString& path, bool fewColours = false) {
    QTest::qWait(200);  // let the window be mapped and painted
    const QRect frame = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const bool ok = fewColours ? shot.toImage()
                                     .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                                     .save(path, "PNG", 0)
                               : shot.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "saved" : "FAILED", qPrintable(path), shot.width(), shot.height());
    return ok;
}

// The workbench after a click of every panel, each at the bound given for it
// (by step, in screen order).
bool Workbench(const QString& path, const QStringList& bounds) {
    zandrel::bench::Form1 form;
    form.move(0, 0);
    form.show();
    bool ok = QTest::qWaitForWindowExposed(&form);
    for (int place = 0; place < 8; ++place) {
        const auto& step = zandrel::bench::kSteps[static_cast<std::size_t>(place)];
        form.Text(step.command).setText(bounds.at(place));
        form.Command(step.command).click();
    }
    return Save(form, path) && ok;
}

bool Dialog(const QString& path, const QString& bound) {
    CZandrelDlg dialog;
    dialog.move(0, 0);
    dialog.show();
    bool ok = QTest::qWaitForWindowExposed(&dialog);
    dialog.findChild<QLineEdit*>(QStringLiteral("IDC_BOUND"))->setText(bound);
    dialog.OnCalc();
    return Save(dialog, path) && ok;
}

// Steps 1 to 8 and the reference at 20,000 (steps 1 and 2 take 2 s a run):
// once some rounds are in, and at the end, with step 6 against step 5 in
// the code view.
bool Comparison(const QString& during, const QString& after) {
    zandrel::vergleich::CompareWindow window(QStringLiteral("20000"));
    window.move(0, 0);
    window.show();
    bool ok = QTest::qWaitForWindowExposed(&window);
    window.StepBox("dialog").setChecked(false);
    window.Start();
    ok = QTest::qWaitFor([&] { return window.Model().Result().rounds >= 2 || !window.Running(); }, 120'000) &&
         ok;
    QTest::qWait(2 * zandrel::vergleich::CompareWindow::kPollMs);
    window.Table().selectRow(5);
    ok = Save(window, during) && ok;
    ok = QTest::qWaitFor([&] { return !window.Running(); }, 300'000) && ok;
    window.Table().selectRow(5);
    return Save(window, after) && ok;
}

// The comparison window filling the screen it is on, as on a small laptop
// or a projector, after a short comparison of every step at 5,000 with the
// dialog in it: whether everything fits and reads.
bool ComparisonOnScreen(const QString& path) {
    zandrel::vergleich::CompareWindow window(QStringLiteral("5000"));
    window.setGeometry(window.screen()->availableGeometry());
    window.show();
    bool ok = QTest::qWaitForWindowExposed(&window);
    window.BudgetBox().setValue(6);
    window.Start();
    ok = QTest::qWaitFor([&] { return !window.Running(); }, 120'000) && ok;
    window.Table().selectRow(6);
    QTest::qWait(2 * zandrel::vergleich::CompareWindow::kPollMs);
    return Save(window, path, true) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // The comparison window's measuring processes are this program started again.
    if (argc == 2 && std::strcmp(argv[1], zandrel::engine::kMeasuringProcessArgument) == 0) {
        return zandrel::engine::MeasuringProcessMain();
    }
    QApplication app(argc, argv);
    zandrel::qt::InstallGermanQtTranslations();
    zandrel::SetOutputLanguage(
        zandrel::Language::German);  // the chart's words, as zandrelvergleich sets them
    // "--screen FILE": only the comparison window as big as the screen.
    if (argc == 3 && std::strcmp(argv[1], "--screen") == 0) {
        return ComparisonOnScreen(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    bool ok = true;

    ok = Workbench(dir + QStringLiteral("/zandrelbench.png"), QStringList(8, QStringLiteral("1000"))) && ok;
    // Steps 1 and 2 take seconds at 20,000, steps 5 to 8 at ten million.
    const QString ten = QStringLiteral("10000000");
    ok = Workbench(dir + QStringLiteral("/zandrelbench-long.png"),
                   {QStringLiteral("20000"), QStringLiteral("20000"), QStringLiteral("20000"),
                    QStringLiteral("20000"), ten, ten, ten, ten}) &&
         ok;
    ok = Dialog(dir + QStringLiteral("/zandrel.png"), QStringLiteral("1000")) && ok;
    ok = Dialog(dir + QStringLiteral("/zandrel-long.png"), ten) && ok;

    CInfoDlg info;
    info.move(0, 0);
    info.show();
    ok = QTest::qWaitForWindowExposed(&info) && ok;
    ok = Save(info, dir + QStringLiteral("/zandrel-info.png")) && ok;
    info.close();

    ok = Comparison(dir + QStringLiteral("/zandrelvergleich-lauf.png"),
                    dir + QStringLiteral("/zandrelvergleich.png")) &&
         ok;
    return ok ? 0 : 1;
}
