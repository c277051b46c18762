// SPDX-License-Identifier: GPL-3.0-or-later
// The favourites scan task: links grouped under display names, folders without zip files left
// out, only regular files listed, the commands given back at the end however the scan ends (also
// killed half-way), one scan at a time, the reading of all links when asked for, and a model that
// goes while its scan runs.
#include "studio/search/favoritesscan.h"

#include "platform/filenames.h"
#include "platform/textfile.h"
#include "studio/core/neighborhood.h"
#include "tests/studio/core/ziptestdata.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hb::studio;
using namespace Qt::StringLiterals;

class FavoritesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_studio, m_one, m_two, m_empty;

    QString at(const QString &name) const { return m_dir.path() + u'/' + name; }
    QStringList linksOf(const Node *folder) const
    {
        QStringList links;
        for (const auto &c : folder->children)
            links << c->text;
        links.sort();
        return links;
    }
    static void useScan(Neighborhood &model)
    {
        model.setFavoritesScanStarter([&model] { return startFavoritesScan(model); });
    }
    void scan(Neighborhood &model)
    {
        useScan(model);
        model.RefreshNeighborhood();
    }
    static bool taskListed(const QString &name)
    {
        for (const TaskRecord &r : taskRegistry().records())
            if (r.Name == name)
                return true;
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_studio = at(u"studio/"_s);
        m_one = at(u"one/"_s);
        m_two = at(u"two/"_s);
        m_empty = at(u"empty/"_s);
        for (const QString &f : {m_studio, m_one, m_two, m_empty})
            QVERIFY(QDir().mkpath(f));
        QVERIFY(test::makeZip(m_one + u"a.zip"_s, {{u"x.txt"_s, 5}}));
        QVERIFY(test::makeZip(m_one + u"B.ZIP"_s, {{u"y.txt"_s, 5}}));
        QVERIFY(test::makeZip(m_two + u"c.zip"_s, {{u"z.txt"_s, 5}}));
        QVERIFY(QDir().mkpath(m_two + u"folder.zip"_s)); // a folder is not listed
        // Nor is a FIFO named like a zip file: listing it must not wait for a writer either.
        QCOMPARE(::mkfifo(QFile::encodeName(m_two + u"fifo.zip"_s).constData(), 0600), 0);
        QVERIFY(hb::platform::writeTextLines(m_empty + u"notes.txt"_s, {u"x"_s}));
    }
    void cleanup()
    {
        QTRY_VERIFY(!HasActiveTasks());
        QFile::remove(m_studio + u"favedirs.thr"_s);
    }

    void sharedNamesShareOneNode()
    {
        QVERIFY(hb::platform::writeTextLines(m_studio + u"favedirs.thr"_s,
                                             {m_one, m_empty, m_two.chopped(1)}));
        QVERIFY(hb::platform::writeTextLines(
            m_studio + u"favename.thr"_s,
            {m_one.toUpper(), u"Work"_s, m_two.chopped(1), u"Work"_s, m_empty, u"Nothing"_s}));
        Neighborhood model;
        model.setStudioFolder(m_studio);
        model.setFindPending(false);
        model.setReadAllAfterScanSource([] { return false; });
        scan(model);
        QVERIFY(model.scanRunning());
        QTRY_VERIFY(!model.scanRunning());
        Node *root = model.favoritesRoot();
        QCOMPARE(root->childCount(), 1); // the folder without zip files has no node
        QCOMPARE(root->child(0)->text, u"Work"_s);
        QCOMPARE(linksOf(root->child(0)),
                 (QStringList{m_one + u"B.ZIP"_s, m_one + u"a.zip"_s, m_two + u"c.zip"_s}));
        QVERIFY(root->child(0)->child(0)->linkMark);
        QVERIFY(root->expanded);
        QVERIFY(model.openZips().isEmpty()); // links stay unread
    }

    void missingNameFileShowsPathsAndReadsAllWhenAsked()
    {
        QVERIFY(hb::platform::writeTextLines(m_studio + u"favedirs.thr"_s, {m_two}));
        QFile::remove(m_studio + u"favename.thr"_s);
        // "Read all favorite zip files after reading favorite zip folders." from savestep.txt.
        QStringList steps(10, u"FALSE"_s);
        steps[8] = u"TRUE"_s;
        QVERIFY(hb::platform::writeTextLines(m_studio + u"savestep.txt"_s, steps));
        Neighborhood model;
        model.setStudioFolder(m_studio);
        model.setReaderLibraryFolders({QStringLiteral(HB_ROOT_DIR)});
        model.setFindPending(false);
        scan(model);
        QTRY_COMPARE(model.openZips(), QStringList{m_two + u"c.zip"_s});
        QCOMPARE(model.favoritesRoot()->child(0)->text, m_two);
        QVERIFY(!model.scanRunning());
        QFile::remove(m_studio + u"savestep.txt"_s);
    }

    void missingFolderFileIsAnEmptyScan()
    {
        Neighborhood model;
        model.setStudioFolder(m_studio);
        model.setFindPending(false);
        scan(model);
        QTRY_VERIFY(!model.scanRunning());
        QCOMPARE(model.favoritesRoot()->childCount(), 0);
    }

    void killedHalfWayTheCommandsComeBack()
    {
        // The folder list is a FIFO nobody writes to: the scan waits in its first read until the
        // test lets it go, which is where the user kills it from the task list.
        const QString fifo = m_studio + u"favedirs.thr"_s;
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        Neighborhood model;
        model.setStudioFolder(m_studio);
        model.setFindPending(true); // a find request would read all links after a normal end
        scan(model);
        QVERIFY(model.scanRunning());
        QTRY_VERIFY(taskListed(u"Scanning favorite zip folders..."_s));
        QCOMPARE(taskRegistry().terminateTask(u"Scanning favorite zip folders..."_s), 0);
        QTRY_VERIFY(!model.scanRunning());
        QVERIFY(model.favoritesRoot()->expanded);
        // A new refresh may start at once.
        model.setFavoritesScanStarter({});
        model.RefreshNeighborhood();
        QVERIFY(!model.scanRunning());
        // The abandoned thread ends when its read returns, with no follow-up. The FIFO opens for
        // writing once the thread waits in its read (it may not have got there yet).
        int fd = -1;
        QTRY_VERIFY((fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK)) >= 0);
        ::close(fd);
        QTRY_VERIFY(!HasActiveTasks());
        QVERIFY(!model.readingAllLinks());
        // The find request that waited for the scan ended with it, unserved.
        QVERIFY(!model.findPending());
    }

    void twoRefreshesAtOnceMakeOneFolderNodeEach()
    {
        QVERIFY(hb::platform::writeTextLines(m_studio + u"favedirs.thr"_s, {m_one, m_two}));
        QVERIFY(hb::platform::writeTextLines(m_studio + u"favename.thr"_s,
                                             {m_one, u"One"_s, m_two, u"Two"_s}));
        Neighborhood model;
        model.setStudioFolder(m_studio);
        model.setFindPending(false);
        model.setReadAllAfterScanSource([] { return false; });
        int scans = 0;
        model.setFavoritesScanStarter([&] {
            ++scans;
            return startFavoritesScan(model);
        });
        model.RefreshNeighborhood();
        model.RefreshNeighborhood(); // while the first runs: made once it has ended
        model.RefreshNeighborhood(); // merged with the one waiting
        QTRY_VERIFY(!model.scanRunning());
        QCOMPARE(scans, 2);
        QStringList names;
        for (const auto &folder : model.favoritesRoot()->children)
            names << folder->text;
        QCOMPARE(names, (QStringList{u"One"_s, u"Two"_s}));
        QCOMPARE(linksOf(model.favoritesRoot()->child(1)), QStringList{m_two + u"c.zip"_s});
    }

    void aModelThatGoesStopsItsScanFirst()
    {
        // Many links, so that the scan is still making synchronous calls when the model goes:
        // afterwards none of them may reach it (run under AddressSanitizer to see it).
        const QString many = at(u"many/"_s);
        QVERIFY(QDir().mkpath(many));
        for (int i = 0; i < 200; ++i)
            QVERIFY(QFile::copy(m_one + u"a.zip"_s, many + u"z%1.zip"_s.arg(i)));
        QVERIFY(hb::platform::writeTextLines(m_studio + u"favedirs.thr"_s, {many}));
        for (int round = 0; round < 5; ++round) {
            auto model = std::make_unique<Neighborhood>();
            model->setStudioFolder(m_studio);
            model->setFindPending(false);
            model->setReadAllAfterScanSource([] { return false; });
            scan(*model);
            QTRY_VERIFY(model->favoritesRoot()->childCount() > 0);
            model.reset(); // its scan is stopped and unregistered first
            QVERIFY(!taskListed(u"Scanning favorite zip folders..."_s));
            QTest::qWait(20); // calls already queued run now, and reach nothing
        }
    }

    void displayNames()
    {
        const QStringList pairs{u"/a/"_s, u"A"_s, u"/b/"_s, u"B"_s, u"/a/"_s, u"second"_s};
        QCOMPARE(Favorites::displayName(u"/A/"_s, pairs), u"A"_s);
        QCOMPARE(Favorites::displayName(u"/c/"_s, pairs), u"/c/"_s);
        QCOMPARE(Favorites::displayName(u"A"_s, pairs), u"A"_s); // names are not paths
    }

    void onlyRegularZipFilesAreListedWhateverTheirBytes()
    {
        const QByteArray oddBytes = QFile::encodeName(m_dir.path()) + QByteArray("/odd\xff/");
        const QString odd = hb::platform::fileNameFromBytes(oddBytes);
        QVERIFY(::mkdir(hb::platform::fileNameBytes(odd).constData(), 0700) == 0);
        const QByteArray zipBytes = oddBytes + QByteArray("caf\xe9.ZIP");
        QVERIFY(test::copyToRawName(m_one + u"a.zip"_s, zipBytes));
        const QStringList found = Favorites::zipFilesIn(odd);
        QCOMPARE(found.size(), 1);
        QCOMPARE(hb::platform::fileNameBytes(found[0]), zipBytes);
        QCOMPARE(Favorites::zipFilesIn(m_two), QStringList{m_two + u"c.zip"_s});
    }
};

QTEST_GUILESS_MAIN(FavoritesTest)
#include "favorites_test.moc"
