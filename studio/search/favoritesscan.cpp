// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/favoritesscan.h"

#include "platform/filenames.h"
#include "platform/textfile.h"
#include "studio/core/neighborhood.h"
#include "studio/search/favessearch/zipname.h"

#include <dirent.h>

#include <vector>

namespace hb::studio {

Favorites::Favorites(Neighborhood *model, QString studioFolder)
    : Task(QStringLiteral("Scanning favorite zip folders...")), m_model(model),
      m_studioFolder(std::move(studioFolder))
{
}

QString Favorites::displayName(const QString &folderLine, const QStringList &namePairs)
{
    for (qsizetype i = 0; i + 1 < namePairs.size(); i += 2)
        if (namePairs[i].compare(folderLine, Qt::CaseInsensitive) == 0)
            return namePairs[i + 1];
    return folderLine;
}

QStringList Favorites::zipFilesIn(const QString &folder)
{
    QStringList paths;
    const QByteArray folderBytes = platform::fileNameBytes(folder);
    DIR *dir = ::opendir(folderBytes.constData());
    if (!dir)
        return paths;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isZipName(entry->d_name))
            continue;
        const QString path = folder + platform::fileNameFromBytes(entry->d_name);
        // A link to a zip file counts as the zip file; a FIFO, socket, device or folder does not.
        if (platform::fileStatus(path).regular)
            paths << path;
    }
    ::closedir(dir);
    return paths;
}

void Favorites::run()
{
    // A missing "favedirs.thr" is an empty scan. A missing "favename.thr" gives no display
    // names: every folder shows its path.
    QStringList folders;
    platform::readTextLines(m_studioFolder + QStringLiteral("favedirs.thr"), &folders);
    QStringList pairs;
    platform::readTextLines(m_studioFolder + QStringLiteral("favename.thr"), &pairs);

    struct Made
    {
        QString name;
        quint64 node; // its identity: a node of the model is never kept across calls
    };
    std::vector<Made> made; // favourite folder nodes created in this scan, in creation order

    for (const QString &line : std::as_const(folders)) {
        if (line.isEmpty())
            continue; // an empty line names no folder (it would list the working folder)
        // A folder line normally ends with "/"; one without it still names the folder.
        const QString folder = line.endsWith(u'/') ? line : line + u'/';
        const QStringList zips = zipFilesIn(folder);
        if (zips.isEmpty())
            continue;
        const QString name = displayName(line, pairs);
        for (const QString &path : zips) {
            const bool ok = synchronize([&] {
                Node *node = nullptr;
                for (const Made &m : made)
                    if (m.name == name && (node = m_model->nodeById(m.node)))
                        break;
                if (!node) {
                    node = m_model->addFavoriteFolder(name);
                    made.push_back({name, node->id});
                }
                m_model->addLink(node, path);
            });
            if (!ok)
                return; // killed: no follow-up
        }
    }
}

TaskHandle startFavoritesScan(Neighborhood &model)
{
    return Task::start(std::make_unique<Favorites>(&model, model.studioFolder()));
}

} // namespace hb::studio
