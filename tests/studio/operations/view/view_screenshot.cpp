// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the password dialog, the update question and the erase window during a clean-up
// (run under Xvfb; not a test): view_screenshot OUTPUT_FOLDER.
#include "platform/gui/widgetmessagebox.h"
#include "platform/messagebox.h"
#include "studio/operations/cleanup/cleanuptask.h"
#include "studio/operations/erase/tferase.h"
#include "studio/operations/view/rememberedpassword.h"
#include "studio/operations/view/tpassdlg.h"
#include "studio/operations/view/viewrules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace hb::studio;

namespace {

// The 300 ms wait lets the window finish painting before it is rendered into a pixmap; a null
// window or a failed save gives false, and either way one "wrote" or "cannot write" line is
// printed with the path.
bool grab(QWidget *window, const QString &path)
{
    QTest::qWait(300);
    const bool ok = window && window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
    return ok;
}

// Grabs the next modal window that comes up and closes it.
void grabNextModal(const QString &path)
{
    // The timer is parented to the application and started before the blocking call that opens the
    // modal window; it keeps firing every 50 ms inside that window's own event loop.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path] {
        QWidget *modal = QApplication::activeModalWidget();
        // Until a modal window is up and visible, each tick does nothing.
        if (!modal || !modal->isVisible())
            return;
        // The timer is stopped and deleted later, not at once, because this lambda runs inside its
        // own timeout, so only one window is grabbed.
        timer->stop();
        timer->deleteLater();
        grab(modal, path);
        // Rejecting the dialog makes the blocking call return so main can go on; a modal widget
        // that is not a QDialog is left open.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    timer->start(50);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    hb::platform::installWidgetMessageBoxes();
    QMainWindow main;
    main.resize(700, 480);
    main.setWindowTitle(QStringLiteral("Harbel"));
    main.show();

    RememberedPassword password;
    TPassDlg dialog(password, &main);
    // The zero-delay shot first runs inside ask's modal loop, so the field already holds text when
    // the grab, at least 300 ms later, is taken.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.vPass->setText(QStringLiteral("secret")); });
    grabNextModal(out + QStringLiteral("/tpassdlg.png"));
    dialog.ask();

    grabNextModal(out + QStringLiteral("/update-question.png"));
    hb::platform::messageBox(viewtext::updateQuestion(true),
                             viewtext::updateCaption(QStringLiteral("docs/readme.txt")),
                             hb::platform::MsgIcon::Question,
                             {hb::platform::MsgButton::Yes, hb::platform::MsgButton::No});

    // A clean-up of a folder of many files, pictured while it runs.
    QTemporaryDir dir;
    // 40 folders named hbs000000 to hbs000039, each with 1000 empty files, 40,000 in all, keep the
    // clean-up running long enough to be pictured.
    const QString harbix = dir.path() + QStringLiteral("/Harbix-1000/");
    for (int f = 0; f < 40; ++f) {
        const QString folder =
            harbix + QStringLiteral("View/hbs%1/docs/").arg(f, 6, 10, QChar(u'0'));
        QDir().mkpath(folder);
        for (int i = 0; i < 1000; ++i) {
            QFile file(folder + QStringLiteral("page%1.html").arg(i));
            file.open(QIODevice::WriteOnly);
        }
    }
    TfErase erase(&main);
    auto progress = std::make_shared<hb::engines::EngineProgress>();
    CleanupWindowHooks hooks;
    hooks.begin = [&erase](const std::shared_ptr<hb::engines::EngineProgress> &p) {
        erase.begin(Cleanup::eraseType(), p);
    };
    hooks.finish = [&erase] { erase.finish(); };
    const TaskHandle task = Task::start(std::make_unique<Cleanup>(harbix, hooks, progress));
    // The picture is taken only once the erase window is shown and the progress already has a
    // lower text to display.
    while (!erase.isVisible() || progress->snapshot().lowerText.isEmpty())
        QTest::qWait(5);
    erase.tick();
    grab(&erase, out + QStringLiteral("/tferase-cleanup.png"));
    // main waits for the clean-up to end so the temporary folder is not removed while it still
    // works in it.
    while (!task->hasEnded())
        QTest::qWait(20);
    return 0;
}
