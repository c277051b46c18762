// SPDX-License-Identifier: GPL-3.0-or-later
// The View task in process, with the real engines of a copied installation: TPassDlg's rules; the
// outcomes of items that are only shown, that nothing can open, that a program hands on at once,
// or that cannot be extracted; and a protected item edited with the fake editor: the password is
// asked once, the edit goes back encrypted, and afterwards no file of the sandbox (installation,
// temporary folders, settings) holds the password.
#include "platform/filenames.h"
#include "studio/operations/cleanup/foldersinuse.h"
#include "studio/operations/enginetasks/operationsetup.h"
#include "studio/operations/view/rememberedpassword.h"
#include "studio/operations/view/tpassdlg.h"
#include "studio/operations/view/viewoperation.h"
#include "tests/studio/operations/view/viewfixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace hb::studio;
using hb::studio::test::ViewSandbox;

namespace {

// Answers the next TPassDlg that comes up: types text and presses Proceed, or closes it.
void answerPasswordDialog(const QString &text, bool proceed)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, proceed] {
        auto *dialog = dynamic_cast<TPassDlg *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->deleteLater();
        timer->stop();
        dialog->vPass->setText(text);
        if (proceed)
            dialog->Proceed->click();
        else
            dialog->reject();
    });
    timer->start(10);
}

// The sandbox's folders and desktop for this process: the task runs here, its engines as
// processes of their own.
void useInThisProcess(ViewSandbox &v)
{
    v.sandbox.applyToThisProcess();
    for (const QString &item : v.environment()) {
        const qsizetype eq = item.indexOf(u'=');
        qputenv(item.left(eq).toLatin1().constData(), item.mid(eq + 1).toUtf8());
    }
}

// The task's services for the sandbox's installation: every change written back without a
// question, the status texts collected.
ViewServices updatingServices(const ViewSandbox &v, QStringList *statuses)
{
    ViewServices services;
    services.studioFolder = v.sandbox.installFolder();
    services.engines = withOwnEngines({}, v.sandbox.installFolder());
    services.showStatus = [statuses](const QString &text) { *statuses << text; };
    services.alwaysUpdate = [] { return true; };
    return services;
}

} // namespace

class ViewTaskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogRules_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("proceed");
        QTest::addColumn<QString>("remembered");
        QTest::newRow("proceed stores the text") << QString() << u"abc"_qs << true << u"abc"_qs;
        QTest::newRow("closing keeps the old one") << u"old"_qs << u"new"_qs << false << u"old"_qs;
        QTest::newRow("closing with none cancels") << QString() << u"x"_qs << false << QString();
        QTest::newRow("an empty text cancels") << u"old"_qs << QString() << true << QString();
    }
    void dialogRules()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, proceed);
        QFETCH(QString, remembered);
        RememberedPassword password;
        password.set(before);
        TPassDlg dialog(password);
        QCOMPARE(dialog.windowTitle(), u"Enter Password"_qs);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dialog.vPass->echoMode(), QLineEdit::Password);
        answerPasswordDialog(typed, proceed);
        QCOMPARE(dialog.ask(), remembered);
        QCOMPARE(password.text(), remembered);
        QCOMPARE(dialog.vPass->text(), typed); // the field keeps its text for the next use
    }

    void protectedItemAskedOnceAndThePasswordStaysOffDisk()
    {
        ViewSandbox v;
        QVERIFY(v.sandbox.isValid());
        useInThisProcess(v);
        v.addFakeEditor();
        const QString secret = QStringLiteral("Sesame-4711-xyzzy");
        const QString zip = v.sandbox.root() + QStringLiteral("p.zip");
        QVERIFY(v.makeZip(zip, {{QStringLiteral("note.txt"), "first line\n"}},
                          {QStringLiteral("-P"), secret}));

        std::vector<hb::platform::MessageBoxRequest> boxes;
        hb::platform::setMessageBoxHandler([&](const hb::platform::MessageBoxRequest &r) {
            boxes.push_back(r);
            return hb::platform::MessageBoxAnswer{hb::platform::MsgButton::Yes, {}};
        });
        RememberedPassword password;
        TPassDlg dialog(password);
        int asked = 0;
        QStringList statuses;
        ViewServices services;
        services.studioFolder = v.sandbox.installFolder();
        services.engines = withOwnEngines({}, v.sandbox.installFolder());
        services.askPassword = [&] {
            ++asked;
            return dialog.ask();
        };
        services.showStatus = [&](const QString &text) { statuses << text; };
        services.alwaysUpdate = [] { return false; };
        ViewRequest request;
        request.zipPath = zip;
        request.entryPath = QStringLiteral("note.txt");
        request.encrypted = true;
        ViewOperation operation(services);
        answerPasswordDialog(secret, true);
        const TaskHandle task = operation.view(request);
        QTRY_VERIFY_WITH_TIMEOUT(task->hasEnded(), 60000);
        hb::platform::setMessageBoxHandler({});

        QCOMPARE(asked, 1);
        QCOMPARE(boxes.size(), size_t(1)); // the update question
        QCOMPARE(boxes[0].caption, u"File \"note.txt\" Modified"_qs);
        QCOMPARE(statuses.last(), u"View or edit complete of file \"note.txt\"."_qs);
        QCOMPARE(hb::studio::test::unzipEntry(zip, QStringLiteral("note.txt"), secret),
                 QByteArray("first line\nadded line\n"));
        // No file of the sandbox holds the password: not the installation's settings, not the
        // temporary folders, not the user's configuration, data or cache.
        const QByteArray needle = secret.toUtf8();
        QDirIterator it(v.sandbox.root(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        int read = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).isSymLink())
                continue;
            ++read;
            QVERIFY2(!hb::studio::test::readAll(path).contains(needle), qPrintable(path));
        }
        QVERIFY(read > 10);
    }

    // A zip in a folder whose name is not UTF-8: extracted, edited and written back under its
    // own bytes.
    void aZipWhosePathIsNotUtf8IsEditedInPlace()
    {
        ViewSandbox v;
        useInThisProcess(v);
        qputenv("HB_MESSAGEBOX_LOG", QFile::encodeName(v.sandbox.root() + u"engine.jsonl"_qs));
        v.addFakeEditor();
        const QString plain = v.sandbox.root() + QStringLiteral("plain.zip");
        QVERIFY(v.makeZip(plain, {{QStringLiteral("note.txt"), "first line\n"}}));
        const QByteArray folder = QFile::encodeName(v.sandbox.root()) + "caf\xe9";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const QByteArray bytes = folder + "/a.zip";
        QVERIFY(::rename(QFile::encodeName(plain).constData(), bytes.constData()) == 0);

        QStringList statuses;
        const ViewServices services = updatingServices(v, &statuses);
        ViewRequest request;
        request.zipPath = hb::platform::fileNameFromBytes(bytes);
        request.entryPath = QStringLiteral("note.txt");
        ViewOperation operation(services);
        const TaskHandle task = operation.view(request);
        QTRY_VERIFY_WITH_TIMEOUT(task->hasEnded(), 60000);
        QCOMPARE(statuses.last(), u"View or edit complete of file \"note.txt\"."_qs);
        QVERIFY(::rename(bytes.constData(), QFile::encodeName(plain).constData()) == 0);
        QCOMPARE(hb::studio::test::unzipEntry(plain, QStringLiteral("note.txt")),
                 QByteArray("first line\nadded line\n"));
    }

    // What the task does with items that are only shown, that nothing can open, that a program
    // hands on at once, and that could not be extracted: the boxes and the last status text; the
    // zip stays as it was in every case.
    void outcomes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("handlerType"); // a recorder for this type; empty: none
        QTest::addColumn<QString>("box");         // the text the one box starts with; empty: none
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("handlerRan");
        const QString unable = QStringLiteral("Unable to open file!");
        QTest::newRow("view.txt: the desktop opens it, no wait")
            << u"pics/a.png"_qs << u"image/png"_qs << QString()
            << u"View or edit complete of file \"pics/a.png\"."_qs << true;
        QTest::newRow("view.txt without a program")
            << u"pics/a.png"_qs << QString() << unable
            << u"View or edit complete of file \"pics/a.png\"."_qs << false;
        QTest::newRow("a program item without a program is never run")
            << u"prog.exe"_qs << QString() << unable << QString() << false;
        QTest::newRow("a program that returns at once with the file as it was")
            << u"note.txt"_qs << u"text/plain"_qs << QString()
            << u"View or edit complete of file \"note.txt\". The program returned at once: "
               u"changes saved in it later are not written back to the zip file."_qs
            << true;
        QTest::newRow("an item the engine cannot extract")
            << u"missing.txt"_qs << u"text/plain"_qs << QString() << u"View Error!"_qs << false;
    }
    void outcomes()
    {
        QFETCH(QString, entry);
        QFETCH(QString, handlerType);
        QFETCH(QString, box);
        QFETCH(QString, status);
        QFETCH(bool, handlerRan);
        ViewSandbox v;
        useInThisProcess(v);
        // The engines are processes of their own: their boxes are answered through the log.
        qputenv("HB_MESSAGEBOX_LOG", QFile::encodeName(v.sandbox.root() + u"engine.jsonl"_qs));
        if (!handlerType.isEmpty())
            v.addRecorder(handlerType);
        const QString zip = v.sandbox.root() + QStringLiteral("o.zip");
        QVERIFY(v.makeZip(zip, {{QStringLiteral("pics/a.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)},
                                {QStringLiteral("prog.exe"), QByteArray("MZ") + QByteArray(64, 0)},
                                {QStringLiteral("note.txt"), "text\n"}}));
        const QByteArray before = hb::studio::test::readAll(zip);
        std::vector<hb::platform::MessageBoxRequest> boxes;
        hb::platform::setMessageBoxHandler([&](const hb::platform::MessageBoxRequest &r) {
            if (r.caption == u"View Error"_qs) // the engine's own boxes come from its process
                boxes.push_back(r);
            return hb::platform::MessageBoxAnswer{hb::platform::MsgButton::Ok, {}};
        });
        QStringList statuses;
        const ViewServices services = updatingServices(v, &statuses);
        ViewRequest request;
        request.zipPath = zip;
        request.entryPath = entry;
        ViewOperation operation(services);
        const TaskHandle task = operation.view(request);
        QTRY_VERIFY_WITH_TIMEOUT(task->hasEnded(), 60000);
        hb::platform::setMessageBoxHandler({});
        if (box.isEmpty()) {
            QCOMPARE(boxes.size(), size_t(0));
        } else {
            QCOMPARE(boxes.size(), size_t(1));
            QVERIFY(boxes[0].text.startsWith(box));
        }
        QCOMPARE(statuses.isEmpty() ? QString() : statuses.last(), status);
        const QString out = v.sandbox.root() + QStringLiteral("handler.out");
        if (handlerRan)
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 20000);
        else
            QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(hb::studio::test::readAll(zip), before);
    }
};

QTEST_MAIN(ViewTaskTest)
#include "viewtask_test.moc"
