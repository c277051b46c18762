// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the main window body with two open zip files and a favourite folder, chooses a few
// files, and saves a picture of the window: studio_screenshot <out.png>. Run under a display
// (Xvfb); not a test.
#include "studio/core/contentsview.h"
#include "studio/core/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

using namespace hb::studio;

namespace {
void write(const QString &path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray data;
    for (int i = 0; i < bytes; ++i)
        data.append(char('a' + (i * 7 + i / 13) % 26));
    f.write(data);
}

void zip(const QString &folder, const QString &zipPath, const QStringList &items)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("zip"), QStringList{QStringLiteral("-qr"), zipPath} + items);
    p.waitForFinished();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shot.png");
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src/");
    write(src + QStringLiteral("readme.txt"), 3000);
    write(src + QStringLiteral("setup.cfg"), 800);
    write(src + QStringLiteral("docs/manual.html"), 40000);
    write(src + QStringLiteral("docs/notes.txt"), 12000);
    write(src + QStringLiteral("docs/img/logo.png"), 9000);
    write(src + QStringLiteral("src/main.cpp"), 22000);
    write(src + QStringLiteral("src/window.cpp"), 15000);
    write(src + QStringLiteral("src/window.h"), 2100);
    const QString zips = dir.path() + QStringLiteral("/zips/");
    QDir().mkpath(zips);
    zip(src, zips + QStringLiteral("project.zip"),
        {QStringLiteral("readme.txt"), QStringLiteral("setup.cfg"), QStringLiteral("docs"),
         QStringLiteral("src")});
    zip(src, zips + QStringLiteral("handbook.zip"), {QStringLiteral("docs")});
    const QString favs = dir.path() + QStringLiteral("/favs/");
    QDir().mkpath(favs);
    QFile::copy(zips + QStringLiteral("handbook.zip"), favs + QStringLiteral("archive 1999.zip"));

    TMain::Setup setup;
    setup.studioFolder = dir.path() + u'/';
    setup.unzipLibraryFolders = {QStringLiteral(HB_ROOT_DIR)};
    TMain window(setup);
    window.resize(820, 520);
    window.show();
    Neighborhood &m = window.model();
    Node *folder = m.addFavoriteFolder(QStringLiteral("Old archives"));
    m.addLink(folder, favs + QStringLiteral("archive 1999.zip"));
    m.setExpanded(m.favoritesRoot(), true);
    m.setExpanded(folder, true);
    m.OpenZip(zips + QStringLiteral("project.zip"), nullptr);
    m.OpenZip(zips + QStringLiteral("handbook.zip"), nullptr);
    // Choose the whole "src" folder of the first zip and two files of its "docs" folder.
    Node *project = m.myZipFiles()->child(0);
    for (auto &child : project->children)
        if (child->text == u"src")
            m.ChooseTree(child.get());
    Node *docs = nullptr;
    for (auto &child : project->children)
        if (child->text == u"docs")
            docs = child.get();
    m.setExpanded(project, true);
    m.select(docs);
    window.selectionSettled();
    m.toggleEntries(docs, {QStringLiteral("manual.html")});
    window.selectionSettled();
    window.contents()->selectRow(0);

    QTimer::singleShot(600, &app, [&] {
        window.grab().save(out);
        app.quit();
    });
    return app.exec();
}
