// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/favoritesscan.h"

#include "platform/textfile.h"
#include "studio/core/neighborhood.h"

#include <QDir>
#include <QFileInfo>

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

void Favorites::run()
{
    // A missing "favedirs.thr" is an empty scan. A missing "favename.thr" gives no display
    // names: every folder shows its path, and the scan ends as any other (the tree commands it
    // greyed come back).
    QStringList folders;
    platform::readTextLines(m_studioFolder + QStringLiteral("favedirs.thr"), &folders);
    QStringList pairs;
    platform::readTextLines(m_studioFolder + QStringLiteral("favename.thr"), &pairs);

    struct Made
    {
        QString name;
        Node *node;
    };
    std::vector<Made> made; // favourite folder nodes created in this scan, in creation order

    for (const QString &line : std::as_const(folders)) {
        if (line.isEmpty())
            continue; // an empty line names no folder (it would list the working folder)
        // A folder line normally ends with "/"; one without it still names the folder.
        const QString folder = line.endsWith(u'/') ? line : line + u'/';
        QDir dir(folder);
        dir.setNameFilters({QStringLiteral("*.zip")}); // without regard to case
        dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
        dir.setSorting(QDir::Unsorted);
        const QStringList zips = dir.entryList();
        if (zips.isEmpty())
            continue;
        const QString name = displayName(line, pairs);
        for (const QString &zip : zips) {
            const QString path = folder + zip;
            const bool ok = synchronize([&] {
                Node *node = nullptr;
                for (const Made &m : made)
                    if (m.name == name && m_model->contains(m.node)) {
                        node = m.node;
                        break;
                    }
                if (!node) {
                    node = m_model->addFavoriteFolder(name);
                    made.push_back({name, node});
                }
                m_model->addLink(node, path);
            });
            if (!ok)
                return; // killed: no follow-up
        }
    }

    synchronize([this] { m_model->favoritesScanEnded(); });
    synchronize([this] {
        if (m_model->readAllAfterScan() || m_model->findPending())
            m_model->OpenAllLinkedFiles(m_model->desktop());
    });
}

TaskHandle startFavoritesScan(Neighborhood &model)
{
    return Task::start(std::make_unique<Favorites>(&model, model.studioFolder()));
}

} // namespace hb::studio
