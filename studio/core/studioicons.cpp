// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/studioicons.h"

#include "studio/core/entrytexts.h"

#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>

// The pictures are compiled into a static library: their resource needs an explicit start.
static void initStudioResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this helper stays at global scope and
    // studioIcons() calls it before the first set is built.
    Q_INIT_RESOURCE(studioicons);
}

namespace hb::studio {

namespace {
struct Picture
{
    const char *theme;
    const char *fallback;
};
// Indexed by int(StudioIcon), so the eight entries must keep the enum's order; each pairs a theme
// name, tried first, with the bundled picture used when the theme has none.
constexpr Picture kPictures[] = {
    {"user-desktop", ":/studio/icons/desktop.png"},
    {"computer", ":/studio/icons/computer.png"},
    {"network-workgroup", ":/studio/icons/network.png"},
    {"network-server", ":/studio/icons/server.png"},
    {"drive-harddisk", ":/studio/icons/drive.png"},
    {"folder", ":/studio/icons/folder.png"},
    {"folder-open", ":/studio/icons/folder-open.png"},
    {"text-x-generic", ":/studio/icons/file.png"},
};
// The pixel sizes a decorated icon is drawn at; it holds pixmaps only at these two sizes.
constexpr int kSizes[] = {16, 32};
} // namespace

StudioIcons &studioIcons()
{
    // A function-local static is built once, even with concurrent first calls, and the resource is
    // registered before any fallback path is read.
    static StudioIcons icons = [] {
        initStudioResources();
        return StudioIcons();
    }();
    return icons;
}

QIcon StudioIcons::icon(StudioIcon which)
{
    // Resolved once per value; later calls return the cached icon, so a theme change while running
    // is not picked up.
    auto it = m_base.constFind(int(which));
    if (it != m_base.constEnd())
        return *it;
    const Picture &p = kPictures[int(which)];
    const QIcon icon = QIcon::fromTheme(QLatin1String(p.theme), QIcon(QLatin1String(p.fallback)));
    m_base.insert(int(which), icon);
    return icon;
}

QIcon StudioIcons::fileIcon(const QString &fileName)
{
    // Lowercased so "A.ZIP" and "b.zip" share one cache entry.
    const QString ext = extensionOf(fileName).toLower();
    if (!ext.isEmpty()) {
        auto it = m_files.constFind(ext);
        if (it != m_files.constEnd())
            return *it;
    }
    static const QMimeDatabase db;
    // MatchExtension decides by the name alone; the file is never opened, so names of missing
    // files work too.
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // Falls back from the type's own icon to its generic one, then to the bundled File picture, so
    // the result is never left to a failed theme lookup alone.
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = this->icon(StudioIcon::File);
    // Names without an extension are not cached, since they would all share the empty key while
    // their types can differ.
    if (!ext.isEmpty())
        m_files.insert(ext, icon);
    return icon;
}

QIcon StudioIcons::decorated(const QIcon &base, bool chosen, bool link, bool greyed)
{
    // An undecorated icon is returned as it is and never enters m_decorated.
    if (!chosen && !link && !greyed)
        return base;
    // Example: a base with cache key 7, chosen and greyed but no link, gives the key "7/c-g".
    const QString key = QString::number(base.cacheKey()) + u'/' + QLatin1Char(chosen ? 'c' : '-') +
                        QLatin1Char(link ? 'l' : '-') + QLatin1Char(greyed ? 'g' : '-');
    auto it = m_decorated.constFind(key);
    if (it != m_decorated.constEnd())
        return *it;
    static const QIcon chosenMark(QStringLiteral(":/studio/icons/overlay-chosen.png"));
    static const QIcon linkMark(QStringLiteral(":/studio/icons/overlay-link.png"));
    QIcon result;
    for (int size : kSizes) {
        // Greying is baked in by taking the Disabled pixmap, which is then stored under Normal and
        // Selected so a selected row stays grey.
        QPixmap pixmap = base.pixmap(size, size, greyed ? QIcon::Disabled : QIcon::Normal);
        // A size the base cannot supply is skipped; if both are skipped the result is a null icon,
        // and that is cached too.
        if (pixmap.isNull())
            continue;
        QPainter painter(&pixmap);
        // The link mark is painted first, so the chosen mark lies on top where they overlap.
        if (link)
            linkMark.paint(&painter, 0, 0, size, size);
        if (chosen)
            chosenMark.paint(&painter, 0, 0, size, size);
        // The painter is ended before the pixmap is copied into the icon, so the copy holds the
        // finished drawing.
        painter.end();
        result.addPixmap(pixmap, QIcon::Normal);
        result.addPixmap(pixmap, QIcon::Selected);
    }
    m_decorated.insert(key, result);
    return result;
}

QIcon StudioIcons::nodeKindIcon(NodeKind kind, bool selected)
{
    switch (kind) {
    case NodeKind::Desktop:
        return icon(StudioIcon::Desktop);
    case NodeKind::MyZipFiles:
        return icon(StudioIcon::Computer);
    case NodeKind::FavoritesRoot:
        return icon(StudioIcon::Network);
    case NodeKind::FavoriteFolder:
        return icon(StudioIcon::Server);
    case NodeKind::Link:
    // Links and zips share the drive picture; only folders change with selection.
    case NodeKind::Zip:
        return icon(StudioIcon::Drive);
    case NodeKind::Folder:
        return icon(selected ? StudioIcon::FolderOpen : StudioIcon::Folder);
    }
    // Reached only with a value outside the enum: a null icon.
    return {};
}

QIcon StudioIcons::nodeIcon(const Node &node, bool selected)
{
    return decorated(nodeKindIcon(node.kind, selected), node.chosenMark, node.linkMark,
                     node.greyed);
}

} // namespace hb::studio
