// SPDX-License-Identifier: GPL-3.0-or-later
// Favorites: the favourites scan task. It lists the zip files of every favourite zip folder
// ("favedirs.thr") and puts them into the Zip Neighborhood as links, grouped under the folders'
// display names ("favename.thr"); at its end the tree commands come back and, when the setting or
// a find request asks for it, every linked zip file is read.
#pragma once

#include "studio/core/task.h"

#include <QString>
#include <QStringList>

namespace hb::studio {

class Neighborhood;

class Favorites : public Task
{
public:
    // model is touched only through synchronous calls; studioFolder ends with "/".
    Favorites(Neighborhood *model, QString studioFolder);

    // The display name of a favourite folder line: the line after the first path line of the
    // pairs that equals it without regard to case; else the folder itself.
    static QString displayName(const QString &folderLine, const QStringList &namePairs);

protected:
    void run() override;

private:
    Neighborhood *m_model;
    QString m_studioFolder;
};

// Starts a scan for the model (RefreshNeighborhood's starter).
TaskHandle startFavoritesScan(Neighborhood &model);

} // namespace hb::studio
