// SPDX-License-Identifier: GPL-3.0-or-later
// The setup module in process, in an installation folder whose name holds blanks, with stand-in
// editors that log their arguments: the registration, the order of the starts, the wait on an
// editor still open, a missing editor, "Stop" at once, and the module ending by itself. The
// hard-disk search walks a small tree the test makes, never the real disks.
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "setup/module/tnewsetup.h"
#include "studio/search/favessearch/tffavessearch.h"
#include "tests/support/dialogtest.h"

#include <QDir>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace hb;
using namespace hb::setup;

namespace {

// A stand-in editor: logs its name and arguments, then waits while a "hold" file exists.
QByteArray standInEditor(const QString &log, const QString &hold)
{
    return "#!/bin/sh\nprintf '%s|%s\\n' \"$(basename \"$0\")\" \"$*\" >> '" +
           QFile::encodeName(log) + "'\nwhile [ -e '" + QFile::encodeName(hold) +
           "' ]; do sleep 0.05; done\n";
}

} // namespace

class ModuleTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder, m_roots, m_log, m_hold;
    std::vector<platform::MessageBoxRequest> m_boxes;

    std::unique_ptr<TNewSetup> makeModule()
    {
        auto module = std::make_unique<TNewSetup>(m_folder);
        module->searchSetup().roots = [this] {
            return std::vector<std::string>{QFile::encodeName(m_roots).toStdString()};
        };
        return module;
    }
    // Runs the module to its end; the search window's "Stop" is pressed as soon as it shows when
    // stopAtOnce, and the walk is held at its first folder until then.
    void runToEnd(TNewSetup &module, bool stopAtOnce)
    {
        std::atomic<bool> stopped{false};
        if (stopAtOnce)
            module.searchSetup().onEnterFolder = [&](const std::string &) {
                while (!module.searchWindow() || !module.searchWindow()->stopRequested())
                    QThread::msleep(5);
            };
        QTimer press;
        connect(&press, &QTimer::timeout, [&] {
            if (stopAtOnce && module.searchWindow() && module.searchWindow()->isVisible() &&
                !stopped) {
                stopped = true;
                test::clickButton(*module.searchWindow(), u"Stop"_qs);
            }
        });
        press.start(10);
        QSignalSpy finished(&module, &TNewSetup::finished);
        module.show();
        module.start();
        QVERIFY(finished.wait(60000));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->path() + u"/My Harbel 98/"_qs;
        m_roots = m_dir->path() + u"/disk/"_qs;
        m_log = m_dir->path() + u"/editors.log"_qs;
        m_hold = m_dir->path() + u"/hold"_qs;
        QDir().mkpath(m_folder + u"ExecutableEngine"_qs);
        QDir().mkpath(m_roots + u"zips"_qs);
        test::writeBytes(m_roots + u"zips/a.zip"_qs);
        for (const char *editor : {"hbpackcfg", "hbunpackcfg"}) {
            const QString path = m_folder + u"ExecutableEngine/"_qs + QLatin1String(editor);
            QVERIFY(test::writeBytes(path, standInEditor(m_log, m_hold)));
            QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        QVERIFY(test::writeBytes(m_folder + u"favedirs.txt"_qs,
                                 test::crlfLines({u"/home/u/old zips/"_qs})));
        QVERIFY(test::writeBytes(m_folder + u"New Harbel File.zip"_qs,
                                 QByteArray("PK\x05\x06", 4) + QByteArray(18, 0)));
        QFile::remove(platform::hiveFilePath(platform::Hive::LocalMachine));
        m_boxes.clear();
        platform::setMessageBoxHandler([this](const platform::MessageBoxRequest &r) {
            m_boxes.push_back(r);
            return platform::MessageBoxAnswer{platform::MsgButton::Ok, {}};
        });
    }
    void cleanup() { platform::setMessageBoxHandler({}); }

    void runsTheStepsInOrderAndEndsByItself()
    {
        auto module = makeModule();
        QCOMPARE(module->windowTitle(), u"Orvanta Install: Setting Up Harbel"_qs);
        QVERIFY(!(module->windowFlags() & Qt::WindowCloseButtonHint));
        runToEnd(*module, false);
        QVERIFY(m_boxes.empty());
        const QString engines = m_folder + u"ExecutableEngine/"_qs;
        QCOMPARE(test::readBytes(m_log),
                 ("hbpackcfg|" + QFile::encodeName(engines) + "hbpacker.hbs\n" + "hbunpackcfg|" +
                  QFile::encodeName(engines) + "hbunpacker.hbs\n"));
        QCOMPARE(module->currentLine(), 5);
        // The favourites there were, then the folder found.
        QCOMPARE(test::readBytes(m_folder + u"favedirs.txt"_qs),
                 test::crlfLines({u"/home/u/old zips/"_qs, m_roots + u"zips/"_qs}));
        QCOMPARE(test::readBytes(m_folder + u"favedirs.thr"_qs),
                 test::readBytes(m_folder + u"favedirs.txt"_qs));
        const auto root = platform::RegistryKey::open(platform::Hive::LocalMachine,
                                                      u"SOFTWARE\\Orvanta\\Harbel 98"_qs,
                                                      platform::KeyAccess::Read);
        QVERIFY(root);
        QCOMPARE(root->readStringOrEmpty(u"RootDir"_qs), m_folder);
        // The window cannot be closed while the module runs; once ended it can.
        QVERIFY(module->close());
    }

    void waitsOnAnEditorStillOpen()
    {
        QVERIFY(test::writeBytes(m_hold));
        auto module = makeModule();
        QSignalSpy finished(module.get(), &TNewSetup::finished);
        module->show();
        module->start();
        // The first editor is open (it logged its start) and holds the module on line 2.
        QTRY_VERIFY_WITH_TIMEOUT(test::readBytes(m_log).startsWith("hbpackcfg|"), 60000);
        QCOMPARE(module->currentLine(), 2);
        QVERIFY(!module->close()); // still no way to close it
        QVERIFY(finished.isEmpty());
        QFile::remove(m_hold);
        QVERIFY(finished.wait(60000));
        QCOMPARE(test::readBytes(m_log).count('\n'), 2);
    }

    void aMissingEditorIsReportedAndTheNextStepRuns()
    {
        QFile::remove(m_folder + u"ExecutableEngine/hbpackcfg"_qs);
        auto module = makeModule();
        runToEnd(*module, false);
        QCOMPARE(m_boxes.size(), size_t(1));
        QCOMPARE(m_boxes[0].caption, u"Orvanta Setup"_qs);
        QCOMPARE(m_boxes[0].icon, platform::MsgIcon::Error);
        QVERIFY2(m_boxes[0].text.contains(m_folder + u"ExecutableEngine/hbpackcfg"_qs),
                 qPrintable(m_boxes[0].text));
        QVERIFY(test::readBytes(m_log).startsWith("hbunpackcfg|"));
    }

    void stopAtOnceKeepsTheFavoritesThereWere()
    {
        auto module = makeModule();
        runToEnd(*module, true);
        QCOMPARE(test::readBytes(m_folder + u"favedirs.txt"_qs),
                 test::crlfLines({u"/home/u/old zips/"_qs}));
        QCOMPARE(test::readBytes(m_folder + u"favedirs.thr"_qs),
                 test::crlfLines({u"/home/u/old zips/"_qs}));
        QVERIFY(m_boxes.empty());
    }
};

QTEST_MAIN(ModuleTest)
#include "module_test.moc"
