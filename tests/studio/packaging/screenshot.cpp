// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for reviews, not a test; run under a display (Xvfb, QT_QPA_PLATFORM=xcb).
//   sfx_screenshot pages <zip> <folder>   every page of the self-extracting package wizard, the
//                                         setup kind with the zip's entries listed, as
//                                         <folder>/<n>-<page>.png (the build page while a
//                                         build waits)
//   sfx_screenshot screen <out.png>       the whole screen (a dialog program's window)
#include "studio/packaging/sfx/txwizard.h"
#include "studio/packaging/sfx/wizardsteps.h"
#include "tests/studio/packaging/sfxrecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <cstdio>

using namespace hb::studio::sfx;

namespace {

// Waits 300 ms so the page can finish drawing. It then names the picture after the wizard's step
// number and the object name of the page on top, grabs only the wizard's own widget and prints the
// path on stdout, one line per picture, so a caller can collect them in order.
void shoot(TxWizard &w, const QString &folder)
{
    QTest::qWait(300);
    const QString name = QStringLiteral("%1/%2-%3.png")
                             .arg(folder)
                             .arg(w.step())
                             .arg(w.Steps->currentWidget()->objectName());
    w.grab().save(name);
    std::printf("%s\n", qPrintable(name));
}

// Looks the button up by its object name, such as "Next", and clicks it the way a user would, so
// the wizard moves through its own page logic.
void click(TxWizard &w, const char *name)
{
    w.findChild<QAbstractButton *>(QLatin1String(name))->click();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // In "screen" mode the program waits 200 ms, then grabs window 0 of the primary screen, which
    // is the whole screen. The exit code is 0 when the picture is saved and 1 otherwise.
    if (args.size() == 3 && args[1] == u"screen") {
        QTest::qWait(200);
        return QGuiApplication::primaryScreen()->grabWindow(0).save(args[2]) ? 0 : 1;
    }
    if (args.size() != 4 || args[1] != u"pages") {
        std::fprintf(stderr, "usage: sfx_screenshot pages <zip> <folder> | screen <out.png>\n");
        return 2;
    }
    TxWizard w(QStringLiteral(HB_ROOT_DIR) + u'/');
    // The recorder is made on the heap and deleted only after the last picture. Each build's
    // forwarding factory holds a pointer to it, so it has to outlive every build the wizard
    // starts.
    auto *factory = new hb::sfxtest::RecordingFactory;
    std::atomic<bool> release{false};
    // The build hook sleeps in 5 ms steps until release is set, which keeps the build page on
    // screen long enough to be photographed.
    factory->onCreate = [&release] {
        while (!release)
            QThread::msleep(5);
        return 0;
    };
    w.factoryMaker = hb::sfxtest::forwardingMaker(factory);
    w.setZip(args[2]);
    w.show();
    shoot(w, args[3]);
    // Index 2 picks the setup kind, whose later page lists the zip's entries.
    w.eType->setCurrentIndex(2);
    click(w, "Next");
    shoot(w, args[3]);
    click(w, "Next");
    w.soft->setText(QStringLiteral("Example Tool 1.0"));
    shoot(w, args[3]);
    click(w, "Next");
    w.sText->setText(QStringLiteral("Example Tool will be installed."));
    // Chooses the first listed entry when the zip has one, so that page shows a selection.
    if (w.sExec->topLevelItemCount() > 0)
        w.sExec->setCurrentItem(w.sExec->topLevelItem(0));
    shoot(w, args[3]);
    click(w, "Next");
    w.cParam->setText(QStringLiteral("--quiet"));
    shoot(w, args[3]);
    click(w, "Next");
    w.Info->setText(QStringLiteral("Example Tool 1.0 by Example Ltd."));
    shoot(w, args[3]);
    click(w, "Next");
    // The recorder notes "C" before it runs the hook, so once "C" appears the build is held in the
    // hook. The wait gives up after 10 s.
    QTest::qWaitFor([&] { return factory->calls.contains(QStringLiteral("C")); }, 10000);
    shoot(w, args[3]);
    // Releasing the hook lets the build return 0, and the last picture is taken once the wizard
    // reaches its end step.
    release = true;
    QTest::qWaitFor([&] { return w.step() == kEndStep; }, 10000);
    shoot(w, args[3]);
    delete factory;
    return 0;
}
