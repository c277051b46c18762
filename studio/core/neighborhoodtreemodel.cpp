// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/neighborhoodtreemodel.h"

#include "studio/core/studioicons.h"

namespace hb::studio {

// Holds only a reference to the Neighborhood, so the model must be destroyed before it; the tree's
// nodes are read through it and are never copied.
NeighborhoodTreeModel::NeighborhoodTreeModel(Neighborhood &model, QObject *parent)
    : QAbstractItemModel(parent), m_model(model)
{
}

// Each index carries its node as the internal pointer, so nodeOf turns an index back into its node
// without any lookup.
QModelIndex NeighborhoodTreeModel::indexOf(const Node *node) const
{
    if (!node)
        return {};
    // The desktop node has no parent and is the single top-level row, so its row is 0; any other
    // node uses the row it keeps among its parent's children.
    return createIndex(node->parent ? node->row : 0, 0, const_cast<Node *>(node));
}

Node *NeighborhoodTreeModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index stands for the invisible root above the desktop, which has no node.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

void NeighborhoodTreeModel::beginInsertNodes(Node *parent, int first, int last)
{
    // A null parent gives an invalid index, so insertions directly under the invisible root are
    // addressed correctly.
    beginInsertRows(indexOf(parent), first, last);
}

void NeighborhoodTreeModel::endInsertNodes()
{
    endInsertRows();
}

void NeighborhoodTreeModel::beginRemoveNodes(Node *parent, int first, int last)
{
    beginRemoveRows(indexOf(parent), first, last);
}

void NeighborhoodTreeModel::endRemoveNodes()
{
    endRemoveRows();
}

void NeighborhoodTreeModel::nodeChanged(Node *node)
{
    const QModelIndex index = indexOf(node);
    // With one column, the changed range is that single cell.
    Q_EMIT dataChanged(index, index);
}

QModelIndex NeighborhoodTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The invisible root has exactly one child, the desktop, at row 0.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, m_model.desktop()) : QModelIndex();
    const Node *node = nodeOf(parent);
    // Rows past the node's child count give an invalid index rather than a dangling child.
    if (row >= node->childCount())
        return {};
    return createIndex(row, 0, node->child(row));
}

QModelIndex NeighborhoodTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    // The desktop's null parent maps to an invalid index, which ends the walk up at the invisible
    // root.
    return node ? indexOf(node->parent) : QModelIndex();
}

int NeighborhoodTreeModel::rowCount(const QModelIndex &parent) const
{
    // One row under the invisible root, matching index().
    if (!parent.isValid())
        return 1;
    if (parent.column() != 0)
        return 0;
    return nodeOf(parent)->childCount();
}

int NeighborhoodTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant NeighborhoodTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return node->text;
    case Qt::DecorationRole:
        // The icon differs for the node the model has selected.
        return studioIcons().nodeIcon(*node, node == m_model.selected());
    default:
        return {};
    }
}

// The empty area below the rows, which has an invalid index, also accepts drops.
Qt::ItemFlags NeighborhoodTreeModel::flags(const QModelIndex &index) const
{
    // The tree is read-only for the user; files may be dropped on it.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled
                           : Qt::ItemIsDropEnabled;
}

} // namespace hb::studio
