// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/foundmodels.h"

#include "studio/core/studioicons.h"

namespace hb::studio {

namespace {

// Shared by both models: only horizontal display text for a section within count gets a caption,
// and every other request gets an empty QVariant.
QVariant header(const char16_t *const *captions, int count, int section, Qt::Orientation o,
                int role)
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= count)
        return {};
    return QString::fromUtf16(captions[section]);
}

} // namespace

void FoundZipsModel::setResults(std::vector<FoundZip> results)
{
    // A full reset, so attached views drop selections and persistent indexes into the old rows.
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

int FoundZipsModel::rowCount(const QModelIndex &parent) const
{
    // Rows only under the invisible root; a valid parent has none, which keeps the table flat.
    return parent.isValid() ? 0 : int(m_results.size());
}

int FoundZipsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant FoundZipsModel::data(const QModelIndex &index, int role) const
{
    // Guards the vector access: an invalid or out-of-range index returns an empty QVariant.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FoundZip &r = m_results[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Column 0 shows the name and any other column the folder; the tooltip gives the full path
        // whatever the column.
        return index.column() == 0 ? r.name : r.folder;
    case Qt::ToolTipRole:
        return r.path;
    case Qt::DecorationRole:
        if (index.column() != 0)
            return {};
        // Only column 0 has an icon: the name's file icon, decorated with the link mark according
        // to r.link.
        return studioIcons().decorated(studioIcons().fileIcon(r.name), false, r.link, false);
    default:
        return {};
    }
}

QVariant FoundZipsModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Static, and the count 2 passed to header() must match this array's length.
    static const char16_t *const captions[] = {u"Found Zips:", u"In Folder:"};
    return header(captions, 2, section, o, role);
}

void FoundFilesModel::setResults(FoundFiles results)
{
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

int FoundFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

int FoundFilesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant FoundFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const size_t row = size_t(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            // Column 0 is the name, 1 the zip's path, and any later column the folder path.
            return m_results.name(row);
        case 1:
            return m_results.zipPath(row);
        default:
            return m_results.folderPath(row);
        }
    case Qt::DecorationRole:
        if (index.column() != 0)
            return {};
        // The plain icon for the name, without the link mark the zips list adds.
        return studioIcons().fileIcon(m_results.name(row));
    default:
        return {};
    }
}

QVariant FoundFilesModel::headerData(int section, Qt::Orientation o, int role) const
{
    static const char16_t *const captions[] = {u"Found Files:", u"In Zip:", u"Folder:"};
    return header(captions, 3, section, o, role);
}

} // namespace hb::studio
