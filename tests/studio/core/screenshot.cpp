// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the main window body at its first-start size (no saved window state) with a zip
// file open and a folder of it listed. Run under a display (Xvfb); not a test.
//   studio_screenshot first-start <out.png>   the report view of a folder, two files chosen
//   studio_screenshot hover <out.png>         web style, the mouse resting over a row: the row is
//                                             underlined, nothing is chosen or selected
#include "studio/core/contentsview.h"
#include "studio/core/mainwindow.h"
#include "tests/studio/core/ziptestdata.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

using namespace hb::studio;
using hb::studio::test::makeZip;

namespace {

bool settle(Neighborhood &model)
{
    return QTest::qWaitFor([&] { return !model.isReading(); }, 30000);
}

Node *child(Node *node, const QString &text)
{
    for (auto &c : node->children)
        if (c->text == text)
            return c.get();
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("first-start");
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("shot.png");
    QTemporaryDir dir;
    const QString zips = dir.path() + QStringLiteral("/zips/");
    QDir().mkpath(zips);
    const QString project = zips + QStringLiteral("project 2024-05-17 10:00.zip");
    makeZip(project, {{QStringLiteral("readme.txt"), 3000},
                      {QStringLiteral("setup.cfg"), 800},
                      {QStringLiteral("docs/manual.html"), 40000},
                      {QStringLiteral("docs/release notes 10:30.txt"), 12000},
                      {QStringLiteral("docs/logo of the project.png"), 9000, true},
                      {QStringLiteral("docs/img/banner.png"), 9000, true},
                      {QStringLiteral("src/main.cpp"), 22000},
                      {QStringLiteral("src/window.cpp"), 15000}});
    const QString favs = dir.path() + QStringLiteral("/favs/");
    QDir().mkpath(favs);
    QFile::copy(project, favs + QStringLiteral("archive 1999.zip"));

    TMain::Setup setup;
    setup.studioFolder = dir.path() + u'/';
    setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
    TMain window(setup); // no "winstate.txt": the first-start size
    const bool hover = mode == u"hover";
    window.setWebStyle(hover);
    window.show();
    Neighborhood &m = window.model();
    Node *folder = m.addFavoriteFolder(QStringLiteral("Old archives"));
    m.addLink(folder, favs + QStringLiteral("archive 1999.zip"));
    m.setExpanded(m.favoritesRoot(), true);
    m.setExpanded(folder, true);
    m.OpenZip(project, nullptr);
    settle(m);
    Node *docs = child(m.FindZip(project)->ZipNode, QStringLiteral("docs"));
    m.select(docs);
    window.selectionSettled();
    ContentsView *contents = window.contents();
    if (!hover) {
        // Two files chosen by the user, one row selected.
        const FolderRecord *f = m.FindFolder(project, QStringLiteral("docs/"));
        m.toggleEntries(docs, {int(f->indexOf(QStringLiteral("manual.html"))),
                               int(f->indexOf(QStringLiteral("release notes 10:30.txt")))});
        window.selectionSettled();
        contents->selectRow(0);
    }
    QTimer::singleShot(400, &app, [&] {
        if (hover) {
            // The mouse comes to rest over the second row.
            QTreeView *report = contents->reportView();
            const QPoint at = report->visualRect(contents->contentsModel()->index(1, 0)).center();
            QCursor::setPos(report->viewport()->mapToGlobal(at));
            QTest::mouseMove(report->viewport(), at);
        }
    });
    QTimer::singleShot(1200, &app, [&] {
        window.grab().save(out);
        const ContentsList &list = contents->contentsModel()->list();
        int chosen = 0;
        for (int r = 0; r < list.rowCount(); ++r)
            chosen += list.row(r).chosen ? 1 : 0;
        std::printf("%s: %dx%d, hovered row %d, selected rows %d, chosen rows %d\n",
                    qPrintable(out), window.width(), window.height(), contents->hoverRow(),
                    int(contents->selectedRows().size()), chosen);
        app.quit();
    });
    return app.exec();
}
