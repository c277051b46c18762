// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the Zip Neighborhood and the contents list: theme icons with icons bundled in
// the program as fallbacks, file icons cached per extension, and the chosen and link marks drawn
// onto an icon. A greyed ("cut") node or row shows its icon in disabled mode.
#pragma once

#include "studio/core/neighborhood.h"

#include <QHash>
#include <QIcon>
#include <QString>

namespace hb::studio {

enum class StudioIcon { Desktop, Computer, Network, Server, Drive, Folder, FolderOpen, File };

class StudioIcons
{
public:
    QIcon icon(StudioIcon which);
    // The icon of a file type, by extension (texts without one are looked up every time).
    QIcon fileIcon(const QString &fileName);
    // The icon with the marks drawn on, in disabled mode when greyed.
    QIcon decorated(const QIcon &base, bool chosen, bool link, bool greyed);
    // A node's picture: folders show the open folder while selected.
    QIcon nodeIcon(const Node &node, bool selected);
    QIcon nodeKindIcon(NodeKind kind, bool selected);

private:
    QHash<int, QIcon> m_base;
    QHash<QString, QIcon> m_files;
    QHash<QString, QIcon> m_decorated;
};

// The one set the Studio's windows share (user-interface thread only).
StudioIcons &studioIcons();

} // namespace hb::studio
