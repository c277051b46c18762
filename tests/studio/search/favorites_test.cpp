// SPDX-License-Identifier: GPL-3.0-or-later
// The favourites scan task: links grouped under display names, folders without zip files left
// out, the commands given back at the end, and the reading of all links when asked for.
#include "studio/search/favoritesscan.h"

#include "platform/textfile.h"
#include "studio/core/neighborhood.h"
#include "tests/studio/core/ziptestdata.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace hb::studio;
using namespace Qt::StringLiterals;

namespace {
class Ui : public NeighborhoodUi
{
public:
    std::map<Command, bool> enabled;
    void setCommandEnabled(Command c, bool e) override { enabled[c] = e; }
};
} // namespace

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
    void scan(Neighborhood &model)
    {
        model.setFavoritesScanStarter([&model] { startFavoritesScan(model); });
        model.RefreshNeighborhood();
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
        QVERIFY(hb::platform::writeTextLines(m_empty + u"notes.txt"_s, {u"x"_s}));
    }

    void sharedNamesShareOneNode()
    {
        QVERIFY(hb::platform::writeTextLines(m_studio + u"favedirs.thr"_s,
                                             {m_one, m_empty, m_two.chopped(1)}));
        QVERIFY(hb::platform::writeTextLines(
            m_studio + u"favename.thr"_s,
            {m_one.toUpper(), u"Work"_s, m_two.chopped(1), u"Work"_s, m_empty, u"Nothing"_s}));
        Ui ui;
        Neighborhood model(&ui);
        model.setStudioFolder(m_studio);
        model.setFindPending(false);
        model.setReadAllAfterScanSource([] { return false; });
        scan(model);
        QVERIFY(!ui.enabled[Command::UpdateFavorites]);
        QTRY_VERIFY(ui.enabled[Command::UpdateFavorites]);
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
        Ui ui;
        Neighborhood model(&ui);
        model.setStudioFolder(m_studio);
        model.setReaderLibraryFolders({QStringLiteral(HB_ROOT_DIR)});
        model.setFindPending(false);
        scan(model);
        QTRY_COMPARE(model.openZips(), QStringList{m_two + u"c.zip"_s});
        QCOMPARE(model.favoritesRoot()->child(0)->text, m_two);
        QVERIFY(ui.enabled[Command::UpdateFavorites]);
        QTRY_VERIFY(!HasActiveTasks());
    }

    void missingFolderFileIsAnEmptyScan()
    {
        QFile::remove(m_studio + u"favedirs.thr"_s);
        Ui ui;
        Neighborhood model(&ui);
        model.setStudioFolder(m_studio);
        model.setFindPending(false);
        scan(model);
        QTRY_VERIFY(ui.enabled[Command::UpdateFavorites]);
        QCOMPARE(model.favoritesRoot()->childCount(), 0);
        QTRY_VERIFY(!HasActiveTasks());
    }

    void displayNames()
    {
        const QStringList pairs{u"/a/"_s, u"A"_s, u"/b/"_s, u"B"_s, u"/a/"_s, u"second"_s};
        QCOMPARE(Favorites::displayName(u"/A/"_s, pairs), u"A"_s);
        QCOMPARE(Favorites::displayName(u"/c/"_s, pairs), u"/c/"_s);
        QCOMPARE(Favorites::displayName(u"A"_s, pairs), u"A"_s); // names are not paths
    }
};

QTEST_GUILESS_MAIN(FavoritesTest)
#include "favorites_test.moc"
