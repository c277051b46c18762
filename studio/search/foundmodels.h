// SPDX-License-Identifier: GPL-3.0-or-later
// The result lists of the search window as item models over the search's results: one row per
// found zip or file, texts and icons made only for the rows a view asks for.
#pragma once

#include "studio/search/neighborhoodsearch.h"

#include <QAbstractTableModel>

#include <vector>

namespace hb::studio {

// "Found Zips:", "In Folder:"; the icon of the file name with the node's link mark.
class FoundZipsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setResults(std::vector<FoundZip> results);
    const FoundZip &result(int row) const { return m_results[size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<FoundZip> m_results;
};

// "Found Files:", "In Zip:", "Folder:"; the icon of the name.
class FoundFilesModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setResults(FoundFiles results);
    const FoundFiles &results() const { return m_results; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    FoundFiles m_results;
};

} // namespace hb::studio
