// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt item model over the Zip Neighborhood's nodes, for the tree on the left of the main
// window. It owns nothing: the nodes belong to the Neighborhood, which announces every change
// through the main window.
#pragma once

#include "studio/core/neighborhood.h"

#include <QAbstractItemModel>

namespace hb::studio {

class NeighborhoodTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit NeighborhoodTreeModel(Neighborhood &model, QObject *parent = nullptr);

    QModelIndex indexOf(const Node *node) const;
    Node *nodeOf(const QModelIndex &index) const;

    // Called by the main window as the Neighborhood announces its changes.
    void beginInsertNodes(Node *parent, int first, int last);
    void endInsertNodes();
    void beginRemoveNodes(Node *parent, int first, int last);
    void endRemoveNodes();
    void nodeChanged(Node *node);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    Neighborhood &m_model;
};

} // namespace hb::studio
