// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/activation.h"

#include "studio/core/neighborhood.h"

namespace hb::studio {

void Activating::activate(const Activation &activation, StudioContext &context)
{
    Neighborhood &model = context.model();
    Node *t = model.nodeById(activation.shownNode);
    // The rows belong to the node shown, which must still be the selected one.
    if (!t || t != model.selected())
        return;
    const ContentsRow &row = activation.row;
    if (t->kind == NodeKind::Desktop || t->kind == NodeKind::FavoritesRoot) {
        Node *child = model.nodeById(row.node);
        if (child && child->parent == t) {
            model.select(child);
            model.setExpanded(child, true);
        }
        return;
    }
    if (row.link) {
        Node *link = model.nodeById(row.node);
        if (link && link->parent == t && link->kind == NodeKind::Link)
            model.OpenZip(link->data, link);
        return;
    }
    if (row.kind != ContentsRow::Entry)
        return;
    const ZipRecord *zip = model.ZipOfNode(t);
    const FolderRecord *folder = zip ? zip->folder(model.FolderOfNode(t)) : nullptr;
    if (!folder || row.entry < 0 || row.entry >= folder->count())
        return;
    ViewRequest request;
    request.zipPath = zip->Path;
    request.entryPath = folder->entryPath(row.entry);
    request.encrypted = folder->Infos[size_t(row.entry)].encrypted;
    request.aes = folder->Infos[size_t(row.entry)].aes;
    context.showStatus(QStringLiteral("Accessing file \"") + request.entryPath +
                       QStringLiteral("\"."));
    context.viewEntry(request);
}

} // namespace hb::studio
