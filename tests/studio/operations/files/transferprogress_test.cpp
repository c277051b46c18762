// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window of a clone, copy or move, in process: titled as the command asks, it says
// when the source is held by another program, and its "Cancel" (a greyed "Wait..." then) ends the
// transfer with nothing written; a transfer that ends closes it.
#include "studio/operations/files/transferprogress.h"
#include "tests/studio/operations/opstest.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace hb::studio;
using namespace hb::studio::test;

namespace {

QDialog *progressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"TTransferProgress" && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TransferProgressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cancelWhileTheSourceIsHeld()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.path() + u"/a.zip"_qs;
        const QString target = dir.path() + u"/b.zip"_qs;
        QVERIFY(write(source, QByteArray(100000, 'a')));
        const int holder = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        QWidget main;
        QString title, state, cancelText;
        // The window runs its own loop: it is looked at and answered from a timer.
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, this, [&] {
            QDialog *w = progressWindow();
            auto *label = w ? w->findChild<QLabel *>(u"lState"_qs) : nullptr;
            if (!label || !label->text().startsWith(u"Waiting: "_qs))
                return;
            look.stop();
            title = w->windowTitle();
            state = label->text();
            auto *cancel = w->findChild<QPushButton *>(u"bCancel"_qs);
            cancel->click();
            cancelText = cancel->text() + (cancel->isEnabled() ? u""_qs : u" greyed"_qs);
        });
        look.start();
        const TransferResult r = runTransferWithProgress(
            &main, u"Copying \"a.zip\", one moment please..."_qs, {source, target});
        ::close(holder);
        QCOMPARE(r.status, TransferResult::Cancelled);
        QCOMPARE(title, u"Copying \"a.zip\", one moment please..."_qs);
        QCOMPARE(state, u"Waiting: "_qs + source);
        QCOMPARE(cancelText, u"Wait... greyed"_qs);
        QVERIFY(!QFile::exists(target));
        QVERIFY(!progressWindow());

        // Not held: the copy is made and the window goes by itself.
        const TransferResult done = runTransferWithProgress(&main, u"Copying"_qs, {source, target});
        QVERIFY(done.ok());
        QCOMPARE(fileHash(target), fileHash(source));
        QVERIFY(!progressWindow());
    }
};

QTEST_MAIN(TransferProgressTest)
#include "transferprogress_test.moc"
