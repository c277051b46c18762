// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the setup programs: setup_screenshot <installation folder> <out folder>. Writes the
// setup wizard at steps 1 (an installer's first run), 3, 6, 8 and 9, the screen while the copy's
// hbinstall --remove shows its closing box (a user's file left in the copy), and the setup module
// on its second line (the search held in a folder of a small tree). Run under a display (Xvfb) in
// a throw-away HOME; not a test.
#include "platform/gui/widgetmessagebox.h"
#include "setup/module/tnewsetup.h"
#include "setup/wizard/tfsetup.h"
#include "studio/search/favessearch/tffavessearch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <thread>

using namespace hb::setup;

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void save(QWidget &w, const QString &path)
{
    wait(200);
    w.grab().save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    hb::platform::installWidgetMessageBoxes();
    if (argc < 3)
        return 2;
    const QString install = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QString out = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    QDir().mkpath(out);
    QTemporaryDir disk;
    QDir().mkpath(disk.path() + QStringLiteral("/photos/2024"));
    QDir().mkpath(disk.path() + QStringLiteral("/work/archive"));

    {
        TfSetup wizard(install, WizardStart::FirstRun);
        wizard.show();
        save(wizard, out + QStringLiteral("tfsetup-step1-ilk.png"));
        wizard.findChild<QRadioButton *>(QStringLiteral("manual"))->setChecked(true);
        auto *next = wizard.findChild<QAbstractButton *>(QStringLiteral("Next"));
        for (int step = 2; step <= 9; ++step) {
            next->click();
            if (step == 3 || step == 6 || step == 8 || step == 9)
                save(wizard, out + QStringLiteral("tfsetup-step%1.png").arg(step));
        }
        wizard.hide();
    }

    // The removal's closing box, as the user sees it: the whole screen while it shows.
    const QString copy =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/orvanta/harbel98/");
    QProcess::execute(install + QStringLiteral("hbinstall"), {QStringLiteral("--quiet")});
    QFile notes(copy + QStringLiteral("my notes.txt"));
    if (notes.open(QIODevice::WriteOnly))
        notes.write("kept");
    notes.close();
    QProcess removal;
    removal.start(copy + QStringLiteral("hbinstall"), {QStringLiteral("--remove")});
    removal.waitForStarted();
    wait(2500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        out + QStringLiteral("hbinstall-removal-box.png"));
    removal.kill();
    removal.waitForFinished();
    {
        TNewSetup module(install);
        module.searchSetup().roots = [&] {
            return std::vector<std::string>{QFile::encodeName(disk.path()).toStdString()};
        };
        // The walk stays in its first folder until the program ends.
        module.searchSetup().onEnterFolder = [](const std::string &) {
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        // The search window runs modally while the module is on its second line: the picture is
        // taken from inside that loop.
        QTimer take;
        QObject::connect(&take, &QTimer::timeout, [&] {
            auto *search = module.searchWindow();
            if (module.currentLine() != 1 || !search || !search->isVisible())
                return;
            take.stop();
            QTimer::singleShot(500, [&] {
                module.grab().save(out + QStringLiteral("tnewsetup-line2.png"));
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    out + QStringLiteral("tnewsetup-line2-screen.png"));
                // The module would go on to start the real preference editors: the pictures
                // are all taken, so the program ends here.
                std::fflush(nullptr);
                ::_exit(0);
            });
        });
        take.start(50);
        module.show();
        module.start();
        QEventLoop().exec();
    }

    return 0;
}
