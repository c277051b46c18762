// SPDX-License-Identifier: GPL-3.0-or-later
// Favorites: the favourites scan task. It lists the zip files of every favourite zip folder
// ("favedirs.thr") and puts them into the Zip Neighborhood as links, grouped under the folders'
// display names ("favename.thr"). Only regular files are listed (a FIFO or a folder named *.zip is
// not), and names are taken as the file system holds them, whatever their bytes.
//
// What follows the scan (the tree commands back, the favourites root expanded, the reading of all
// links when the setting or a find request asks for it) is the model's: it hears the task's end,
// however the task ended, through the task's handle.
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
    // The regular files of folder whose names match "*.zip" without regard to case, in the order
    // the file system returns them, as full paths. folder ends with "/".
    static QStringList zipFilesIn(const QString &folder);

protected:
    void run() override;

private:
    Neighborhood *m_model;
    QString m_studioFolder;
};

// Starts a scan for the model (RefreshNeighborhood's starter) and returns its handle.
TaskHandle startFavoritesScan(Neighborhood &model);

} // namespace hb::studio
