// SPDX-License-Identifier: GPL-3.0-or-later
// The hard-disk search window: it walks the fixed drives the mounts module names (a mount table
// and sysfs given as fixtures: a removable disk, a memory file system and a share are not
// walked), shows the walk as it goes, closes with the folders found, and "Stop" keeps what was
// found so far.
#include "engines/frame/pathlabel.h"
#include "studio/search/favessearch/tffavessearch.h"
#include "tests/platform/mounts/fakesysfs.h"
#include "tests/studio/search/diskwalktree.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace hb::studio;
using namespace hb::studio::test;

namespace {

QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Holds the window's walk when it enters folder, until "Stop" is pressed. Declared after the
// window, it lets a held walk go when a test ends early (a failed comparison), before the window
// goes.
class Hold
{
public:
    Hold(TfFavesSearch &window, const std::string &folder)
    {
        window.onEnterFolder = [this, &window, folder](const std::string &entered) {
            if (entered != folder)
                return;
            held = true;
            while (!window.stopRequested() && !m_released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~Hold() { m_released = true; }
    std::atomic<bool> held{false};

private:
    std::atomic<bool> m_released{false};
};

} // namespace

class FavesSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walksTheFixedDrivesOnly()
    {
        const std::string base = makeTempFolder("faves");
        const std::string fixed = base + "/disk one", usb = base + "/usb", memory = base + "/tmp",
                          share = base + "/nfs";
        for (const std::string &f : {fixed, usb, memory, share}) {
            makeFolder(f);
            makeFile(f + "/a.zip");
        }
        makeFolder(fixed + "/projects");
        makeFile(fixed + "/projects/B.ZIP");
        hb::mountstest::FakeSysfs sysfs(base + "/sys");
        sysfs.addDisk("sda", "8:0", "pci0000:00=pci/0000:00:17.0=pci/ata1=ata/host0=scsi");
        sysfs.addPartition("sda", "sda1", "8:1");
        sysfs.addDisk("sdb", "8:16",
                      "pci0000:00=pci/0000:00:14.0=pci/usb2=usb/2-1=usb/2-1:1.0=usb/host6=scsi");
        sysfs.addPartition("sdb", "sdb1", "8:17");
        using hb::mountstest::escapeField;
        const std::string info = hb::mountstest::writeMountInfo(
            base + "/mountinfo",
            {"22 1 8:1 / " + escapeField(fixed) + " rw - ext4 /dev/sda1 rw",
             "23 22 8:17 / " + escapeField(usb) + " rw - vfat /dev/sdb1 rw",
             "24 22 0:25 / " + escapeField(memory) + " rw - tmpfs tmpfs rw",
             "25 22 0:40 / " + escapeField(share) + " rw - nfs4 server:/export rw"});
        qputenv("HB_MOUNTS_MOUNTINFO", QByteArray::fromStdString(info));
        qputenv("HB_MOUNTS_SYSFS", QByteArray::fromStdString(base + "/sys"));

        TfFavesSearch window;
        window.open();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        qunsetenv("HB_MOUNTS_MOUNTINFO");
        qunsetenv("HB_MOUNTS_SYSFS");
        QCOMPARE(window.result(), int(QDialog::Accepted));
        const QStringList expected{q(fixed + "/projects/"), q(fixed + "/")};
        QCOMPARE(window.found(), expected);
        QCOMPARE(items(window.findChild<QListWidget *>(QStringLiteral("sList"))), expected);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lfStat"))->text(),
                 QStringLiteral("2 folders read so far, locations found (2):"));
        QVERIFY(!window.walking());
    }

    void stopKeepsWhatWasFound()
    {
        const std::string root = makeTempFolder("faves-stop");
        for (const char *folder : {"/b", "/b/c", "/e", "/f", "/z", "/z/sub"})
            makeFolder(root + folder);
        for (const char *file : {"/a.zip", "/b/c/x.zip", "/e/y.zip", "/z/sub/deep.zip"})
            makeFile(root + file);

        TfFavesSearch window;
        window.roots = [root] { return std::vector<std::string>{root}; };
        Hold hold(window, root + "/f/");
        window.progressTimer().setInterval(10); // a tick while the walk is held
        auto *list = window.findChild<QListWidget *>(QStringLiteral("sList"));
        auto *status = window.findChild<QLabel *>(QStringLiteral("lfStat"));
        window.open();
        QCOMPARE(status->text(), QStringLiteral("Initializing search..."));
        QTRY_VERIFY(hold.held.load());
        // The window shows the walk while it is held in f.
        QTRY_COMPARE(items(list), (QStringList{q(root + "/b/c/"), q(root + "/e/")}));
        QTRY_COMPARE(status->text(), QStringLiteral("5 folders read so far, locations found (2):"));
        QCOMPARE(window.findChild<hb::engines::PathLabel *>(QStringLiteral("fName"))->path(),
                 q(root + "/f/"));
        QTRY_VERIFY(window.findChild<QProgressBar *>(QStringLiteral("faKE"))->value() > 0);
        QVERIFY(window.isVisible());

        window.findChild<QPushButton *>(QStringLiteral("Stop"))->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
        // z is never entered; root, already entered, is still tested.
        QCOMPARE(window.found(), (QStringList{q(root + "/b/c/"), q(root + "/e/"), q(root + "/")}));

        // Shown again, the window starts afresh.
        window.onEnterFolder = {};
        window.open();
        QVERIFY(items(list).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QCOMPARE(window.found(), (QStringList{q(root + "/b/c/"), q(root + "/e/"),
                                              q(root + "/z/sub/"), q(root + "/")}));
    }

    void closingTheWindowStopsTheWalk()
    {
        const std::string root = makeTempFolder("faves-close");
        makeFolder(root + "/a");
        makeFile(root + "/a/a.zip");
        TfFavesSearch window;
        window.roots = [root] { return std::vector<std::string>{root}; };
        Hold hold(window, root + "/a/");
        window.open();
        QTRY_VERIFY(hold.held.load());
        window.close(); // the window's close button acts as "Stop"
        QVERIFY(!window.isVisible());
        QCOMPARE(window.found(), QStringList{q(root + "/a/")});
    }
};

QTEST_MAIN(FavesSearchTest)
#include "favessearch_test.moc"
