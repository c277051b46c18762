// SPDX-License-Identifier: GPL-3.0-or-later
// The password dialog and the remembered password, in process: TPassDlg's rules, and the View task
// on a protected item with the real engines of a copied installation and the fake editor; the
// password is asked once, the edit goes back encrypted, and afterwards no file of the sandbox
// (installation, temporary folders, settings) holds the password.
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

} // namespace

class ViewPasswordTest : public QObject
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
        v.sandbox.applyToThisProcess();
        for (const QString &item : v.environment()) {
            const qsizetype eq = item.indexOf(u'=');
            qputenv(item.left(eq).toLatin1().constData(), item.mid(eq + 1).toUtf8());
        }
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
};

QTEST_MAIN(ViewPasswordTest)
#include "viewpassword_test.moc"
